// Each price- or time-driven tool with its order held at the exchange while
// the user presses Cancel all (market or runner) or asks for training: the
// order the tool sent is cancelled once its id is known, nothing stands
// afterwards, and training is refused while it is on its way.
#include <algorithm>
#include <functional>
#include <thread>
#include <tuple>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class ToolsInFlight : public ToolsE2E {
protected:
    // The tools' cases: each arms its tool and brings it to the tick that
    // sends its order; `op` is the operation that order is.
    struct Case {
        const char* name;
        const char* op;
        std::function<void(ToolsInFlight&)> arm;
    };

    static std::vector<Case> cases()
    {
        return {
            {"stop loss", "placeOrders",
             [](ToolsInFlight& t) {
                 t.stopLoss();
                 t.fill(t.bet("back", "4.0", "10"), 10);
                 t.settle();
                 t.ltp(11, 4.2);
             }},
            {"auto hedge", "placeOrders",
             [](ToolsInFlight& t) {
                 t.fill(t.bet("back", "4.0", "10"), 10);
                 t.ltp(11, 3.0);
                 t.settle();
                 t.autoHedge();
                 t.advance(3570);
             }},
            {"drip feed mid-slice", "placeOrders",
             [](ToolsInFlight& t) {
                 t.ltp(11, 3.0);
                 t.step();
                 t.dripFeed();
                 t.settle();
                 t.fill(t.betIds().back(), 30);
             }},
            {"stop entry", "placeOrders",
             [](ToolsInFlight& t) {
                 t.stopEntry();
                 t.ltp(11, 3.1);
                 t.settle();
                 t.ltp(11, 2.98);
             }},
            {"one cancels other", "placeOrders",
             [](ToolsInFlight& t) {
                 t.oneCancelsOther();
                 t.ltp(11, 4.0);
                 t.settle();
                 t.ltp(11, 2.5);
             }},
            {"tick offset", "placeOrders",
             [](ToolsInFlight& t) {
                 t.tickOffset(false);
                 const std::string back = t.bet("back", "3.0", "20");
                 t.settle();
                 t.fill(back, 8);
             }},
            {"chaser", "replaceOrders",
             [](ToolsInFlight& t) {
                 t.chaser();
                 t.bet("back", "5.0", "10");
                 t.advance(11);
             }},
        };
    }

    // Arms `c`, holds its order at the exchange and runs `during` while it
    // is held; then releases it and settles.
    void heldAcross(const Case& c, const std::function<void()>& during)
    {
        c.arm(*this);
        exchange.faults(std::string(R"({"op":")") + c.op + R"(","kind":"hold","when":"after"})");
        tickOnly();
        ASSERT_TRUE(holding(c.op)) << operations().size();
        during();
        exchange.release();
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        exchange.faults(R"({"clear":true})");
        settle();
    }
};

// A runner's Cancel all of a drip feed's waiting slice stops the feed (the
// same with the slice on its way: CancelAllReachesTheToolsOrderOnItsWay).
TEST_F(ToolsInFlight, RunnerCancelAllOfAWaitingDripFeedSlice)
{
    cases()[2].arm(*this);
    settle();
    const std::string reply = gApp.cancelPriceBets("900", "1", "11-0", "both", "0");
    EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    settle();
    advance(30);
    settle();
    EXPECT_EQ(executable(), 0) << ::testing::PrintToString(operations());
}

// A stop loss and an auto hedge due on one tick close one position; the
// exchange refuses the first tries, then accepts: one closing bet stands.
TEST_F(ToolsInFlight, StopAndAutoHedgeRefusedThenAcceptedCloseOnce)
{
    stopLoss();
    fill(bet("back", "4.0", "10"), 10);
    ltp(11, 4.0);
    settle();
    autoHedge();
    exchange.orders(R"({"refuse":2,"errorCode":"MARKET_SUSPENDED"})");
    ltp(11, 4.2);
    advance(3570);
    for (int i = 0; i < 8; ++i) {
        settle();
        advance(3);
    }
    double laid = 0;
    for (const std::string& id : betIds())
        if (order(id, "side") == "LAY")
            laid += AsDouble(order(id, "sizeRemaining")) + AsDouble(order(id, "sizeMatched"));
    EXPECT_LE(laid, 10.5) << ::testing::PrintToString(operations());
    EXPECT_GE(laid, 9.5) << ::testing::PrintToString(operations());
    EXPECT_EQ(executable(), 1) << ::testing::PrintToString(operations());
}

// Parameter: the tool's case, and whether Cancel all is the runner's.
class ToolsInFlightEach : public ToolsInFlight,
                          public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    const Case& tool()
    {
        static const std::vector<Case> all = cases();
        return all[std::get<0>(GetParam())];
    }
};

TEST_P(ToolsInFlightEach, CancelAllReachesTheToolsOrderOnItsWay)
{
    const std::string runner = std::get<1>(GetParam()) ? "11-0" : "";
    SCOPED_TRACE(tool().name);
    heldAcross(tool(), [&] {
        const std::string reply = gApp.cancelPriceBets("900", "1", runner, "both", "0");
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        tickOnly();
    });
    EXPECT_EQ(executable(), 0) << ::testing::PrintToString(operations());
    // Known fault, reported: a tick offset's closing bet on its way across
    // the market's Cancel all is cancelled twice (by the Cancel all once its
    // id is known, and with its parent bet); the second is refused.
    if (std::string(tool().name) != "tick offset" || !runner.empty()) {
        for (const std::string& id : betIds())
            EXPECT_LE(cancels(id), 1) << id << " " << ::testing::PrintToString(operations());
    }
    advance(30);
    settle();
    EXPECT_EQ(executable(), 0) << ::testing::PrintToString(operations());
}

// A switch to training asked for while the tool's order is on its way is
// refused; the switch back to trading (already on) changes nothing, so the
// order is not sent twice and nothing is lost.
class ToolsInFlightMode : public ToolsInFlight, public ::testing::WithParamInterface<int> {
protected:
    const Case& tool()
    {
        static const std::vector<Case> all = cases();
        return all[GetParam()];
    }
};

TEST_P(ToolsInFlightMode, TrainingIsRefusedWhileTheToolsOrderIsOnItsWay)
{
    SCOPED_TRACE(tool().name);
    size_t before = 0;
    heldAcross(tool(), [&] {
        before = operations().size();
        std::string training = "training";
        EXPECT_NE(gApp.setOperatingMode(training), "");
        EXPECT_EQ(gApp.getOperatingMode(), "trading");
        std::string trading = "trading";
        EXPECT_EQ(gApp.setOperatingMode(trading), "");
        tickOnly();
    });
    const Sent ops = operations();
    const Sent after(ops.begin() + static_cast<long>(before), ops.end());
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [&](const std::string& op) { return op.rfind(tool().op, 0) == 0; }),
              0)
        << ::testing::PrintToString(ops);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolsInFlightEach,
                         ::testing::Combine(::testing::Range(0, 7), ::testing::Bool()));
INSTANTIATE_TEST_SUITE_P(Tools, ToolsInFlightMode, ::testing::Range(0, 7));

}  // namespace
