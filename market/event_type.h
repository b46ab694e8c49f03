#pragma once
// One sport (an exchange event type) as read from the exchange's
// navigation menu. A plain value: the exchange client owns the sports it
// builds; the application core and the menu views read their ids and names.
#include <cstdint>
#include <string>

class pelkXMLNode;

class pelkEventType {
public:
    pelkEventType() = default;
    // Reads the node without the event-type check.
    explicit pelkEventType(pelkXMLNode* node);

    // Reads the node's direct children "id", "name", "marketCount" and
    // "type" (a later child of a name overwrites an earlier one). True when
    // an id was read and, with requireEventType, the type is "EVENT_TYPE".
    // Id and name keep what they held when the node lacks them.
    bool fromJSON(pelkXMLNode* node, bool requireEventType);

    std::string getEventId() const { return mId; }
    std::string getEventName() const { return mName; }
    int32_t getMarketCount() const { return mMarketCount; }

private:
    std::string mId;
    std::string mName;
    int32_t mMarketCount = 0;
};
