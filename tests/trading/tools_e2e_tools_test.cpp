// The price- and time-driven tools end to end against the test exchange:
// stop entry and one-cancels-other, tick offset, chaser, drip feed and auto
// hedge, each firing its orders once at the prices and times it promises.
#include "tests/trading/tools_e2e_fixture.h"

#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

// These scenarios drive tools that place, move or replace bets by themselves, fed by traded
// prices, fills or elapsed seconds. Tick offset and chaser are armed before their bet is placed,
// while auto hedge is armed once there is a matched position to close. A replaced or repriced bet
// has a new id, so later steps take betIds().back() instead of keeping the first one. Expected
// stakes follow from the fills made so far, which makes the order of fill(), price change and
// settle() part of each case.
class ToolsFiring : public ToolsE2E {};

TEST_F(ToolsFiring, StopEntryBacksOnceWhenThePriceFallsBelowItsLevel)
{
    stopEntry();
    ltp(11, 3.1);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 2.98);
    // The trade at 2.98 only triggers the entry; the back itself goes at 3.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 10@3"});
    ltp(11, 2.5);
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsFiring, OneCancelsOtherFiresOneLegOnly)
{
    oneCancelsOther();
    ltp(11, 4.0);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 2.5);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 10@3"});
    // The rise would suit the other leg, but the first leg's firing has disarmed it.
    ltp(11, 5.5);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(operations(), Sent{"placeOrders 11 BACK 10@3"});
}

TEST_F(ToolsFiring, TickOffsetClosesEachFillOnce)
{
    tickOffset(false);
    const std::string back = bet("back", "3.0", "20");
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(settle(), Sent{});
    fill(back, 8);
    // Only the new fill is closed each time, 8 and then 12, so the lays add up to the 20 backed.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 8@2.5"});
    fill(back, 12);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 12@2.5"});
    EXPECT_EQ(settle(), Sent{});
    // The closing instructions leave with the bet's own.
    step();
    EXPECT_EQ(instructions(), 0u);
}

// Each closing stake is scaled by the two prices: 8 * 3 / 2.5 = 9.6, then 12 * 3 / 2.5 = 14.4.
TEST_F(ToolsFiring, HedgedTickOffsetClosesEachFillLevel)
{
    tickOffset(true);
    const std::string back = bet("back", "3.0", "20");
    ASSERT_FALSE(back.empty());
    fill(back, 8);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 9.6@2.5"});
    fill(back, 12);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 14.4@2.5"});
    EXPECT_EQ(settle(), Sent{});
    step();
    EXPECT_EQ(instructions(), 0u);
}

TEST_F(ToolsFiring, ChaserMovesTheBetEveryIntervalUpToItsLimit)
{
    chaser();
    const std::string back = bet("back", "5.0", "10");
    ASSERT_FALSE(back.empty());
    advance(10);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    EXPECT_EQ(settle(), Sent{"replaceOrders " + back + "->4.8"});
    const std::string moved = betIds().back();
    advance(10);
    // The limit shortens this move: another step of 0.2 would give 4.6, but the chaser stops at
    // 4.7 and stays there in the next interval.
    EXPECT_EQ(settle(), Sent{"replaceOrders " + moved + "->4.7"});
    advance(10);
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsFiring, DripFeedPlacesEachSliceOnceTheLastIsFilled)
{
    ltp(11, 3.0);
    step();
    dripFeed();
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 30@3"});
    // The slices come to 30 + 30 + 30 + 10 = 100; the last is cut to what is left of the total.
    for (const double next : {30.0, 30.0, 10.0}) {
        fill(betIds().back(), 30);
        EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK " + number(next) + "@3"});
    }
    fill(betIds().back(), 10);
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsFiring, DripFeedRepricesAPartlyFilledSliceByCancellingItFirst)
{
    ltp(11, 3.0);
    step();
    dripFeed();
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 30@3"});
    fill(betIds().back(), 30);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 30@3"});
    fill(betIds().back(), 30);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 30@3"});
    const std::string third = betIds().back();
    fill(third, 10);
    ltp(11, 3.05);
    // By now 30 + 30 + 10 = 70 of the 100 is matched, so 30 is left to place at the new price. The
    // cancel has to go first, or the 20 still standing could match as well and take the total to
    // 120.
    EXPECT_EQ(settle(), (Sent{"cancelOrders " + third, "placeOrders 11 BACK 30@3.05"}));
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsFiring, AutoHedgeGreensUpAtItsTimeAndResubmits)
{
    const std::string back = bet("back", "4.0", "10");
    fill(back, 10);
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge(true);
    // The hedge is due 30 s before the start, which is 3600 s ahead, so 3569 is one second early.
    advance(3569);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    // The stake levels the back of 10 at 4.0: 40 / 3 = 13.33.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    const std::string hedge = betIds().back();
    ltp(11, 3.05);
    advance(10);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    // Nothing of the first hedge matched, so after its cancel the whole position is hedged again
    // at the new price: 40 / 3.05 = 13.11.
    EXPECT_EQ(settle(), (Sent{"cancelOrders " + hedge, "placeOrders 11 LAY 13.11@3.05"}));
    fill(betIds().back(), 13.11);
    EXPECT_EQ(settle(), Sent{});
}

// With the price still at 2.0 the hedge locks in a profit of 0.00, yet the back of 10 is open, so
// the lay must go out: the open stake decides, not the profit.
TEST_F(ToolsFiring, AutoHedgeAtBreakEvenStillHedges)
{
    const std::string back = bet("back", "2.0", "10");
    fill(back, 10);
    ltp(11, 2.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge();
    advance(3570);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@2"});
    EXPECT_EQ(settle(), Sent{});
}

}  // namespace
