#pragma once
// The two paged order reports (current and cleared orders) read alike: a
// page is one reply object holding the order list and "moreAvailable"; the
// pages after the first are asked for until the exchange says no more.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "exchange/json_read.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"

namespace ngPages {

// Appends the page's orders from the member `listName` (an order object
// without members is dropped) and takes "moreAvailable" when given; true
// when the reply object had at least one member.
template <class Order>
bool readPage(pelkXMLNodeIterator& members, const char* listName,
              std::vector<std::unique_ptr<Order>>& orders, bool& moreAvailable)
{
    bool any = false;
    for (; !members.end(); members++) {
        any = true;
        const pelkQuickString& name = *members.first();
        pelkXMLNode* node = members.second();
        if (ngJson::named(name, listName)) {
            auto order = std::make_unique<Order>();
            pelkXMLNodeIterator fields(node);
            if (order->fromJson(fields))
                orders.push_back(std::move(order));
        } else if (ngJson::named(name, "moreAvailable")) {
            node->getValue(moreAvailable);
        }
    }
    return any;
}

// Reads the pages after the first into `report`, one `nextPage(report)`
// call each, while the report says more are available. Every page must add
// a bet id not read before: a page sent again (its "fromRecord" ignored)
// cannot keep the read going. `success` when all are read, the failing
// page's result, or `badReply` for a page that added nothing.
template <class Report, class NextPage>
int readRemainingPages(Report& report, NextPage nextPage, int success, int badReply)
{
    std::unordered_set<std::string> betIds;
    for (const auto& order : report.orders())
        betIds.insert(order->betId);
    while (report.moreAvailable) {
        const size_t before = report.orders().size();
        if (int result = nextPage(report); result != success)
            return result;
        bool added = false;
        for (size_t i = before; i < report.orders().size(); ++i)
            added |= betIds.insert(report.orders()[i]->betId).second;
        if (!added)
            return badReply;
    }
    return success;
}

}  // namespace ngPages
