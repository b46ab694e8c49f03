// Paced callers waiting for their slot hold no pooled request: 20 account
// reads at once, more than the pool's 14 requests, all go (each waits its
// turn at the pacer) and none is refused for want of a request.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/exchange/client_fixture.h"

namespace {

class PacedCallers : public ClientTest {};

TEST_F(PacedCallers, WaitingForTheSlotHoldsNoRequest)
{
    useOffsetClock();  // real pacing: the callers queue at the global pacer
    ASSERT_EQ(login(), 0);
    constexpr int kCallers = 20;
    static_assert(kCallers > pelkBetfairNg::kPoolSize);
    std::atomic<int> refused{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&] {
            int result = 0;
            int errorCode = 0;
            std::string errorText;
            client->getWallet(1, result, errorCode, errorText);
            if (result == -2)
                ++refused;
            else if (result != 0)
                ++failed;
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(count("getAccountFunds"), kCallers);
}

}  // namespace
