// The user's settled orders of a closed market (listClearedOrders), read
// page after page into the market's runners and bet store; in training mode
// the simulator fills the history instead.
//
// Locks: the store's market state is set under betsLock, released before the
// simulator's fill (which takes the market lock, its own locks and then the
// store's); the orders are written under the market lock, then betsLock. No
// lock is held while a request is in flight.
#include <map>
#include <string>

#include "exchange/betfair_ng.h"
#include "exchange/cleared_orders.h"
#include "exchange/order_pages.h"
#include "foundation/conversions.h"
#include "foundation/id_text.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/timetext.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

constexpr int kSettled = 7;

std::string pageBody(const std::string& marketId, size_t fromRecord)
{
    return R"({"betStatus": "SETTLED", "marketIds": [ ")" + marketId
           + R"(" ], "includeItemDescription": false, "fromRecord": )" + std::to_string(fromRecord)
           + R"(, "recordCount": 0 })";
}

void writeSettled(pelkBet& bet, const ngClearedOrderSummary& order, const std::string& runnerKey)
{
    bet.status = kSettled;
    bet.averagePriceMatched = order.priceMatched;
    bet.size = order.sizeSettled;
    bet.matchedSize = order.sizeSettled;
    bet.unmatchedSize = 0;
    bet.betType = order.side == "BACK" ? 0 : 1;
    bet.selectionId = runnerKey;
    bet.marketId = MarketNumberOf(order.marketId);
    bet.settledProfit = order.profit;
    bet.settledResult = order.profit;
    bet.profitIfWin = order.profit;
    bet.matchedDate = AsTime_tFromRaceDate(order.placedDate);
}

}  // namespace

int pelkBetfairNg::getBetHistory(pelkMarket* market, ngClearedOrderSummaryReport* report)
{
    if (!market)
        return kNoMarketData;
    const std::string marketId = exchangeMarketId(market->marketId, market->exchangeId);
    Call call;
    call.operation = "listClearedOrders";
    call.exchangeId = market->exchangeId;
    call.timeoutSeconds = kClearedOrdersTimeout;
    call.marketNumber = market->marketId;
    call.checkAlive = false;
    int errorCode = 0;
    std::string errorText;
    const auto readPage = [](pelkXMLDoc& reply, ngClearedOrderSummaryReport& into) {
        pelkXMLNodeIterator members(reply);
        return into.fromJson(members) ? kSuccess : kBadReply;
    };

    // A paging step: one further page into the caller's report.
    if (report)
        return callExchange(
            call, pageBody(marketId, report->orders().size()),
            [&](pelkXMLDoc& reply) { return readPage(reply, *report); }, errorCode, errorText);

    {
        pelkLockHold hold(market->bets->betsLock, "getBetHistory");
        market->bets->marketStatus = pelkMarket::kStatusClosed;
    }
    if (gBetSimulator) {
        pelkMarketServices::simulatedBetHistory(*market);
        pelkLockHold hold(market->marketLock, "getBetHistory");
        market->betHistoryComplete = true;
        return kSuccess;
    }

    // The first page's request is held until the end: each paging step takes
    // one more of the pool.
    ngClearedOrderSummaryReport own;
    return callExchange(
        call, pageBody(marketId, 0),
        [&](pelkXMLDoc& reply) {
            if (int result = readPage(reply, own); result != kSuccess)
                return result;
            const auto nextPage = [&](ngClearedOrderSummaryReport& into) {
                return getBetHistory(market, &into);
            };
            if (int result = ngPages::readRemainingPages(own, nextPage, kSuccess, kBadReply);
                result != kSuccess)
                return result;
            applyBetHistory(*market, own);
            return kSuccess;
        },
        errorCode, errorText);
}

void pelkBetfairNg::applyBetHistory(pelkMarket& market, const ngClearedOrderSummaryReport& report)
{
    const std::string marketId = exchangeMarketId(market.marketId, market.exchangeId);
    pelkLockHold marketHold(market.marketLock, "getBetHistory");
    marketBets& bets = *market.bets;
    pelkLockHold betsHold(bets.betsLock, "getBetHistory");

    // One time-ordered entry per bet, as the book's fills keep it: a bet
    // read again (or first seen matching) moves to its settled time instead
    // of being listed twice.
    std::map<long long, time_t> matched;
    for (const auto& order : report.orders()) {
        if (order->marketId != marketId)
            continue;
        const long long betId = AsLong(order->betId);
        pelkBet* bet = bets.betFind(betId, true);
        if (!bet)
            continue;
        const std::string runnerKey = AsCombinedString(static_cast<long>(order->selectionId), 0);
        bets.hasBets = true;
        writeSettled(*bet, *order, runnerKey);
        matched[betId] = bet->matchedDate;
        if (auto [runner, added] = market.runners.try_emplace(runnerKey); added) {
            runner->second.selectionId.store(runnerKey);
            if (!order->itemDescription.runnerDesc.empty())
                runner->second.name.store(order->itemDescription.runnerDesc);
        }
    }
    std::erase_if(bets.matchesByTime,
                  [&](const auto& entry) { return matched.count(entry.second) != 0; });
    for (const auto& [betId, time] : matched)
        bets.matchesByTime.emplace(time, betId);

    // Counted as applied: an order listed on two pages (the list moved
    // between requests), of another market or without a bet id is no settled
    // order of this market and must not mark the history complete.
    market.betHistoryComplete = static_cast<long long>(matched.size()) >= market.matchCount;
}
