// The loop of slot 10: the cached markets other than the current one. It
// loads pending catalogues, retires markets nobody watches any more, and
// polls the prices and bet status of the others. A market is worked on under
// its own lock; price and bet-status reads run with it released, the market
// kept alive by a reference.
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "views/market_info.h"
#include "app/worker_loops_markets.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/trace.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "net/socket.h"
#include "sim/simulator.h"

namespace {

constexpr const char* kName = "startCheckBackgroundMarketsLoop";
constexpr int kMarketPauseUs = 54'000;
constexpr int kClosedPauseUs = 100'000;
constexpr int kWorkedPassPauseUs = 54'000;
constexpr int kIdlePassPauseUs = 500'000;
constexpr int kExitPauseUs = 54'000;

// A loaded catalogue: the market counts as freshly polled by the sports
// view, not yet by the browser. Market locked.
void markCatalogueLoaded(pelkMarket& market)
{
    market.eventCatalogueToLoad = false;
    market.eventCatalogueLoaded = true;
    market.lastSportsPoll = pelkClock::now();
    market.lastBrowserPoll = 0;
    cleanMarketDescription(market);
}

bool betStatusDue(marketBets& bets)
{
    std::lock_guard hold(bets.betsLock);
    return bets.marketStatus != 1 && bets.marketStatus != 2;
}

bool isClosed(pelkMarket& market)
{
    std::lock_guard hold(market.marketLock);
    return market.statusCode == pelkMarket::kStatusClosed;
}

class BackgroundPass {
public:
    BackgroundPass(pelkBetfairNg& client, int& lastResult)
        : mClient(client),
          mLastResult(lastResult),
          mCurrent(currentMarketNow())
    {
    }

    // One walk over the cache; true when a market's prices were fetched.
    bool run()
    {
        for (int index = 0; sessionLive(mClient); ++index) {
            pelkMarket* market = mClient.marketAt(kName, index);
            if (!market)
                break;
            visit(*market);
        }
        return mWorked;
    }

private:
    // `market` arrives locked; every path releases it once.
    void visit(pelkMarket& market)
    {
        const std::shared_ptr<pelkMarket> kept = market.keepAlive();
        if (market.eventCatalogueToLoad) {
            int errorCode = 0;
            std::string errorText;
            mLastResult = mClient.getMarket(&market, errorCode, errorText);
            if (mLastResult != 0) {  // released by the failed load
                PELKSocket::takeABreak(0, kMarketPauseUs);
                return;
            }
            markCatalogueLoaded(market);
        }
        const bool watched = marketWatched(market);
        const int status = market.statusCode;
        const std::string name = market.get_mName();
        market.unlock(kName);
        if (!kept)
            return;  // retired while we waited for it

        const bool current = kept == mCurrent;
        if (!current && !watched) {
            if (gTrace.beginLine(3))
                gTrace << kName << " Removing market " << name << " from foreground markets"
                       << std::endl;
            retire(*kept);
            PELKSocket::takeABreak(0, kMarketPauseUs);
            return;
        }
        if (current || (status != 0 && status != 3)) {
            PELKSocket::takeABreak(0, kMarketPauseUs);
            return;
        }
        mLastResult = kept->getPrices();
        mWorked = true;
        if (isClosed(*kept)) {
            PELKSocket::takeABreak(0, kClosedPauseUs);
            retire(*kept);
            return;
        }
        // Training bets waiting here fill from the trades, which the
        // price poll leaves to the traded-volume read (paced as any call).
        if (mLastResult == 0 && gBetSimulator.load()
            && simulator::instance()->marketHoldsBets(kept->marketId, kept->exchangeId, true))
            mLastResult = mClient.getMarketTradedVolumeCompressed(kept.get());
        if (mLastResult == 0 && kept->bets && betStatusDue(*kept->bets))
            mLastResult = mClient.getBetStatus(kept->bets.get());
    }

    void retire(pelkMarket& market)
    {
        retireMarket(mClient, market);
        forgetCurrentBets(market);
    }

    pelkBetfairNg& mClient;
    int& mLastResult;
    const std::shared_ptr<pelkMarket> mCurrent;
    bool mWorked = false;
};

}  // namespace

void OVApp::startCheckBackgroundMarketsLoop(int)
{
    // No heartbeat in this slot: a pass over many markets may take long.
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int lastResult = 0;
    while (sessionLive(*client) && lastResult == 0) {
        const bool worked = BackgroundPass(*client, lastResult).run();
        PELKSocket::takeABreak(0, worked ? kWorkedPassPauseUs : kIdlePassPauseUs);
    }
    PELKSocket::takeABreak(0, kExitPauseUs);
}
