// The place sender against the tools tick holding a market: an instruction
// let go while a run waits for the market lock between its look at the
// slot and its take is not sent.
#include <chrono>
#include <thread>

#include "exchange/market_retirement.h"
#include "tests/trading/senders_fixture.h"

using senders_test::Call;

TEST_F(SendersTest, PlacementLetGoWhileTheRunAwaitsItsMarketIsNotSent)
{
    std::weak_ptr<pelkBetTools> watched = place(*marketA);
    auto other = place(*marketA, 0, 3.0, 10, "12-0");
    marketA->lock();  // the tick over a step
    std::thread run([] { ovtrading::APIPlaceBetsImmediate(); });
    // The run looks at the first slot, then waits for the market.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The step deletes the first runner's tools.
    marketA->cancelSelectionTools("11-0");
    marketA->unlock();
    run.join();
    EXPECT_EQ(sent(Call::place), (std::vector<std::vector<int>>{{other->mToolId}}));
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_TRUE(watched.expired());  // taken off the ring and dropped
}

TEST_F(SendersTest, MarketFollowedAgainWhileItsBatchIsInFlightGetsNoStrayResult)
{
    fake->hold();
    auto tool = place(*marketA);
    std::thread run([] { ovtrading::APIPlaceBetsImmediate(); });
    ASSERT_TRUE(fake->waitHeld(1));
    pelkMarket* market = client->marketFind("test", senders_test::kMarketA, 1, false);
    ASSERT_NE(market, nullptr);
    client->marketDelete(market);
    market->unlock();
    marketA = follow(senders_test::kMarketA);  // a new object under the same ids
    ASSERT_NE(marketA, nullptr);
    ngMarketRetirement::reap();
    fake->release();
    run.join();
    EXPECT_EQ(fake->calls(Call::place), 1);
    // The old market's instruction is not the new market's to answer.
    EXPECT_TRUE(read(*marketA, [&] { return tool->mPlacePending; }));
    EXPECT_TRUE(read(*marketA, [&] { return marketA->bets->inProgress.empty(); }));

    // The new market's own placements go and are answered.
    auto fresh = place(*marketA);
    runOnce(OVOrderRing::place);
    EXPECT_FALSE(read(*marketA, [&] { return fresh->mPlacePending; }));
}

// The emptying (as a logout empties the rings: sender lock, then producer
// lock) again and again against producers queuing under market and store
// locks and real sender threads: no deadlock, no request sent twice, and
// every one sent answered.
TEST_F(SendersTest, EmptyingAgainstProducersAndSendersNeitherStallsNorSendsTwice)
{
    ovInstallOrderSenders();
    setSenderStarter(nullptr);
    fake->delay(std::chrono::milliseconds(1));
    std::atomic<bool> producing{true};
    std::thread emptying([&] {
        while (producing.load()) {
            ovtrading::emptyOrderRings();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::shared_ptr<pelkBetTools>> placed[2];
    std::vector<std::shared_ptr<pelkBetTools>> cancelled[2];
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p)
        producers.emplace_back([&, p] {
            pelkMarket& market = p == 0 ? *marketA : *marketB;
            for (int i = 0; i < 100; ++i) {
                placed[p].push_back(place(market, 0, 3.0 + 0.01 * i));
                cancelled[p].push_back(cancel(market, {1000L * (p + 1) + i}));
            }
        });
    for (std::thread& producer : producers)
        producer.join();
    producing = false;
    emptying.join();
    ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(60)));
    for (int p = 0; p < 2; ++p) {
        pelkMarket& market = p == 0 ? *marketA : *marketB;
        for (const auto& tool : placed[p]) {
            const int sends = fake->timesSent(Call::place, tool->mToolId);
            EXPECT_LE(sends, 1);
            if (sends == 1) {
                EXPECT_FALSE(read(market, [&] { return tool->mPlacePending; }));
            }
        }
        for (const auto& tool : cancelled[p]) {
            const int sends = fake->timesSent(Call::cancel, tool->mToolId);
            EXPECT_LE(sends, 1);
            if (sends == 1) {
                EXPECT_FALSE(read(market, [&] { return tool->mCancelPending; }));
            }
        }
    }
}
