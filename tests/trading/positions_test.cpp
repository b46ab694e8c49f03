// Positions from the matched bets, live and settled.
#include <gtest/gtest.h>

#include "trading/positions.h"
#include "market/market.h"

namespace {

// Adds a bet whose size equals its matched part, so nothing is left waiting. The average price is
// 0 when nothing matched, since there is no price to average. The reference points at the bet in
// the store, so a test can change it or read it after a pass.
pelkBet& addBet(pelkMarket& market, long long id, const char* runner, int side, double price,
                double matched, int status)
{
    pelkBet& bet = *market.betCreate(id);
    bet.selectionId = runner;
    bet.betType = side;
    bet.price = price;
    bet.size = matched;
    bet.averagePriceMatched = matched > 0 ? price : 0;
    bet.matchedSize = matched;
    bet.status = status;
    return bet;
}

// Two bets that offset each other in part. The back on A wins 10 x (3.0 - 1) = 20 or loses 10; the
// lay on B loses 5 x (2.0 - 1) = 5 or wins 5. If A wins, the market makes 20 + 5 = 25; if B wins,
// -5 - 10 = -15.
class Positions : public ::testing::Test {
protected:
    void SetUp() override
    {
        market.runners["1-0"].selectionId.store("1-0");
        market.runners["2-0"].selectionId.store("2-0");
        addBet(market, 1, "1-0", 0, 3.0, 10, 3);  // back 10 at 3.0 on A
        addBet(market, 2, "2-0", 1, 2.0, 5, 3);   // lay 5 at 2.0 on B
    }

    // Each test gets a new fixture object, so a bet added or a winner set in one does not reach
    // the next.
    pelkMarket market{555, 1};
};

}  // namespace

TEST_F(Positions, LiveFromMatchedBets)
{
    // Nothing matched adds nothing; a complete bet with nothing matched is
    // left out entirely.
    addBet(market, 3, "1-0", 0, 5.0, 0, 4);
    pelkBet& voided = addBet(market, 4, "2-0", 0, 5.0, 7, 2);
    // A mark that a pass would overwrite if it counted this bet. Status 2 keeps it out even though
    // 7 is matched; counted, it would also raise the total back stake from 10 to 17.
    voided.profitIfWin = 99;
    // The positions functions expect their caller to hold the market lock.
    market.lock();
    ovtrading::calculatePositions(&market, true);
    market.unlock();

    const pelkRunners& a = market.runners["1-0"];
    const pelkRunners& b = market.runners["2-0"];
    EXPECT_DOUBLE_EQ(a.marketProfitIfWin, 25);
    EXPECT_DOUBLE_EQ(b.marketProfitIfWin, -15);
    EXPECT_DOUBLE_EQ(a.runnerProfitIfWin, 20);
    EXPECT_DOUBLE_EQ(b.runnerProfitIfWin, -5);
    EXPECT_DOUBLE_EQ(a.runnerProfitIfLose, -10);
    EXPECT_DOUBLE_EQ(b.runnerProfitIfLose, 5);
    EXPECT_DOUBLE_EQ(a.backStakeMatched, 10);
    EXPECT_DOUBLE_EQ(b.layStakeMatched, 5);
    EXPECT_DOUBLE_EQ(market.totalBackStake, 10);
    EXPECT_DOUBLE_EQ(market.totalLayStake, 5);
    EXPECT_DOUBLE_EQ(market.bets->betsById[1]->winAmount, 20);
    EXPECT_DOUBLE_EQ(market.bets->betsById[2]->profitIfWin, -5);
    EXPECT_DOUBLE_EQ(voided.profitIfWin, 99);

    // A second pass starts from nothing.
    market.lock();
    // Without the reset, the second pass would add to the first and give 50 and 20 instead of 25
    // and 10.
    ovtrading::calculatePositions(&market, false);
    market.unlock();
    EXPECT_DOUBLE_EQ(a.marketProfitIfWin, 25);
    EXPECT_DOUBLE_EQ(market.totalBackStake, 10);
}

// A matched bet can name a runner the market does not have yet. The pass adds that runner, and its
// bet then counts in the other runners' outcomes too.
TEST_F(Positions, ABetOnAnUnknownRunnerCreatesIt)
{
    addBet(market, 5, "9-0", 0, 4.0, 2, 3);
    market.lock();
    ovtrading::calculatePositions(&market, true);
    market.unlock();
    // Looked up with findRunner because indexing the runners would itself create the entry and
    // hide a failure.
    ASSERT_NE(market.findRunner("9-0"), nullptr);
    const pelkRunners& c = *market.findRunner("9-0");
    EXPECT_EQ(c.selectionId.peek(), "9-0");
    EXPECT_DOUBLE_EQ(c.runnerProfitIfWin, 6);
    // If the new runner wins, its back makes 2 x (4.0 - 1) = 6, the lay on B keeps 5 and the back
    // on A loses 10, so 1 remains. If A wins, the new bet costs its stake of 2.
    EXPECT_DOUBLE_EQ(c.marketProfitIfWin, 6 + 5 - 10);
    EXPECT_DOUBLE_EQ(market.runners["1-0"].marketProfitIfWin, 20 + 5 - 2);
}

// With a winner known, each bet has one real result: the back on A wins 20 and the lay on B keeps
// its 5, 25 together.
TEST_F(Positions, SettledWithTheWinner)
{
    market.runners["1-0"].winner = true;
    market.bets->betsById[1]->status = 7;
    market.bets->betsById[2]->status = 7;
    market.lock();
    ovtrading::calculateFinalPositions(&market);
    market.unlock();
    const pelkBet& back = *market.bets->betsById[1];
    const pelkBet& lay = *market.bets->betsById[2];
    EXPECT_DOUBLE_EQ(back.settledProfit, 20);
    EXPECT_DOUBLE_EQ(lay.settledProfit, 5);  // B lost
    EXPECT_DOUBLE_EQ(back.exposure, -10);
    EXPECT_DOUBLE_EQ(lay.exposure, 5);
    EXPECT_DOUBLE_EQ(market.settledProfit, 25);
    EXPECT_DOUBLE_EQ(market.settledOther, 0);
    EXPECT_DOUBLE_EQ(market.runners["1-0"].runnerProfitIfWin, 20);
    // After settlement this holds what the runner's bets really made, so B shows the 5 won by its
    // losing, not the -5 of the live figure.
    EXPECT_DOUBLE_EQ(market.runners["2-0"].runnerProfitIfWin, 5);
    EXPECT_DOUBLE_EQ(market.runners["2-0"].marketProfitIfWin, -5);
    EXPECT_DOUBLE_EQ(market.runners["1-0"].backStakeMatched, 10);
}
