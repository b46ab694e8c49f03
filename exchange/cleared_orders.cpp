/*
 * Reads a page of settled bets from the exchange's JSON reply into order summaries. The report
 * hands the "clearedOrders" list and the more-available flag to the shared page reader, while a
 * summary walks its own members and passes the nested description on to ngItemDescription. The
 * walks go by member name, so the order of members in the reply does not matter. A field whose
 * member is absent keeps the value it had.
 */
#include "exchange/cleared_orders.h"

#include "exchange/json_read.h"
#include "exchange/order_pages.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"

using ngJson::field;
using ngJson::named;
using ngJson::readField;

// ---- ngItemDescription -------------------------------------------------------

bool ngItemDescription::fromJson(pelkXMLNodeIterator& members)
{
    // True once a member is seen, even one that matches no field below; false means the object was
    // empty.
    bool any = false;
    for (; !members.end(); members++) {
        any = true;
        readField(*members.first(), *members.second(), field("eventTypeDesc", eventTypeDesc),
                  field("eventDesc", eventDesc), field("marketDesc", marketDesc),
                  field("marketStartTime", marketStartTime), field("runnerDesc", runnerDesc),
                  field("numberOfWinners", numberOfWinners));
    }
    return any;
}

// ---- ngClearedOrderSummary ---------------------------------------------------

bool ngClearedOrderSummary::fromJson(pelkXMLNodeIterator& members)
{
    bool any = false;
    for (; !members.end(); members++) {
        any = true;
        const pelkQuickString& name = *members.first();
        pelkXMLNode& node = *members.second();
        if (named(name, "itemDescription")) {
            // The description is an object with members of its own, so it gets its own iterator.
            // Its result is ignored: an empty description does not make the order unread.
            pelkXMLNodeIterator description(&node);
            itemDescription.fromJson(description);
            continue;
        }
        readField(name, node, field("eventTypeId", eventTypeId), field("eventId", eventId),
                  field("marketId", marketId), field("selectionId", selectionId),
                  field("handicap", handicap), field("betId", betId),
                  field("placedDate", placedDate), field("persistenceType", persistenceType),
                  field("orderType", orderType), field("side", side),
                  field("priceRequested", priceRequested), field("settledDate", settledDate),
                  field("betCount", betCount), field("commission", commission),
                  field("priceMatched", priceMatched), field("priceReduced", priceReduced),
                  field("sizeSettled", sizeSettled), field("profit", profit),
                  field("sizeCancelled", sizeCancelled));
    }
    return any;
}

// ---- ngClearedOrderSummaryReport -----------------------------------------------

bool ngClearedOrderSummaryReport::fromJson(pelkXMLNodeIterator& members)
{
    return ngPages::readPage(members, "clearedOrders", mOrders, moreAvailable);
}

void ngClearedOrderSummaryReport::addClearedOrderSummary(ngClearedOrderSummary* order)
{
    // A null order is dropped, so this call never adds an empty entry to the list.
    if (order)
        mOrders.emplace_back(order);
}

void ngClearedOrderSummaryReport::clear()
{
    mOrders.clear();
    // Reset along with the orders, or an emptied report would still claim that another page
    // follows.
    moreAvailable = false;
}
