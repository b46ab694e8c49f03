// A moved bet keeps the tools that guard it, end to end: every way a bet
// moves (a drag, a reprice, a nudge, the chaser, a cancel placed anew)
// leaves the old bet complete with what it matched and makes a new one; the
// stop loss and the tick offset follow to it and size from what matched
// before and after the move. Each case counts what the exchange received.
#include <algorithm>
#include <functional>
#include <thread>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

// The browser's text of an exchange bet id.
std::string browserId(const std::string& betId) { return betIdToString(AsLong(betId)); }

class ToolsMoves : public ToolsE2E {
protected:
    // A tick offset closing each fill two ticks away.
    static void twoTickOffset()
    {
        OVTickOffset settings;
        settings.setActive(true);
        settings.setValue("2");
        settings.setFillValue("0");
        settings.setType("tick");
        settings.setHedged(false);
        ovtrading::setTickOffset("1", "900", settings);
    }

    // A chaser of runner 11 moving its bet one tick after 10 s, once.
    static void oneTickChaser()
    {
        OVChaser settings;
        settings.setActive(true);
        settings.setRunner("11-0");
        settings.setTicks("1");
        settings.setMax("1");
        settings.setSecond("10");
        ovtrading::setChaser("1", "900", settings);
    }
};

// One way of moving the back of 10 at 4.1 on runner 11; `price` is where
// its new bet stands.
struct Route {
    const char* name;
    double price;
    bool chases;  // the market's chaser moves it (set before the bet)
    std::function<std::string(const std::string& betId)> move;  // the command's reply
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

const Route kRoutes[] = {
    {"drag", 4.0, false,
     [](const std::string&) {
         return ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
     }},
    {"reprice", 4.0, false,
     [](const std::string& id) {
         return ovtrading::repriceBet("900", "1", browserId(id), "4.0", "10");
     }},
    {"nudge", 4.0, false,
     [](const std::string& id) {
         return ovtrading::nudgeBackLayBet("900", "1", browserId(id), "1");
     }},
    {"chaser", 4.0, true, nullptr},
    {"cancel and place anew", 4.1, false,
     [](const std::string& id) {
         return ovtrading::repriceBet("900", "1", browserId(id), "4.1", "10");
     }},
};

// Three ticks above each price the new bet stands at.
std::string stopAbove(double price) { return price == 4.0 ? "4.3" : "4.4"; }

class ToolsMovesByRoute : public ToolsMoves, public ::testing::WithParamInterface<Route> {
protected:
    // The back of 10 at 4.1, moved by the route; the bet the move made.
    std::string movedBack(const std::function<void(const std::string&)>& beforeMove = {})
    {
        const Route& route = GetParam();
        if (route.chases)
            oneTickChaser();
        const std::string back = bet("back", "4.1", "10");
        EXPECT_FALSE(back.empty());
        EXPECT_EQ(settle(), Sent{});  // the book shows it
        if (beforeMove)
            beforeMove(back);
        if (route.chases) {
            advance(11);
        } else {
            const std::string reply = route.move(back);
            EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        }
        const Sent moved = settle();
        EXPECT_FALSE(moved.empty()) << route.name << ": the move went nowhere";
        const std::string made = betIds().back();
        EXPECT_NE(made, back);
        EXPECT_EQ(AsDouble(order(made, "price")), route.price);
        return made;
    }
};

TEST_P(ToolsMovesByRoute, StopLossFollowsTheMovedBet)
{
    stopLoss("3");
    const std::string made = movedBack();
    fill(made, 10);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(instructions(), 1u);  // the stop still waits
    ltp(11, AsDouble(stopAbove(GetParam().price)));
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@" + stopAbove(GetParam().price)});
    EXPECT_EQ(settle(), Sent{});
}

// Matched in part before the move and the rest after it: the tick offset
// closes each part at two ticks from the price it matched at, and the stop
// closes all that matched, cancelling those closing bets as it fires.
TEST_P(ToolsMovesByRoute, PartlyMatchedBetKeepsItsStopAndTickOffset)
{
    stopLoss("3");
    twoTickOffset();
    std::string firstCloser;
    const std::string made = movedBack([&](const std::string& back) {
        fill(back, 4);
        EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 4@3.95"});
        firstCloser = betIds().back();
    });
    fill(made, 6);
    const double newPrice = GetParam().price;
    EXPECT_EQ(settle(),
              Sent{"placeOrders 11 LAY 6@" + std::string(newPrice == 4.0 ? "3.9" : "3.95")});
    const std::string secondCloser = betIds().back();
    // Armed on the 4 matched at 4.1: its stop is three ticks above that.
    // A bet placed anew whole still has 4 waiting: they go too. (The
    // cancels go in as many calls as the cancel sender makes of them.)
    ltp(11, 4.4);
    const Sent fired = settle();
    EXPECT_EQ(std::count_if(fired.begin(), fired.end(),
                            [](const std::string& op) { return op.rfind("placeOrders", 0) == 0; }),
              1)
        << ::testing::PrintToString(fired);
    EXPECT_NE(std::find(fired.begin(), fired.end(), "placeOrders 11 LAY 10@4.4"), fired.end());
    EXPECT_EQ(cancels(firstCloser), 1);
    EXPECT_EQ(cancels(secondCloser), 1);
    EXPECT_EQ(cancels(made), newPrice == 4.1 ? 1 : 0);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(executable(), 1);  // the stop's lay alone
}

INSTANTIATE_TEST_SUITE_P(Routes, ToolsMovesByRoute, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Two moves in a row: the stop follows the line to its third bet and sizes
// from all three.
TEST_F(ToolsMoves, StopLossFollowsTwoMovesInARow)
{
    stopLoss("3");
    const std::string first = bet("back", "4.1", "10");
    fill(first, 2);
    EXPECT_EQ(settle(), Sent{});
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
    EXPECT_EQ(settle(), Sent{"replaceOrders " + first + "->4"});
    const std::string second = betIds().back();
    fill(second, 3);
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.0", "3.95");
    EXPECT_EQ(settle(), Sent{"replaceOrders " + second + "->3.95"});
    const std::string third = betIds().back();
    fill(third, 5);
    EXPECT_EQ(settle(), Sent{});
    // Armed on the 2 matched at 4.1: three ticks above, 4.4.
    ltp(11, 4.4);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.4"});
    EXPECT_EQ(settle(), Sent{});
}

// The book shows the old bet complete before the move's reply comes: the
// stop does not take that for a bet that never matched.
TEST_F(ToolsMoves, StopLossWaitsForAMoveOnItsWay)
{
    stopLoss("3");
    const std::string back = bet("back", "4.1", "10");
    exchange.faults(R"({"op":"replaceOrders","kind":"hold","when":"after"})");
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
    tickOnly();  // queues the move, whose reply the exchange holds
    ASSERT_TRUE(holding("replaceOrders"));
    for (int i = 0; i < 3; ++i)
        tickOnly();  // the old bet reads cancelled, the new one unknown
    EXPECT_EQ(order(back, "status"), "EXECUTION_COMPLETE");
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(settle(), Sent{});
    fill(betIds().back(), 10);
    ltp(11, 4.3);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.3"});
}

// A second drag while the first is on its way: whatever becomes of it, the
// stop follows the bet that stands and closes all of it.
TEST_F(ToolsMoves, StopLossFollowsWhenASecondDragComesDuringTheFirst)
{
    stopLoss("3");
    bet("back", "4.1", "10");
    EXPECT_EQ(settle(), Sent{});
    exchange.faults(R"({"op":"replaceOrders","kind":"hold","when":"after"})");
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
    tickOnly();
    ASSERT_TRUE(holding("replaceOrders"));
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "3.95");
    tickOnly();
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    settle();
    ASSERT_EQ(executable(), 1);
    std::string standing;
    for (const std::string& id : betIds())
        if (order(id, "status") == "EXECUTABLE")
            standing = id;
    const double price = AsDouble(order(standing, "price"));
    ASSERT_TRUE(price == 4.0 || price == 3.95) << price;
    fill(standing, 10);
    EXPECT_EQ(settle(), Sent{});
    const std::string stop = price == 4.0 ? "4.3" : "4.2";  // three ticks above
    ltp(11, AsDouble(stop));
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@" + stop});
}

// The tick offset's take-profit dragged by hand: still the stop's own, so
// it neither shrinks the stop's lay nor stays once the stop fires.
TEST_F(ToolsMoves, StopLossCancelsItsTakeProfitWhereverItWasDragged)
{
    stopLoss("3");
    twoTickOffset();
    fill(bet("back", "4.1", "10"), 10);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@3.95"});
    const std::string takeProfit = betIds().back();
    ovtrading::movePriceBets("900", "1", "11-0", "lay", "3.95", "3.9");
    EXPECT_EQ(settle(), Sent{"replaceOrders " + takeProfit + "->3.9"});
    const std::string dragged = betIds().back();
    ltp(11, 4.4);
    const Sent fired = settle();
    EXPECT_NE(std::find(fired.begin(), fired.end(), "placeOrders 11 LAY 10@4.4"), fired.end())
        << ::testing::PrintToString(fired);
    EXPECT_EQ(cancels(dragged), 1);
    EXPECT_EQ(executable(), 1);  // the stop's lay alone
}

// Fill or kill kills what is unmatched of the bet where the drag took it.
TEST_F(ToolsMoves, FillOrKillKillsTheMovedBet)
{
    OVFillOrKill settings;
    settings.setActive(true);
    settings.setSeconds(30);
    ovtrading::setFillOrKill("1", "900", settings);
    const std::string back = bet("back", "4.1", "10");
    EXPECT_EQ(settle(), Sent{});
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
    EXPECT_EQ(settle(), Sent{"replaceOrders " + back + "->4"});
    const std::string moved = betIds().back();
    fill(moved, 3);
    advance(31);
    EXPECT_EQ(settle(), Sent{"cancelOrders " + moved});
    EXPECT_EQ(executable(), 0);
}

// A Cancel all just after a move, its reply still on its way: the moved
// bet is cancelled as soon as it is known, and nothing stands.
TEST_F(ToolsMoves, CancelAllJustAfterAMoveLeavesNothingStanding)
{
    stopLoss("3");
    bet("back", "4.1", "10");
    exchange.faults(R"({"op":"replaceOrders","kind":"hold","when":"after"})");
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
    tickOnly();
    ASSERT_TRUE(holding("replaceOrders"));
    ovtrading::cancelPriceBets("900", "1", "", "both", "0");
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(executable(), 0);
    EXPECT_EQ(cancels(betIds().back()), 1);
}

// The stop fires while a drag of its bet is on its way, and the moved bet
// matched at once where it went: the stop closes that too, not only what
// it knew of when it fired.
TEST_F(ToolsMoves, StopFiredDuringAMoveClosesWhatTheMovedBetMatched)
{
    stopLoss("3");
    const std::string back = bet("back", "4.1", "10");
    fill(back, 4);
    EXPECT_EQ(settle(), Sent{});
    exchange.faults(R"({"op":"replaceOrders","kind":"hold","when":"after"})");
    ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
    tickOnly();
    ASSERT_TRUE(holding("replaceOrders"));
    const std::string moved = betIds().back();
    ASSERT_NE(moved, back);
    fill(moved, 6);
    ltp(11, 4.4);
    tickOnly();  // fires on the 4 it knows of
    exchange.release();
    EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    settle();
    double laid = 0;
    for (const std::string& op : operations())
        if (op.rfind("placeOrders 11 LAY ", 0) == 0)
            laid += AsDouble(op.substr(op.rfind(' ') + 1));
    EXPECT_EQ(laid, 10) << ::testing::PrintToString(operations());
    EXPECT_EQ(executable(), 1);  // the stop's lay alone
}

// A bet cancelled to be placed anew (a larger stake at its price), then the
// runner's or the market's Cancel all while that cancel's reply is on its
// way: nothing is placed anew, nothing stands.
TEST_F(ToolsMoves, CancelAllWhileABetIsCancelledToBePlacedAnewLeavesNothingStanding)
{
    for (const char* runner : {"", "11-0"}) {
        SCOPED_TRACE(*runner ? "runner's Cancel all" : "market's Cancel all");
        const std::string back = bet("back", "4.1", "10");
        EXPECT_EQ(settle(), Sent{});
        exchange.faults(R"({"op":"cancelOrders","kind":"hold","when":"after"})");
        ovtrading::repriceBet("900", "1", browserId(back), "4.1", "12");
        tickOnly();
        ASSERT_TRUE(holding("cancelOrders"));
        ovtrading::cancelPriceBets("900", "1", runner, "both", "0");
        tickOnly();
        exchange.release();
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        settle();
        EXPECT_EQ(executable(), 0) << ::testing::PrintToString(operations());
        // Nothing the bets view would list as unmatched.
        EXPECT_EQ(waitingBets(), 0u);
        EXPECT_EQ(entriesOnTheirWay(), 0u);
        EXPECT_EQ(instructions(), 0u);
    }
}

// The bet's own Cancel while its move is on its way (a drag, or a larger
// stake placed anew): the bet the move makes goes too, nothing stands.
TEST_F(ToolsMoves, CancelOfABetWhoseMoveIsOnItsWayLeavesNothingStanding)
{
    struct Case {
        const char* name;
        const char* held;
        std::function<void(const std::string&)> move;
    };
    const Case cases[] = {
        {"drag", "replaceOrders",
         [](const std::string&) {
             ovtrading::movePriceBets("900", "1", "11-0", "back", "4.1", "4.0");
         }},
        {"placed anew", "cancelOrders",
         [](const std::string& id) {
             ovtrading::repriceBet("900", "1", browserId(id), "4.1", "12");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string back = bet("back", "4.1", "10");
        EXPECT_EQ(settle(), Sent{});
        exchange.faults(std::string(R"({"op":")") + c.held + R"(","kind":"hold","when":"after"})");
        c.move(back);
        tickOnly();
        ASSERT_TRUE(holding(c.held));
        EXPECT_EQ(ovtrading::cancelBet("900", "1", browserId(back)),
                  "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>");
        tickOnly();
        exchange.release();
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        settle();
        EXPECT_EQ(executable(), 0) << ::testing::PrintToString(operations());
    }
}

// A change to a new price and a larger stake: the stop guards the moved
// bet and the extra stake's bet beside it.
TEST_F(ToolsMoves, StopLossGuardsTheExtraStakeOfAChange)
{
    stopLoss("3");
    const std::string back = bet("back", "4.1", "10");
    EXPECT_EQ(settle(), Sent{});
    ovtrading::repriceBet("900", "1", browserId(back), "4.0", "14");
    const Sent sent = settle();
    ASSERT_EQ(sent.size(), 2u) << ::testing::PrintToString(sent);
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 3u);
    fill(ids[1], 10);
    fill(ids[2], 4);
    EXPECT_EQ(settle(), Sent{});
    ltp(11, 4.3);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 14@4.3"});
}

}  // namespace
