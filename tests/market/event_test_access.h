/*
 * Writes a pelkEvent's fields directly, past fromJSON and the copying that rewrites ids, so an id
 * such as "1.5" stays as given until the code under test handles it.
 */
#pragma once
// Builds catalogue entries in code for the tests of entries and lists.
#include <memory>
#include <string>
#include <utility>

#include "market/event.h"

struct pelkEventTestAccess {
    struct Fields {
        // The opposite of a reset pelkEvent, which is an event: entries from make are markets
        // unless the test says otherwise.
        bool isEvent = false;
        std::string id;
        std::string name;
        std::string date;
        std::string parentEventId;
        std::string venue;
        std::string timezone;
        std::string marketType;
        int exchangeId = 0;
        int sortPriority = pelkEvent::kPriorityUndetermined;
    };

    static std::unique_ptr<pelkEvent> make(const Fields& f)
    {
        auto entry = std::make_unique<pelkEvent>();
        entry->mIsEvent = f.isEvent;
        entry->mId = f.id;
        entry->mName = f.name;
        entry->mDate = f.date;
        entry->mParentEventId = f.parentEventId;
        entry->mVenue = f.venue;
        entry->mTimezone = f.timezone;
        entry->mMarketType = f.marketType;
        entry->mExchangeId = f.exchangeId;
        entry->mSortPriority = f.sortPriority;
        return entry;
    }

    static void addSelection(pelkEvent& entry, int64_t id, std::string name, int sortPriority,
                             std::map<std::string, std::string> metadata = {})
    {
        auto selection = std::make_unique<pelkEventSelection>();
        selection->selectionId = id;
        selection->runnerName = std::move(name);
        selection->sortPriority = sortPriority;
        selection->metadata = std::move(metadata);
        // Runners stay in the order they are added; sortPriority is stored but moves nothing, and
        // the entry takes ownership.
        entry.mSelections.push_back(std::move(selection));
    }
};
