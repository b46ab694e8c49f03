/*
 * Keeps the process-wide count of held bytes in one atomic, raised by compare-and-swap in take and
 * lowered in release.
 */
#include "web/request_budget.h"

#include <atomic>

#include "net/server_limits.h"

namespace {

std::atomic<std::size_t> gHeldBytes{0};

}  // namespace

bool OVRequestBudget::take(std::size_t bytes)
{
    const std::size_t bound = pelkServerLimits::current().pendingBytes;
    std::size_t total = gHeldBytes.load();
    do {
        // Testing bytes first keeps the subtraction from wrapping, and subtracting avoids an
        // overflow in total + bytes.
        if (bytes > bound || total > bound - bytes)
            return false;
    } while (!gHeldBytes.compare_exchange_weak(total, total + bytes));
    mHeld += bytes;
    return true;
}

void OVRequestBudget::release()
{
    gHeldBytes.fetch_sub(mHeld);
    mHeld = 0;
}

std::size_t OVRequestBudget::total() { return gHeldBytes.load(); }
