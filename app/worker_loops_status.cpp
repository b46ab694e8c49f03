// The loop of slot 9: the current market's status. It gives up a current
// market nobody watches and retires one that closed. The current-market lock
// is taken while the market's lock is held, never the other way round.
#include <memory>
#include <mutex>

#include "app/app.h"
#include "app/worker_loops_markets.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "net/socket.h"

namespace {

constexpr const char* kName = "APICheckMarketStatusLoop";
constexpr int kNoMarketPauseUs = 200'000;
constexpr int kOpenPauseUs = 54'000;
constexpr int kGivenUpPauseUs = 1'108'000;
constexpr int kPassPauseUs = 1'250'000;
constexpr int kExitPauseUs = 1'250'000;
// A given-up market counts as polled for one more minute.
constexpr time_t kGivenUpPollAge = 240;

// Nobody watches the current market: the record forgets it. Market locked.
void giveUp(pelkMarket& market)
{
    {
        // The browser may have opened another market meanwhile: that one stays.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        if (gApp.mCurrentMarket.get() == &market) {
            gApp.mCurrentMarketId = 0;
            gApp.mCurrentExchangeId = 0;
            gApp.mCurrentMarket.reset();
            if (gApp.mCurrentMarketBets == market.bets.get())
                gApp.mCurrentMarketBets = nullptr;
        }
    }
    market.lastBrowserPoll = pelkClock::now() - kGivenUpPollAge;
}

// The current market closed: retired once, its number kept as current.
// Market locked.
void retireClosed(pelkBetfairNg& client, pelkMarket& market)
{
    {
        std::lock_guard hold(market.bets->betsLock);
        market.bets->marketStatus = pelkMarket::kStatusClosed;
    }
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        if (gApp.mCurrentMarket.get() == &market) {
            gApp.mCurrentMarket.reset();
            gApp.mCurrentMarketBets = nullptr;
        }
    }
    retireMarket(client, market);
}

}  // namespace

void OVApp::APICheckMarketStatusLoop(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    while (sessionLive(*client)) {
        raiseHeartbeat(slot);
        const std::shared_ptr<pelkMarket> market = currentMarketNow();
        if (!market) {
            PELKSocket::takeABreak(0, kNoMarketPauseUs);
            PELKSocket::takeABreak(0, kPassPauseUs);
            continue;
        }
        market->lock(kName);
        if (!marketWatched(*market)) {
            giveUp(*market);
            market->unlock(kName);
            PELKSocket::takeABreak(0, kGivenUpPauseUs);
            continue;
        }
        if (market->statusCode != 1) {
            if (client->getMarketStatus(market.get()) != 0) {
                market->unlock(kName);
                break;
            }
            if (market->statusCode == pelkMarket::kStatusClosed) {
                if (!client->closedMarketList().marketFind(market->marketId, market->exchangeId))
                    retireClosed(*client, *market);
            } else {
                market->unlock(kName);
                PELKSocket::takeABreak(0, kOpenPauseUs);
                PELKSocket::takeABreak(0, kPassPauseUs);
                continue;
            }
        }
        market->unlock(kName);
        PELKSocket::takeABreak(0, kPassPauseUs);
    }
    PELKSocket::takeABreak(0, kExitPauseUs);
}
