/*
 * Turns an exchange reply into an ordered list of entries and writes that list as menu XML. Each
 * child that reads becomes an entry owned by the list, and the first one put into an empty list
 * also sets the sort type. The comparator resolves that text to an enum once per sort, so
 * comparisons don't test strings again. Reading and writing both end up in the same sort. asXML
 * keeps its working data in members, so calls on one list must not overlap.
 */
#include "market/events.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"
#include "foundation/text.h"
#include "foundation/timetext.h"
#include "foundation/xml_cdata.h"

namespace {

// Byte-wise order of two ids as getEventId(false) writes them ("." as "_"),
// without building either text.
bool idLess(const std::string& a, const std::string& b)
{
    // The mapping changes the order, not just equality: "." is below the digits but "_" is above
    // them, so "112" comes before "1.2" here, though a raw comparison says the opposite. The
    // unsigned cast keeps bytes above 127 after ASCII, as std::string's own comparison does.
    const auto shown = [](char c) { return static_cast<unsigned char>(c == '.' ? '_' : c); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return shown(x) < shown(y); });
}

bool idEqual(const std::string& a, const std::string& b) { return !idLess(a, b) && !idLess(b, a); }

// Whether the text holds `lowered` (lower-case) with A to Z of the text
// taken as a to z: the same as searching the lower-cased text.
bool containsIgnoringCase(const std::string& text, std::string_view lowered)
{
    const auto found = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                                   [](char c, char l) { return ToLower(c) == l; });
    return found != text.end();
}

constexpr std::string_view kPlaceMarket = " be placed";
constexpr std::string_view kForecastMarket = " forecast";

bool isMainRaceIgnoringCase(const std::string& name)
{
    return !containsIgnoringCase(name, kPlaceMarket)
           && !containsIgnoringCase(name, kForecastMarket);
}

// An empty reply array still leaves one node, without value or children,
// to mark it; it is no element and must not become an empty entry.
bool isEmptyArrayMark(pelkXMLNode* node)
{
    return node->isArray() && node->childCount() == 0 && node->getXMLValue()->empty();
}

}  // namespace

pelkEventComparator::pelkEventComparator(std::string sortType)
    : mSortType(std::move(sortType))
{
    // No sort type means the same as "sort_name"; an unknown one falls through to plain name
    // order, where events are not put ahead of markets.
    if (mSortType.empty() || mSortType == "sort_name")
        mOrder = Order::KindThenName;
    else if (mSortType == "sort_time")
        mOrder = Order::Time;
    else if (mSortType == "sort_priority")
        mOrder = Order::Priority;
    else if (mSortType == "menu_sort_todays_card")
        mOrder = Order::TodaysCard;
    else
        mOrder = Order::Name;
}

bool pelkEventComparator::isMainRace(const std::string& name) const
{
    return name.find(kPlaceMarket) == std::string::npos
           && name.find(kForecastMarket) == std::string::npos;
}

bool pelkEventComparator::operator()(const pelkEvent* a, const pelkEvent* b) const
{
    switch (mOrder) {
    case Order::KindThenName:
        if (a->mIsEvent != b->mIsEvent)
            return a->mIsEvent;
        return a->mName < b->mName;
    case Order::Time:
        // Dates are compared as text, which follows time only while they share one fixed-width
        // format. The id settles equal dates.
        if (a->mDate != b->mDate)
            return a->mDate < b->mDate;
        return idLess(a->mId, b->mId);
    case Order::Priority: return a->mSortPriority < b->mSortPriority;
    case Order::TodaysCard:
        if (a->mDate != b->mDate)
            return a->mDate < b->mDate;
        if (!idEqual(a->mParentEventId, b->mParentEventId))
            return idLess(a->mParentEventId, b->mParentEventId);
        // True only when a is a main market and b is not, so two of the same sort tie, as
        // std::sort requires. With equal date and parent, "2m Hcap" goes before "To Be Placed",
        // which contains " be placed" once its case is ignored.
        return isMainRaceIgnoringCase(a->mName) && !isMainRaceIgnoringCase(b->mName);
    case Order::Name: break;
    }
    return a->mName < b->mName;
}

pelkEvents::~pelkEvents() { reset(); }

void pelkEvents::reset()
{
    for (pelkEvent* entry : mEvents)
        delete entry;
    mEvents.clear();
    mLastAdded = 0;
    mParentEventId.clear();
}

time_t pelkEvents::age() const { return pelkClock::now() - mLastAdded; }

void pelkEvents::sortType(const std::string& type) { mSortType = ToLower(type); }

void pelkEvents::addEvent(pelkEvent* entry, bool copy)
{
    if (!entry)
        return;
    if (copy) {
        // The copy stays in the unique_ptr until push_back has succeeded, so it is freed if the
        // vector can't grow.
        auto owned = std::make_unique<pelkEvent>(*entry);
        mEvents.push_back(owned.get());
        owned.release();
    } else {
        mEvents.push_back(entry);
    }
    mLastAdded = pelkClock::now();
}

void pelkEvents::fromJSON(pelkXMLNode* node, bool asEvent)
{
    if (!node)
        return;
    if (asEvent) {
        // reset() empties the parent id too, so it is saved first and put back; asXML needs it for
        // each item.
        const std::string parent = mParentEventId;
        reset();
        mParentEventId = parent;
    }
    for (pelkXMLNodeIterator child(node); !child.end(); child++) {
        if (isEmptyArrayMark(child.second()))
            continue;
        auto entry = std::make_unique<pelkEvent>();
        if (!entry->fromJSON(child.second(), asEvent))
            continue;
        // Overrides a type set earlier through sortType(). Markets appended to a filled list leave
        // the order alone, and if no child reads, the old type stays.
        if (mEvents.empty())
            mSortType = entry->mSortHint;
        // release() hands the entry over; with copy false the list stores this very pointer and
        // deletes it later.
        addEvent(entry.release(), false);
    }
    sort();
}

void pelkEvents::sort()
{
    std::sort(mEvents.begin(), mEvents.end(), pelkEventComparator(mSortType));
}

std::string pelkEvents::asXML(bool withTime, bool withVenue)
{
    std::string out;
    mWrittenIds.clear();
    sort();
    // Only an estimate per item: longer items just make the string grow.
    out.reserve(mEvents.size() * 320);
    for (const pelkEvent* entry : mEvents) {
        const std::string id = entry->getEventId(false);
        // Ids are compared in their "_" form, so "1.5" and "1_5" count as one. Because the list
        // was sorted just before, the entry met first is the first in menu order.
        if (!mWrittenIds.emplace(id, true).second)
            continue;
        if (id.empty() || entry->mName.empty())
            continue;

        std::string timeText;
        if (withTime) {
            const std::string time = AsRaceTime(entry->mDate);
            // A date that gives no time leaves timeText empty, so no bare brackets or spaces get
            // into the menu.
            if (!time.empty())
                timeText = mParentEventId == "14" ? " (" + time + ")" : time + " ";
        }
        std::string venueText;
        if (withVenue && !entry->mVenue.empty())
            venueText = entry->mVenue + " ";
        appendItem(out, *entry, id, timeText, venueText);
    }
    return out;
}

void pelkEvents::appendItem(std::string& out, const pelkEvent& entry, const std::string& id,
                            const std::string& timeText, const std::string& venueText)
{
    // The menu text is built whole before it is escaped, so a "]]>" made of
    // two pieces is caught as well.
    mMenuText.clear();
    out += "<sport><exchange>";
    out += AsString(entry.mExchangeId);
    // The id fills the slot of its own kind and the other slot gets 0: event 27_1 is written as
    // market 0, event 27_1. The parent written is the list's, not the one stored in the entry.
    if (entry.mIsEvent) {
        out += "</exchange><market>0</market><parentEvent>";
        appendXMLText(out, mParentEventId);
        out += "</parentEvent><event>";
        appendXMLText(out, id);
        out += "</event>";
        mMenuText += entry.mName;
        mMenuText += timeText;
    } else {
        out += "</exchange><market>";
        appendXMLText(out, id);
        out += "</market><parentEvent>";
        appendXMLText(out, mParentEventId);
        out += "</parentEvent><event>0</event>";
        // A market's prefixes carry their own trailing space, so "14:30 ", "Ascot " and "2m Hcap"
        // join to "14:30 Ascot 2m Hcap". Events get no venue.
        mMenuText += timeText;
        mMenuText += venueText;
        mMenuText += entry.mName;
    }
    out += "<startTime>";
    appendXMLText(out, entry.mDate);
    out += "</startTime><menuText>";
    appendXMLCData(out, mMenuText);
    out += "</menuText><timezone>";
    appendXMLText(out, entry.mTimezone);
    out += "</timezone></sport>";
}
