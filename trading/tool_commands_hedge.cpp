// The auto-hedge panel: one closing instruction for a runner, or one per
// runner, firing at a time set from the market's start.
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "trading/tool_commands.h"
#include "trading/bet_commands_support.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "market/market.h"
#include "market/tool_settings.h"

using namespace ovcommands;

namespace {

// "-" and "minus" (the record's own default) count from before the start.
bool beforeTheStart(const std::string& plusOrMinus)
{
    return plusOrMinus == "-" || plusOrMinus == "minus";
}

}  // namespace

void ovtrading::setAutoHedge(const std::string& exchangeId, const std::string& marketId,
                             const OVAutoHedge& settings)
{
    HeldMarket market("setAutoHedge", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return;
    const std::string& runner = settings.getRunner();
    if (!runner.empty() && market->findRunner(runner) == nullptr)
        return;  // "all" names no runner: nothing here

    std::shared_ptr<pelkBetTools> tool = newInstruction(*market);
    tool->mSelectionId = runner;
    tool->mPrice = 0;
    tool->mStake = 0;  // the tick computes the hedge when it fires
    tool->mSide = 0;
    tool->mPersistence = 0;
    // In 64 bits, then kept in the int field's range: each part is any int.
    const long long seconds = static_cast<long long>(settings.getHour()) * 3600
                              + static_cast<long long>(settings.getMinute()) * 60
                              + settings.getSecond();
    using Limits = std::numeric_limits<int>;
    tool->mHedgeSeconds = static_cast<int>(seconds < Limits::min()   ? Limits::min()
                                           : seconds > Limits::max() ? Limits::max()
                                                                     : seconds);
    const time_t start = market->localMarketTime();
    if (beforeTheStart(settings.getPlusOrMinus()))
        tool->mHedgeTime = start - tool->mHedgeSeconds;
    else if (market->inPlayText == "false")
        tool->mHedgeTime = start + tool->mHedgeSeconds;
    else
        tool->mHedgeTime = 0;  // set by the first tick that finds the market in play
    tool->mPlacePending = false;
    tool->mPlaceRequested = 0;
    tool->mHedgeBetId = 0;
    tool->mHedgePlacedTime = 0;
    tool->mAutoHedge = true;
    tool->mHedgeResubmitSeconds = settings.isResubmit() ? settings.getResubmitSecond() : 0;

    // A runner has one auto hedge: a new one replaces the one it has (whose
    // hedge bet, working or on its way, the new one counts when it sizes).
    {
        OVStoreLocks locks(*market, "setAutoHedge");
        for (const auto& other : market->tools)
            if (other && other->mAutoHedge && (runner.empty() || other->mSelectionId == runner))
                other->mAutoHedge = false;
    }
    if (runner.empty()) {
        for (const auto& copy : perRunner(*market, *tool))
            market->addTool(copy);
    } else {
        market->addTool(tool);
    }
}
