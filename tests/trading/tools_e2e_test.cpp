// The trading tools end to end against the test exchange: each scenario
// makes its instructions through the application's commands, lets the
// tools tick fire them through the real order senders and the exchange
// client, and checks every order operation the exchange received, in
// order, and that nothing more goes out once the moves are over.
#include "tests/trading/tools_e2e_fixture.h"

#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

// Each scenario arms a tool or places a bet, moves the traded price or the clock, and compares
// what settle() returns with the operations expected from that move alone. Several make a move
// just short of the trigger first, so both sides of the boundary are pinned, and an empty settle()
// after the firing shows that the tool does not repeat itself. operations() gives the whole
// history instead, including the placement made by matchedBack(), which the next settle() no
// longer reports. A stop set with stopLoss() is armed before the bet it guards is placed.
class ToolsScenario : public ToolsE2E {};

// A tick is 0.1 between 4 and 6, so two ticks above the back at 4.0 is 4.2: 4.1 must leave the
// stop armed.
TEST_F(ToolsScenario, StopLossFiresOnceAtItsPrice)
{
    stopLoss("2");
    ASSERT_FALSE(matchedBack().empty());
    ltp(11, 4.1);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(operations(), (Sent{"placeOrders 11 BACK 10@4", "placeOrders 11 LAY 10@4.2"}));
}

// The stop trails the lowest price seen. Ticks are 0.05 below 4, so the fall to 3.7 brings the
// stop down to 3.8, and the rise to 3.75 is one tick short.
TEST_F(ToolsScenario, TrailingStopLossFollowsThePriceDown)
{
    stopLoss("2", true);
    matchedBack();
    ltp(11, 3.7);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 3.75);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 3.8);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@3.8"});
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, FillOrKillCancelsTheRestOnce)
{
    OVFillOrKill settings;
    settings.setActive(true);
    settings.setSeconds(10);
    // This call takes "1" before "900", the reverse of cancelPriceBets() and cancelBet(); both are
    // strings, so a swap would still compile.
    ovtrading::setFillOrKill("1", "900", settings);
    const std::string back = bet("back", "4.0", "10");
    ASSERT_FALSE(back.empty());
    // Ten full seconds are still within the allowance; the cancel goes out in the eleventh.
    advance(10);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + back});
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(executable(), 0);
}

TEST_F(ToolsScenario, FillOrKillWithStopLossClosesTheFilledPart)
{
    OVFillOrKill settings;
    settings.setActive(true);
    settings.setSeconds(10);
    ovtrading::setFillOrKill("1", "900", settings);
    stopLoss("2");
    const std::string back = bet("back", "4.0", "10");
    fill(back, 4);
    advance(11);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + back});
    EXPECT_EQ(AsDouble(order(back, "sizeCancelled")), 6);
    ltp(11, 4.2);
    // The stop covers what was matched, not what was asked for: of the 10 backed, 6 were
    // cancelled, so it lays 4.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 4@4.2"});
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, CancelPriceBetsLeavesNothingBehind)
{
    const std::string first = bet("back", "4.0", "10");
    const std::string second = bet("lay", "3.5", "5");
    EXPECT_EQ(executable(), 2);
    const std::string reply = ovtrading::cancelPriceBets("900", "1", "", "both", "0");
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    const Sent sent = settle();
    // Both cancellations must share one request. The size is asserted because sent[0] is read
    // next, and each id is searched for so that their order does not matter.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(first), std::string::npos);
    EXPECT_NE(sent[0].find(second), std::string::npos);
    EXPECT_EQ(executable(), 0);
    // A finished instruction leaves at the next tick.
    EXPECT_EQ(step(), Sent{});
    EXPECT_EQ(instructions(), 0u);
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, CancelledStopLossFiresNothing)
{
    stopLoss("2");
    matchedBack();
    std::string key;
    {
        // The tool list is read under the market lock, and the block ends the hold before
        // cancelBet() is called.
        pelkLockHold hold(market->marketLock, "e2e");
        ASSERT_FALSE(market->tools.empty());
        key = "L" + std::to_string(market->tools.front()->mToolId);
    }
    const std::string reply = ovtrading::cancelBet("900", "1", key);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{});
    // This price would have fired the stop, as in the first scenario, so silence here proves that
    // the cancel reached the tool.
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(operations(), Sent{"placeOrders 11 BACK 10@4"});
}

// The hand lay of 3 has already closed part of the back of 10, so the stop lays only the remaining
// 7; laying 10 would open a position the other way.
TEST_F(ToolsScenario, HandLayTakesTheTrailingStopStakeDown)
{
    stopLoss("2", true);
    matchedBack(3);
    ltp(11, 3.7);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 3.8);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 7@3.8"});
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, HedgedStopLossClosesTheWholePosition)
{
    stopLoss("2", false, true);
    matchedBack();
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 9.52@4.2"});
    EXPECT_EQ(settle(), Sent{});
}

// With 3 laid by hand, 7 is still open at 4.0, so the hedge is 7 * 4 / 4.2 = 6.67 rather than
// 9.52.
TEST_F(ToolsScenario, HedgedStopLossAfterAHandLayHedgesWhatIsOpen)
{
    stopLoss("2", false, true);
    matchedBack(3);
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 6.67@4.2"});
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, StopLossClickOnItsOwnPriceTakesItAway)
{
    matchedBack();
    const auto click = [&] {
        const std::string reply =
            ovtrading::placeStopLoss("900", "1", "11-0", "lay", "4.2", "10", false);
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    };
    // The first click arms the stop and the second, at the same price, removes it, so the move to
    // 4.2 finds nothing to fire.
    click();
    click();
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{});
    click();
    ltp(11, 4.3);
    // The third click armed it again. The lay goes at the clicked 4.2 although the price has
    // already reached 4.3.
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, FieldBetsGoTogetherAtTheirTime)
{
    // The removed runner must get no bet although the command asks for "all"; only 11 and 12
    // appear in the request below.
    move(13, "\"status\":\"REMOVED\"");
    step();
    OVBackField field;
    field.setActive(true);
    field.setRunner("all");
    field.setAmount("10");
    field.setPrice("3.0");
    field.setMinute("1");
    field.setPlusOrMinus("minus");
    const std::string reply = ovtrading::betRunnerBackLay("900", "1", field);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    // The start is 3600 s ahead and the timer is one minute before it, so 61 s to go is still too
    // early and 60 s is the moment.
    advance(3600 - 61);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 10@3 12 BACK 10@3"});
    EXPECT_EQ(settle(), Sent{});
}

TEST_F(ToolsScenario, FieldBetsWithAPlusTimerCountFromInPlay)
{
    // A plus timer needs the market in play, so the turn is made and stepped through before the
    // command; the 10 s then run from there.
    exchange.markets(R"({"move":[{"marketId":"1.900","book":{"inplay":true,"betDelay":5}}]})");
    step();
    OVBackField field;
    field.setActive(true);
    field.setRunner("all");
    field.setAmount("10");
    field.setPrice("3.0");
    field.setSecond("10");
    field.setPlusOrMinus("plus");
    field.setBack(false);
    const std::string reply = ovtrading::betRunnerBackLay("900", "1", field);
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{});
    advance(9);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@3 12 LAY 10@3 13 LAY 10@3"});
    EXPECT_EQ(settle(), Sent{});
}

}  // namespace
