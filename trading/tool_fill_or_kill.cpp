// Fill or kill: what of its bet is not matched after a set number of
// seconds is cancelled (with the bets the bet's moves made); a bet the
// store shows complete by then is left alone.
#include "trading/tool_descriptor.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/market.h"

void ovTools::killIfDue(pelkBetTools& tool)
{
    if (!tool.mFillOrKill)
        return;
    if (tool.mFillOrKillStart == 0) {
        tool.mFillOrKill = false;  // its bet was never placed
        return;
    }
    if (pelkClock::now() <= tool.mFillOrKillStart + tool.mFillOrKillSeconds)
        return;
    // The bet moved: what its moves made is killed, once they are through.
    std::vector<long long> kill{tool.mFillOrKillBetId};
    if (pelkMarket* market = tool.attachedMarket()) {
        const ovMoved::Line line = ovMoved::follow(*market, tool.mFillOrKillBetId);
        if (line.moving)
            return;
        if (line.complete()) {
            tool.mFillOrKill = false;  // wholly matched (or gone): nothing left to kill
            return;
        }
        if (line.ids.size() > 1)
            kill = line.working.empty() ? std::vector<long long>{line.current} : line.working;
    }
    tool.mCancelPending = true;
    tool.mCancelBetIds.insert(tool.mCancelBetIds.end(), kill.begin(), kill.end());
    tool.mCancelRequested = 1;
    tool.mReplaceAfterCancel = false;
    tool.mFillOrKill = false;
    tool.cancelBet();
}

namespace {

// The last tool: the finishing test follows it.
bool stepFillOrKill(pelkBetTools& tool, pelkMarket*, time_t)
{
    ovTools::killIfDue(tool);
    return false;
}

void fillOrKillPlaced(pelkBetTools& tool, const OVPlacedBet& bet)
{
    if (!tool.mFillOrKill)
        return;
    tool.mFillOrKillBetId = bet.origin;
    if (tool.mFillOrKillStart == 0)
        tool.mFillOrKillStart = tool.mPlacedTime;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kFillOrKillTool{
    .name = "fill or kill",
    .flag = &pelkToolFlags::mFillOrKill,
    .holdsActive = true,
    .step = stepFillOrKill,
    .placed = fillOrKillPlaced,
    .ridingLetter = 'f',
};

}  // namespace ovTools
