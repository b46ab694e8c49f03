#include "net/server_limits.h"

#include <sys/resource.h>

#include <atomic>

#include "foundation/env_setting.h"

namespace {

std::atomic<int> gRequestSeconds{pelkServerLimits::kDefaultRequestSeconds};
std::atomic<int> gMaxConnections{pelkServerLimits::kDefaultMaxConnections};
std::atomic<std::size_t> gPendingBytes{pelkServerLimits::kDefaultPendingBytes};

// The positive number `name` holds, or `fallback` (unset, or refused with a
// line on standard error).
long long positiveSetting(const char* name, long long fallback, long long highest, bool& refused)
{
    return readPositiveSetting(name, "number", highest, fallback, refused).value_or(fallback);
}

}  // namespace

pelkServerLimits pelkServerLimits::current()
{
    pelkServerLimits limits;
    limits.requestSeconds = gRequestSeconds.load();
    limits.maxConnections = gMaxConnections.load();
    limits.pendingBytes = gPendingBytes.load();
    return limits;
}

void pelkServerLimits::install(const pelkServerLimits& limits)
{
    gRequestSeconds.store(limits.requestSeconds);
    gMaxConnections.store(limits.maxConnections);
    gPendingBytes.store(limits.pendingBytes);
}

bool pelkServerLimits::readEnvironment()
{
    bool refused = false;
    pelkServerLimits limits;
    limits.requestSeconds = static_cast<int>(
        positiveSetting("OVSRV_REQUEST_SECONDS", kDefaultRequestSeconds, 3600, refused));
    limits.maxConnections = static_cast<int>(
        positiveSetting("OVSRV_MAX_CONNECTIONS", kDefaultMaxConnections, 1'000'000, refused));
    limits.pendingBytes = static_cast<std::size_t>(positiveSetting(
        "OVSRV_PENDING_BYTES", static_cast<long long>(kDefaultPendingBytes), 1LL << 40, refused));
    // Each connection holds two descriptors (its own and the handle the cap
    // cuts it through), and cut connections still ending may pass the cap
    // by a quarter:
    // past the limit the exchange's own connections could no longer be opened.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        // Two each for the cap and a quarter more: room * 2 * 5 / 4.
        const long long room =
            (static_cast<long long>(files.rlim_cur) - kReservedDescriptors) * 2 / 5;
        if (room < limits.maxConnections)
            limits.maxConnections = static_cast<int>(room < 1 ? 1 : room);
    }
    install(limits);
    return !refused;
}
