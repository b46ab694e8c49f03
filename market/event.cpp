#include "market/event.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/text.h"

namespace {

std::string dotsAsUnderscores(std::string text)
{
    std::replace(text.begin(), text.end(), '.', '_');
    return text;
}

// Market types in menu order; a type's rank is its position.
constexpr std::string_view kMarketTypeOrder[] = {
    "match_odds",          "over_under_05",   "over_under_15",  "over_under_25",
    "over_under_35",       "over_under_45",   "over_under_55",  "over_under_65",
    "over_under_75",       "over_under_85",   "correct_score",  "correct_score2",
    "total_goals",         "next_goal",       "both_teams_to_score",
    "half_time",           "half_time_score", "draw_no_bet",    "half_time_full_time",
    "first_half_goals_05", "team_a_1",        "team_b_1",       "asian_handicap",
};

}  // namespace

pelkEvent::pelkEvent(const pelkEvent& other)
{
    *this = other;
}

pelkEvent& pelkEvent::operator=(const pelkEvent& other)
{
    if (this == &other)
        return *this;
    mIsEvent = other.mIsEvent;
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

    Selections copies;
    copies.reserve(other.mSelections.size());
    for (const auto& selection : other.mSelections)
        copies.push_back(std::make_unique<pelkEventSelection>(*selection));
    mSelections = std::move(copies);
    return *this;
}

void pelkEvent::reset()
{
    mIsEvent = true;
    for (std::string* text : {&mParentEventId, &mParentEventName, &mEventTypeId, &mEventTypeName,
                              &mId, &mName, &mCountryCode, &mTimezone, &mVenue, &mDate,
                              &mSuspendTime, &mSettleTime, &mBettingType, &mMarketType,
                              &mRegulator, &mRules, &mClarifications})
        text->clear();
    mMarketCount = 0;
    mPersistenceEnabled = mBspMarket = mTurnInPlayEnabled = mDiscountAllowed = mRulesHasDate = false;
    mMarketBaseRate = 0;
    mTotalMatched = 0;
    mExchangeId = 0;
    mSelections.clear();
    mSortHint = "sort_name";
    mSortPriority = kPriorityUndetermined;
}

int32_t pelkEvent::sortPriorityOf(const std::string& marketType)
{
    const std::string lowered = ToLower(marketType);
    const auto* found = std::find(std::begin(kMarketTypeOrder), std::end(kMarketTypeOrder), lowered);
    if (found == std::end(kMarketTypeOrder))
        return kPriorityOther;
    return static_cast<int32_t>(found - std::begin(kMarketTypeOrder));
}

void pelkEvent::determineSortPriority()
{
    mSortPriority = sortPriorityOf(mMarketType);
}

std::string pelkEvent::getEventId(bool afterDot) const
{
    if (afterDot) {
        const size_t dot = mId.find('.');
        if (dot != std::string::npos)
            return mId.substr(dot + 1);
    }
    return dotsAsUnderscores(mId);
}

std::string pelkEvent::getParentEventId() const
{
    return dotsAsUnderscores(mParentEventId);
}
