#include "exchange/market_retirement.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "market/market.h"

namespace {

struct Parked {
    std::mutex lock;  // guards `markets`; nothing is freed under it
    std::vector<pelkMarket*> markets;
};

Parked& parkedList()
{
    static Parked* const list = new Parked;
    return *list;
}

std::atomic<long> gLive{0};

void park(pelkMarket* market)
{
    Parked& list = parkedList();
    std::lock_guard guard(list.lock);
    try {
        list.markets.push_back(market);
    } catch (...) {
        // No room to park it: leaking is safe, freeing a held market is not.
    }
}

}  // namespace

std::shared_ptr<pelkMarket> ngMarketRetirement::own(pelkMarket* market)
{
    if (!market)
        return nullptr;
    ++gLive;
    // Should the control block fail to allocate, the deleter parks the
    // market and the exception goes on to the caller.
    return std::shared_ptr<pelkMarket>(market, &park);
}

size_t ngMarketRetirement::reap()
{
    std::vector<pelkMarket*> freeable;
    {
        Parked& list = parkedList();
        std::lock_guard guard(list.lock);
        freeable.reserve(list.markets.size());  // nothing below throws
        auto kept = list.markets.begin();
        for (pelkMarket* market : list.markets) {
            // Nobody holds it or waits for it, and nobody can start to: no
            // reference is left to reach it by.
            if (market->marketLock.tryLock("reap")) {
                market->marketLock.unlock("reap");
                freeable.push_back(market);
            } else {
                *kept++ = market;
            }
        }
        list.markets.erase(kept, list.markets.end());
    }
    for (pelkMarket* market : freeable) {
        delete market;
        --gLive;
    }
    return freeable.size();
}

size_t ngMarketRetirement::parked()
{
    Parked& list = parkedList();
    std::lock_guard guard(list.lock);
    return list.markets.size();
}

long ngMarketRetirement::live() { return gLive.load(); }
