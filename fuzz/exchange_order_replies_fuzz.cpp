// Replies of the order listings and the market catalogue are outside input:
// parse any bytes as JSON, read the root as a current-orders reply, and
// apply the first array element twice to a followed market as its catalogue
// load does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/betfair_ng.h"
#include "exchange/current_orders.h"
#include "foundation/doc/doc_iterator.h"
#include "fuzz/json_input.h"
#include "market/event.h"
#include "market/market.h"

namespace {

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
    applyCatalogue(root);
    return 0;
}
