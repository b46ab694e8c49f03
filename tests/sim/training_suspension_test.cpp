// A suspended (or closed) live market takes no training bet and matches
// none: its book is the one the suspension froze.
#include <string>

#include "market/lock_hold.h"
#include "tests/sim/sim_fixture.h"

namespace {

class TrainingSuspension : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }

    void setStatus(int code)
    {
        pelkMarket* market = client->marketFind("test", kMarket, 1, false);
        ASSERT_NE(market, nullptr);
        market->statusCode = code;
        market->unlock();
    }
};

TEST_F(TrainingSuspension, NothingIsPlacedMovedOrMatchedUntilTheMarketReopens)
{
    setBook(kMarket, "11-0", {{2.98, 100}}, {});
    const long long waiting = place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId;
    pass(kMarket);
    ASSERT_EQ(wallet(), 90);

    // Suspended with money to back beyond the bet's price on the frozen book.
    setStatus(3);
    setBook(kMarket, "11-0", {{3.05, 100}}, {}, {{3.0, 50}});
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, waiting)->mStatus, simBet::kUnmatched);
    auto refused = place(kMarket, "11-0", kBack, 2.0, 10);
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(refused->mPlaceErrorCode, "MARKET_SUSPENDED");
    auto moved = change(kMarket, waiting, 3.0, 10);
    moved->mUpdateNewPrice = 2.5;
    sim->updateBet(moved.get());
    EXPECT_EQ(moved->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(bet(kMarket, waiting)->mPrice, 3.0);
    auto cut = change(kMarket, waiting, 3.0, 10);
    cut->mUpdateNewSize = 6;
    sim->updateBet(cut.get());
    EXPECT_EQ(cut->mUpdateStatus, pelkOrderStatus::done);  // a cut is not a placement
    EXPECT_EQ(wallet(), 90);

    setStatus(2);
    EXPECT_EQ(place(kMarket, "11-0", kBack, 2.0, 10)->mPlaceErrorCode,
              "MARKET_NOT_OPEN_FOR_BETTING");

    // Open again: the money beyond the price meets the waiting bet.
    setStatus(0);
    pass(kMarket);
    EXPECT_EQ(bet(kMarket, waiting)->mStatus, simBet::kMatched);
    EXPECT_EQ(bet(kMarket, waiting)->mSizeMatched, 6);
    EXPECT_EQ(wallet(), 94);
}

}  // namespace
