/*
 * Treats a bet and the bets its price moves and additions made as one line. recordMove and
 * recordAdded store the links in the market's bets; lineOf walks them from a starting bet, and
 * follow sums the matched and unmatched amounts along the way. moves tells whether a tool is still
 * about to replace a bet, which follow reports and stopMovesOf prevents. No lock is taken here
 * directly, so the caller must keep bets and tools steady.
 */
#include "trading/moved_bets.h"

#include <algorithm>

#include "market/bet.h"
#include "market/bet_tools.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

bool isWorking(int status) { return status == 4 || status == 5; }

bool has(const std::vector<long long>& ids, long long betId)
{
    return std::find(ids.begin(), ids.end(), betId) != ids.end();
}

// Every bet of the line of `betId`, in the order they were made (a bet's
// own move before the bets of its later moves).
std::vector<long long> lineOf(const marketBets& store, long long betId)
{
    std::vector<long long> ids;
    if (betId == 0)
        return ids;
    ids.push_back(betId);
    // A bet is listed once: the maps cannot loop, but a bet id the exchange
    // gave twice must not walk for ever.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Copied, since a push_back below may reallocate ids. With moves 10 to 20 and 20 to 30 and
        // 11 added from 10, the result is 10, 20, 11, 30.
        const long long from = ids[i];
        if (const auto moved = store.movedTo.find(from);
            moved != store.movedTo.end() && !has(ids, moved->second))
            ids.push_back(moved->second);
        const auto [first, last] = store.addedTo.equal_range(from);
        for (auto added = first; added != last; ++added)
            if (!has(ids, added->second))
                ids.push_back(added->second);
    }
    return ids;
}

}  // namespace

namespace ovMoved {

// A current bet that the store does not hold keeps the line incomplete.
bool Line::complete() const
{
    return !moving && working.empty() && currentBet != nullptr
           && (currentBet->status == 2 || currentBet->status == 3);
}

Line follow(pelkMarket& market, long long betId)
{
    Line line;
    marketBets& store = *market.bets;
    line.ids = lineOf(store, betId);
    if (line.ids.empty())
        return line;
    line.current = betId;
    // Bounded by the line's length, so links 10 to 20 and 20 to 10 end after two steps.
    for (std::size_t steps = 0; steps < line.ids.size(); ++steps) {
        const auto moved = store.movedTo.find(line.current);
        if (moved == store.movedTo.end())
            break;
        line.current = moved->second;
    }
    for (const long long id : line.ids) {
        const pelkBet* bet = store.betFind(id, false);
        if (bet == nullptr)
            continue;
        line.anyBet = bet;
        line.matched += bet->matchedSize;
        // Weighted by size: 2 at 3.0 and 4 at 6.0 give 30, which over 6 matched averages 5.0.
        line.matchedValue += bet->matchedSize * bet->averagePriceMatched;
        if (isWorking(bet->status)) {
            line.working.push_back(id);
            line.unmatched += bet->unmatchedSize;
        }
    }
    line.currentBet = store.betFind(line.current, false);
    if (line.currentBet != nullptr)
        line.anyBet = line.currentBet;
    for (const auto& tool : market.tools)
        for (const long long id : line.ids)
            if (tool && moves(*tool, id))
                line.moving = true;
    return line;
}

std::vector<long long> lineIds(const marketBets& store, long long betId)
{
    return lineOf(store, betId);
}

bool inLine(const marketBets& store, long long origin, long long betId)
{
    return betId != 0 && has(lineOf(store, origin), betId);
}

// A second move from the same bet overwrites the first link.
void recordMove(marketBets& store, long long from, long long to)
{
    if (from != 0 && to != 0 && from != to)
        store.movedTo[from] = to;
}

void recordAdded(marketBets& store, long long from, long long added)
{
    if (from != 0 && added != 0 && from != added)
        store.addedTo.emplace(from, added);
}

bool moves(const pelkBetTools& tool, long long betId)
{
    if (betId == 0 || tool.mFinished || tool.isDetached())
        return false;
    // An update that leaves the price alone is no move.
    if (tool.mUpdatePending && tool.mUpdateBetId == betId
        && tool.mUpdateNewPrice != tool.mUpdateOldPrice)
        return true;
    if (tool.mCancelPending && tool.mReplaceAfterCancel && has(tool.mCancelBetIds, betId))
        return true;
    return tool.mPlacePending && tool.mPlacedFromBetId == betId;
}

// Reaches only the ids gathered when follow built the line.
void stopMoves(pelkMarket& market, const Line& line)
{
    for (const long long id : line.ids)
        stopMovesOf(market, id);
}

void stopMovesOf(pelkMarket& market, long long betId)
{
    for (const auto& tool : market.tools) {
        if (!tool || !moves(*tool, betId))
            continue;
        // The cancellation itself still goes ahead; only its replacement is dropped.
        if (tool->mCancelPending && tool->mReplaceAfterCancel)
            tool->mReplaceAfterCancel = false;  // cancelled, never placed anew
        else
            tool->mCancelOnArrival = true;  // the bet it makes goes once it stands
    }
}

}  // namespace ovMoved
