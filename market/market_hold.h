#pragma once
// One hold of a market's lock that the caller already has (the exchange
// client's look-up returns markets locked), released once when the scope
// ends, on every path. A catalogue load that fails releases the lock itself:
// the holder then forgets the market (disown) instead of releasing it again.
#include <utility>

#include "market/market.h"

class OVMarketHold {
public:
    explicit OVMarketHold(pelkMarket* market = nullptr)
        : mMarket(market)
    {
    }
    ~OVMarketHold() { release(); }
    OVMarketHold(const OVMarketHold&) = delete;
    OVMarketHold& operator=(const OVMarketHold&) = delete;

    pelkMarket* get() const { return mMarket; }
    pelkMarket* operator->() const { return mMarket; }
    explicit operator bool() const { return mMarket != nullptr; }

    void release()
    {
        if (mMarket)
            std::exchange(mMarket, nullptr)->unlock("OVMarketHold");
    }
    // The lock is no longer the holder's to release.
    void disown() { mMarket = nullptr; }
    // Holds `market`, which the caller has just locked once.
    void adopt(pelkMarket* market)
    {
        release();
        mMarket = market;
    }

private:
    pelkMarket* mMarket;
};
