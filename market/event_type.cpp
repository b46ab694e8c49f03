/*
 * Fills a sport from one menu node in a single walk over its children; the constructor uses the
 * same reader without the type check and drops its verdict.
 */
#include "market/event_type.h"

#include <string_view>

#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"
#include "market/member_name.h"

pelkEventType::pelkEventType(pelkXMLNode* node) { fromJSON(node, false); }

bool pelkEventType::fromJSON(pelkXMLNode* node, bool requireEventType)
{
    if (!node)
        return false;
    // Unlike id and name, the count doesn't survive a second read: a node without "marketCount"
    // leaves 0.
    mMarketCount = 0;
    std::string type;
    for (pelkXMLNodeIterator member(node); !member.end(); member++) {
        const std::string_view name = memberName(member);
        pelkXMLNode* value = member.second();
        if (name == "id") {
            mId = value->getValue();
        } else if (name == "name") {
            mName = value->getValue();
        } else if (name == "marketCount") {
            int count = 0;
            value->getValue(count);
            mMarketCount = count;
        } else if (name == "type") {
            type = value->getValue();
        }
    }
    return !mId.empty() && (!requireEventType || type == "EVENT_TYPE");
}
