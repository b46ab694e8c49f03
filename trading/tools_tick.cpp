// The tools tick: one pass over a market's attached instructions and its
// bets in progress.
//
// Locks: the caller holds the market lock; the pass holds betsLock,
// progressLock, positionsLock and toolsLock throughout (the system order),
// so every step and every link attempt runs under one consistent set.
#include <algorithm>
#include <memory>

#include "trading/tools_tick.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "foundation/clock.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

bool isListed(const marketBets& store, const pelkBetsInProgress* entry)
{
    return std::find(store.inProgress.begin(), store.inProgress.end(), entry)
           != store.inProgress.end();
}

// A finished instruction goes unless its placed bet still waits for its link
// and may get it: its entry is unlinked and still listed.
bool mayLeave(const pelkBetTools& tool, const marketBets& store)
{
    if (!tool.mFinished)
        return false;
    return !tool.mAwaitingBetLink || tool.mInProgress.linkedBetId != 0
           || !isListed(store, &tool.mInProgress);
}

bool isClosed(const pelkMarket& market) { return market.statusCode == pelkMarket::kStatusClosed; }

// Whether the entry's time is up: its deadline passed and, for a placement
// of unknown outcome, a book read since would have listed its bet.
bool hasExpired(const pelkBetsInProgress& entry, const marketBets& store, time_t now)
{
    return entry.deadline < now
           && (entry.evidenceAfterMs == 0 || store.bookAskedMs > entry.evidenceAfterMs);
}

}  // namespace

void ovtrading::checkTools(pelkMarket* market)
{
    if (market == nullptr || isClosed(*market))
        return;
    marketBets& store = *market->bets;
    OVStoreLocks locks(*market, "checkTools");
    const time_t now = pelkClock::now();

    // By index: a step may append to the list.
    for (std::size_t i = 0; i < market->tools.size() && !isClosed(*market);) {
        pelkBetTools* tool = market->tools[i].get();
        if (tool == nullptr) {
            ++i;
            continue;
        }
        if (mayLeave(*tool, store)) {
            store.removeInProgress(&tool->mInProgress);
            // A ring may still hold it: detached, its late results start nothing.
            const std::shared_ptr<pelkBetTools> leaving = std::move(market->tools[i]);
            market->tools.erase(market->tools.begin() + static_cast<std::ptrdiff_t>(i));
            leaving->detach();
            continue;
        }
        tool->processNextStage(market, now);
        ++i;
    }

    for (std::size_t i = 0; i < store.inProgress.size() && !isClosed(*market);) {
        pelkBetsInProgress* entry = store.inProgress[i];
        pelkBet* bet = entry != nullptr ? store.betFind(entry) : nullptr;  // records the link
        // A cancel-all let its instruction go: the bet found goes too.
        const bool cancelled = bet != nullptr && entry->cancelOnLink;
        if (cancelled)
            pelkBetTools::easyCancelBet(market->marketId, market->exchangeId, bet->betId);
        if (entry == nullptr || cancelled || hasExpired(*entry, store, now)) {
            store.inProgress.erase(store.inProgress.begin() + static_cast<std::ptrdiff_t>(i));
            if (bet != nullptr)
                bet->apiCalls = pelkBet::kOwnBetMark;
            if (entry != nullptr && entry->ownedByStore)
                delete entry;  // the list was its only holder
            continue;
        }
        ++i;
    }
}
