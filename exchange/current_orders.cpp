/*
 * Turns parsed order replies into records. The report hands its list and flag to
 * ngPages::readPage, while an order's fromJson walks its members once and matches each name
 * against its fields. A field the order object leaves out keeps its earlier value, so a record
 * that is reused needs clear() first.
 */
#include "exchange/current_orders.h"

#include "exchange/json_read.h"
#include "exchange/order_pages.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"

using ngJson::field;
using ngJson::named;
using ngJson::readField;

// ---- ngCurrentOrderSummary ---------------------------------------------------

bool ngCurrentOrderSummary::fromJson(pelkXMLNodeIterator& members)
{
    bool any = false;
    for (; !members.end(); members++) {
        any = true;
        const pelkQuickString& name = *members.first();
        pelkXMLNode& node = *members.second();
        // The price sits one level down, so this member is handled apart from the flat fields.
        // With a price of 2.5 and a size of 10 inside it, priceSize becomes 2.5 and the size is
        // not read.
        if (named(name, "priceSize")) {
            pelkXMLNode* price = node.find("price", false);
            if (price && price->found())
                ngJson::readValue(*price, priceSize);
            continue;
        }
        // An unknown name makes readField return false, which is ignored here, yet the member has
        // already counted towards the result.
        readField(name, node, field("betId", betId), field("marketId", marketId),
                  field("selectionId", selectionId), field("handicap", handicap),
                  field("bspLiability", bspLiability), field("side", side), field("status", status),
                  field("persistenceType", persistenceType), field("orderType", orderType),
                  field("placedDate", placedDate), field("matchedDate", matchedDate),
                  field("averagePriceMatched", averagePriceMatched),
                  field("sizeMatched", sizeMatched), field("sizeRemaining", sizeRemaining),
                  field("sizeLapsed", sizeLapsed), field("sizeCancelled", sizeCancelled),
                  field("sizeVoided", sizeVoided), field("regulatorAuthCode", regulatorAuthCode),
                  field("regulatorCode", regulatorCode));
    }
    return any;
}

// Assigning a fresh record puts the declared defaults back, so a field added later is covered too.
void ngCurrentOrderSummary::clear() { *this = ngCurrentOrderSummary{}; }

// ---- ngCurrentOrderSummaryReport ---------------------------------------------

bool ngCurrentOrderSummaryReport::fromJson(pelkXMLNodeIterator& members)
{
    return ngPages::readPage(members, "currentOrders", mOrders, moreAvailable);
}

void ngCurrentOrderSummaryReport::addCurrentOrderSummary(ngCurrentOrderSummary* order)
{
    // The list wraps the raw pointer in a unique_ptr, so the caller must not delete it afterwards.
    if (order)
        mOrders.emplace_back(order);
}

void ngCurrentOrderSummaryReport::clear()
{
    mOrders.clear();
    moreAvailable = false;
}
