// The timed bet: its bet waits until a set time, or until a set number of
// seconds after the market is seen in play, and is then placed. Nothing
// else of its instruction acts meanwhile.
#include "trading/tool_descriptor.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/market.h"

namespace {

bool stepTimedBet(pelkBetTools& tool, pelkMarket* market, time_t now)
{
    if (now == 0)
        now = pelkClock::now();
    if (tool.mTimerTime != 0) {
        if (tool.mTimerTime <= now) {
            tool.mTimedBet = false;
            tool.mPlacePending = true;  // mPlaceRequested was set by the creating command
            tool.placeBet();
        }
        return true;
    }
    // Counted from the moment the market is seen in play.
    if (market != nullptr && market->inPlaySince != 0)
        tool.mTimerTime = now + tool.mTimerSeconds;
    return true;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kTimedBetTool{
    .name = "timed bet",
    .flag = &pelkToolFlags::mTimedBet,
    .holdsActive = false,
    .step = stepTimedBet,
};

}  // namespace ovTools
