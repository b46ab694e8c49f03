// The loop of slot 13: keeps the exchange session alive, reads the bet
// history of markets that closed a minute to ten minutes ago (then builds
// their settlement report), prunes the closed-market list and refreshes the
// root menu every 300 s of the exchange client's clock.
#include <cstdint>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app.h"
#include "app/connection_entry.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "exchange/ng_clock.h"
#include "foundation/clock.h"
#include "market/market.h"
#include "net/socket.h"

namespace {

constexpr int kHistoryEvery = 5;  // passes
constexpr time_t kHistoryAfter = 60;
constexpr time_t kHistoryBefore = 600;
constexpr uint64_t kMenuIntervalMs = 300'000;
constexpr int kPassPauseUs = 1'000'000;
constexpr int kRefused = -1;  // keepAlive: the service refused the session

// What the history pass reads of a closed-list market, under its lock (the
// list hands markets out unlocked).
struct ClosedState {
    int status;
    time_t changedAt;
    bool historyComplete;
};

ClosedState closedState(pelkMarket& market)
{
    std::lock_guard hold(market.marketLock);
    return {market.statusCode, market.statusChangedAt, market.betHistoryComplete};
}

bool historyComplete(pelkMarket& market)
{
    std::lock_guard hold(market.marketLock);
    return market.betHistoryComplete;
}

// The bet history of one closed-list market when it is due; the read's
// result (0 when none was due). No lock is held during the read.
int readHistoryIfDue(pelkBetfairNg& client, pelkMarket& market)
{
    const ClosedState state = closedState(market);
    const time_t age = pelkClock::now() - state.changedAt;
    if (state.status != pelkMarket::kStatusClosed || state.historyComplete || age <= kHistoryAfter
        || age >= kHistoryBefore)
        return 0;
    const int result = client.getBetHistory(&market);
    std::cout << "Called getBetHistory for market : " << market.marketId
              << " status: " << state.status << std::endl;
    std::cout << "status: " << result << " time is  : " << age << std::endl;
    if (result == 0 && historyComplete(market)) {
        std::cout << "Preparing a closed market stats HTML for market: " << market.marketId
                  << " which is CLOSED status: " << state.status << std::endl;
        std::cout << "time is > 60 : " << age << std::endl;
        if (const ovWorkerServices::SettlementReport report = ovWorkerServices::settlementReport())
            report(&market);
    }
    return result;
}

// Walks the closed list while every read succeeds and the session is live
// (a logout waits for this slot: it must not wait for the whole list); the
// last read's result.
int readDueHistories(pelkBetfairNg& client)
{
    closedMarkets& closed = client.closedMarketList();
    int result = 0;
    for (int index = 0; result == 0 && sessionLive(client); ++index) {
        const std::shared_ptr<pelkMarket> market = closed.marketAt(index);
        if (!market)
            break;
        result = readHistoryIfDue(client, *market);
    }
    return result;
}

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
            historyResult = readDueHistories(*client);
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
