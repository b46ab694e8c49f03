// simMarket: settlement of the closed market. The market's winners decide
// each matched bet's profit (tied winners under the dead-heat rule); the bet store's records are
// replaced by the settled bets in one change; the reserve goes back to the wallet together with the
// market's result.
#include <cassert>
#include <vector>

#include "market/dead_heat.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "sim/sim_market.h"
#include "sim/simulator.h"

namespace {
constexpr int kSettled = 7;
}

void simMarket::getBetHistory(pelkMarket* market)
{
    assert(holdsNoLock() && simulator::instance()->holdsNoLock());
    if (!market || !market->bets)
        return;
    marketBets& store = *market->bets;
    // The winner flags are the poller's, written under the market lock.
    pelkLockHold live(market->marketLock, kTag);
    pelkLockHold own(mMarketMutex, kTag);
    pelkLockHold position(mPositionMutex, kTag);
    pelkLockHold bets(mBetsMutex, kTag);
    if (mSettled)
        return;  // paid once already
    mSettled = true;
    // The closing book's refresh: a runner removed since the last pass has
    // its bets voided (no status pass runs on a closed market), and the
    // number of winners is the book's.
    getMarketInfo(market);
    markWinners(*market);
    // Closed without a result (the caller waited for one in vain): void,
    // every stake and the reserve back, nothing won or lost.
    const bool resulted = marketHasResult(*market);
    double total = 0;
    {
        pelkLockHold records(store.betsLock, kTag);
        pelkLockHold progress(store.progressLock, kTag);
        pelkLockHold positions(store.positionsLock, kTag);
        store.marketStatus = pelkMarket::kStatusClosed;
        total = settleBets(store, resulted);
    }
    const double change = total - mReservedLiability;
    mReservedLiability = 0;
    // A retired market gave its reserve back and changes the wallet no more.
    if (change != 0 && !mRetired)
        simulator::instance()->settleWallet(change, simulator::marketKey(mMarketId, mExchangeId));
}

void simMarket::markWinners(pelkMarket& market)
{
    for (auto& [key, runner] : mRunners)
        runner.mWinShare = deadHeatShare(market, key);
}

double simMarket::settleBets(marketBets& store, bool resulted)
{
    // Retired, not freed: a record pointer read before this stays valid.
    std::vector<long long> held;
    held.reserve(store.betsById.size());
    for (const auto& [id, record] : store.betsById)
        held.push_back(id);
    for (const long long id : held)
        store.retireBet(id);

    double total = 0;
    for (auto& [id, bet] : mBets) {
        const bool wasMatched =
            bet->mStatus == simBet::kMatched || bet->mStatus == simBet::kPartlyMatched;
        // The market is reported, as trading's history read marks it, once
        // it holds a bet that was matched (void ones too: the report says
        // no result was given).
        if (wasMatched)
            store.hasBets = true;
        if (!wasMatched || !resulted) {
            bet->mStatus = simBet::kCancelled;
            continue;
        }
        pelkBet* record = store.betFind(id, true);
        if (!record)
            continue;
        const double matched = bet->mSizeMatched;
        const double average = bet->mAveragePriceMatched;
        const simRunner* runner = findRunner(bet->mSelectionKey);
        const double share = runner ? runner->mWinShare : 0;
        const double backProfit = settledBackProfit(matched, average, share);
        const double profit = bet->mSide == simBet::kBack ? backProfit : -backProfit;

        writeRecord(*bet, *record);
        record->status = kSettled;
        record->averagePriceMatched = average;
        record->size = matched;
        record->matchedSize = matched;
        record->unmatchedSize = 0;
        record->matchedDate = bet->mMatchedTime;
        record->profitIfWin = profit;
        record->settledProfit = profit;
        record->settledResult = profit;
        store.matchesByTime.emplace(record->matchedDate, id);
        total += profit;
    }
    return total;
}
