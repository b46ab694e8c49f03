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

// Only the three operators the tools know are written; any other text
// (which the tool panel stores as sent) gives no condition at all.
const char* conditionText(const std::string& op)
{
    if (op == "lt")
        return "&lt;";
    if (op == "gt")
        return "&gt;";
    if (op == "eq")
        return "&#61;";
    return "";
}

// A leg's bet (at a fixed price or ticks from the last traded price) and
// its condition ("&lt;3.5o1").
void writeLeg(OVToolListItem& item, const pelkBetTools& tool, int leg, const char* label)
{
    if (tool.mLegFixedPrice[leg]) {
        ovToolList::appendTenthPrice(item.price, tool.mLegPrice[leg]);
    } else {
        const int ticks = tool.mLegTicks[leg];
        item.price = ticks > 0 ? "LTP+" : "LTP-";
        AppendInteger(item.price,
                      ticks > 0 ? static_cast<long long>(ticks) : -static_cast<long long>(ticks));
    }
    ovToolList::setBet(item, tool.mSide, tool.mLegStake[leg]);
    item.toolText = conditionText(tool.mLegOperator[leg]);
    ovToolList::appendTenthPrice(item.toolText, tool.mLegTriggerPrice[leg]);
    item.toolText += label;
    item.line += label;
}

// A stop entry ("SE"), or a pair: the second leg ("o2") under the
// instruction's key, then the first ("o1") under the key and "b".
int listStopEntry(const pelkBetTools& tool, pelkMarket&, OVToolListItem (&items)[2])
{
    const bool pair = tool.mLegArmed[1];
    writeLeg(items[0], tool, pair ? 1 : 0, pair ? "o2" : "SE");
    if (!pair)
        return 1;
    writeLeg(items[1], tool, 0, "o1");
    items[1].keySuffix = "b";
    return 2;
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
    .listRank = 7,
    .list = listStopEntry,
};

}  // namespace ovTools
