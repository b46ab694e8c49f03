// Green-up end to end: the hedging commands run on a thread of their own,
// waiting for their cancellations to come through the polls, while the test
// steps the market as the workers would. The hedge is computed from the
// positions after the wait.
#include <atomic>
#include <thread>

#include "trading/market_hedge_bet.h"
#include "tests/trading/tools_e2e_fixture.h"

namespace {

using Sent = std::vector<std::string>;

class GreenUp : public ToolsE2E {
protected:
    std::string bet(const char* price, const char* amount)
    {
        const std::string reply =
            ovtrading::betRunner("900", "1", "11-0", "back", price, amount, "0", false);
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        EXPECT_EQ(step().size(), 1u);
        return betIds().back();
    }

    // One round without waiting for the senders (a call may be held).
    void tick()
    {
        EXPECT_EQ(market->getPrices(), 0);
        EXPECT_EQ(client->getBetStatus(market->bets.get()), 0);
        pelkLockHold hold(market->marketLock, "e2e");
        ovtrading::checkTools(market);
    }

    // Ticks until the exchange holds a cancellation (at most 10 s).
    bool cancellationHeld()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            tick();
            if (exchange.faults("").find("\"cancelOrders\": 1") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Steps until the command on `worker` is through (at most 10 s).
    void stepUntilDone(std::atomic<bool>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done.load() && std::chrono::steady_clock::now() < end) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(done.load());
    }
};

TEST_F(GreenUp, RunnerHedgeUsesThePositionsAfterTheCancellation)
{
    const std::string matched = bet("4.0", "10");
    fill(matched, 10);
    const std::string waiting = bet("4.2", "10");
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    const size_t before = operations().size();

    exchange.faults(R"({"op":"cancelOrders","kind":"hold"})");
    std::atomic<bool> done{false};
    std::string reply;
    std::thread worker([&] {
        reply = ovtrading::hedgedBetRunner("900", "1", "11-0", "3.0", false, false);
        done = true;
    });
    ASSERT_TRUE(cancellationHeld());
    fill(waiting, 5);  // matched while the cancellation is on its way
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    stepUntilDone(done);
    worker.join();
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    settle();  // the hedge may have gone with the last step already
    const Sent all = operations();
    EXPECT_EQ(Sent(all.begin() + static_cast<long>(before), all.end()),
              (Sent{"cancelOrders " + waiting, "placeOrders 11 LAY 20.33@3"}));
    // Nothing left behind.
    step();
    EXPECT_EQ(executable(), 1);  // the hedge itself, waiting at 3.0
    EXPECT_EQ(instructions(), 0u);
}

// The page's list gives the runners and prices; the stakes are worked out
// from the positions after the wait: runner 12, level, gets nothing.
TEST_F(GreenUp, MarketHedgeCancelsThenHedgesTheListedRunners)
{
    const std::string matched = bet("4.0", "10");
    fill(matched, 10);
    const std::string waiting = bet("4.2", "10");
    EXPECT_EQ(settle(), Sent{});
    const size_t before = operations().size();

    const std::vector<MarketHedgeBet> list = {{kMarket, 1, "11-0", "lay", 3.0, 13.33},
                                              {kMarket, 1, "12-0", "back", 5.0, 2}};
    std::atomic<bool> done{false};
    std::string reply;
    std::thread worker([&] {
        reply = ovtrading::hedgeMarket("900", "1", list);
        done = true;
    });
    stepUntilDone(done);
    worker.join();
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    settle();
    const Sent all = operations();
    EXPECT_EQ(Sent(all.begin() + static_cast<long>(before), all.end()),
              (Sent{"cancelOrders " + waiting, "placeOrders 11 LAY 13.33@3"}));
    step();
    EXPECT_EQ(instructions(), 0u);
}

// 6 more of the back matched after the page read its hedge: the stake is
// that of all 10, at the page's price, and the runner ends level.
TEST_F(GreenUp, MarketHedgeCountsAFillAfterThePageReadIt)
{
    const std::string back = bet("4.0", "10");
    fill(back, 4);
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    // What the page proposed for 4 matched: (12 + 4) / 3.0, twice over.
    const std::vector<MarketHedgeBet> list = {{kMarket, 1, "11-0", "lay", 3.0, 5.33},
                                              {kMarket, 1, "11-0", "lay", 3.0, 5.33}};
    fill(back, 6);
    EXPECT_EQ(settle(), Sent{});  // the poll saw it; the page had not read it again
    const size_t before = operations().size();
    std::atomic<bool> done{false};
    std::string reply;
    std::thread worker([&] {
        reply = ovtrading::hedgeMarket("900", "1", list);
        done = true;
    });
    stepUntilDone(done);
    worker.join();
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    settle();
    const Sent all = operations();
    EXPECT_EQ(Sent(all.begin() + static_cast<long>(before), all.end()),
              Sent{"placeOrders 11 LAY 13.33@3"});
}

}  // namespace
