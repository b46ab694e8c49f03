#pragma once
// A market's bet store: the user's exchange bets by id, the bets in
// progress and the first-match time order.
//
// Lock order, outermost first, for every thread that takes more than one:
// the market lock, betsLock (lock()), progressLock, positionsLock, the
// market's tools lock. A thread holding a later lock never takes an earlier
// one. betsLock guards betsById, matchesByTime and every bet; progressLock
// guards inProgress; positionsLock is held while positions are computed.
// All are re-entrant.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/mutex.h"
#include "market/bet.h"
#include "market/bet_in_progress.h"

class marketBets {
public:
    marketBets(long long marketId, int exchangeId);
    ~marketBets();  // clears the store
    marketBets(const marketBets&) = delete;
    marketBets& operator=(const marketBets&) = delete;

    void lock() { betsLock.lock("marketBets"); }
    void unlock() { betsLock.unlock("marketBets"); }

    // The bet with this id, created when absent: one bet per id even when
    // threads create the same id at once.
    pelkBet* betCreate(long long betId);
    // None for id 0; otherwise the bet, created when absent and `create`.
    pelkBet* betFind(long long betId, bool create);
    // Finds the exchange bet of an active entry and links the two (the
    // bet's toolLink is set before the store is released). Takes betsLock:
    // a caller walking inProgress takes betsLock, then progressLock.
    pelkBet* betFind(pelkBetsInProgress* progress);

    // Deletes every bet and every store-owned entry and empties both lists.
    void clear();

    // Takes a bet out of betsById and matchesByTime, under betsLock. The
    // bet is not freed: holders of its pointer may still read it after the
    // lock, so it stays in retiredBets until the store goes.
    void retireBet(long long betId);

    // Appends an entry to inProgress; the store owns it only when the entry
    // says so.
    void addInProgress(pelkBetsInProgress* progress);
    // Takes an entry out of inProgress by address (copies share numbers).
    void removeInProgress(const pelkBetsInProgress* progress);

    long long marketId;
    int exchangeId;
    int marketStatus = 0;  // 2 once the market closed
    bool hasBets = false;  // the last book listed orders or fills; under betsLock
    time_t lastStatusRefresh = 0;
    // pelkClock's monotonic milliseconds as the newest book applied was
    // asked for (a failed read applies the older book again); under betsLock.
    int64_t bookAskedMs = 0;

    PELKBaseMutex positionsLock;
    PELKBaseMutex betsLock;
    std::map<long long, std::unique_ptr<pelkBet>> betsById;
    PELKBaseMutex progressLock;
    std::vector<pelkBetsInProgress*> inProgress;  // in the order added
    std::multimap<time_t, long long> matchesByTime;
    std::vector<std::unique_ptr<pelkBet>> retiredBets;  // freed with the store
    // The bets stop losses placed to close their positions (under betsLock):
    // a Cancel all that takes one says the position stays open.
    std::set<long long> stopClosingBets;
    // What became of moved bets (under betsLock): a change to a new price,
    // or a cancel placed anew, makes a new bet of the old one's rest
    // (movedTo), and a change to a larger stake one more bet beside it
    // (addedTo). The tools that guard the old bet follow it there.
    std::map<long long, long long> movedTo;
    std::multimap<long long, long long> addedTo;
    // A bet a price change placed anew, by its id, to the id the bet had
    // before (under betsLock): the browser follows an edited bet by it, and
    // never takes another bet at that price for it.
    std::map<long long, long long> movedFrom;

private:
    pelkBet* findCandidate(const pelkBetsInProgress& progress, double minimum);
};
