/*
 * Checks the ladder of price rows kept for a runner, and the global scratch pad of the same kind
 * of rows. The ladder tests dirty some rows, call clear() or putRunner(), and then compare every
 * row with the defaults, while the header fields are checked one by one for what survives. Header
 * values are read with peek() where the test wants the value itself, and changed() tells whether a
 * change is still pending.
 */
#include "market/ladder.h"

#include <gtest/gtest.h>

namespace {

void expectDefaultRows(const pelkTouchedLadderRows& rows)
{
    for (const pelkLadderRow& row : rows) {
        EXPECT_FALSE(row.backPlaced || row.layPlaced || row.backUnmatchedFlag
                     || row.layUnmatchedFlag || row.inProgress);
        EXPECT_EQ(row.tradedHundreds, 0);
        EXPECT_EQ(row.volumeGraph, 0);
        EXPECT_EQ(row.tradedAmount + row.layMoney + row.betLayUnmatched + row.backMoney
                      + row.betBackUnmatched + row.backStopLoss + row.layStopLoss,
                  0.0);
        // The profit fields default to 0.001 rather than zero, so a reset that merely zeroes the
        // row fails here.
        EXPECT_EQ(row.layProfitOrLoss, 0.001);
        EXPECT_EQ(row.backProfitOrLoss, 0.001);
    }
}

// Gives each field that expectDefaultRows reads a value other than its default; the two
// invalidateSide calls cover the flags, unmatched amounts and stop losses. A new row field needs a
// line in both helpers.
void dirty(pelkLadderRow& row)
{
    row.invalidateSide(true);
    row.invalidateSide(false);
    row.inProgress = true;
    row.tradedHundreds = 12;
    row.tradedAmount = 1234;
    row.volumeGraph = 85;
    row.layProfitOrLoss = -3;
    row.backProfitOrLoss = 4;
    row.layMoney = 10;
    row.backMoney = 20;
}

}  // namespace

TEST(Ladder, NewLadderHasDefaults)
{
    pelkLadder ladder;
    EXPECT_EQ(ladder.ltpCountdown, 2);
    EXPECT_TRUE(ladder.isFree());
    EXPECT_EQ(ladder.ltp.peek(), 0.0);
    EXPECT_FALSE(ladder.plIsVisible.peek());
    EXPECT_TRUE(ladder.matchedBetsSent.empty());
    expectDefaultRows(ladder.rows);
}

TEST(Ladder, ClearResetsRowsAndKeepsTheHeader)
{
    pelkLadder ladder;
    ladder.putRunner("123-0", "Red Rum", "silk.jpg");
    ladder.set_hedgeBackOrLay("lay");
    // Reading the value before clear() means the later changed() check covers a change already
    // picked up, not one still pending.
    ladder.get_hedgeBackOrLay();
    ladder.set_ltp(3.5);
    ladder.ltpCountdown = 0;
    dirty(ladder.rows[17]);
    // The last row is dirtied too, to catch a reset that stops short of the end.
    dirty(ladder.rows[349]);

    ladder.clear();
    expectDefaultRows(ladder.rows);
    EXPECT_EQ(ladder.ltpCountdown, 2);
    EXPECT_EQ(ladder.selectionId.peek(), "123-0");
    EXPECT_EQ(ladder.name.peek(), "Red Rum");
    EXPECT_EQ(ladder.silk.peek(), "silk.jpg");
    EXPECT_EQ(ladder.ltp.peek(), 3.5);
    EXPECT_EQ(ladder.hedgeBackOrLay.peek(), "");
    EXPECT_FALSE(ladder.hedgeBackOrLay.changed());
}

TEST(Ladder, PutAndTakeRunner)
{
    pelkLadder ladder;
    dirty(ladder.rows[0]);
    ladder.putRunner("123-0", "Red Rum", "silk.jpg");
    EXPECT_FALSE(ladder.isFree());
    EXPECT_TRUE(ladder.selectionId.changed() && ladder.name.changed() && ladder.silk.changed());
    // A new ladder has matchedBetsSent empty, but putRunner leaves a single space, so the two
    // states differ.
    EXPECT_EQ(ladder.matchedBetsSent, " ");
    EXPECT_EQ(ladder.unmatchedBetsSent, " ");
    expectDefaultRows(ladder.rows);

    ladder.get_selectionId();
    ladder.takeRunnerOff();
    EXPECT_TRUE(ladder.isFree());
    EXPECT_FALSE(ladder.selectionId.changed());
}

TEST(Ladder, InvalidateSideMarksOnlyThatSide)
{
    // The argument picks the side: true for back, false for lay. Amounts on that side become -1, a
    // value the defaults never hold.
    pelkLadderRow back;
    back.invalidateSide(true);
    EXPECT_EQ(back.betBackUnmatched, -1.0);
    EXPECT_EQ(back.backStopLoss, -1.0);
    EXPECT_TRUE(back.backUnmatchedFlag && back.backPlaced);
    EXPECT_FALSE(back.layUnmatchedFlag || back.layPlaced);
    EXPECT_EQ(back.betLayUnmatched, 0.0);

    pelkLadderRow lay;
    lay.invalidateSide(false);
    EXPECT_EQ(lay.betLayUnmatched, -1.0);
    EXPECT_EQ(lay.layStopLoss, -1.0);
    EXPECT_TRUE(lay.layUnmatchedFlag && lay.layPlaced);
    EXPECT_FALSE(lay.backUnmatchedFlag || lay.backPlaced);
}

TEST(LadderScratchPad, PriceFindsItsRow)
{
    // The index type selects the look-up: a double is a price, an int is a row number. So [2.0] is
    // row 250, while [2] would be row 2. Comparing addresses proves that both reach the same row
    // object.
    const struct {
        double price;
        int row;
    } cases[] = {
        {2.0, 250}, {2.01, 250}, {1.0, 349}, {1500, 349}, {1000, 0}, {0.0, 349},
    };
    for (const auto& c : cases)
        EXPECT_EQ(&gLadderSP[c.price], &gLadderSP[c.row]) << c.price;
}

TEST(LadderScratchPad, ClearResetsEveryRow)
{
    gLadderSP[2.0].backMoney = 50;
    gLadderSP[0].layProfitOrLoss = 7;
    gLadderSP.clear();
    for (int i = 0; i < kLadderSteps; ++i) {
        EXPECT_EQ(gLadderSP[i].backMoney, 0.0);
        EXPECT_EQ(gLadderSP[i].layProfitOrLoss, 0.001);
    }
}
