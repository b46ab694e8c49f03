#pragma once
// Shared ownership of the cached markets, with retirement instead of
// deletion: when a market's last reference goes, the market is parked in
// one process-wide list, not freed, since a thread may still hold its lock
// (a look-up returns it locked and the caller keeps the raw pointer until
// it unlocks). A reaping pass frees each parked market that no thread holds
// or waits for (tryLock), unlocked, outside every lock of the list.
//
// Contract: a thread uses a market only while it holds a reference or the
// market's lock; a path that unlocks a market it will use again takes a
// reference first (pelkMarket::keepAlive) while it holds the lock.
//
// Thread-safe. The list is never destroyed (detached threads may drop the
// last reference after main returns).
#include <cstddef>
#include <memory>

class pelkMarket;

class ngMarketRetirement {
public:
    // Owns a market built with new: its last reference parks it.
    static std::shared_ptr<pelkMarket> own(pelkMarket* market);
    // Frees every parked market that no thread holds; the number freed.
    static size_t reap();
    static size_t parked();
    // Markets given to own() and not yet freed (a diagnostic count).
    static long live();
};

// Reaps when it goes: a client declares one before its market members, so
// that its end frees what their references parked.
class ngMarketReaper {
public:
    ngMarketReaper() = default;
    ngMarketReaper(const ngMarketReaper&) = delete;
    ngMarketReaper& operator=(const ngMarketReaper&) = delete;
    ~ngMarketReaper() { ngMarketRetirement::reap(); }
};
