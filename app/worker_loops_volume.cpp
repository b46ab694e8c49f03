// The loop of slot 3: the current market's traded volume each pass, and the
// funds of exchange 1 every 10 s of the exchange client's clock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "market/market.h"
#include "net/socket.h"

namespace {

constexpr uint64_t kWalletIntervalMs = 10'000;
constexpr int kMaxFailures = 10'000;
constexpr int kPassPauseUs = 54'000;
constexpr int kExitPauseUs = 108'000;

std::shared_ptr<pelkMarket> openCurrentMarket()
{
    std::shared_ptr<pelkMarket> market;
    {
        // The reference is copied out and this lock dropped before marketLock is taken. The status
        // loop takes the current-market lock while it holds a market's lock, so nesting the two in
        // the opposite order here could deadlock.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        market = gApp.mCurrentMarket;
    }
    if (!market)
        return nullptr;
    std::lock_guard hold(market->marketLock);
    return market->statusCode == 0 ? market : nullptr;
}

}  // namespace

void OVApp::APICheckMarkets(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    // Starting from now rather than zero puts the first funds read about 10 s after the loop
    // begins.
    uint64_t lastWalletRead = ngClock::nowMilliseconds();
    int failures = 0;
    int lastResult = 0;
    // Only an unbroken run of failures ends the loop, as one success resets the count. With 54 ms
    // between passes, 10,000 failures take at least 540 s. Passes without an open market leave
    // both values as they were.
    while (sessionLive(*client) && !(lastResult != 0 && failures >= kMaxFailures)) {
        raiseHeartbeat(slot);
        if (const std::shared_ptr<pelkMarket> market = openCurrentMarket()) {
            lastResult = client->getMarketTradedVolumeCompressed(market.get());
            failures = lastResult == 0 ? 0 : failures + 1;
        }
        PELKSocket::takeABreak(0, kPassPauseUs);
        const uint64_t now = ngClock::nowMilliseconds();
        if (now - lastWalletRead >= kWalletIntervalMs) {
            int result = 0;
            int errorCode = 0;
            std::string errorText;
            // The outcome is dropped: a failed funds read neither ends the loop nor counts as a
            // failure, and the next try waits the full interval.
            client->getWallet(1, result, errorCode, errorText);
            // The clock is read again so that the interval runs from the end of the call, however
            // long it took.
            lastWalletRead = ngClock::nowMilliseconds();
        }
    }
    PELKSocket::takeABreak(0, kExitPauseUs);
}
