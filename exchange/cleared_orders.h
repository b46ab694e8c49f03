#pragma once
// Records of the user's settled orders (listClearedOrders). Plain data: no
// lock; the bet history writes them into a market under its locks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class pelkXMLNodeIterator;

// The item description of a cleared order. Texts start empty.
class ngItemDescription {
public:
    // Reads the members of one object, skipping unknown keys; true when the
    // object had at least one member.
    bool fromJson(pelkXMLNodeIterator& members);

    std::string eventTypeDesc;
    std::string eventDesc;
    std::string marketDesc;
    std::string marketStartTime;
    std::string runnerDesc;
    int numberOfWinners = 0;
};

// One element of "clearedOrders". Texts start empty, numbers 0.
class ngClearedOrderSummary {
public:
    // As ngItemDescription::fromJson; "itemDescription" is read member by
    // member.
    bool fromJson(pelkXMLNodeIterator& members);

    std::string eventTypeId;
    std::string eventId;
    std::string marketId;  // "<exchange>.<number>"
    int64_t selectionId = 0;
    double handicap = 0;
    std::string betId;
    std::string placedDate;
    std::string persistenceType;
    std::string orderType;
    std::string side;  // "BACK", "LAY"
    ngItemDescription itemDescription;
    double priceRequested = 0;
    std::string settledDate;
    int betCount = 0;
    double commission = 0;
    double priceMatched = 0;
    bool priceReduced = false;
    double sizeSettled = 0;
    double profit = 0;
    double sizeCancelled = 0;
};

// The settled orders of one or more pages, owned, in reply order.
class ngClearedOrderSummaryReport {
public:
    ngClearedOrderSummaryReport() = default;
    ngClearedOrderSummaryReport(const ngClearedOrderSummaryReport&) = delete;
    ngClearedOrderSummaryReport& operator=(const ngClearedOrderSummaryReport&) = delete;
    ~ngClearedOrderSummaryReport() = default;

    // Appends the page's orders (an order object without members is
    // dropped) and takes "moreAvailable" when the reply has it; true when
    // the reply object had at least one member.
    bool fromJson(pelkXMLNodeIterator& members);
    // Takes ownership; null is ignored.
    void addClearedOrderSummary(ngClearedOrderSummary* order);
    // Deletes every order; the flag becomes false.
    void clear();

    const std::vector<std::unique_ptr<ngClearedOrderSummary>>& orders() const { return mOrders; }
    bool moreAvailable = false;

private:
    std::vector<std::unique_ptr<ngClearedOrderSummary>> mOrders;
};
