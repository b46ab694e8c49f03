// The tools, in the order an instruction's step tries them: a timed bet
// waits for its time before anything else acts; an auto hedge and a stop
// entry own their instruction; the chaser and the tick offset may let the
// stop loss, drip feed and fill or kill act in the same step.
#include "trading/tool_descriptor.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace ovTools {

extern const OVToolDescriptor kTimedBetTool;
extern const OVToolDescriptor kAutoHedgeTool;
extern const OVToolDescriptor kStopEntryTool;
extern const OVToolDescriptor kChaserTool;
extern const OVToolDescriptor kTickOffsetTool;
extern const OVToolDescriptor kStopLossTool;
extern const OVToolDescriptor kDripFeedTool;
extern const OVToolDescriptor kFillOrKillTool;

namespace {

const OVToolDescriptor* const kTools[] = {
    &kTimedBetTool,   &kAutoHedgeTool, &kStopEntryTool, &kChaserTool,
    &kTickOffsetTool, &kStopLossTool,  &kDripFeedTool,  &kFillOrKillTool,
};

}  // namespace

std::span<const OVToolDescriptor* const> table() { return kTools; }

std::span<const OVToolDescriptor* const> listOrder()
{
    // Built once; trivially destructible, so a thread that outlives main
    // may still read it.
    struct Order {
        std::array<const OVToolDescriptor*, std::size(kTools)> tools{};
        std::size_t count = 0;
    };
    static const Order order = [] {
        Order listed;
        for (const OVToolDescriptor* tool : kTools)
            if (tool->list != nullptr)
                listed.tools[listed.count++] = tool;
        std::stable_sort(listed.tools.begin(), listed.tools.begin() + listed.count,
                         [](const OVToolDescriptor* a, const OVToolDescriptor* b) {
                             return a->listRank < b->listRank;
                         });
        return listed;
    }();
    return {order.tools.data(), order.count};
}

}  // namespace ovTools
