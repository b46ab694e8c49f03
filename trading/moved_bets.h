#pragma once
// The bets a tool guards once its bet is moved. A change to a new price (a
// drag, a reprice, a nudge, a chaser's step), a cancel placed anew and the
// small-stake route's move each leave the old bet complete with what it
// matched and make a new bet of its rest; a change to a larger stake makes
// one more bet beside it. The store keeps what became of each moved bet
// (marketBets::movedTo, addedTo), and a tool given the old bet follows the
// line of bets made from it: it acts on the newest and sizes from what all
// of them matched, before and after each move.
//
// Locks: the caller holds the market lock and the store's lock set
// (store_locks.h), as every tool step and result handler does.
#include <vector>

class marketBets;
class pelkBet;
class pelkBetTools;
class pelkMarket;

namespace ovMoved {

struct Line {
    long long current = 0;                // the newest bet of the line: the one moved on
    const pelkBet* currentBet = nullptr;  // its record; null while the store lacks it
    const pelkBet* anyBet = nullptr;      // the newest record found (runner, side, persistence)
    std::vector<long long> ids;           // every bet of the line, the given one first
    std::vector<long long> working;       // those still working (unmatched or partly)
    double matched = 0;                   // matched over the whole line
    double matchedValue = 0;              // the sum of size x price matched
    double unmatched = 0;                 // the working bets' unmatched rest
    bool moving = false;                  // a move of one of its bets is on its way

    double averagePrice() const { return matched > 0 ? matchedValue / matched : 0; }
    // Nothing of the line can match any more: no move on its way, no bet
    // working, and the newest bet reported complete.
    bool complete() const;
};

// The line of `betId` (0: an empty line).
Line follow(pelkMarket& market, long long betId);

// `betId` and every bet its moves made, in the order they were made.
std::vector<long long> lineIds(const marketBets& store, long long betId);

// Whether `betId` is `origin` or a bet its moves made.
bool inLine(const marketBets& store, long long lineOf, long long betId);

// A move made `to` of the rest of `from`; a change of `from` to a larger
// stake placed `added` beside it.
void recordMove(marketBets& store, long long from, long long to);
void recordAdded(marketBets& store, long long from, long long added);

// Whether `tool` has a move of `betId` on its way: a change of price, a
// cancel to be placed anew, or that placement.
bool moves(const pelkBetTools& tool, long long betId);

// The moves of the line's bets still on their way bring nothing that
// stands: a changed bet is cancelled once it stands, a cancel is not placed
// anew. For a stop loss that fires (its closing bet closes what matched).
void stopMoves(pelkMarket& market, const Line& line);
// The same for the moves of `betId` alone (the bet's own Cancel).
void stopMovesOf(pelkMarket& market, long long betId);

}  // namespace ovMoved
