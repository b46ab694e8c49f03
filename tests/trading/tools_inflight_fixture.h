#pragma once
// Each price- or time-driven tool brought to the tick that sends its order,
// with that order held at the exchange while the test acts: the cases of
// the trading tests' Cancel all and of the application's mode switch.
#include <functional>
#include <string>
#include <vector>

#include "market/tool_settings.h"
#include "tests/trading/tools_e2e_fixture.h"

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
