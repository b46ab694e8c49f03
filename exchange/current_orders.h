#pragma once
// Records of the account's current orders (listCurrentOrders) and of the
// active bets the markets-with-bets menu is built from. Plain data: no lock;
// the client guards its maps of active bets (lockActiveBets).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class pelkXMLNodeIterator;

// One element of "currentOrders". Texts start empty, numbers 0.
class ngCurrentOrderSummary {
public:
    // Reads the members of one order object, skipping unknown keys; true
    // when the object had at least one member. "priceSize" is an object:
    // its "price" is kept.
    bool fromJson(pelkXMLNodeIterator& members);
    void clear();

    std::string betId;
    std::string marketId;  // "<exchange>.<number>"
    int64_t selectionId = 0;
    double handicap = 0;
    double priceSize = 0;  // the order's price
    double bspLiability = 0;
    std::string side;
    std::string status;  // "EXECUTABLE", "EXECUTION_COMPLETE"
    std::string persistenceType;
    std::string orderType;
    std::string placedDate;
    std::string matchedDate;
    double averagePriceMatched = 0;
    double sizeMatched = 0;
    double sizeRemaining = 0;
    double sizeLapsed = 0;
    double sizeCancelled = 0;
    double sizeVoided = 0;
    std::string regulatorAuthCode;
    std::string regulatorCode;
};

// The orders of one or more pages, owned, in reply order.
class ngCurrentOrderSummaryReport {
public:
    ngCurrentOrderSummaryReport() = default;
    ngCurrentOrderSummaryReport(const ngCurrentOrderSummaryReport&) = delete;
    ngCurrentOrderSummaryReport& operator=(const ngCurrentOrderSummaryReport&) = delete;
    ~ngCurrentOrderSummaryReport() = default;

    // Appends the page's orders (an order object without members is
    // dropped) and takes "moreAvailable" when the reply has it; true when
    // the reply object had at least one member.
    bool fromJson(pelkXMLNodeIterator& members);
    // Takes ownership; null is ignored.
    void addCurrentOrderSummary(ngCurrentOrderSummary* order);
    void clear();

    const std::vector<std::unique_ptr<ngCurrentOrderSummary>>& orders() const { return mOrders; }
    bool moreAvailable = false;

private:
    std::vector<std::unique_ptr<ngCurrentOrderSummary>> mOrders;
};

// One current bet as the menu of markets with bets needs it.
struct bfActiveBets {
    long long betId = 0;
    int status = 0;          // program bet status (translateOrderStatus)
    long long marketId = 0;  // market number
    int exchangeId = 0;
    std::string marketName;
    double averagePriceMatched = 0;
    double sizeMatched = 0;
    double price = 0;
    bool active = false;  // set in every stored record
};

// One market with bets.
struct bfActiveBetMarketsC {
    long long marketId = 0;
    int exchangeId = 0;
};
