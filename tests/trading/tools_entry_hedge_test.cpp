// Stop entry, one-cancels-other and auto hedge scenarios: the exact orders
// each tick sends, and nothing more in the ticks after.
#include "tests/trading/tools_fixture.h"

using tools_test::kT;
using tools_test::Sent;

TEST_F(ToolsTest, StopEntryAndOcoLegs)
{
    struct Case {
        const char* name;
        const char* op0;
        double trigger0;
        const char* op1;  // "" : a stop entry (leg 0 only)
        double trigger1;
        int ticks;
        std::vector<double> prices;  // the LTP before each tick
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"OCO: 4.0 nothing, 2.5 leg 0, then leg 1 never",
         "lt",
         3.0,
         "gt",
         5.0,
         0,
         {4.0, 2.5, 6.0, 2.0},
         {back(2.5, 10)}},
        {"OCO: 6.0 leg 1", "lt", 3.0, "gt", 5.0, 0, {6.0, 2.5}, {back(6.0, 20)}},
        {"stop entry 2 ticks up", "eq", 3.0, "", 0, 2, {3.05, 3.0}, {back(3.1, 10)}},
        {"stop entry 2 ticks down", "eq", 3.0, "", 0, -2, {3.0}, {back(2.96, 10)}},
        {"nothing traded fires \"lt\" at once", "lt", 3.0, "", 0, 0, {0}, {back(1.01, 10)}},
        {"an unknown operator never holds", "le", 3.0, "", 0, 0, {2.0, 3.0, 1.5}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto entry = tool([&](pelkBetTools& t) {
            t.mStopEntry = true;
            t.mSide = 0;
            t.mPersistence = 0;
            t.mLegArmed = {true, row.op1[0] != '\0'};
            t.mLegOperator = {row.op0, row.op1};
            t.mLegTriggerPrice = {row.trigger0, row.trigger1};
            t.mLegStake = {10, 20};
            t.mLegTicks = {row.ticks, row.ticks};
        });
        std::vector<Sent> sent;
        for (double price : row.prices) {
            ltp(price);
            step();
            for (const Sent& order : placed())
                sent.push_back(order);
        }
        EXPECT_EQ(sent, row.expected);
        market->cancelTools();
    }
}

TEST_F(ToolsTest, StopEntryFixedPrice)
{
    tool([&](pelkBetTools& t) {
        t.mStopEntry = true;
        t.mSide = 1;
        t.mLegArmed = {true, false};
        t.mLegOperator = {"gt", ""};
        t.mLegTriggerPrice = {4.0, 0};
        t.mLegStake = {7, 0};
        t.mLegFixedPrice = {true, false};
        t.mLegPrice = {4.5, 0};
    });
    ltp(4.1);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(4.5, 7)});
    step();
    EXPECT_TRUE(placed().empty());
}

namespace {

// A back of `stake` at `price`, matched in full, on runner 11-0.
constexpr long long kBackBet = 1;

}  // namespace

TEST_F(ToolsTest, AutoHedgeTimedBeforeTheStartPlacesTheBreakEvenHedge)
{
    bet(kBackBet, 0, 2.0, 10, 10, 3);
    ltp(2.0);
    auto hedge = tool([](pelkBetTools& t) {
        t.mAutoHedge = true;
        t.mHedgeTime = kT + 5;
    });
    step();
    EXPECT_TRUE(placed().empty());
    clock.set(kT + 5);
    step();
    // Level at 0.00 profit, still a stake to hedge: placed.
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 10)});
    EXPECT_FALSE(hedge->mAutoHedge);  // a single hedge
    clock.set(kT + 60);
    step();
    EXPECT_TRUE(placed().empty());
}

TEST_F(ToolsTest, AutoHedgeCountedFromInPlay)
{
    bet(kBackBet, 0, 3.0, 10, 10, 3);
    ltp(2.0);
    tool([](pelkBetTools& t) {
        t.mAutoHedge = true;
        t.mHedgeSeconds = 30;
    });
    step();
    underLocks(*market, [&] { market->inPlaySince = kT; });
    step();  // the hedge time is set now: 30 s on
    clock.set(kT + 29);
    step();
    EXPECT_TRUE(placed().empty());
    clock.set(kT + 30);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 15)});
}

TEST_F(ToolsTest, AutoHedgeResubmitsFromRecomputedPositions)
{
    auto hedge = resubmittingHedge(kBackBet);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 15)});
    const long long first = hedge->mHedgeBetId;
    ASSERT_NE(first, 0);
    bet(first, 1, 2.0, 15, 5, 5);  // a third matched
    clock.set(kT + 10);
    step();
    EXPECT_TRUE(cancelled().empty());
    clock.set(kT + 11);
    step();  // cancels the open hedge; the next step hedges again
    EXPECT_EQ(cancelled(), std::vector<long long>{first});
    EXPECT_TRUE(placed().empty());
    bet(first, 1, 2.0, 15, 5, 3);  // its rest cancelled
    step();
    // From fresh positions: back 10 at 3.0 against a lay of 5 at 2.0.
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 10)});
}

TEST_F(ToolsTest, AutoHedgeRefusedPlacementStaysArmedAndTriesAgainPaced)
{
    fake->answerPlace([](pelkBetTools& t) { t.mPlaceStatus = pelkOrderStatus::failed; });
    auto hedge = resubmittingHedge(kBackBet);
    step();
    EXPECT_EQ(placed().size(), 1u);  // the sender does not repeat a tool's own bet
    EXPECT_TRUE(hedge->mAutoHedge);
    // At least 2 s apart: the refusal may have come late in second kT.
    for (const time_t later : {kT + 1, kT + 2}) {
        clock.set(later);
        step();
        EXPECT_TRUE(placed().empty()) << later - kT;
    }
    clock.set(kT + 3);
    step();
    EXPECT_EQ(placed().size(), 1u);
    EXPECT_TRUE(hedge->mAutoHedge);
}

TEST_F(ToolsTest, AutoHedgeFailedCancellationPlacesNoSecondHedge)
{
    for (pelkOrderStatus status : {pelkOrderStatus::failed, pelkOrderStatus::queued}) {
        SCOPED_TRACE(status);
        senders_test::OrderFake::install();
        placed();
        cancelled();
        clock.set(kT);
        auto hedge = resubmittingHedge(kBackBet);
        step();
        EXPECT_EQ(placed(), std::vector<Sent>{lay(2.0, 15)});
        const long long open = hedge->mHedgeBetId;
        ASSERT_NE(open, 0);
        bet(open, 1, 2.0, 15, 0, 4);
        fake->answerCancel([status](pelkBetTools& owner, long long) {
            owner.mCancelStatus = status;
            return 0.0;
        });
        clock.set(kT + 11);
        step();
        EXPECT_EQ(cancelled(), std::vector<long long>{open});
        EXPECT_EQ(hedge->mHedgeBetId, open);  // given back
        clock.set(kT + 12);
        step();
        EXPECT_TRUE(placed().empty());  // no hedge beside one that may stand
        EXPECT_TRUE(cancelled().empty());
        clock.set(kT + 22);
        step();
        EXPECT_EQ(cancelled(), std::vector<long long>{open});  // one interval later
        EXPECT_TRUE(placed().empty());
        bet(open, 1, 2.0, 15, 0, 2);  // gone at last: the next round hedges afresh
        market->cancelTools();
    }
}
