// Updates of waiting simulated bets: persistence, reprice, cut and raise.
#include <limits>

#include "market/market_services.h"
#include "tests/sim/sim_fixture.h"

namespace {

class Update : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    }

    // A back of 10 at 3.0 with 4 matched by an own lay; its id.
    long long partlyMatchedBack(const std::string& key = "11-0")
    {
        auto back = place(kMarket, key, kBack, 3.0, 10);
        EXPECT_EQ(place(kMarket, key, kLay, 3.0, 4)->mPlacedSizeMatched, 4);
        EXPECT_EQ(bet(kMarket, back->mPlacedBetId)->mStatus, simBet::kPartlyMatched);
        return back->mPlacedBetId;
    }
};

}  // namespace

TEST_F(Update, PersistenceGoesAloneEvenWithAPrice)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    auto tool = change(kMarket, 1, 3.0, 10);
    tool->mUpdateNewPersistence = 0;
    tool->mUpdateNewPrice = 3.5;
    tool->mUpdateNewSize = 20;
    EXPECT_TRUE(pelkMarketServices::updateSimulatedBet(*tool));
    EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
    const simBet* b = bet(kMarket, 1);
    EXPECT_EQ(b->mPersistence, 0);
    EXPECT_EQ(b->mPrice, 3.0);
    EXPECT_EQ(b->mSize, 10);
}

TEST_F(Update, RepriceWalksOnlyBeyondTheNewPrice)
{
    setBook(kMarket, "11-0", {}, {{3.4, 25}, {3.5, 30}});
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    ASSERT_EQ(place(kMarket, "12-0", kBack, 3.0, 10)->mPlacedBetId, 2);
    setBook(kMarket, "11-0", {{3.4, 5}, {3.3, 5}}, {{3.4, 25}, {3.5, 30}}, {{3.4, 9}});
    setBook(kMarket, "12-0", {{3.4, 5}, {3.3, 5}}, {{3.4, 25}, {3.5, 30}}, {{3.4, 9}});

    auto up = change(kMarket, 1, 3.0, 10);
    up->mUpdateNewPrice = 3.5;
    EXPECT_TRUE(sim->updateBet(up.get()));
    EXPECT_EQ(bet(kMarket, 1)->mPrice, 3.5);
    EXPECT_EQ(bet(kMarket, 1)->mQueueAhead, 30);

    auto across = change(kMarket, 2, 3.0, 10);
    across->mUpdateNewPrice = 3.2;
    EXPECT_TRUE(sim->updateBet(across.get()));
    const simBet* moved = bet(kMarket, 2);
    EXPECT_EQ(moved->mPrice, 3.4);
    EXPECT_EQ(moved->mStatus, simBet::kUnmatched);
    EXPECT_EQ(moved->mQueueAhead, 25);
    EXPECT_EQ(moved->mTradedVolumeSeen[3.4], 9);
    EXPECT_EQ(across->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(across->mUpdateResultBetId, 2);
    EXPECT_EQ(across->mUpdateResultPrice, 3.2);
    EXPECT_EQ(across->mUpdateResultSize, 10);
    EXPECT_EQ(across->mUpdateResultSizeCancelled, 0);
    EXPECT_EQ(across->mInProgress.price, 3.2);
}

TEST_F(Update, RepriceMatchesOnlyTheRemainderAgainstOwnBets)
{
    const long long back = partlyMatchedBack();
    auto lay = place(kMarket, "11-0", kLay, 2.5, 20);
    ASSERT_EQ(bet(kMarket, lay->mPlacedBetId)->mStatus, simBet::kUnmatched);
    auto tool = change(kMarket, back, 3.0, 10);
    tool->mUpdateNewPrice = 2.5;
    EXPECT_TRUE(sim->updateBet(tool.get()));
    EXPECT_EQ(bet(kMarket, back)->mSizeMatched, 10);
    EXPECT_EQ(bet(kMarket, back)->mStatus, simBet::kMatched);
    EXPECT_EQ(bet(kMarket, lay->mPlacedBetId)->mSizeMatched, 6);
    EXPECT_EQ(bet(kMarket, lay->mPlacedBetId)->mStatus, simBet::kPartlyMatched);
    EXPECT_EQ(tool->mPlacedSizeMatched, 0);  // the instruction's match fields stay
}

TEST_F(Update, CutsNeverTakeBackWhatIsMatched)
{
    // One runner each: a remainder left by one case must not meet the next.
    const struct {
        const char* key;
        double newSize;
        double size;
        double remaining;
    } cases[] = {{"11-0", 3, 4, 0}, {"12-0", 8, 8, 4}, {"13-0", 0, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newSize);
        const long long id = partlyMatchedBack(c.key);
        auto tool = change(kMarket, id, 3.0, 10);
        tool->mUpdateNewSize = c.newSize;
        tool->mUpdateResultBetId = 99;
        EXPECT_FALSE(sim->updateBet(tool.get()));
        EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
        EXPECT_EQ(tool->mCancelStatus, pelkOrderStatus::done);
        EXPECT_EQ(tool->mUpdateResultBetId, 0);
        const simBet* b = bet(kMarket, id);
        EXPECT_EQ(b->mSize, c.size);
        EXPECT_EQ(b->mSizeMatched, 4);
        EXPECT_EQ(b->mSizeRemaining, c.remaining);
        EXPECT_EQ(b->mStatus, simBet::kPartlyMatched);
    }
}

TEST_F(Update, CutOnAStaleSizeNeverRaises)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    auto tool = change(kMarket, 1, 3.0, 20);  // the instruction thinks 20
    tool->mUpdateNewSize = 15;
    EXPECT_FALSE(sim->updateBet(tool.get()));
    EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet(kMarket, 1)->mSize, 10);
    EXPECT_EQ(bet(kMarket, 1)->mSizeRemaining, 10);
}

TEST_F(Update, RaisePlacesTheExtraAsABetOfItsOwn)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10, 2)->mPlacedBetId, 1);
    auto tool = change(kMarket, 1, 3.0, 10);
    tool->mUpdateNewSize = 15;
    EXPECT_TRUE(sim->updateBet(tool.get()));
    EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(tool->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(tool->mUpdateResultBetId, 2);
    EXPECT_EQ(tool->mUpdateResultPrice, 3.0);
    EXPECT_EQ(tool->mUpdateResultSize, 5);
    EXPECT_EQ(bet(kMarket, 1)->mSize, 10);
    const simBet* extra = bet(kMarket, 2);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->mSize, 5);
    EXPECT_EQ(extra->mPrice, 3.0);
    EXPECT_EQ(extra->mPersistence, 2);
    EXPECT_EQ(extra->mSelectionKey, "11-0");
    EXPECT_TRUE(sim->cancelBet(2).has_value());  // registered
    EXPECT_NEAR(wallet(), 85, 1e-6);
}

TEST_F(Update, NewPriceAndLargerStakeStandWholeAtTheNewPrice)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 6.0, 2)->mPlacedBetId, 1);
    auto tool = change(kMarket, 1, 6.0, 2);
    tool->mUpdateNewPrice = 7.0;
    tool->mUpdateNewSize = 4;
    EXPECT_TRUE(sim->updateBet(tool.get()));
    EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet(kMarket, 1)->mPrice, 7.0);
    EXPECT_EQ(bet(kMarket, 1)->mSize, 2);
    const simBet* extra = bet(kMarket, 2);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->mPrice, 7.0);
    EXPECT_EQ(extra->mSize, 2);
    EXPECT_EQ(tool->mUpdateResultBetId, 2);  // the in-progress row links to the extra
    EXPECT_EQ(tool->mUpdateResultSize, 2);
    EXPECT_EQ(bet(kMarket, 3), nullptr);
}

TEST_F(Update, EqualSizePlacesNothing)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    auto tool = change(kMarket, 1, 3.0, 8);  // the instruction's old size is stale
    tool->mUpdateNewSize = 10;
    EXPECT_FALSE(sim->updateBet(tool.get()));
    EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(place(kMarket, "11-0", kBack, 3.0, 1)->mPlacedBetId, 2);
}

TEST_F(Update, RefusedRaiseOrRepriceForTheWallet)
{
    ASSERT_EQ(place(kMarket, "11-0", kLay, 3.0, 10)->mPlacedBetId, 1);
    simTestWallet::set(5);
    auto reprice = change(kMarket, 1, 3.0, 10);
    reprice->mUpdateNewPrice = 5.0;
    EXPECT_FALSE(sim->updateBet(reprice.get()));
    EXPECT_EQ(reprice->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(bet(kMarket, 1)->mPrice, 3.0);
    EXPECT_EQ(sim->findMarket(kMarket, 1)->reservedLiability(), -20);

    // An instruction with a stale old price: the bet keeps its own.
    auto stale = change(kMarket, 1, 2.0, 10);
    stale->mUpdateNewPrice = 5.0;
    EXPECT_FALSE(sim->updateBet(stale.get()));
    EXPECT_EQ(stale->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(bet(kMarket, 1)->mPrice, 3.0);

    auto raise = change(kMarket, 1, 3.0, 10);
    raise->mUpdateNewSize = 20;
    EXPECT_FALSE(sim->updateBet(raise.get()));
    EXPECT_EQ(raise->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(bet(kMarket, 2)->mStatus, simBet::kRefused);
    EXPECT_EQ(bet(kMarket, 1)->mSize, 10);
    EXPECT_NEAR(wallet(), 5, 1e-6);
}

TEST_F(Update, NothingToUpdateLeavesTheStatus)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    sim->cancelBet(1);
    makeMarket(kOther, {"21-0"});
    const struct {
        const char* name;
        int market;
        long long betId;
    } cases[] = {
        {"no such bet", kMarket, 77}, {"not waiting", kMarket, 1}, {"no live market", 999, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tool = change(c.market, c.betId, 3.0, 10);
        tool->mUpdateNewPrice = 3.5;
        tool->mUpdateStatus = pelkOrderStatus::queued;
        EXPECT_FALSE(sim->updateBet(tool.get()));
        EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::queued);
    }
}

TEST_F(Update, BadNumbersAreRefused)
{
    ASSERT_EQ(place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double price : {nan, inf, 0.5, 1001.0}) {
        SCOPED_TRACE(price);
        auto tool = change(kMarket, 1, 3.0, 10);
        tool->mUpdateNewPrice = price;
        EXPECT_FALSE(sim->updateBet(tool.get()));
        EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::failed);
    }
    for (double size : {nan, inf, -1.0}) {
        SCOPED_TRACE(size);
        auto tool = change(kMarket, 1, 3.0, 10);
        tool->mUpdateNewSize = size;
        EXPECT_FALSE(sim->updateBet(tool.get()));
        EXPECT_EQ(tool->mUpdateStatus, pelkOrderStatus::failed);
    }
    const simBet* b = bet(kMarket, 1);
    EXPECT_EQ(b->mPrice, 3.0);
    EXPECT_EQ(b->mSize, 10);
    EXPECT_EQ(b->mSizeRemaining, 10);
    EXPECT_EQ(place(kMarket, "11-0", kBack, 3.0, 1)->mPlacedBetId, 2);
}
