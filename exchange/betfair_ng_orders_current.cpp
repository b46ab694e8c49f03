// The account's current orders (listCurrentOrders), read page after page
// into the active-bets map that the markets-with-bets menu groups.
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/order_pages.h"
#include "foundation/conversions.h"
#include "foundation/id_text.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "market/lock_hold.h"
#include "market/market.h"

namespace {

// Last resort for a bet whose market has neither a fetched name nor a market object to take one
// from.
constexpr const char* kNoMarketName = "Unmatched bet";

// The offset counts from zero, so the number of orders already held is also the start of the next
// page: with 1000 held, records 0 to 999 are in and the body asks from 1000.
std::string pageBody(size_t fromRecord)
{
    return R"({"fromRecord": )" + std::to_string(fromRecord) + R"(, "recordCount": 0 })";
}

}  // namespace

// Only "EXECUTABLE" counts as still open; every other status falls to the second pair. An
// executable order with 1.50 matched gives 5, with nothing matched 4; one no longer executable
// gives 3 or 2 by the same test.
int pelkBetfairNg::translateOrderStatus(const ngCurrentOrderSummary* order)
{
    if (order->status == "EXECUTABLE")
        return order->sizeMatched != 0 ? 5 : 4;
    return order->sizeMatched > 0 ? 3 : 2;
}

// Takes the same lock that storeActiveBets fills the map under, so each call needs its
// unlockActiveBets.
void pelkBetfairNg::lockActiveBets() { mActiveBetsLock.lock("activeBets"); }

void pelkBetfairNg::unlockActiveBets() { mActiveBetsLock.unlock("activeBets"); }

// Works in two modes. With a null report it runs the whole read: first page, remaining pages,
// names, store. With a report it fetches a single page, which is how the whole read calls back
// into it through nextPage.
int pelkBetfairNg::getCurrentBets(int exchangeId, ngCurrentOrderSummaryReport* report)
{
    Call call;
    call.operation = "listCurrentOrders";
    call.exchangeId = exchangeId;
    call.timeoutSeconds = kCurrentOrdersTimeout;
    call.checkAlive = false;
    int errorCode = 0;
    std::string errorText;
    const auto readPage = [](pelkXMLDoc& reply, ngCurrentOrderSummaryReport& into) {
        pelkXMLNodeIterator members(reply);
        return into.fromJson(members) ? kSuccess : kBadReply;
    };

    // A paging step: one further page into the caller's report.
    if (report)
        return callExchange(
            call, pageBody(report->orders().size()),
            [&](pelkXMLDoc& reply) { return readPage(reply, *report); }, errorCode, errorText);

    // The first page's request is held until the end: each paging step and
    // the names call take one more of the pool.
    ngCurrentOrderSummaryReport own;
    return callExchange(
        call, pageBody(0),
        [&](pelkXMLDoc& reply) {
            if (int result = readPage(reply, own); result != kSuccess)
                return result;
            const auto nextPage = [&](ngCurrentOrderSummaryReport& into) {
                return getCurrentBets(exchangeId, &into);
            };
            // A page that fails ends the read here, before anything is stored, so the map never
            // takes in part of the list.
            if (int result = ngPages::readRemainingPages(own, nextPage, kSuccess, kBadReply);
                result != kSuccess)
                return result;
            std::map<std::string, std::string> names;
            if (!own.orders().empty()) {
                std::vector<std::string> ids;
                ids.reserve(own.orders().size());
                // One id per order, so two bets on the same market list its id twice.
                for (const auto& order : own.orders())
                    ids.push_back(order->marketId);
                getMarketNames(exchangeId, ids, names);
            }
            storeActiveBets(exchangeId, own, names);
            return kSuccess;
        },
        errorCode, errorText);
}

// Success with found false means the reply was read and did not list the bet; a failed call means
// nothing is known. placeBetsNewSmall depends on the difference: after a failed read it reports
// that the bet may still stand.
int pelkBetfairNg::getCurrentOrder(int exchangeId, long long betId, ngCurrentOrderSummary& order,
                                   bool& found)
{
    found = false;
    Call call;
    call.operation = "listCurrentOrders";
    call.exchangeId = exchangeId;
    call.timeoutSeconds = kCurrentOrdersTimeout;
    call.checkAlive = false;
    int errorCode = 0;
    std::string errorText;
    const std::string id = std::to_string(betId);
    return callExchange(
        call, R"({"betIds": [")" + id + R"("], "orderProjection": "ALL" })",
        [&](pelkXMLDoc& reply) {
            pelkXMLNodeIterator members(reply);
            ngCurrentOrderSummaryReport report;
            if (!report.fromJson(members))
                return kBadReply;
            for (const auto& listed : report.orders())
                if (listed->betId == id) {
                    // Copied out because the report ends with this callback; without a match the
                    // caller's order stays untouched.
                    order = *listed;
                    found = true;
                }
            return kSuccess;
        },
        errorCode, errorText);
}

// Only adds: a bet id already in the map keeps its first record, so repeated reads and an order
// listed on two pages leave one entry.
void pelkBetfairNg::storeActiveBets(int exchangeId, const ngCurrentOrderSummaryReport& report,
                                    const std::map<std::string, std::string>& names)
{
    // Taken before the market locks of the names' fallback.
    pelkLockHold hold(mActiveBetsLock, "getCurrentBets");
    for (const auto& order : report.orders()) {
        const long long betId = AsLong(order->betId);
        if (mActiveBets.count(betId))
            continue;
        bfActiveBets bet;
        bet.betId = betId;
        bet.marketId = MarketNumberOf(order->marketId);
        bet.exchangeId = exchangeId;
        bet.averagePriceMatched = order->averagePriceMatched;
        bet.sizeMatched = order->sizeMatched;
        bet.price = order->priceSize;
        // The fetched name wins, then the name held by the market object, then the fixed text.
        if (const auto named = names.find(order->marketId); named != names.end()) {
            bet.marketName = named->second;
        } else if (pelkMarket* market =
                       marketFind("getCurrentBets", bet.marketId, exchangeId, false)) {
            bet.marketName = market->mName.peek();
            // marketFind hands the market over locked, so the name is copied first and the lock
            // released here.
            market->unlock("getCurrentBets");
        } else {
            bet.marketName = kNoMarketName;
        }
        bet.status = translateOrderStatus(order.get());
        bet.active = true;
        mActiveBets.emplace(betId, std::move(bet));
    }
}

// Null when the market is not found; otherwise the answer is whatever the market's own lookup
// gives, made while the market is locked.
pelkBet* pelkBetfairNg::betFind(long long marketId, int exchangeId, long long betId)
{
    pelkMarket* market = marketFind("betFind", marketId, exchangeId, false);
    if (!market)
        return nullptr;
    pelkBet* bet = market->betFind(betId, false);
    market->unlock("betFind");
    return bet;
}
