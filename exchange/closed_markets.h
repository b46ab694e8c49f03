#pragma once
// The closed-market list of an exchange client: markets taken out of the
// market map once closed or no longer watched, kept (with their book
// pollers) until their bet history has had time to be read, then deleted by
// the pruning.
//
// Ownership: the list holds references; the markets it hands out are
// references too, unlocked (callers lock a market to change it). Deleting
// an entry drops the list's reference; the market is freed by a reaping
// pass once nobody holds it (exchange/market_retirement.h).
//
// Locks: the list's own re-entrant lock, which callers may hold across
// several calls (lock/unlock). It is taken before the client's poller lock,
// never after; no market lock is taken under it.
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/mutex.h"

class pelkBetfairNg;
class pelkMarket;

class closedMarkets {
public:
    // An entry is pruned once appended more than this many seconds ago.
    static constexpr time_t kKeepSeconds = 7200;

    // `owner` releases the book pollers of pruned markets; none: no poller
    // is released. The list never builds a client.
    explicit closedMarkets(pelkBetfairNg* owner = nullptr)
        : mOwner(owner)
    {
    }
    closedMarkets(const closedMarkets&) = delete;
    closedMarkets& operator=(const closedMarkets&) = delete;

    void lock() { mLock.lock("closedMarkets"); }
    void unlock() { mLock.unlock("closedMarkets"); }

    // Appends a market the list does not hold (the same object, or a closed
    // market of the same number and exchange), stamping its closed time.
    void marketAppend(std::shared_ptr<pelkMarket> market);
    // The first listed market of that number and exchange whose status is
    // closed (2); null when none.
    std::shared_ptr<pelkMarket> marketFind(long long marketNumber, int exchangeId);
    // The market at `index`, or null outside the list.
    std::shared_ptr<pelkMarket> marketAt(int index);
    // Prunes: deletes every entry appended more than kKeepSeconds ago
    // (pelkClock), with its book poller, then reaps retired markets. An
    // entry whose poller release throws stays for the next pass.
    void marketDelete();
    int size();

private:
    // Under mLock.
    std::shared_ptr<pelkMarket> findClosed(long long marketNumber, int exchangeId) const;

    pelkBetfairNg* const mOwner;
    PELKBaseMutex mLock;
    std::vector<std::shared_ptr<pelkMarket>> mMarkets;  // oldest first
};
