/*
 * Lowers requested seconds to one process-wide cap: with a cap of 2, apply(30) gives 2 and
 * apply(1) stays 1.
 */
#include "exchange/timeout_cap.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> gCapSeconds{0};  // 0: none

}  // namespace

int ngTimeoutCap::apply(int seconds)
{
    const int cap = gCapSeconds.load(std::memory_order_relaxed);
    return cap > 0 ? std::min(seconds, cap) : seconds;
}

void ngTimeoutCap::setForTests(int seconds)
{
    gCapSeconds.store(std::max(seconds, 0), std::memory_order_relaxed);
}
