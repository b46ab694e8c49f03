#include "app/closed_histories.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>

#include "app/connection_entry.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "foundation/clock.h"
#include "foundation/trace.h"
#include "market/dead_heat.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/simulator.h"

namespace {

constexpr time_t kHistoryAfter = 60;
constexpr time_t kHistoryBefore = 600;

// What the history pass reads of a closed-list market, under its lock (the
// list hands markets out unlocked).
struct ClosedState {
    int status;
    time_t changedAt;
    bool historyComplete;
    bool resulted;
    time_t bookAt;  // the last book read
};

ClosedState closedState(pelkMarket& market)
{
    std::lock_guard hold(market.marketLock);
    return {market.statusCode, market.statusChangedAt, market.betHistoryComplete,
            marketHasResult(market), market.lastBookAt};
}

bool historyComplete(pelkMarket& market)
{
    std::lock_guard hold(market.marketLock);
    return market.betHistoryComplete;
}

// A market closed without a result: its book is read again when 30 s have
// passed since the last read (or the close), or at once for the last look
// (`last`). The state after it.
ClosedState awaitResult(pelkBetfairNg& client, pelkMarket& market, const ClosedState& state,
                        time_t now, bool last)
{
    if (!last && now - std::max(state.bookAt, state.changedAt) < kResultReadEvery)
        return state;
    const int read = client.getCompleteMarketPricesCompressed(&market);
    const ClosedState after = closedState(market);
    if (gTrace.beginLine(1))
        gTrace << "market " << market.marketId << " closed " << now - state.changedAt
               << " s ago without a result: book read again (" << read << "), "
               << (after.resulted ? "result given" : "still none") << std::endl;
    return after;
}

// The bet history of one closed-list market when it is due; the read's
// result (0 when none was due). No lock is held during the read.
int readHistoryIfDue(pelkBetfairNg& client, pelkMarket& market)
{
    ClosedState state = closedState(market);
    const time_t now = pelkClock::now();
    const time_t age = now - state.changedAt;
    if (state.status != pelkMarket::kStatusClosed || state.historyComplete || age <= kHistoryAfter)
        return 0;
    // Training: what waits at the close lapses there, as at the exchange;
    // its reserve does not wait for the result.
    if (!state.resulted && gBetSimulator.load())
        simulator::instance()->lapseWaitingBets(market.marketId, market.exchangeId);
    if (!state.resulted && age < kResultWaitSeconds) {
        state = awaitResult(client, market, state, now, false);
        if (!state.resulted)
            return 0;
    } else if (!state.resulted && state.bookAt < state.changedAt + kResultWaitSeconds) {
        // The hour is over: one last look, so that a result given since the
        // last read is paid rather than voided.
        state = awaitResult(client, market, state, now, true);
    }
    // Its book read after the close: it waited for its result, which may
    // have come after the usual ten minutes.
    const bool waited = state.bookAt > state.changedAt;
    if (age >= kHistoryBefore && !waited)
        return 0;
    if (!state.resulted && gTrace.beginLine(1))
        gTrace << "market " << market.marketId << " gave no result within " << kResultWaitSeconds
               << " s of its close: settled as void" << std::endl;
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

}  // namespace

int ovReadDueHistories(pelkBetfairNg& client)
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
