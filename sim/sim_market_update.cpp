// simMarket: updates of a waiting bet, tested in the order persistence,
// price, size on the instruction's old and new values: a persistence change
// alone, or a new price with (when larger) the extra stake at that price,
// or a new size.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "exchange/betting_status.h"
#include "market/bet_tools.h"
#include "foundation/clock.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "sim/sim_live_market.h"
#include "sim/sim_market.h"
#include "sim/simulator.h"

bool simMarket::updateBet(pelkBetTools* tool)
{
    simBet* bet = betFind(tool->mUpdateBetId);
    assert(holdsNoLock() && simulator::instance()->holdsNoLock());
    simLiveMarket live("simMarket::updateBet()", tool->mMarketId, tool->mExchangeId);
    if (!live)
        return false;
    std::unique_lock<PELKBaseMutex> market(mMarketMutex);
    if (!bet || !bet->isWaiting())
        return false;

    if (tool->mUpdateNewPersistence != tool->mUpdatePersistence) {
        bet->mPersistence = tool->mUpdateNewPersistence;
        tool->mUpdateStatus = pelkOrderStatus::done;
        return true;
    }
    // A move or more stake is a placement the exchange refuses while the
    // market takes no bets; a cut is not.
    const bool moves = tool->mUpdateNewPrice != tool->mUpdateOldPrice;
    if (const char* closed = ngMarketClosedToBets(live->statusCode);
        closed && (moves || tool->mUpdateNewSize > tool->mUpdateSize)) {
        tool->mUpdateStatus = pelkOrderStatus::failed;
        live->noteBetRefusal(
            bet->mSelectionKey, bet->mBetId,
            refusalText(bet->mSide, bet->mSizeRemaining, tool->mUpdateNewPrice, closed));
        return false;
    }
    if (moves) {
        const bool moved = repriceBet(*bet, tool, live);
        // A larger stake with the new price: the extra goes at the new price
        // once the bet stands there.
        if (!moved || !(tool->mUpdateNewSize > tool->mUpdateSize))
            return moved;
        live.release();
        return resizeBet(*bet, tool, market);
    }
    live.release();
    return resizeBet(*bet, tool, market);
}

bool simMarket::repriceBet(simBet& bet, pelkBetTools* tool, simLiveMarket& live)
{
    const double price = tool->mUpdateNewPrice;
    if (!simBet::validPrice(price)) {
        tool->mUpdateStatus = pelkOrderStatus::failed;
        live->noteBetRefusal(bet.mSelectionKey, bet.mBetId,
                             refusalText(bet.mSide, bet.mSizeRemaining, price, kOffLadder));
        return false;
    }
    const double before = bet.mPrice;
    bet.mPrice = price;
    simRunner& runner = mRunners[bet.mSelectionKey];
    runner.mActive = true;
    getMarketInfo(live.get());
    // Money on offer beyond the new price moves the bet there; it is met by
    // the next status pass, not here.
    const double offered = farthestOffer(runner.mAvailable[1 - bet.mSide],
                                         simPriceArray::getIndex(price), bet.direction());
    if (offered != 0)
        bet.mPrice = offered;
    if (std::string why; !calculatePosition(&why)) {
        // Back to the price the bet had: the instruction's old price may be
        // stale, and no reserve was checked for it.
        bet.mPrice = before;
        tool->mUpdateStatus = pelkOrderStatus::failed;
        live->noteBetRefusal(bet.mSelectionKey, bet.mBetId,
                             refusalText(bet.mSide, bet.mSizeRemaining, price,
                                         why.empty() ? kNoFunds : why.c_str()));
        return false;
    }

    writeInProgress(tool, live.get(), price, std::nullopt);
    tool->mUpdateResultBetId = bet.mBetId;
    tool->mUpdateResultSize = tool->mUpdateSize;
    tool->mUpdateResultPrice = price;
    tool->mUpdateResultSizeCancelled = 0;
    tool->mUpdateStatus = pelkOrderStatus::done;
    matchOwnBets(bet, price, pelkClock::now());
    // The bet queues afresh at its price.
    joinQueue(bet, live.get());
    return true;
}

bool simMarket::resizeBet(simBet& bet, pelkBetTools* tool, std::unique_lock<PELKBaseMutex>& market)
{
    const double size = tool->mUpdateNewSize;
    if (!std::isfinite(size) || size < 0) {
        tool->mUpdateStatus = pelkOrderStatus::failed;
        return false;
    }
    if (size < tool->mUpdateSize) {
        // A cut never takes back what is matched, nor raises a bet whose
        // size the instruction knew stale (that would add stake unchecked);
        // the reserve follows at the next position computation.
        bet.mSize = std::max(std::min(size, bet.mSize), bet.mSizeMatched);
        bet.mSizeRemaining = bet.mSize - bet.mSizeMatched;
        tool->mUpdateResultBetId = 0;
        tool->mUpdateStatus = pelkOrderStatus::done;
        tool->mCancelStatus = pelkOrderStatus::done;
        return false;
    }
    const double extra = size - bet.mSize;
    if (!(extra > 0)) {
        tool->mUpdateStatus = pelkOrderStatus::done;  // nothing to add: no bet of stake 0
        return false;
    }

    // The extra stake is a bet of its own, placed with the market released
    // so that the placement takes the live market first.
    pelkBetTools more;
    more.mMarketId = bet.mMarketId;
    more.mExchangeId = bet.mExchangeId;
    more.mSelectionId = bet.mSelectionKey;
    more.mSide = bet.mSide;
    more.mPersistence = bet.mPersistence;
    more.mPrice = bet.mPrice;
    more.mStake = extra;
    market.unlock();
    if (!placeBet(&more)) {
        tool->mUpdateStatus = pelkOrderStatus::failed;
        return false;
    }
    tool->mUpdateResultBetId = more.mPlacedBetId;
    tool->mUpdateResultPrice = more.mPrice;
    tool->mUpdateResultSize = extra;
    tool->mUpdateResultSizeCancelled = 0;
    tool->mCancelStatus = pelkOrderStatus::done;
    tool->mUpdateStatus = pelkOrderStatus::done;
    return true;
}
