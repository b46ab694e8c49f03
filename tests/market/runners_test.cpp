/*
 * Checks the runner's hedge calculation in its three forms, then the defaults, the change flags
 * and copying. The hedge rows start from runnerWith, which sets only the profit if the runner wins
 * (W) and if it loses (L). The expected stake is the gap between W and L divided by the price,
 * rounded to 0.01; the side is lay when W is the larger and back when L is. One form writes its
 * answer into the runner's hedge fields, while the other two return a bool and hand the answer
 * back through reference arguments.
 */
#include "market/runners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Everything except the two profits keeps its default, so a row must set prices, lists or the
// removed flag itself.
pelkRunners runnerWith(double win, double lose)
{
    pelkRunners runner;
    runner.runnerProfitIfWin = win;
    runner.runnerProfitIfLose = lose;
    return runner;
}

}  // namespace

// A lay ends at L plus the stake and a back at L minus it. With W 10, L -5 and price 3.0 the stake
// is 15 / 3 = 5 and both outcomes end at 0; with W -5 and L 10 the same stake is a back and both
// end at 5.
TEST(RunnerHedge, WithoutOutputsWritesTheHedgeFields)
{
    const struct {
        const char* label;
        // A price of 0 means that none was given: the last traded price is used, and if that is 0
        // too, the first entry of a price list.
        double win, lose, price, lastTraded;
        // With nothing traded, W above 0 reads layList and any other W reads backList. For W 10
        // and L 0, {2.5, 2.6} gives price 2.5 and stake 10 / 2.5 = 4. If the list needed is empty
        // there is no hedge, even when the other has offers.
        std::vector<double> layList, backList;
        const char* side;
        // A gap of 0.02 or less counts as level. A gap of 0.03 at price 4.0 gives 0.0075, which
        // rounds up to 0.01, but at 10.0 it gives 0.003, which rounds to nothing.
        double usedPrice, stake, profit;
    } cases[] = {
        {"lay at the given price", 10, -5, 3.0, 0, {}, {}, "lay", 3.0, 5.0, 0.0},
        {"back at the given price", -5, 10, 3.0, 0, {}, {}, "back", 3.0, 5.0, 5.0},
        {"level: on the band", 0.02, 0, 3.0, 0, {}, {}, "back", 0, 0, 0},
        {"level: inside the band", 5.01, 5.0, 3.0, 0, {}, {}, "back", 0, 0, 0},
        {"just outside the band, rounds up to 0.01",
         0.03,
         0,
         4.0,
         0,
         {},
         {},
         "lay",
         4.0,
         0.01,
         0.01},
        {"stake rounds below 0.01", 0.03, 0, 10.0, 0, {}, {}, "back", 0, 0, 0},
        {"price 0 takes the last traded price", 10, -2, 0, 4.0, {2.0}, {1.5}, "lay", 4.0, 3.0, 1.0},
        {"nothing traded, W above 0: best lay",
         10,
         0,
         0,
         0,
         {2.5, 2.6},
         {2.4},
         "lay",
         2.5,
         4.0,
         4.0},
        {"nothing traded, W above 0, no lay offers", 10, 0, 0, 0, {}, {2.4}, "back", 0, 0, 0},
        {"nothing traded, W not above 0: best back",
         0,
         6,
         0,
         0,
         {9.0},
         {3.0, 2.9},
         "back",
         3.0,
         2.0,
         4.0},
        {"nothing traded, W below 0, no back offers", -6, 0, 0, 0, {3.0}, {}, "back", 0, 0, 0},
    };
    for (const auto& c : cases) {
        pelkRunners runner = runnerWith(c.win, c.lose);
        runner.set_mLastPriceMatched(c.lastTraded);
        runner.layPriceList = c.layList;
        runner.backPriceList = c.backList;
        // Stale values show that the fields are written even when there is no hedge: the side goes
        // back to "back" and the three numbers to 0.
        runner.hedgeSide = "stale";
        runner.hedgeStake = runner.hedgePrice = runner.hedgeProfit = 77;

        EXPECT_DOUBLE_EQ(runner.calculateHedge(c.price), c.profit) << c.label;
        EXPECT_EQ(runner.hedgeSide, c.side) << c.label;
        EXPECT_DOUBLE_EQ(runner.hedgePrice, c.usedPrice) << c.label;
        EXPECT_DOUBLE_EQ(runner.hedgeStake, c.stake) << c.label;
        EXPECT_DOUBLE_EQ(runner.hedgeProfit, c.profit) << c.label;
    }
}

// The two kinds of false differ. A removed runner or a price outside 1 to 1000 leaves the outputs
// untouched, while a hedge that is worked out and turned down sets the side to "" and the stake to
// 0.
TEST(RunnerHedge, WithOutputsLeavesTheRunnerAlone)
{
    const struct {
        const char* label;
        bool removed;
        double win, lose, price;
        // A hedge may still lock in a loss if it improves the worse outcome: W 10 and L -20 at 3.0
        // give a stake of 10 and -10 either way. With W -1 and L -10 at 1.5, both already losses,
        // the answer is false and the profit output is -10.
        bool result;
        const char* side;
        double profit, stake;
    } cases[] = {
        {"lay", false, 10, -5, 3.0, true, "lay", 0.0, 5.0},
        {"back", false, -5, 10, 3.0, true, "back", 5.0, 5.0},
        {"lay leaving a smaller loss", false, 10, -20, 3.0, true, "lay", -10.0, 10.0},
        {"back leaving a smaller loss", false, -20, 10, 2.0, true, "back", -5.0, 15.0},
        {"removed runner", true, 10, -5, 3.0, false, "x", 99, 99},
        {"price below 1", false, 10, -5, 0.99, false, "x", 99, 99},
        {"price above 1000", false, 10, -5, 1000.01, false, "x", 99, 99},
        {"level", false, 0.02, 0, 3.0, false, "", 0, 0},
        {"stake rounds below 0.01", false, 0.03, 0, 10.0, false, "", 0, 0},
        {"worse than a losing outcome", false, -1, -10, 1.5, false, "", -10, 0},
    };
    for (const auto& c : cases) {
        pelkRunners runner = runnerWith(c.win, c.lose);
        runner.removed = c.removed;
        // These starting values appear in no computed result, so finding them afterwards proves
        // that the output was not written.
        std::string side = "x";
        double profit = 99;
        double stake = 99;
        EXPECT_EQ(runner.calculateHedge(c.price, side, profit, stake), c.result) << c.label;
        EXPECT_EQ(side, c.side) << c.label;
        EXPECT_DOUBLE_EQ(profit, c.profit) << c.label;
        EXPECT_DOUBLE_EQ(stake, c.stake) << c.label;
        // The runner's own fields must still hold their defaults, since this form answers through
        // its arguments only.
        EXPECT_EQ(runner.hedgeSide, "back") << c.label;
        EXPECT_EQ(runner.hedgeStake, 0.0) << c.label;
    }
}

// The offset moves a back down the price ladder and a lay up. From 3.0 two ticks give 2.96 for a
// back, stake 15 / 2.96 = 5.07, and 3.1 for a lay, stake 15 / 3.1 = 4.84.
TEST(RunnerHedge, AtATickOffset)
{
    const struct {
        const char* label;
        double win, lose, price;
        // Zero ticks skip the ladder, so 10.2 is accepted as it stands; with two ticks the same
        // price is refused because it is not on the ladder.
        int ticks;
        bool result;
        const char* side;
        // A refusal reports a used price of 0, except when there is no hedge even at the given
        // price, which is then kept (3.0). W 0.03 at 5.9 would round to a stake of 0.01, but two
        // ticks up, at 6.2, it rounds to 0.
        double usedPrice, stake;
    } cases[] = {
        {"back moves down the ladder", -5, 10, 1000, 2, true, "back", 980, 0.02},
        {"lay at the top stays there", 10, -5, 1000, 2, true, "lay", 1000, 0.01},
        {"back from 3.0", -5, 10, 3.0, 2, true, "back", 2.96, 5.07},
        {"lay from 3.0", 10, -5, 3.0, 2, true, "lay", 3.1, 4.84},
        {"no ticks keeps an off-ladder price", 10, -5, 10.2, 0, true, "lay", 10.2, 1.47},
        {"1.01 is marked invalid", 10, -5, 1.01, 2, false, "", 0, 0},
        {"off-ladder price", 10, -5, 10.2, 2, false, "", 0, 0},
        {"no hedge at the moved price", 0.03, 0, 5.9, 2, false, "", 0, 0},
        {"no hedge at the given price", 0.01, 0, 3.0, 2, false, "", 3.0, 0},
    };
    for (const auto& c : cases) {
        // Being const, the runner only compiles with a form of calculateHedge that does not modify
        // it.
        const pelkRunners runner = runnerWith(c.win, c.lose);
        std::string side;
        double profit = 99;
        double stake = 99;
        double usedPrice = 99;
        EXPECT_EQ(runner.calculateHedge(c.price, c.ticks, side, profit, stake, usedPrice), c.result)
            << c.label;
        EXPECT_EQ(side, c.side) << c.label;
        EXPECT_DOUBLE_EQ(usedPrice, c.usedPrice) << c.label;
        EXPECT_DOUBLE_EQ(stake, c.stake) << c.label;
        // The profit is compared only in refusals that report price 0; the other rows state no
        // expected profit.
        if (!c.result && c.usedPrice == 0) {
            EXPECT_EQ(profit, 0.0) << c.label;
        }
    }
}

TEST(Runner, NewRunnerDefaults)
{
    pelkRunners runner;
    EXPECT_EQ(runner.hedgeSide, "back");
    EXPECT_TRUE(runner.selectionId.peek().empty());
    EXPECT_FALSE(runner.selectionId.changed());
    EXPECT_EQ(runner.mLastPriceMatched.peek(), 0.0);
    EXPECT_FALSE(runner.removed);
    EXPECT_EQ(runner.simBackPrices[0], 0.0);
    EXPECT_EQ(runner.priceSent[9], 0.0);
}

// The setters raise the change flag only when the value differs, the getters lower it, and store
// sets a value without raising it. peek reads without lowering the flag, which is why other tests
// use it.
TEST(Runner, ObservableFieldsOfEachType)
{
    pelkRunners runner;
    runner.selectionId.store("12345-0");
    EXPECT_FALSE(runner.selectionId.changed());

    runner.set_mLastPriceMatched(4.5);
    runner.set_onLadder(true);
    runner.set_name("Red Rum");
    runner.set_saddleCloth(7);
    EXPECT_TRUE(runner.mLastPriceMatched.changed() && runner.onLadder.changed()
                && runner.name.changed() && runner.saddleCloth.changed());

    // These reads lower the flags, so the repeated sets below start from lowered ones and must
    // leave them that way.
    EXPECT_EQ(runner.get_mLastPriceMatched(), 4.5);
    EXPECT_TRUE(runner.get_onLadder());
    EXPECT_EQ(runner.get_name(), "Red Rum");
    EXPECT_EQ(runner.get_saddleCloth(), 7);
    EXPECT_EQ(runner.get_selectionId(), "12345-0");

    runner.set_mLastPriceMatched(4.5);
    runner.set_onLadder(true);
    runner.set_name("Red Rum");
    runner.set_saddleCloth(7);
    EXPECT_FALSE(runner.mLastPriceMatched.changed() || runner.onLadder.changed()
                 || runner.name.changed() || runner.saddleCloth.changed());
}

// Change flags are copied along with the values: name arrives raised, and the total arrives
// lowered although the target's own flag was up before the assignment.
TEST(Runner, CopyAssignmentCopiesEverything)
{
    pelkRunners source;
    source.selectionId.store("12345-0");
    source.set_name("Red Rum");  // flag left raised
    source.set_mTotalAmountMatched(1500);
    source.get_mTotalAmountMatched();  // flag lowered
    source.sire = {"Quorum", "1954", "GB"};
    source.damSire = {"Magic Red", "1940", "IRE"};
    source.backPrices = {{2.0, 10}, {2.02, 20}};
    source.layPriceList = {2.04, 2.06};
    source.tradedVolume[2.0] = 55;
    source.simLayPrices[250] = 3;
    source.hedgeSide = "lay";
    source.priceSent[5] = 2.5;
    source.removed = true;

    pelkRunners copy;
    copy.set_mTotalAmountMatched(1);
    // A value the source does not have, to show that the array is overwritten whole: index 0 must
    // return to 0.
    copy.simLayPrices[0] = 8;
    copy = source;

    EXPECT_EQ(copy.selectionId.peek(), "12345-0");
    EXPECT_EQ(copy.name.peek(), "Red Rum");
    EXPECT_TRUE(copy.name.changed());
    EXPECT_EQ(copy.mTotalAmountMatched.peek(), 1500.0);
    EXPECT_FALSE(copy.mTotalAmountMatched.changed());
    EXPECT_EQ(copy.sire.yearBorn, "1954");
    EXPECT_EQ(copy.damSire.bred, "IRE");
    EXPECT_EQ(copy.backPrices, source.backPrices);
    EXPECT_EQ(copy.layPriceList, source.layPriceList);
    EXPECT_EQ(copy.tradedVolume.at(2.0), 55.0);
    EXPECT_EQ(copy.simLayPrices[250], 3.0);
    EXPECT_EQ(copy.simLayPrices[0], 0.0);
    EXPECT_EQ(copy.hedgeSide, "lay");
    EXPECT_EQ(copy.priceSent[5], 2.5);
    EXPECT_TRUE(copy.removed);
}
