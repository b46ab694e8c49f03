#include "exchange/current_orders.h"

#include <cmath>
#include <cstring>

#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"

namespace {

template <size_t N>
bool named(const pelkQuickString& name, const char (&key)[N])
{
    return name.length == static_cast<int32_t>(N - 1) && std::memcmp(name.data, key, N - 1) == 0;
}

void readText(pelkXMLNode& node, std::string& out) { node.getValue(out, false); }

// A text where a number belongs, or a number out of range, reads 0.
void readDouble(pelkXMLNode& node, double& out)
{
    node.getValue(out);
    if (!std::isfinite(out))
        out = 0;
}

}  // namespace

// ---- ngCurrentOrderSummary ---------------------------------------------------

bool ngCurrentOrderSummary::fromJson(pelkXMLNodeIterator& members)
{
    bool any = false;
    for (; !members.end(); members++) {
        any = true;
        const pelkQuickString& name = *members.first();
        pelkXMLNode& node = *members.second();
        if (named(name, "betId"))
            readText(node, betId);
        else if (named(name, "marketId"))
            readText(node, marketId);
        else if (named(name, "selectionId")) {
            long value = 0;
            node.getValue(value);
            selectionId = value;
        } else if (named(name, "handicap"))
            readDouble(node, handicap);
        else if (named(name, "priceSize")) {
            pelkXMLNode* price = node.find("price", false);
            if (price && price->found())
                readDouble(*price, priceSize);
        } else if (named(name, "bspLiability"))
            readDouble(node, bspLiability);
        else if (named(name, "side"))
            readText(node, side);
        else if (named(name, "status"))
            readText(node, status);
        else if (named(name, "persistenceType"))
            readText(node, persistenceType);
        else if (named(name, "orderType"))
            readText(node, orderType);
        else if (named(name, "placedDate"))
            readText(node, placedDate);
        else if (named(name, "matchedDate"))
            readText(node, matchedDate);
        else if (named(name, "averagePriceMatched"))
            readDouble(node, averagePriceMatched);
        else if (named(name, "sizeMatched"))
            readDouble(node, sizeMatched);
        else if (named(name, "sizeRemaining"))
            readDouble(node, sizeRemaining);
        else if (named(name, "sizeLapsed"))
            readDouble(node, sizeLapsed);
        else if (named(name, "sizeCancelled"))
            readDouble(node, sizeCancelled);
        else if (named(name, "sizeVoided"))
            readDouble(node, sizeVoided);
        else if (named(name, "regulatorAuthCode"))
            readText(node, regulatorAuthCode);
        else if (named(name, "regulatorCode"))
            readText(node, regulatorCode);
    }
    return any;
}

void ngCurrentOrderSummary::clear()
{
    *this = ngCurrentOrderSummary{};
}

// ---- ngCurrentOrderSummaryReport ---------------------------------------------

bool ngCurrentOrderSummaryReport::fromJson(pelkXMLNodeIterator& members)
{
    bool any = false;
    for (; !members.end(); members++) {
        any = true;
        const pelkQuickString& name = *members.first();
        pelkXMLNode* node = members.second();
        if (named(name, "currentOrders")) {
            auto order = std::make_unique<ngCurrentOrderSummary>();
            pelkXMLNodeIterator fields(node);
            if (order->fromJson(fields))
                mOrders.push_back(std::move(order));
        } else if (named(name, "moreAvailable")) {
            node->getValue(moreAvailable);
        }
    }
    return any;
}

void ngCurrentOrderSummaryReport::addCurrentOrderSummary(ngCurrentOrderSummary* order)
{
    if (order)
        mOrders.emplace_back(order);
}

void ngCurrentOrderSummaryReport::clear()
{
    mOrders.clear();
    moreAvailable = false;
}
