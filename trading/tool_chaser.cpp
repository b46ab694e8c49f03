// The chaser: every mChaserSeconds it moves its unmatched bet a few ticks
// towards the market, until its allowance of ticks is used up. A bet moved
// by hand meanwhile is chased on where it went (moved_bets.h).
#include <algorithm>

#include "trading/tool_descriptor.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/market_bets.h"

namespace {

bool stepChaser(pelkBetTools& tool, pelkMarket* market, time_t)
{
    if (market == nullptr)
        return true;
    // The clock afresh: the step's time may be a tick old.
    if (tool.mChaserLastTime == 0 || tool.mChaserBetId == 0
        || pelkClock::now() <= tool.mChaserLastTime + tool.mChaserSeconds)
        return false;
    const ovMoved::Line line = ovMoved::follow(*market, tool.mChaserBetId);
    if (line.moving)
        return false;  // moved meanwhile: chased on once the move is through
    const pelkBet* bet = line.currentBet;
    if (bet == nullptr)
        return true;
    if (bet->status == 2 || bet->status == 3) {
        tool.mChaser = false;  // complete: nothing left to chase
        return true;
    }
    const int step = std::min(tool.mChaserTicks, tool.mChaserTicksLeft);
    tool.mChaserTicksLeft -= step;
    // A back moves to lower prices, a lay to higher ones.
    const double price = ladderPrices::shared().betNudge(bet->price, bet->betType, step);
    if (price == 0) {
        tool.mChaser = false;  // at the end of the ladder
        return true;
    }
    tool.mUpdateOldPrice = bet->price;
    tool.mUpdateNewPrice = price;
    tool.mUpdateSize = tool.mUpdateNewSize = bet->size;
    tool.mUpdateBetId = line.current;
    tool.mUpdatePersistence = tool.mUpdateNewPersistence = bet->locked;
    tool.mUpdateRequested = 1;
    tool.mUpdatePending = true;
    tool.mChaserBetId = 0;  // the update result brings the bet's new id
    tool.mChaserLastTime += tool.mChaserSeconds;
    tool.updateBet();
    if (tool.mChaserTicksLeft <= 0)
        tool.mChaser = false;
    return true;
}

void chaserPlaced(pelkBetTools& tool, const OVPlacedBet& bet)
{
    if (!tool.mChaser)
        return;
    if (tool.mChaserBetId == 0)
        tool.mChaserBetId = bet.betId;
    if (tool.mChaserLastTime == 0)
        tool.mChaserLastTime = tool.mPlacedTime;
}

// The chased bet's new id; a change that failed leaves the bet where it
// was, chased again at the next interval.
void chaserUpdated(pelkBetTools& tool, bool succeeded)
{
    if (tool.mChaser && tool.mChaserBetId == 0)
        tool.mChaserBetId = succeeded ? tool.mUpdateResultBetId : tool.mUpdateBetId;
}

int listChaser(const pelkBetTools& tool, pelkMarket&, OVToolListItem (&items)[2])
{
    OVToolListItem& item = items[0];
    ovToolList::appendTenthPrice(item.price, tool.mPrice);
    ovToolList::setBet(item, tool.mSide, tool.mStake);
    item.toolText = "Chase";
    item.line += "Ch";
    return 1;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kChaserTool{
    .name = "chaser",
    .flag = &pelkToolFlags::mChaser,
    .holdsActive = true,
    .step = stepChaser,
    .placed = chaserPlaced,
    .updated = chaserUpdated,
    .listRank = 6,
    .list = listChaser,
};

}  // namespace ovTools
