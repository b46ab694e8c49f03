#pragma once
// A sortable list of catalogue entries belonging to one menu node, and the
// writer of the browser menu's items for it: one <sport> element per entry.
//
// The list owns its entries (reset and the destructor delete them). It has
// no lock: the owner serialises its use (the exchange client keeps its
// menu lists under its own locks; a temporary list stays on one thread).
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "market/event.h"

class pelkXMLNode;

// Orders entries by a list's sort type. Equal keys compare equal, so the
// order is a strict weak ordering for every sort type.
class pelkEventComparator {
public:
    explicit pelkEventComparator(std::string sortType);

    bool operator()(const pelkEvent* a, const pelkEvent* b) const;

    // A race's main market: the (lower-cased) name contains neither
    // " be placed" nor " forecast".
    bool isMainRace(const std::string& name) const;

private:
    enum class Order { Name, KindThenName, Time, Priority, TodaysCard };

    std::string mSortType;
    Order mOrder;
};

class pelkEvents {
public:
    pelkEvents() = default;
    ~pelkEvents();
    pelkEvents(const pelkEvents&) = delete;
    pelkEvents& operator=(const pelkEvents&) = delete;

    // Deletes every entry; the last-added time becomes 0 and the parent id
    // empty; the sort type stays.
    void reset();

    // Seconds since an entry was last added (since the epoch after reset,
    // so every freshness test fails).
    time_t age() const;

    std::string parentEventId() const { return mParentEventId; }
    void parentEventId(const std::string& id) { mParentEventId = id; }
    std::string sortType() const { return mSortType; }
    void sortType(const std::string& type);  // stored lower-cased

    const std::vector<pelkEvent*>& events() const { return mEvents; }

    // Appends the entry and takes it over, or with `copy` appends a copy
    // (the caller keeps its entry). Null changes nothing.
    void addEvent(pelkEvent* entry, bool copy);

    // Reads each child of the node as one entry (an event or a market).
    // Events replace the list's entries (the parent id is kept); markets
    // are appended. Children that do not read are dropped. Sorts.
    void fromJSON(pelkXMLNode* node, bool asEvent);

    // Not stable: entries that compare equal have no fixed order.
    void sort();

    // Sorts, then writes one <sport> item per distinct id, skipping entries
    // without id or name. Texts from the exchange are escaped: the menu
    // text as CDATA content, the others as element text.
    std::string asXML(bool withTime, bool withVenue);

private:
    void appendItem(std::string& out, const pelkEvent& entry, const std::string& id,
                    const std::string& timeText, const std::string& venueText);

    time_t mLastAdded = 0;
    std::string mParentEventId;
    std::string mSortType;
    std::vector<pelkEvent*> mEvents;
    std::map<std::string, bool> mWrittenIds;  // ids of the running asXML
    std::string mMenuText;                    // scratch of asXML
};
