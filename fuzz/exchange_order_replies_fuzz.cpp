// Replies of the order listings and the market catalogue are outside input:
// parse any bytes as JSON, read the root as a current-orders reply, read it
// as a cleared-orders reply and apply that twice to a closed market's bet
// history, and apply the first array element twice to a followed market as
// its catalogue load does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "exchange/betfair_ng.h"
#include "exchange/cleared_orders.h"
#include "exchange/current_orders.h"
#include "exchange/order_records.h"
#include "foundation/doc/doc_iterator.h"
#include "fuzz/json_input.h"
#include "market/event.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

// The harness runs without the simulator and the application: their
// entries answer as absent (a debug build aborts on an entry never installed).
[[maybe_unused]] const bool kServicesAbsent = [] {
    pelkMarketServices::uninstallAll();
    return true;
}();

void readCurrentOrders(pelkXMLNode* root)
{
    ngCurrentOrderSummaryReport report;
    pelkXMLNodeIterator members(root);
    report.fromJson(members);
    if (!members.end())
        __builtin_trap();  // the reader leaves its iterator at the end
    if (report.orders().size() > static_cast<size_t>(root->childCount()))
        __builtin_trap();  // at most one order per member
    for (const auto& order : report.orders())
        pelkBetfairNg::translateOrderStatus(order.get());
}

// The store a history leaves: one time entry per bet, every bet settled and
// on a runner of the market.
void checkHistory(pelkMarket& market)
{
    const marketBets& bets = *market.bets;
    if (bets.matchesByTime.size() != bets.betsById.size())
        __builtin_trap();
    for (const auto& [time, id] : bets.matchesByTime) {
        const auto found = bets.betsById.find(id);
        if (found == bets.betsById.end() || found->second->status != 7
            || !market.runners.count(found->second->selectionId))
            __builtin_trap();
    }
}

void readClearedOrders(pelkXMLNode* root)
{
    ngClearedOrderSummaryReport report;
    pelkXMLNodeIterator members(root);
    report.fromJson(members);
    if (!members.end())
        __builtin_trap();
    if (report.orders().size() > static_cast<size_t>(root->childCount()))
        __builtin_trap();

    pelkMarket market(500, 1);
    market.runners["11-0"].selectionId.store("11-0");
    market.matchCount = 2;
    pelkBetfairNg::applyBetHistory(market, report);
    checkHistory(market);
    // Complete when the market's own bets cover its fills (each bet once).
    if (market.betHistoryComplete != (market.bets->betsById.size() >= 2))
        __builtin_trap();
    // Read again, as the worker does until complete: nothing grows.
    const size_t bets = market.bets->betsById.size();
    const size_t runners = market.runners.size();
    pelkBetfairNg::applyBetHistory(market, report);
    checkHistory(market);
    if (market.bets->betsById.size() != bets || market.runners.size() != runners)
        __builtin_trap();
}

// Every map entry points into the report's own list; no more reports than
// members.
template <typename Execution>
void readExecution(pelkXMLNode* root)
{
    Execution execution;
    execution.fromJson(root);
    const auto& reports = execution.instructionReports;
    if (reports.size() > static_cast<size_t>(root->childCount()))
        __builtin_trap();
    const auto owned = [&](const auto* report) {
        for (const auto& held : reports)
            if (held.get() == report)
                return true;
        return false;
    };
    for (const auto& [id, report] : execution.byBetId())
        if (id.empty() || !owned(report))
            __builtin_trap();
    if constexpr (std::is_same_v<Execution, Bet_PlaceExecutionReport>) {
        for (const auto& [key, report] : execution.byKey())
            if (!owned(report) || key != report->asString())
                __builtin_trap();
        for (size_t i = 0; i < reports.size(); ++i)
            if (execution.at(i) != reports[i].get())
                __builtin_trap();
    }
}

void applyCatalogue(pelkXMLNode* root)
{
    pelkXMLNode* first = root->find("anon", false);
    if (!first || first->notFound())
        return;
    pelkEvent entry;
    if (!entry.fromJSON(first, false))
        return;
    pelkMarket market(123, 1);
    market.lock();
    pelkBetfairNg::applyCatalogue(market, entry);
    std::map<std::string, std::string> names;
    for (const auto& [key, runner] : market.runners)
        names[key] = runner.name.peek();
    const auto order = market.catalogueOrder;
    pelkBetfairNg::applyCatalogue(market, entry);
    // A second load adds nothing, changes no order and grows no name.
    if (market.runners.size() != names.size() || market.catalogueOrder != order)
        __builtin_trap();
    for (const auto& [key, runner] : market.runners)
        if (runner.name.peek() != names[key])
            __builtin_trap();
    for (const auto& [position, key] : market.catalogueOrder)
        if (!market.runners.count(key))
            __builtin_trap();
    market.unlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JsonInput input(data, size);
    pelkXMLNode* root = input.root();
    if (!root)
        return 0;
    readCurrentOrders(root);
    readExecution<Bet_PlaceExecutionReport>(root);
    readExecution<Bet_CancelExecutionReport>(root);
    readExecution<Bet_ReplaceExecutionReport>(root);
    readExecution<Bet_UpdateExecutionReport>(root);
    readClearedOrders(root);
    applyCatalogue(root);
    return 0;
}
