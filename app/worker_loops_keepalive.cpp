// The loop of slot 13: keeps the exchange session alive, reads the bet
// history of closed markets (app/closed_histories.h; then builds their
// settlement report), prunes the closed-market list and refreshes the root
// menu every 300 s of the exchange client's clock.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/closed_histories.h"
#include "app/connection_entry.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "exchange/ng_clock.h"
#include "net/socket.h"

namespace {

constexpr int kHistoryEvery = 5;  // passes
constexpr uint64_t kMenuIntervalMs = 300'000;
constexpr int kPassPauseUs = 1'000'000;
constexpr int kRefused = -1;  // keepAlive: the service refused the session

}  // namespace

void OVApp::APIgetBetHistoryLoop(int slot)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int passes = 0;
    int historyResult = 0;
    std::optional<uint64_t> lastMenu;
    while (sessionLive(*client) && historyResult == 0) {
        raiseHeartbeat(slot);
        ++passes;
        const int first = client->keepAlive(false);
        const int second = client->keepAlive(false);
        if (second != 0 && first == kRefused)
            startSessionLogout(client);  // it waits for this slot; we end at the next test
        if (passes >= kHistoryEvery) {
            historyResult = ovReadDueHistories(*client);
            passes = 0;
        }
        client->closedMarketList().marketDelete();
        const uint64_t now = ngClock::nowMilliseconds();
        const ovWorkerServices::MenuBuild menu = ovWorkerServices::menuBuild();
        if (menu && (!lastMenu || now - *lastMenu > kMenuIntervalMs)) {
            menu();
            lastMenu = now;
        } else {
            PELKSocket::takeABreak(0, kPassPauseUs);
        }
    }
}
