// Two bet-status loops that nothing starts: every cached market's store, and
// the current market's. Kept for their entries; the book poll and slot 10
// bring the stores up to date instead.
#include <memory>
#include <mutex>

#include "app/app.h"
#include "app/worker_loops_markets.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "net/socket.h"

namespace {

constexpr const char* kName = "APICheckBetsLoop";
constexpr int kSkipPauseUs = 1'000'000;
constexpr int kPassPauseUs = 1'000'000;
constexpr int kExitPauseUs = 54'000;
constexpr int kCurrentReadPauseUs = 150'000;
constexpr int kCurrentIdlePauseUs = 100'000;
constexpr int kCurrentExitPauseUs = 100'000;

// The answer is a snapshot: betsLock is released on return, so the status may change before the
// caller acts on it. Status 1 and 2 both count as not open.
bool storeOpen(marketBets& bets)
{
    std::lock_guard hold(bets.betsLock);
    return bets.marketStatus != 1 && bets.marketStatus != 2;
}

// One walk over the cache; the first failed bet-status read's result, or 0.
int checkCachedBets(pelkBetfairNg& client)
{
    // Read once per walk, so a market that becomes current halfway is still judged against the
    // earlier one until the next walk.
    const std::shared_ptr<pelkMarket> current = currentMarketNow();
    for (int index = 0; sessionLive(client); ++index) {
        pelkMarket* market = client.marketAt(kName, index);
        if (!market)
            break;
        // marketAt hands the market out locked. The shared reference is taken before the unlock,
        // so the market outlives the bet-status read below, which runs without the market's lock.
        const std::shared_ptr<pelkMarket> kept = market->keepAlive();
        const bool skip = kept == current || market->statusCode == pelkMarket::kStatusClosed
                          || market->statusCode == 1;
        market->unlock(kName);
        if (!kept)
            continue;
        // Each skipped market costs a full second: three skipped ones in a row add 3 s to the walk
        // before the pass pause.
        if (skip) {
            PELKSocket::takeABreak(0, kSkipPauseUs);
            continue;
        }
        if (const int result = client.getBetStatus(kept->bets.get()); result != 0)
            return result;
    }
    // Also reached when the session ends mid-walk, so 0 does not prove that the whole cache was
    // read; the calling loop tests the session again itself.
    return 0;
}

}  // namespace

void OVApp::APICheckBetsLoop(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int result = 0;
    while (sessionLive(*client) && result == 0) {
        raiseHeartbeat(slot);
        result = checkCachedBets(*client);
        if (result == 0)
            PELKSocket::takeABreak(0, kPassPauseUs);
    }
    PELKSocket::takeABreak(0, kExitPauseUs);
}

void OVApp::APICheckCurrentMarketBets(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int result = 0;
    while (sessionLive(*client) && result == 0) {
        raiseHeartbeat(slot);
        // Fetched anew each pass, so a change of current market is followed on the next one, while
        // this reference keeps the old market alive through its read.
        const std::shared_ptr<pelkMarket> market = currentMarketNow();
        bool open = false;
        if (market) {
            // The guard ends with this block, so marketLock is free again before storeOpen takes
            // betsLock and before the exchange is asked.
            std::lock_guard hold(market->marketLock);
            open = market->statusCode != pelkMarket::kStatusClosed;
        }
        if (open && market->bets && storeOpen(*market->bets)) {
            result = client->getBetStatus(market->bets.get());
            PELKSocket::takeABreak(0, kCurrentReadPauseUs);
        } else {
            PELKSocket::takeABreak(0, kCurrentIdlePauseUs);
        }
    }
    PELKSocket::takeABreak(0, kCurrentExitPauseUs);
}
