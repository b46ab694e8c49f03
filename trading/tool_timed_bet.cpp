// The timed bet: its bet waits until a set time, or until a set number of
// seconds after the market is seen in play, and is then placed. Nothing
// else of its instruction acts meanwhile.
#include <array>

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

// Its bet and timer; the one-line form adds the letters of the tools that
// ride on the bet (fill or kill, stop loss, tick offset: "fst").
int listTimedBet(const pelkBetTools& tool, pelkMarket&, OVToolListItem (&items)[2])
{
    OVToolListItem& item = items[0];
    ovToolList::appendPlainPrice(item.price, tool.mPrice);
    ovToolList::setBet(item, tool.mSide, tool.mStake);
    ovToolList::appendTimer(item.toolText, tool.mTimerSeconds, tool.mTimerTime);
    std::array<bool, 26> riding{};  // by letter, so they come in the order of the alphabet
    for (const OVToolDescriptor* other : ovTools::table())
        if (other->ridingLetter >= 'a' && other->ridingLetter <= 'z' && tool.*other->flag)
            riding[static_cast<std::size_t>(other->ridingLetter - 'a')] = true;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (riding[static_cast<std::size_t>(letter - 'a')])
            item.line.push_back(letter);
    return 1;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kTimedBetTool{
    .name = "timed bet",
    .flag = &pelkToolFlags::mTimedBet,
    .holdsActive = false,
    .step = stepTimedBet,
    .listRank = 2,
    .list = listTimedBet,
};

}  // namespace ovTools
