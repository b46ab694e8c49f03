#pragma once
// The store's other users while an order entry point runs: one thread walks
// the market's bets in progress under the store's locks, as the bet-status
// walk does, and one polls the market's book (the bet-status update on the
// same store) every 5 ms. Both run from construction until stop() or the
// end of the scope, which joins them.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "exchange/betfair_ng.h"
#include "market/bet.h"
#include "market/market.h"

class StoreTraffic {
public:
    StoreTraffic(const std::shared_ptr<pelkBetfairNg>& client, pelkMarket* market)
        : mWalker([this, market] { walk(market); }),
          mPoller([this, client, market] {
              while (!mDone) {
                  client->getCompleteMarketPricesCompressed(market);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    StoreTraffic(const StoreTraffic&) = delete;
    StoreTraffic& operator=(const StoreTraffic&) = delete;
    ~StoreTraffic() { stop(); }

    void stop()
    {
        mDone = true;
        if (mWalker.joinable())
            mWalker.join();
        if (mPoller.joinable())
            mPoller.join();
    }

private:
    void walk(pelkMarket* market)
    {
        while (!mDone) {
            market->bets->lock();
            market->bets->progressLock.lock();
            for (pelkBetsInProgress* entry : market->bets->inProgress)
                market->bets->betFind(entry);
            market->bets->progressLock.unlock();
            market->bets->unlock();
            std::this_thread::yield();
        }
    }

    std::atomic<bool> mDone{false};  // before the threads, which read it
    std::thread mWalker;
    std::thread mPoller;
};
