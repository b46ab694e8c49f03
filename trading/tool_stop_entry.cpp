// Stop entry and one-cancels-other: a leg whose condition on the last
// traded price holds places its bet, and one leg firing ends both.
#include "trading/tool_descriptor.h"
#include "trading/tool_steps.h"
#include "market/ladder_prices.h"

namespace {

// Any operator but these three never holds.
bool holds(const std::string& op, double ltp, double trigger)
{
    return (op == "lt" && ltp < trigger) || (op == "eq" && ltp == trigger)
           || (op == "gt" && ltp > trigger);
}

bool stepStopEntry(pelkBetTools& tool, pelkMarket* market, time_t)
{
    if (market == nullptr)
        return true;
    const double ltp = ovTools::lastTraded(*market, tool.mSelectionId);
    for (std::size_t leg = 0; leg < tool.mLegArmed.size(); ++leg) {
        if (!tool.mLegArmed[leg])
            return true;  // a stop entry arms leg 0 only
        if (!holds(tool.mLegOperator[leg], ltp, tool.mLegTriggerPrice[leg]))
            continue;
        if (tool.mLegFixedPrice[leg]) {
            tool.mPrice = tool.mLegPrice[leg];
        } else {
            const ladderPrices& ladder = ladderPrices::shared();
            const long index = static_cast<long>(ladder.getIndex(ltp, false)) - tool.mLegTicks[leg];
            tool.mPrice = *ladder.getOdds(ladderPrices::clampIndex(index));
        }
        tool.mStake = tool.mLegStake[leg];
        tool.mStopEntry = false;
        ovTools::place(tool);
        return true;
    }
    return true;
}

// An armed leg watches the market whether or not the flag is still set.
bool legArmed(const pelkBetTools& tool) { return tool.mLegArmed[0] || tool.mLegArmed[1]; }

void disarmLegs(pelkBetTools& tool) { tool.mLegArmed = {}; }

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kStopEntryTool{
    .name = "stop entry",
    .flag = &pelkToolFlags::mStopEntry,
    .holdsActive = false,
    .step = stepStopEntry,
    .armedBeyondFlag = legArmed,
    .end = disarmLegs,
};

}  // namespace ovTools
