/*
 * Keeps one market's bets by id and ties in-progress entries to the bets that belong to them. A
 * look-up by entry first tries the ids the entry carries, then searches for an unclaimed bet of
 * the same runner, side and a fitting size. A hit is recorded on both the bet and the entry, so
 * the next look-up goes straight to it. Bets are guarded by betsLock and the entry list by
 * progressLock; clear needs both and takes them in that order.
 */
#include "market/market_bets.h"

#include <algorithm>

#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market_services.h"

namespace {

constexpr int kRefused = 1;
constexpr int kVoid = 2;
// Small-stake placements first place the minimum stake at prices that
// cannot match.
constexpr double kUnmatchableBack = 1001;
constexpr double kUnmatchableLay = 1.0;

// toolLink marks the bet as taken, so isCandidate passes over it for other entries; linkedBetId
// sends later look-ups down the first branch of betFind.
void link(pelkBet& bet, pelkBetsInProgress& progress)
{
    bet.toolLink = progress.inProgressId;
    progress.linkedBetId = bet.betId;
}

void claimWhenPriceMatches(pelkBet& bet, const pelkBetsInProgress& progress)
{
    if (bet.price == progress.price)
        bet.apiCalls = pelkBet::kOwnBetMark;
}

bool isCandidate(const pelkBet& bet, const pelkBetsInProgress& progress, double minimum)
{
    if (bet.status == kRefused || bet.status == kVoid || bet.toolLink != 0)
        return false;
    if (bet.selectionId != progress.selectionId || bet.locked != progress.locked
        || bet.betType != progress.betType)
        return false;
    // The last case covers stakes below the minimum: with a minimum of 2, an entry that requested
    // 1 also accepts a bet of size 2.
    return looseCompare(bet.size, progress.size) || looseCompare(bet.size, progress.requestedSize)
           || (looseCompare(bet.size, minimum) && progress.requestedSize < minimum);
}

bool takenAtOnce(const pelkBet& bet, const pelkBetsInProgress& progress, double minimum)
{
    if (bet.price == progress.price)
        return true;
    // With a minimum of 2, an entry of size 1 asking 3.0 takes a back bet standing at 1001
    // although the prices differ.
    return progress.size < minimum
           && ((bet.betType == 0 && bet.price == kUnmatchableBack)
               || (bet.betType == 1 && bet.price == kUnmatchableLay));
}

// Matched at a better price than asked (higher back, lower lay), never the
// extreme prices that small-stake placements use.
bool isBetterPriced(const pelkBet& bet, const pelkBetsInProgress& progress)
{
    if (bet.betType == 0)
        return bet.price > progress.price && bet.price != kTopPrice;
    return bet.price < progress.price && bet.price != kBottomPrice;
}

// Of two better-priced bets, the one closer to the asked price.
bool isCloser(const pelkBet& bet, const pelkBet& remembered)
{
    // For a back bet asked at 3.0, one at 3.1 replaces a remembered 3.2; on equal prices the first
    // one found stays.
    return bet.betType == 0 ? bet.price < remembered.price : bet.price > remembered.price;
}

}  // namespace

marketBets::marketBets(long long marketId, int exchangeId)
    : marketId(marketId),
      exchangeId(exchangeId)
{
}

marketBets::~marketBets() { clear(); }

pelkBet* marketBets::betCreate(long long betId)
{
    pelkLockHold hold(betsLock);
    std::unique_ptr<pelkBet>& slot = betsById[betId];
    if (!slot) {
        slot = std::make_unique<pelkBet>();
        slot->betId = betId;
    }
    return slot.get();
}

pelkBet* marketBets::betFind(long long betId, bool create)
{
    if (betId == 0)
        return nullptr;
    pelkLockHold hold(betsLock);
    const auto found = betsById.find(betId);
    if (found != betsById.end())
        return found->second.get();
    return create ? betCreate(betId) : nullptr;
}

pelkBet* marketBets::betFind(pelkBetsInProgress* progress)
{
    if (progress == nullptr || !progress->active)
        return nullptr;
    pelkLockHold hold(betsLock);

    // Once linked, an entry stays with that bet: if the store no longer holds it the answer is
    // null, not some other bet.
    if (progress->linkedBetId != 0) {
        const auto found = betsById.find(progress->linkedBetId);
        if (found == betsById.end())
            return nullptr;
        found->second->toolLink = progress->inProgressId;
        return found->second.get();
    }

    // An id missing from the store is not final here; the expected id and then the search still
    // follow.
    if (progress->betId != 0) {
        const auto found = betsById.find(progress->betId);
        if (found != betsById.end()) {
            pelkBet& bet = *found->second;
            link(bet, *progress);
            claimWhenPriceMatches(bet, *progress);
            return &bet;
        }
    }

    if (progress->expectedBetId != 0) {
        const auto found = betsById.find(progress->expectedBetId);
        if (found == betsById.end())
            return nullptr;
        pelkBet& bet = *found->second;
        link(bet, *progress);
        claimWhenPriceMatches(bet, *progress);
        progress->betId = progress->expectedBetId;
        return &bet;
    }

    pelkBet* bet = findCandidate(*progress, pelkMarketServices::minimumStake());
    if (bet != nullptr) {
        link(*bet, *progress);
        progress->betId = bet->betId;
    }
    return bet;
}

// The caller holds betsLock. A bet that takenAtOnce accepts ends the walk, even when a
// better-priced one was already remembered.
pelkBet* marketBets::findCandidate(const pelkBetsInProgress& progress, double minimum)
{
    pelkBet* remembered = nullptr;
    for (const auto& [id, owned] : betsById) {
        pelkBet& bet = *owned;
        if (!isCandidate(bet, progress, minimum))
            continue;
        if (takenAtOnce(bet, progress, minimum))
            return &bet;
        if (isBetterPriced(bet, progress) && (remembered == nullptr || isCloser(bet, *remembered)))
            remembered = &bet;
    }
    return remembered;
}

void marketBets::clear()
{
    pelkLockHold bets(betsLock);
    pelkLockHold progress(progressLock);
    betsById.clear();
    matchesByTime.clear();
    movedTo.clear();
    addedTo.clear();
    movedFrom.clear();
    // Entries without ownedByStore belong to someone else, such as those embedded in instructions,
    // and are only dropped from the list.
    for (pelkBetsInProgress* entry : inProgress)
        if (entry->ownedByStore)
            delete entry;
    inProgress.clear();
}

void marketBets::retireBet(long long betId)
{
    pelkLockHold hold(betsLock);
    const auto found = betsById.find(betId);
    if (found == betsById.end())
        return;
    std::erase_if(matchesByTime, [betId](const auto& entry) { return entry.second == betId; });
    movedFrom.erase(betId);
    // Moved, not freed, so a pointer handed out earlier by betFind still leads to the same object.
    // The move must come before the erase, which destroys whatever the slot holds.
    retiredBets.push_back(std::move(found->second));
    betsById.erase(found);
}

void marketBets::addInProgress(pelkBetsInProgress* progress)
{
    pelkLockHold hold(progressLock);
    inProgress.push_back(progress);
}

void marketBets::removeInProgress(const pelkBetsInProgress* progress)
{
    pelkLockHold hold(progressLock);
    // Compares addresses and removes every copy of the pointer. The entry itself is not freed, so
    // that stays with the caller.
    std::erase(inProgress, progress);
}
