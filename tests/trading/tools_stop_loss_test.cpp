// Stop loss scenarios: arming on the matched bet, the hit, trailing, the
// stake closed by hand, the hedged close, the chaser hand-over and the
// endings; the exact closing orders and nothing more after.
#include "tests/trading/tools_fixture.h"

using tools_test::kT;
using tools_test::Sent;

namespace {

constexpr long long kProtected = 500;

}  // namespace

class StopLossTest : public ToolsTest {
protected:
    // A stop loss of `ticks` on the back bet kProtected of `stake` at 4.0.
    std::shared_ptr<pelkBetTools> stopLoss(double stake, bool trailing = false, double ticks = 2)
    {
        return tool([&](pelkBetTools& t) {
            t.mSide = 0;
            t.mPrice = 4.0;
            t.mStake = stake;
            t.mStopLoss = true;
            t.mStopLossBetId = kProtected;
            t.mStopLossInTicks = true;
            t.mStopLossValue = ticks;
            t.mStopLossTrailing = trailing;
            t.mStopLossSide = 0;
            t.mStopLossStake = stake;
        });
    }

    // A hand lay on the runner, matched, and the positions worked out.
    void handLay(long long betId, double stake)
    {
        bet(betId, 1, 4.0, stake, stake, 3);
        underLocks(*market, [&] { ovtrading::calculatePositions(market, false); });
    }

    // Steps at each price in turn; every order sent.
    std::vector<Sent> walk(const std::vector<double>& prices)
    {
        std::vector<Sent> sent;
        for (double price : prices) {
            ltp(price);
            step();
            for (const Sent& order : placed())
                sent.push_back(order);
        }
        return sent;
    }
};

TEST_F(StopLossTest, ArmsOnWhatMatchedAndClosesAtTheStop)
{
    auto stop = stopLoss(10);
    bet(kProtected, 0, 4.0, 10, 0, 4);
    EXPECT_TRUE(walk({4.5}).empty());  // nothing matched: not armed
    EXPECT_FALSE(stop->mStopLossArmed);
    bet(kProtected, 0, 4.0, 10, 6, 5);
    EXPECT_TRUE(walk({4.1}).empty());  // armed on the 6 matched
    EXPECT_TRUE(stop->mStopLossArmed);
    EXPECT_DOUBLE_EQ(stop->mStopLossPrice, 4.2);
    EXPECT_DOUBLE_EQ(stop->mStopLossStake, 6);
    bet(kProtected, 0, 4.0, 10, 10, 3);
    EXPECT_TRUE(walk({4.1}).empty());
    EXPECT_DOUBLE_EQ(stop->mStopLossStake, 10);  // the rest matched too
    EXPECT_EQ(walk({4.2, 4.4, 3.0}), std::vector<Sent>{lay(4.2, 10)});
    EXPECT_TRUE(cancelled().empty());  // nothing of the bet left to cancel
}

TEST_F(StopLossTest, TrailingMovesThePriceOnlyAndNeverBack)
{
    struct Case {
        const char* name;
        double matched;   // of a back of 10
        double handLaid;  // matched on the closing side after arming
        std::vector<double> prices;
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"down to 3.7 trails to 3.8, up does not", 10, 0, {4.1, 3.7, 3.75, 4.1}, {lay(3.8, 10)}},
        {"rest cancelled: closes the 4 matched, after trailing", 4, 0, {3.7, 3.8}, {lay(3.8, 4)}},
        {"a hand lay of 10 against 25: trailing still closes 15",
         25,
         10,
         {3.7, 3.8},
         {lay(3.8, 15)}},
    };
    long long handBet = 900;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        underLocks(*market, [&] { market->bets->betsById.clear(); });
        auto stop = stopLoss(row.matched == 4 ? 10 : row.matched, true);
        bet(kProtected, 0, 4.0, row.matched == 4 ? 10 : row.matched, row.matched, 3);
        ltp(4.0);
        step();  // armed at 4.0
        if (row.handLaid > 0)
            handLay(++handBet, row.handLaid);
        EXPECT_EQ(walk(row.prices), row.expected);
        EXPECT_FALSE(stop->mStopLoss);
        market->cancelTools();
    }
}

TEST_F(StopLossTest, HandLaysReduceTheStakeAndThenEndIt)
{
    auto stop = stopLoss(25);
    bet(kProtected, 0, 4.0, 25, 25, 3);
    handLay(601, 4);  // before the arming: taken off the matched size there
    EXPECT_TRUE(walk({4.0}).empty());
    EXPECT_DOUBLE_EQ(stop->mStopLossStake, 21);
    handLay(602, 6);
    EXPECT_TRUE(walk({4.1}).empty());
    EXPECT_DOUBLE_EQ(stop->mStopLossStake, 15);
    handLay(603, 15);
    EXPECT_TRUE(walk({4.1, 4.5}).empty());  // closed by hand: nothing to close
    EXPECT_FALSE(stop->mStopLoss);
}

TEST_F(StopLossTest, HedgedCloseAtTheStopPrice)
{
    auto stop = stopLoss(10);
    stop->mStopLossHedge = true;
    bet(kProtected, 0, 4.0, 10, 10, 3);
    const auto sent = walk({4.0, 4.2});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].side, 1);
    EXPECT_DOUBLE_EQ(sent[0].price, 4.2);
    EXPECT_NEAR(sent[0].stake, 10 * 4.0 / 4.2, 0.006);  // level at the stop price
}

TEST_F(StopLossTest, EndingsWithoutAnOrder)
{
    // Complete with nothing matched.
    auto unmatched = stopLoss(10);
    bet(kProtected, 0, 4.0, 10, 0, 2);
    EXPECT_TRUE(walk({4.0, 5.0}).empty());
    EXPECT_FALSE(unmatched->mStopLoss);
    market->cancelTools();
    // A percent stop off the ladder.
    auto offLadder = tool([&](pelkBetTools& t) {
        t.mStopLoss = true;
        t.mStopLossBetId = kProtected + 1;
        t.mStopLossValue = 100000;
        t.mStopLossSide = 0;
        t.mStake = 10;
        t.mStopLossStake = 10;
    });
    bet(kProtected + 1, 0, 4.0, 10, 10, 3);
    EXPECT_TRUE(walk({4.0, 900}).empty());
    EXPECT_FALSE(offLadder->mStopLoss);
}

TEST_F(StopLossTest, HitCancelsTheTickOffsetBetsAndChasesTheClosingBet)
{
    auto stop = stopLoss(10);
    stop->mStopLossChaser = true;
    stop->mChaserTicks = 1;
    stop->mChaserTicksLeft = 5;
    stop->mChaserSeconds = 10;
    // A chaser ran on the protected bet and ended with it.
    stop->mChaserBetId = kProtected;
    stop->mChaserLastTime = kT - 100;
    stop->mTickOffsetBetIds = {801, 802};
    bet(kProtected, 0, 4.0, 10, 10, 3);
    EXPECT_EQ(walk({4.0, 4.2}), std::vector<Sent>{lay(4.2, 10)});
    EXPECT_EQ(cancelled(), (std::vector<long long>{801, 802}));
    // The closing bet is the one chased now.
    const long long closing = stop->mPlacedBetId;
    ASSERT_NE(closing, 0);
    EXPECT_TRUE(stop->mChaser);
    EXPECT_EQ(stop->mChaserBetId, closing);
    EXPECT_EQ(stop->mChaserLastTime, kT);
    bet(closing, 1, 4.2, 10, 0, 4);
    clock.set(kT + 11);
    step();
    EXPECT_EQ(updated(), (std::vector<std::pair<long long, double>>{{closing, 4.3}}));
    EXPECT_TRUE(placed().empty());
}

// The small-stake route moves its auxiliary bet to the asked price; a part
// the auxiliary bet matched first is the user's too. The stop guards both.
TEST_F(StopLossTest, SmallStakeMoveGuardsWhatTheAuxiliaryBetMatched)
{
    auto stop = tool([](pelkBetTools& t) {
        t.mSide = 0;
        t.mPrice = 4.0;
        t.mStake = 1.5;
        t.mStopLoss = true;
        t.mStopLossInTicks = true;
        t.mStopLossValue = 2;
        t.mStopLossSide = 0;
        t.mPlacePending = true;
        t.mPlaceRequested = 1;
    });
    bet(700, 0, 4.0, 0.5, 0.5, 3);  // the auxiliary bet, read back matched
    bet(701, 0, 4.0, 1.0, 1.0, 3);  // the moved bet
    underLocks(*market, [&] {
        stop->mPlaceStatus = pelkOrderStatus::done;
        stop->mPlacedBetId = 701;
        stop->mPlacedFromBetId = 700;
        stop->processAPIResult(pelkBetTools::placement);
    });
    EXPECT_EQ(stop->mStopLossBetId, 700);
    EXPECT_EQ(stop->mPlacedFromBetId, 0);
    ltp(4.2);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(4.2, 1.5)});
}
