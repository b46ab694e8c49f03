// The price loop of slots 1 and 2: both poll the current market's book. It
// holds the market by reference, never by its lock, across a fetch.
#include <memory>
#include <mutex>

#include "app/app.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "foundation/trace.h"
#include "market/market.h"
#include "net/socket.h"

namespace {

constexpr const char* kName = "APICheckPricesLoop";
constexpr int kAfterFetchUs = 200'000;
constexpr int kIdlePauseUs = 150'000;
constexpr int kExitPauseUs = 54'000;

// The current market; one known only by its number is looked up in the cache
// (never built) and made current while the number still names it.
std::shared_ptr<pelkMarket> currentMarket(pelkBetfairNg& client)
{
    long long number = 0;
    int exchange = 0;
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        if (gApp.mCurrentMarket || gApp.mCurrentMarketId == 0)
            return gApp.mCurrentMarket;
        number = gApp.mCurrentMarketId;
        exchange = gApp.mCurrentExchangeId;
    }
    pelkMarket* found = client.marketFind(kName, number, exchange, false);
    if (!found)
        return nullptr;
    std::shared_ptr<pelkMarket> market = found->keepAlive();
    marketBets* bets = found->bets.get();
    found->unlock(kName);
    if (!market)
        return nullptr;  // retired meanwhile
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    if (!gApp.mCurrentMarket && gApp.mCurrentMarketId == number
        && gApp.mCurrentExchangeId == exchange) {
        gApp.mCurrentMarket = market;
        gApp.mCurrentMarketBets = bets;
    }
    return gApp.mCurrentMarket;
}

// Open or suspended, or inactive after a status change.
bool worthPolling(pelkMarket& market)
{
    std::lock_guard hold(market.marketLock);
    return market.statusCode == 0 || market.statusCode == 3
           || (market.statusCode == 1 && market.statusChangedAt != 0);
}

void traceLoop(const char* mark)
{
    if (gTrace.beginLine(3))
        gTrace << kName << " " << mark << std::endl;
}

}  // namespace

void OVApp::APICheckPricesLoop(int slot)
{
    traceLoop(">>>");
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    while (sessionLive(*client)) {
        raiseHeartbeat(slot);
        const std::shared_ptr<pelkMarket> market = currentMarket(*client);
        if (!market || !worthPolling(*market)) {
            PELKSocket::takeABreak(0, kIdlePauseUs);
            continue;
        }
        if (market->getPrices() < 0)
            break;
        {
            std::lock_guard hold(market->marketLock);
            market->freshPrices = true;
        }
        PELKSocket::takeABreak(0, kAfterFetchUs);
    }
    traceLoop("<<<");
    PELKSocket::takeABreak(0, kExitPauseUs);
}
