// simMarket: the status pass. Waiting bets are re-matched against what the
// live market traded and offered since the last pass (a queue model per
// bet), their stakes are published into the live runners, and every bet is
// copied into the market's bet store, where views and tools read it like an
// exchange bet.
#include <algorithm>
#include <cassert>

#include "exchange/betting_status.h"
#include "foundation/clock.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "sim/sim_live_market.h"
#include "sim/sim_market.h"
#include "sim/simulator.h"

namespace {
constexpr int kListedCalls = 100;  // the listing counter stops here
}

void simMarket::updateUnmatchedBets()
{
    assert(holdsNoLock() && simulator::instance()->holdsNoLock());
    {
        simLiveMarket live("simMarket::updateUnmatchedBets()", mMarketId, mExchangeId);
        if (!live)
            return;
        pelkLockHold market(mMarketMutex, kTag);
        // Settled bets are final: re-matching them would change what was paid.
        if (mSettled)
            return;
        pelkLockHold bets(mBetsMutex, kTag);
        getMarketInfo(live.get());
        for (auto& [key, runner] : mRunners)
            for (int side : {0, 1}) {
                runner.mOwnUnmatched[side].clear();
                runner.mFilledThisPass[side].clear();
            }
        // A suspended (or closed) market matches nothing until it reopens:
        // its book is the one the suspension froze.
        const bool open = ngMarketClosedToBets(live->statusCode) == nullptr;
        const time_t now = pelkClock::now();
        for (auto& [id, bet] : mBets) {
            if (!bet->isWaiting())
                continue;
            simRunner& runner = mRunners[bet->mSelectionKey];
            if (open)
                rematch(*bet, runner, now);
            runner.mOwnUnmatched[1 - bet->mSide][bet->mPrice] += bet->mSizeRemaining;
        }
        for (auto& [key, runner] : mRunners) {
            pelkRunners* published = live->findRunner(key);
            if (!published)
                continue;
            published->simBackPrices = runner.mOwnUnmatched[0];
            published->simLayPrices = runner.mOwnUnmatched[1];
        }
    }
    // A refusal keeps the reserve as it was until a later pass succeeds.
    calculatePosition();
}

void simMarket::rematch(simBet& bet, simRunner& runner, time_t now)
{
    const int side = bet.mSide;
    const int start = simPriceArray::getIndex(bet.mPrice);
    const int direction = bet.direction();
    const simPriceArray& opposite = runner.mAvailable[1 - side];
    const simPriceArray& queue = runner.mAvailable[side];
    simPriceArray& filled = runner.mFilledThisPass[side];
    const auto onLadder = [](int i) { return i >= 0 && i < kLadderSteps; };

    // Opposite money beyond the price: the whole remainder is met, at the
    // bet's own price.
    for (int i = start + direction; onLadder(i); i += direction)
        if (opposite[i] > 0) {
            bet.matchRemainder(now);
            return;
        }

    // The user's own bets queue behind each other in the order placed
    // (bet-id order, the order of this pass): while an earlier one waits
    // at this price, this one fills nothing.
    const bool behindOwn = runner.mOwnUnmatched[1 - side][start] > 0;

    // Newly traded amounts at the price or better, and new opposite money
    // at the price, first use up the queue ahead; the excess fills, less
    // what it filled of the user's earlier bets this pass.
    for (int j = start; bet.mStatus != simBet::kMatched && onLadder(j); j += direction) {
        double fresh = runner.mTradedVolume[j] - bet.mTradedVolumeSeen[j] + opposite[j];
        if (j == start) {
            fresh -= std::min(bet.mLastOppositeAmount, opposite[start]);
            bet.mLastOppositeAmount = opposite[start];
        }
        bet.mTradedVolumeSeen[j] = runner.mTradedVolume[j];
        if (fresh > 0 && bet.mQueueAhead > 0) {
            bet.mQueueAhead -= fresh;
            if (bet.mQueueAhead < 0) {
                fresh = -bet.mQueueAhead;
                bet.mQueueAhead = 0;
            } else {
                fresh = 0;
                // The queue cannot be longer than what stands at the price now.
                if (j == start && bet.mQueueAhead > queue[start])
                    bet.mQueueAhead = queue[start];
            }
        }
        fresh -= filled[j];
        if (fresh > 0 && !behindOwn) {
            const double fill = std::min(fresh, bet.mSizeRemaining);
            bet.match(fill, now);
            filled[j] += fill;
        }
    }
}

void simMarket::getBetStatus(marketBets* bets)
{
    updateUnmatchedBets();
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold own(mBetsMutex, kTag);
    // The store's locks in the system order.
    pelkLockHold store(bets->betsLock, kTag);
    pelkLockHold progress(bets->progressLock, kTag);
    pelkLockHold positions(bets->positionsLock, kTag);
    // A pass landing after settlement would write the settled records back
    // as matched and bring the lapsed bets back.
    if (mSettled || bets->marketStatus == pelkMarket::kStatusClosed)
        return;
    bets->lastStatusRefresh = pelkClock::now();
    for (const auto& [id, bet] : mBets)
        copyBet(*bet, *bets);
}

void simMarket::writeRecord(const simBet& bet, pelkBet& record)
{
    if (record.apiCalls < kListedCalls)
        ++record.apiCalls;
    if (record.placedDate == 0) {
        record.placedDate = bet.mPlacedTime;
        record.betType = bet.mSide;
        record.marketId = bet.mMarketId;
        record.exchangeId = bet.mExchangeId;
        record.selectionId = bet.mSelectionKey;
        record.placed = true;
    }
    record.price = bet.mPrice;
    record.size = bet.mSize;
    record.locked = bet.mPersistence;
    record.status = bet.mStatus;
    record.matchedSize = bet.mSizeMatched;
    record.unmatchedSize = bet.mSizeRemaining;
    record.averagePriceMatched = bet.mAveragePriceMatched;
}

void simMarket::copyBet(const simBet& bet, marketBets& bets)
{
    pelkBet* record = bets.betFind(bet.mBetId, true);
    if (!record)
        return;
    writeRecord(bet, *record);
    const bool matched = bet.mStatus == simBet::kMatched || bet.mStatus == simBet::kPartlyMatched;
    if (record->matchedDate == 0 && matched && bet.mMatchedTime != 0) {
        record->matchedDate = bet.mMatchedTime;
        bets.matchesByTime.emplace(record->matchedDate, bet.mBetId);
    }
}
