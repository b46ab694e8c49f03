// Stop entry and one-cancels-other: a leg whose condition on the last
// traded price holds places its bet, and one leg firing ends both.
#include "market/bet_tools.h"
#include "trading/tool_steps.h"
#include "market/ladder_prices.h"

namespace {

// Any operator but these three never holds.
bool holds(const std::string& op, double ltp, double trigger)
{
    return (op == "lt" && ltp < trigger) || (op == "eq" && ltp == trigger)
           || (op == "gt" && ltp > trigger);
}

}  // namespace

void pelkBetTools::stepStopEntry(pelkMarket* market, time_t)
{
    if (market == nullptr)
        return;
    const double ltp = ovTools::lastTraded(*market, mSelectionId);
    for (std::size_t leg = 0; leg < mLegArmed.size(); ++leg) {
        if (!mLegArmed[leg])
            return;  // a stop entry arms leg 0 only
        if (!holds(mLegOperator[leg], ltp, mLegTriggerPrice[leg]))
            continue;
        if (mLegFixedPrice[leg]) {
            mPrice = mLegPrice[leg];
        } else {
            const ladderPrices& ladder = ladderPrices::shared();
            const long index = static_cast<long>(ladder.getIndex(ltp, false)) - mLegTicks[leg];
            mPrice = *ladder.getOdds(ladderPrices::clampIndex(index));
        }
        mStake = mLegStake[leg];
        mStopEntry = false;
        ovTools::place(*this);
        return;
    }
}
