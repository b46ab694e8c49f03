#pragma once
// The live market beside a simulated one, found through the exchange
// client's cache and so locked; released when this goes (or earlier by
// release()). The live market is the outermost lock of every simulator
// path: it is never looked up while a simulator lock is held.
class pelkMarket;

class simLiveMarket {
public:
    // Null when the cache does not hold the market; `caller` names the look-up
    // in the exchange client's trace.
    simLiveMarket(const char* caller, long long marketId, int exchangeId);
    ~simLiveMarket() { release(); }
    simLiveMarket(const simLiveMarket&) = delete;
    simLiveMarket& operator=(const simLiveMarket&) = delete;

    explicit operator bool() const { return mMarket != nullptr; }
    pelkMarket* get() const { return mMarket; }
    pelkMarket* operator->() const { return mMarket; }
    void release();

private:
    pelkMarket* mMarket = nullptr;
    const char* mCaller;
};
