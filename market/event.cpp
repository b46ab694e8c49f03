/*
 * Turns one node of an exchange reply into an event or market record. fromJSON clears the record,
 * then runs either the event reader, which queries descendants, or the market reader, which walks
 * the members by name and passes nested objects to readers of their own. The walk lets members
 * come in any order and passes over unknown names. The market type found on the way gives the
 * record its menu rank, and the runners become selections owned by the record. Copies are deep, so
 * two records never share a selection.
 */
#include "market/event.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/conversions.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/doc/doc_node.h"
#include "foundation/text.h"
#include "market/member_name.h"

namespace {

// Works on its own copy of the text, so the stored id keeps its dots: "1.234" comes back as
// "1_234".
std::string dotsAsUnderscores(std::string text)
{
    std::replace(text.begin(), text.end(), '.', '_');
    return text;
}

// Market types in menu order; a type's rank is its position.
constexpr std::string_view kMarketTypeOrder[] = {
    "match_odds",      "over_under_05", "over_under_15",       "over_under_25",
    "over_under_35",   "over_under_45", "over_under_55",       "over_under_65",
    "over_under_75",   "over_under_85", "correct_score",       "correct_score2",
    "total_goals",     "next_goal",     "both_teams_to_score", "half_time",
    "half_time_score", "draw_no_bet",   "half_time_full_time", "first_half_goals_05",
    "team_a_1",        "team_b_1",      "asian_handicap",
};

// A member's decoded text (a value with nothing to decode is copied as
// stored, without the node's decode buffer).
std::string textOf(pelkXMLNode* node) { return node->getValue(); }

// Typed reads of a member; a missing or empty member reads as 0 or false.
int32_t intOf(pelkXMLNode* node)
{
    int value = 0;
    node->getValue(value);
    return value;
}

int64_t longOf(pelkXMLNode* node)
{
    long value = 0;
    node->getValue(value);
    return value;
}

double doubleOf(pelkXMLNode* node)
{
    double value = 0;
    node->getValue(value);
    return value;
}

bool boolOf(pelkXMLNode* node)
{
    bool value = false;
    node->getValue(value);
    return value;
}

}  // namespace

// Members start from their defaults and the assignment fills them, so there is one list of fields
// to maintain. A new field has to be added to the assignment and to reset().
pelkEvent::pelkEvent(const pelkEvent& other) { *this = other; }

pelkEvent& pelkEvent::operator=(const pelkEvent& other)
{
    // Without this test a self-assignment would not be neutral: the ids below go through getters
    // that rewrite their dots.
    if (this == &other)
        return *this;
    mIsEvent = other.mIsEvent;
    // This id and mId are taken through the getters, so the copy stores underscores where the
    // source stored dots. Copying a copy changes nothing further.
    mParentEventId = other.getParentEventId();
    mParentEventName = other.mParentEventName;
    mEventTypeId = other.mEventTypeId;
    mEventTypeName = other.mEventTypeName;
    mId = other.getEventId(false);
    mName = other.mName;
    mCountryCode = other.mCountryCode;
    mTimezone = other.mTimezone;
    mVenue = other.mVenue;
    mMarketCount = other.mMarketCount;
    mDate = other.mDate;
    mPersistenceEnabled = other.mPersistenceEnabled;
    mBspMarket = other.mBspMarket;
    mSuspendTime = other.mSuspendTime;
    mSettleTime = other.mSettleTime;
    mBettingType = other.mBettingType;
    mTurnInPlayEnabled = other.mTurnInPlayEnabled;
    mMarketType = other.mMarketType;
    mRegulator = other.mRegulator;
    mMarketBaseRate = other.mMarketBaseRate;
    mDiscountAllowed = other.mDiscountAllowed;
    mRules = other.mRules;
    mRulesHasDate = other.mRulesHasDate;
    mClarifications = other.mClarifications;
    mExchangeId = other.mExchangeId;
    mTotalMatched = other.mTotalMatched;
    mSortHint = other.mSortHint;
    mSortPriority = other.mSortPriority;

    // The selections are held by unique pointers, so each object has to be cloned. The clones are
    // built aside and moved in at the end, which frees the old ones. Each entry is dereferenced,
    // so the list must hold no null pointer; readRunner adds only objects it has made.
    Selections copies;
    copies.reserve(other.mSelections.size());
    for (const auto& selection : other.mSelections)
        copies.push_back(std::make_unique<pelkEventSelection>(*selection));
    mSelections = std::move(copies);
    return *this;
}

// Makes the object reusable for another parse. A field left out here would carry its value from
// the previous node into the next one whenever the new node lacks that member.
void pelkEvent::reset()
{
    mIsEvent = true;
    for (std::string* text :
         {&mParentEventId, &mParentEventName, &mEventTypeId, &mEventTypeName, &mId, &mName,
          &mCountryCode, &mTimezone, &mVenue, &mDate, &mSuspendTime, &mSettleTime, &mBettingType,
          &mMarketType, &mRegulator, &mRules, &mClarifications})
        text->clear();
    mMarketCount = 0;
    mPersistenceEnabled = mBspMarket = mTurnInPlayEnabled = mDiscountAllowed = mRulesHasDate =
        false;
    mMarketBaseRate = 0;
    mTotalMatched = 0;
    mExchangeId = 0;
    mSelections.clear();
    mSortHint = "sort_name";
    mSortPriority = kPriorityUndetermined;
}

// The type is lowercased to match the table, so "MATCH_ODDS" gives 0 and "CORRECT_SCORE" gives 10.
// A type not in the table, the empty one included, gives kPriorityOther. Inserting a type shifts
// the rank of every type after it.
int32_t pelkEvent::sortPriorityOf(const std::string& marketType)
{
    const std::string lowered = ToLower(marketType);
    const auto* found =
        std::find(std::begin(kMarketTypeOrder), std::end(kMarketTypeOrder), lowered);
    if (found == std::end(kMarketTypeOrder))
        return kPriorityOther;
    return static_cast<int32_t>(found - std::begin(kMarketTypeOrder));
}

void pelkEvent::determineSortPriority() { mSortPriority = sortPriorityOf(mMarketType); }

// With afterDot, the text behind the first dot is returned as it stands: "1.234" gives "234", and
// "1.2.3" gives "2.3". An id without a dot falls through to the underscore form, which leaves it
// unchanged.
std::string pelkEvent::getEventId(bool afterDot) const
{
    if (afterDot) {
        const size_t dot = mId.find('.');
        if (dot != std::string::npos)
            return mId.substr(dot + 1);
    }
    return dotsAsUnderscores(mId);
}

std::string pelkEvent::getParentEventId() const { return dotsAsUnderscores(mParentEventId); }

// The reset comes before the null test, so a false return leaves an empty record and not the
// previous contents.
bool pelkEvent::fromJSON(pelkXMLNode* node, bool asEvent)
{
    reset();
    if (!node)
        return false;
    mIsEvent = asEvent;
    if (asEvent)
        readEvent(node);
    else
        readMarket(node);
    // Only the market reader adds selections, and reset() has emptied the list, so an event never
    // enters this block. It has to run after the whole node is read, because the description with
    // the market type may come after the runners.
    if (mSelections.size() > 1) {
        determineSortPriority();
        std::sort(mSelections.begin(), mSelections.end(), pelkEventSelectionComparator());
    }
    return true;
}

// An element of a "listEvents" reply: the event's members sit one level
// down ({"event": {...}, "marketCount": n}), hence descendant queries.
void pelkEvent::readEvent(pelkXMLNode* node)
{
    mId = textOf(node->find("//id", false));
    mName = textOf(node->find("//name", false));
    mCountryCode = textOf(node->find("//countryCode", false));
    mTimezone = textOf(node->find("//timezone", false));
    mVenue = textOf(node->find("//venue", false));
    mDate = textOf(node->find("//openDate", false));
    mMarketCount = intOf(node->find("//marketCount", false));
}

void pelkEvent::readMarket(pelkXMLNode* node)
{
    // A repeated plain member overwrites the earlier value, while each "runners" child appends a
    // selection.
    for (pelkXMLNodeIterator member(node); !member.end(); member++) {
        const std::string_view name = memberName(member);
        pelkXMLNode* value = member.second();
        if (name == "marketId")
            readMarketId(textOf(value));
        else if (name == "marketName")
            mName = textOf(value);
        else if (name == "marketStartTime")
            mDate = textOf(value);
        else if (name == "description")
            readDescription(value);
        else if (name == "totalMatched")
            mTotalMatched = doubleOf(value);
        else if (name == "runners")
            readRunner(value);
        else if (name == "eventType")
            readEventType(value);
        else if (name == "event")
            readEventMembers(value);
    }
}

// "1.23456789": exchange 1, market number 23456789. A text too short for
// the cut ("." or "1.") gives an empty id, which the menu skips.
void pelkEvent::readMarketId(const std::string& marketId)
{
    // Without a dot the text is kept whole as the id, and mExchangeId stays at the 0 that reset()
    // gave it.
    if (marketId.find('.') == std::string::npos) {
        mId = marketId;
        return;
    }
    // The cut goes by position: one character for the exchange, one for the dot, the rest for the
    // market number.
    mExchangeId = AsInt(marketId.substr(0, 1));
    // The length test is needed for ".": substr(2) would start beyond its end and throw
    // std::out_of_range. "1.2" is the shortest text that leaves a number.
    mId = marketId.size() > 2 ? marketId.substr(2) : std::string();
}

// Fills the record's own fields directly. mMarketType is the one used again during the parse, when
// fromJSON ranks the market.
void pelkEvent::readDescription(pelkXMLNode* node)
{
    for (pelkXMLNodeIterator member(node); !member.end(); member++) {
        const std::string_view name = memberName(member);
        pelkXMLNode* value = member.second();
        if (name == "persistenceEnabled")
            mPersistenceEnabled = boolOf(value);
        else if (name == "bspMarket")
            mBspMarket = boolOf(value);
        else if (name == "turnInPlayEnabled")
            mTurnInPlayEnabled = boolOf(value);
        else if (name == "discountAllowed")
            mDiscountAllowed = boolOf(value);
        else if (name == "rulesHasDate")
            mRulesHasDate = boolOf(value);
        else if (name == "suspendTime")
            mSuspendTime = textOf(value);
        else if (name == "settleTime")
            mSettleTime = textOf(value);
        else if (name == "bettingType")
            mBettingType = textOf(value);
        else if (name == "marketType")
            mMarketType = textOf(value);
        else if (name == "regulator")
            mRegulator = textOf(value);
        else if (name == "rules")
            mRules = textOf(value);
        else if (name == "clarifications")
            mClarifications = textOf(value);
        else if (name == "marketBaseRate")
            mMarketBaseRate = doubleOf(value);
    }
}

// One element of the "runners" array (each element is its own child named
// "runners"); kept only with a selection id of 1 or more.
void pelkEvent::readRunner(pelkXMLNode* node)
{
    // Built before its id is known, since the id may come after the other members. If the test at
    // the end rejects it, the local pointer frees it.
    auto selection = std::make_unique<pelkEventSelection>();
    for (pelkXMLNodeIterator member(node); !member.end(); member++) {
        const std::string_view name = memberName(member);
        pelkXMLNode* value = member.second();
        if (name == "selectionId") {
            selection->selectionId = longOf(value);
        } else if (name == "runnerName") {
            selection->runnerName = textOf(value);
        } else if (name == "handicap") {
            selection->handicap = doubleOf(value);
        } else if (name == "sortPriority") {
            selection->sortPriority = intOf(value);
        } else if (name == "metadata") {
            // Metadata has no fixed names, so each item is kept under its own name as text. The
            // name is copied into a string because the map must own its keys, and a repeated name
            // keeps the last value.
            for (pelkXMLNodeIterator item(value); !item.end(); item++)
                selection->metadata.insert_or_assign(std::string(memberName(item)),
                                                     textOf(item.second()));
        }
    }
    if (selection->selectionId >= 1)
        mSelections.push_back(std::move(selection));
}

// Both values describe the event type the market belongs to; the market's own id and name come
// from readMarket.
void pelkEvent::readEventType(pelkXMLNode* node)
{
    for (pelkXMLNodeIterator member(node); !member.end(); member++) {
        const std::string_view name = memberName(member);
        if (name == "id")
            mEventTypeId = textOf(member.second());
        else if (name == "name")
            mEventTypeName = textOf(member.second());
    }
}

// The market's event. Its open date is only a fallback: a "marketStartTime"
// wins whether it comes before or after.
void pelkEvent::readEventMembers(pelkXMLNode* node)
{
    // The id and name go to the parent fields, because this record is the market itself. Country,
    // timezone and venue share the fields that readEvent fills. The open date is taken only while
    // mDate is empty, whereas readMarket assigns the start time without a test; this relies on
    // reset() having cleared mDate.
    for (pelkXMLNodeIterator member(node); !member.end(); member++) {
        const std::string_view name = memberName(member);
        pelkXMLNode* value = member.second();
        if (name == "id")
            mParentEventId = textOf(value);
        else if (name == "name")
            mParentEventName = textOf(value);
        else if (name == "countryCode")
            mCountryCode = textOf(value);
        else if (name == "timezone")
            mTimezone = textOf(value);
        else if (name == "venue")
            mVenue = textOf(value);
        else if (name == "openDate" && mDate.empty())
            mDate = textOf(value);
    }
}
