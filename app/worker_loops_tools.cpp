// The loop of slot 5: the tools tick of every cached market, each under its
// own lock. Without an installed tick (no trading engine) it walks nothing.
#include <memory>

#include "app/app.h"
#include "app/connection_entry.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "net/socket.h"

namespace {

constexpr const char* kName = "ToolsLoop";
constexpr int kPassPauseUs = 54'000;

// Releases a market handed out locked, also when the tick throws.
class LockedMarket {
public:
    explicit LockedMarket(pelkMarket* market)
        : mMarket(market)
    {
    }
    ~LockedMarket()
    {
        if (mMarket)
            mMarket->unlock(kName);
    }
    LockedMarket(const LockedMarket&) = delete;
    LockedMarket& operator=(const LockedMarket&) = delete;

    pelkMarket* get() const { return mMarket; }

private:
    pelkMarket* const mMarket;
};

}  // namespace

void OVApp::ToolsLoop(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    while (sessionLive(*client)) {
        raiseHeartbeat(slot);
        if (const ovWorkerServices::ToolsTick tick = ovWorkerServices::toolsTick()) {
            for (int index = 0;; ++index) {
                const LockedMarket market(client->marketAt(kName, index));
                if (!market.get())
                    break;
                tick(market.get());
            }
        }
        PELKSocket::takeABreak(0, kPassPauseUs);
    }
}
