// The base-thread hand-off over one keep-alive connection: a rejected
// "/login" (no Username: answered from the base thread at once) and the
// earliest next reply on the same connection ("/getFavourites" sent as soon
// as the login reply is in), bound by the connection thread's 100 ms poll
// of the done flag. Reports p50 and p99 in ms. No peer.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_paths.h"
#include "app/entry.h"
#include "net/run_flag.h"
#include "web/handler.h"

namespace {

using Clock = std::chrono::steady_clock;

// The declared 22 is the exact byte count of the body, so it has to change together with the
// fields; a mismatch would shift where the next request on this connection begins.
const std::string kLogin =
    "POST /login HTTP/1.1\r\nContent-Length: 22\r\n\r\nPassword=x&SecureCode=";
const std::string kNext = "GET /getFavourites HTTP/1.1\r\n\r\n";

// Reads until one whole reply (head and declared body) is in.
bool readReply(int fd, std::string& pending)
{
    // Buffered bytes are examined before the socket is read, so a reply that came in with an
    // earlier one is returned without waiting.
    for (;;) {
        const size_t blank = pending.find("\r\n\r\n");
        if (blank != std::string::npos) {
            const size_t at = pending.find("Content-Length: ");
            // A match past the blank line belongs to a body or a later reply, so it counts as no
            // length and the body is taken as empty; 16 skips the header name, colon and space.
            const size_t length = at == std::string::npos || at > blank
                                      ? 0
                                      : std::strtoul(&pending[at + 16], nullptr, 10);
            // With the blank line at 60 and a length of 20, 84 bytes complete the reply; whatever
            // follows stays in pending for the next call.
            if (pending.size() >= blank + 4 + length) {
                pending.erase(0, blank + 4 + length);
                return true;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // The 5 seconds bound each wait for more bytes, not the reply as a whole.
        if (::poll(&p, 1, 5000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The index is cut down, not interpolated: for 50 samples, share 0.99 gives 48.51 and so index
    // 48, the second largest value.
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

void HandOff(benchmark::State& state)
{
    const std::string home = std::filesystem::temp_directory_path() / "ovsrv-handoff-bench";
    std::filesystem::create_directories(home + "/.Orvello/htdocs");
    ::setenv("HOME", home.c_str(), 1);
    gDataBasePath = home + "/.Orvello/";
    gWebBasePath = gDataBasePath + "htdocs/";
    gIsRunningInd.store(1);
    std::thread base([] { startAPIBaseThread(nullptr); });

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread server([fd = fds[0]] {
        OVHandler handler(fd);
        handler.setClientIPAddress("127.0.0.1");
        handler.run();
    });
    const int client = fds[1];
    // Shared by both reads of every round, since one recv may return bytes beyond the reply being
    // awaited.
    std::string pending;
    std::vector<double> loginMs;
    std::vector<double> nextMs;
    for (auto _ : state) {
        const auto sent = Clock::now();
        ::send(client, kLogin.data(), kLogin.size(), MSG_NOSIGNAL);
        if (!readReply(client, pending)) {
            state.SkipWithError("no login reply");
            break;
        }
        // One timestamp closes the login span and opens the next one, so the two add up to the
        // iteration time.
        const auto answered = Clock::now();
        ::send(client, kNext.data(), kNext.size(), MSG_NOSIGNAL);
        if (!readReply(client, pending)) {
            state.SkipWithError("no next reply");
            break;
        }
        const auto next = Clock::now();
        loginMs.push_back(std::chrono::duration<double, std::milli>(answered - sent).count());
        nextMs.push_back(std::chrono::duration<double, std::milli>(next - answered).count());
        state.SetIterationTime(std::chrono::duration<double>(next - sent).count());
    }
    state.counters["login_p50_ms"] = percentile(loginMs, 0.5);
    state.counters["login_p99_ms"] = percentile(loginMs, 0.99);
    state.counters["next_p50_ms"] = percentile(nextMs, 0.5);
    state.counters["next_p99_ms"] = percentile(nextMs, 0.99);
    ::shutdown(client, SHUT_RDWR);
    // The shutdown before this gives the handler's end an end-of-stream; the base thread is
    // stopped only after the connection thread has finished.
    server.join();
    ::close(client);
    gIsRunningInd.store(0);
    base.join();
    std::filesystem::remove_all(home);
}

}  // namespace

// The fixed count spares the trial runs that would repeat the whole set-up, and gives the
// percentiles 50 samples.
BENCHMARK(HandOff)
    ->Name("handoff_rejected_login")
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
