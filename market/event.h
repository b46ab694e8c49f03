#pragma once
// One entry of the exchange's catalogue: an event, or a market of an event
// with its runners. Filled from one element of a "listEvents" or
// "listMarketCatalogue" reply; read by the exchange client (a market's
// details) and, through the catalogue lists, by the navigation menu.
//
// An entry owns its texts and its runners and has no lock: one thread at a
// time fills and reads it. Every accessor returns a copy, except
// getSelections, which gives the runner list itself.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class pelkXMLNode;

// One runner of a market entry; kept only with a selection id of 1 or more.
struct pelkEventSelection {
    int64_t selectionId = 0;
    std::string runnerName;
    double handicap = 0;
    int32_t sortPriority = 0;  // the exchange's order of the runner
    std::map<std::string, std::string> metadata;
};

// Runners in the exchange's order: by sort priority, smallest first.
struct pelkEventSelectionComparator {
    bool operator()(const pelkEventSelection& a, const pelkEventSelection& b) const
    {
        return a.sortPriority < b.sortPriority;
    }
    bool operator()(const std::unique_ptr<pelkEventSelection>& a,
                    const std::unique_ptr<pelkEventSelection>& b) const
    {
        return (*this)(*a, *b);
    }
};

class pelkEvent {
public:
    using Selections = std::vector<std::unique_ptr<pelkEventSelection>>;

    // The rank of a market type whose rank was never determined (events,
    // markets with fewer than two runners).
    static constexpr int32_t kPriorityUndetermined = 99;
    // The rank of a market type outside the table.
    static constexpr int32_t kPriorityOther = 30;

    pelkEvent() { reset(); }
    // Copies every field and runner; the two ids come through their
    // accessors, so a "." in them arrives as "_".
    pelkEvent(const pelkEvent& other);
    pelkEvent& operator=(const pelkEvent& other);
    ~pelkEvent() = default;

    void reset();

    // Fills the entry from an element of a "listEvents" reply (asEvent) or
    // of a "listMarketCatalogue" reply; starts from reset(). False only for
    // a null node, which leaves the entry reset. Missing members leave
    // their fields at the reset values; runners without a positive
    // selection id are dropped. With two runners or more, the runners are
    // sorted and the market type ranked.
    bool fromJSON(pelkXMLNode* node, bool asEvent);

    // The menu rank of the market type, compared without regard to case.
    void determineSortPriority();
    static int32_t sortPriorityOf(const std::string& marketType);

    // afterDot: the part of the id after its first "."; otherwise (or
    // without a ".") the id with every "." written as "_".
    std::string getEventId(bool afterDot = false) const;
    std::string getParentEventId() const;  // "." written as "_"

    bool isEvent() const { return mIsEvent; }
    std::string getParentEventName() const { return mParentEventName; }
    std::string getEventTypeId() const { return mEventTypeId; }
    std::string getEventType() const { return mEventTypeName; }
    std::string getEventName() const { return mName; }
    std::string getCountryCode() const { return mCountryCode; }
    std::string getTimezone() const { return mTimezone; }
    std::string getVenue() const { return mVenue; }
    int32_t getMarketCount() const { return mMarketCount; }
    std::string getDate() const { return mDate; }
    bool isPersistenceEnabled() const { return mPersistenceEnabled; }
    bool isBspMarket() const { return mBspMarket; }
    std::string getSuspendTime() const { return mSuspendTime; }
    std::string getSettleTime() const { return mSettleTime; }
    std::string getBettingType() const { return mBettingType; }
    bool isTurnInPlayEnabled() const { return mTurnInPlayEnabled; }
    std::string getMarketType() const { return mMarketType; }
    std::string getRegulator() const { return mRegulator; }
    double getMarketBaseRate() const { return mMarketBaseRate; }
    bool isDiscountAllowed() const { return mDiscountAllowed; }
    std::string getRules() const { return mRules; }
    bool isRulesHasDate() const { return mRulesHasDate; }
    std::string getClarifications() const { return mClarifications; }
    int32_t getExchangeId() const { return mExchangeId; }
    const Selections& getSelections() const { return mSelections; }
    std::string getSortHint() const { return mSortHint; }
    int32_t getSortPriority() const { return mSortPriority; }

private:
    // The list's ordering and menu writer read the fields in place: they
    // run once per comparison or item, where copies would dominate.
    friend class pelkEventComparator;
    friend class pelkEvents;
    friend struct pelkEventTestAccess;  // tests build entries in code

    void readEvent(pelkXMLNode* node);
    void readMarket(pelkXMLNode* node);
    void readMarketId(const std::string& marketId);
    void readDescription(pelkXMLNode* node);
    void readRunner(pelkXMLNode* node);
    void readEventType(pelkXMLNode* node);
    void readEventMembers(pelkXMLNode* node);

    bool mIsEvent = true;
    std::string mParentEventId;
    std::string mParentEventName;
    std::string mEventTypeId;
    std::string mEventTypeName;
    std::string mId;
    std::string mName;
    std::string mCountryCode;
    std::string mTimezone;
    std::string mVenue;
    int32_t mMarketCount = 0;
    std::string mDate;
    bool mPersistenceEnabled = false;
    bool mBspMarket = false;
    std::string mSuspendTime;
    std::string mSettleTime;
    std::string mBettingType;
    bool mTurnInPlayEnabled = false;
    std::string mMarketType;
    std::string mRegulator;
    double mMarketBaseRate = 0;
    bool mDiscountAllowed = false;
    std::string mRules;
    bool mRulesHasDate = false;
    std::string mClarifications;
    int32_t mExchangeId = 0;
    double mTotalMatched = 0;
    Selections mSelections;
    std::string mSortHint;
    int32_t mSortPriority = kPriorityUndetermined;
};
