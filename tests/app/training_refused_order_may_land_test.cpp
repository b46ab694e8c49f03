// The switch to training while an order of the trading tools may still
// land at the exchange: a tool's order on its way, or an auto hedge whose
// reply was lost while the book reads fail. The switch is refused and the
// mode stays trading; the switch back to trading (already on) changes
// nothing, so no order is sent twice and nothing is lost.
#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/trading/tools_inflight_fixture.h"

namespace {

using Sent = std::vector<std::string>;

class TrainingRefused : public ToolsInFlight {
protected:
    // The application's own entries stay: the switch is the application's.
    void installServices() override {}

    static std::string switchTo(const char* mode)
    {
        std::string asked = mode;
        return gApp.setOperatingMode(asked);
    }
};

// Parameter: the tool's case.
class TrainingRefusedEach : public TrainingRefused, public ::testing::WithParamInterface<int> {
protected:
    const Case& tool()
    {
        static const std::vector<Case> all = cases();
        return all[GetParam()];
    }
};

TEST_P(TrainingRefusedEach, WhileTheToolsOrderIsOnItsWay)
{
    SCOPED_TRACE(tool().name);
    size_t before = 0;
    heldAcross(tool(), [&] {
        before = operations().size();
        EXPECT_NE(switchTo("training"), "");
        EXPECT_EQ(gApp.getOperatingMode(), "trading");
        EXPECT_EQ(switchTo("trading"), "");
        tickOnly();
    });
    const Sent ops = operations();
    const Sent after(ops.begin() + static_cast<long>(before), ops.end());
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [&](const std::string& op) { return op.rfind(tool().op, 0) == 0; }),
              0)
        << ::testing::PrintToString(ops);
}

INSTANTIATE_TEST_SUITE_P(Tools, TrainingRefusedEach, ::testing::Range(0, 7));

// The auto hedge's reply lost after the exchange took it, the book reads
// failing: the hedge may stand, so training is refused however long the
// reads fail.
TEST_F(TrainingRefused, WhileAnAutoHedgeOfUnknownOutcomeMayStand)
{
    fill(bet("back", "4.0", "10"), 10);
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge(true);
    exchange.faults(
        R"({"faults":[{"op":"placeOrders","kind":"close","when":"after"},)"
        R"({"op":"listMarketBook","kind":"status","status":503,"skip":1,"times":40}]})");
    advance(3570);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    for (int i = 0; i < 10; ++i) {
        advance(3);
        EXPECT_EQ(step(), Sent{}) << "after " << 3 * (i + 1) << " s";
    }
    EXPECT_NE(switchTo("training").find("cannot"), std::string::npos);
    EXPECT_EQ(gApp.getOperatingMode(), "trading");
    exchange.faults(R"({"clear":true})");
    settle();
}

}  // namespace
