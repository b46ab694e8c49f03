// The chaser: every mChaserSeconds it moves its unmatched bet a few ticks
// towards the market, until its allowance of ticks is used up. A bet moved
// by hand meanwhile is chased on where it went (moved_bets.h).
#include <algorithm>

#include "market/bet_tools.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/market_bets.h"

bool pelkBetTools::stepChaser(pelkMarket* market, time_t)
{
    if (market == nullptr)
        return true;
    // The clock afresh: the step's time may be a tick old.
    if (mChaserLastTime == 0 || mChaserBetId == 0
        || pelkClock::now() <= mChaserLastTime + mChaserSeconds)
        return false;
    const ovMoved::Line line = ovMoved::follow(*market, mChaserBetId);
    if (line.moving)
        return false;  // moved meanwhile: chased on once the move is through
    const pelkBet* bet = line.currentBet;
    if (bet == nullptr)
        return true;
    if (bet->status == 2 || bet->status == 3) {
        mChaser = false;  // complete: nothing left to chase
        return true;
    }
    const int step = std::min(mChaserTicks, mChaserTicksLeft);
    mChaserTicksLeft -= step;
    // A back moves to lower prices, a lay to higher ones.
    const double price = ladderPrices::shared().betNudge(bet->price, bet->betType, step);
    if (price == 0) {
        mChaser = false;  // at the end of the ladder
        return true;
    }
    mUpdateOldPrice = bet->price;
    mUpdateNewPrice = price;
    mUpdateSize = mUpdateNewSize = bet->size;
    mUpdateBetId = line.current;
    mUpdatePersistence = mUpdateNewPersistence = bet->locked;
    mUpdateRequested = 1;
    mUpdatePending = true;
    mChaserBetId = 0;  // the update result brings the bet's new id
    mChaserLastTime += mChaserSeconds;
    updateBet();
    if (mChaserTicksLeft <= 0)
        mChaser = false;
    return true;
}
