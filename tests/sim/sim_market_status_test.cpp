// Status passes: waiting bets re-matched from newly traded volume, their
// queue and new opposite money; the waiting stakes published into the live
// runners; every bet copied into the market's bet store.
#include <cmath>

#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

namespace {

class StatusPass : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }

    // The live runner, looked at under the market lock.
    template <typename Look>
    void withRunner(const std::string& key, Look look)
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        ASSERT_NE(market, nullptr);
        look(market->runners.at(key));
        market->unlock();
    }

    pelkBet* record(long long betId) { return store(kMarket)->betFind(betId, false); }
};

}  // namespace

TEST_F(StatusPass, QueueAheadIsUsedUpBeforeTheBetFills)
{
    setBook(kMarket, "11-0", {}, {{3.0, 50}});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(bet(kMarket, 1)->mQueueAhead, 50);

    const struct {
        double traded;
        int state;
        double ahead;
        double matched;
    } passes[] = {{30, 4, 20, 0}, {55, 5, 0, 5}, {65, 3, 0, 10}};
    for (const auto& p : passes) {
        SCOPED_TRACE(p.traded);
        clock.set(kNow + static_cast<time_t>(p.traded));
        setBook(kMarket, "11-0", {}, {{3.0, 60}}, {{3.0, p.traded}});
        pass(kMarket);
        const simBet* b = bet(kMarket, 1);
        EXPECT_EQ(b->mStatus, p.state);
        EXPECT_EQ(b->mQueueAhead, p.ahead);
        EXPECT_EQ(b->mSizeMatched, p.matched);
        EXPECT_EQ(b->mSizeRemaining, 10 - p.matched);
        EXPECT_EQ(b->mTradedVolumeSeen[3.0], p.traded);
    }
    EXPECT_EQ(bet(kMarket, 1)->mAveragePriceMatched, 3.0);
    EXPECT_EQ(bet(kMarket, 1)->mMatchedTime, kNow + 55);
}

TEST_F(StatusPass, QueueShrinksToWhatStandsAtThePrice)
{
    setBook(kMarket, "11-0", {}, {{3.0, 50}});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    setBook(kMarket, "11-0", {}, {{3.0, 12}}, {{3.0, 5}});
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, 1)->mQueueAhead, 12);
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kUnmatched);
}

TEST_F(StatusPass, TradesAtABetterPriceCount)
{
    setBook(kMarket, "11-0", {}, {{3.0, 50}}, {{3.05, 100}, {2.98, 100}});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    // 30 more at 3.05 (better for a back at 3.0); worse prices do not count.
    setBook(kMarket, "11-0", {}, {{3.0, 50}}, {{3.05, 130}, {2.98, 500}});
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, 1)->mQueueAhead, 20);
    setBook(kMarket, "11-0", {}, {{3.0, 50}}, {{3.05, 155}, {2.98, 900}});
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kPartlyMatched);
    EXPECT_EQ(bet(kMarket, 1)->mSizeMatched, 5);
}

TEST_F(StatusPass, NewOppositeMoneyAtThePriceCountsOnce)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(bet(kMarket, 1)->mQueueAhead, 0);
    setBook(kMarket, "11-0", {{3.0, 8}}, {});
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, 1)->mSizeMatched, 8);
    EXPECT_EQ(bet(kMarket, 1)->mLastOppositeAmount, 8);
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, 1)->mSizeMatched, 8);
    EXPECT_EQ(bet(kMarket, 1)->mStatus, simBet::kPartlyMatched);
}

TEST_F(StatusPass, CrossingMoneyMatchesTheRemainderAtTheBetsPrice)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 4.0, 4)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kMarket, "11-0", kLay, 4.0, 10)->mPlacedSizeMatched, 4);  // 6 wait
    setBook(kMarket, "11-0", {}, {{3.95, 2}});
    pass(kMarket);
    const simBet* lay = bet(kMarket, 2);
    EXPECT_EQ(lay->mStatus, simBet::kMatched);
    EXPECT_EQ(lay->mSizeMatched, 10);
    EXPECT_EQ(lay->mSizeRemaining, 0);
    EXPECT_EQ(lay->mAveragePriceMatched, 4.0);
}

TEST_F(StatusPass, PublishesTheWaitingStakes)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 4.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 5)->mPlaceStatus, pelkOrderStatus::done);
    withRunner("12-0", [](pelkRunners& runner) { runner.simBackPrices[7] = 99; });
    pass(kMarket);
    withRunner("11-0", [](pelkRunners& runner) {
        const int back = simPriceArray::getIndex(4.0);
        const int lay = simPriceArray::getIndex(3.0);
        for (int i = 0; i < kLadderSteps; ++i) {
            EXPECT_EQ(runner.simLayPrices[i], i == back ? 10 : 0) << i;
            EXPECT_EQ(runner.simBackPrices[i], i == lay ? 5 : 0) << i;
        }
    });
    // A runner without bets is published too: zeros.
    withRunner("12-0", [](pelkRunners& runner) { EXPECT_EQ(runner.simBackPrices[7], 0); });
}

TEST_F(StatusPass, PassWithoutWaitingBetsStillRefreshesPublishesAndCopies)
{
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    simTestWallet::set(1);
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlaceStatus,
              pelkOrderStatus::failed);  // refused
    sim->cancelBet(1);
    withRunner("11-0", [](pelkRunners& runner) { runner.simBackPrices[3.0] = 10; });
    setBook(kMarket, "11-0", {{2.5, 7}}, {});

    pass(kMarket);
    EXPECT_NEAR(wallet(), 21, 1e-6);  // the reserve of 20 given back
    EXPECT_EQ(sim->findMarket(kMarket, 1)->findRunner("11-0")->mAvailable[1][2.5], 7);
    withRunner("11-0", [](pelkRunners& runner) { EXPECT_EQ(runner.simBackPrices[3.0], 0); });
    ASSERT_NE(record(1), nullptr);
    ASSERT_NE(record(2), nullptr);
    EXPECT_EQ(record(1)->status, simBet::kCancelled);
    EXPECT_EQ(record(2)->status, simBet::kRefused);
}

TEST_F(StatusPass, RunnerGoneFromTheLiveMarketIsStillCopied)
{
    setBook(kMarket, "13-0", {}, {{2.0, 5}});
    ASSERT_EQ(place(kMarket, "13-0", kBack, 2.0, 3)->mPlaceStatus, pelkOrderStatus::done);
    pelkMarket* market = client->marketFind("test", kMarket, 1, false);
    market->runners.erase("13-0");
    market->unlock();
    pass(kMarket);
    EXPECT_EQ(sim->findMarket(kMarket, 1)->findRunner("13-0")->mAvailable[0][2.0], 5);
    ASSERT_NE(record(1), nullptr);
    EXPECT_EQ(record(1)->selectionId, "13-0");
    EXPECT_EQ(record(1)->status, simBet::kUnmatched);
}

TEST_F(StatusPass, CopyWritesEveryMappedField)
{
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    pass(kMarket);
    pelkBet* copy = record(1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->apiCalls, 1);
    EXPECT_TRUE(copy->placed);
    EXPECT_EQ(copy->placedDate, kNow);
    EXPECT_EQ(copy->betType, 1);
    EXPECT_EQ(copy->price, 3.0);
    EXPECT_EQ(copy->size, 10);
    EXPECT_EQ(copy->locked, 1);
    EXPECT_EQ(copy->marketId, kMarket);
    EXPECT_EQ(copy->exchangeId, 1);
    EXPECT_EQ(copy->selectionId, "11-0");
    EXPECT_EQ(copy->averagePriceMatched, 0);
    EXPECT_EQ(copy->status, 4);
    EXPECT_EQ(copy->matchedSize, 0);
    EXPECT_EQ(copy->unmatchedSize, 10);
    EXPECT_EQ(copy->matchedDate, 0);
    EXPECT_TRUE(store(kMarket)->matchesByTime.empty());
    EXPECT_EQ(store(kMarket)->lastStatusRefresh, kNow);

    // Later: the first-copy fields stay, the others follow the bet.
    clock.set(kNow + 60);
    auto lock = change(kMarket, 1, 3.0, 10);
    lock->mUpdateNewPersistence = 0;
    ASSERT_TRUE(sim->updateBet(lock.get()));
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 4)->mPlacedSizeMatched, 4);
    copy->betType = 7;
    pass(kMarket);
    EXPECT_EQ(copy->apiCalls, 2);
    EXPECT_EQ(copy->betType, 7);
    EXPECT_EQ(copy->placedDate, kNow);
    EXPECT_EQ(copy->locked, 0);
    EXPECT_EQ(copy->status, 5);
    EXPECT_EQ(copy->matchedSize, 4);
    EXPECT_EQ(copy->unmatchedSize, 6);
    EXPECT_EQ(copy->averagePriceMatched, 3.0);
    EXPECT_EQ(copy->matchedDate, kNow + 60);
    EXPECT_EQ(store(kMarket)->lastStatusRefresh, kNow + 60);
}

TEST_F(StatusPass, ListingCounterStopsAtAHundred)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    for (int i = 0; i < 105; ++i)
        pass(kMarket);
    EXPECT_EQ(record(1)->apiCalls, 100);
}

TEST_F(StatusPass, BetEntersTheTimeIndexOnceAtItsFirstMatch)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    pass(kMarket);
    clock.set(kNow + 5);
    setBook(kMarket, "11-0", {{3.0, 4}}, {});
    pass(kMarket);
    clock.set(kNow + 9);
    setBook(kMarket, "11-0", {{3.05, 1}}, {});
    pass(kMarket);
    EXPECT_EQ(record(1)->status, 3);
    const auto& index = store(kMarket)->matchesByTime;
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.begin()->first, kNow + 5);
    EXPECT_EQ(index.begin()->second, 1);
}

TEST_F(StatusPass, MarketWithoutBetsChangesOnlyTheStatusTime)
{
    makeMarket(kOther, {"21-0"});
    pass(kOther);
    EXPECT_EQ(store(kOther)->lastStatusRefresh, kNow);
    EXPECT_TRUE(store(kOther)->betsById.empty());
    EXPECT_TRUE(store(kOther)->matchesByTime.empty());
    EXPECT_NEAR(wallet(), 100, 1e-6);
}

TEST_F(StatusPass, TheExchangeClientsStatusEntryReachesThePass)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    gBetSimulator = true;
    EXPECT_EQ(client->getBetStatus(store(kMarket)), 0);
    gBetSimulator = false;
    ASSERT_NE(record(1), nullptr);
    EXPECT_EQ(record(1)->apiCalls, 1);
}
