#pragma once
// The records of one listMarketBook reply: a market book, its runners and
// their prices, starting prices, orders and fills. Each reader `fromJson`
// walks the direct children of its JSON object (the iterator is left at its
// end) and returns the read flag: true once a member was read without an
// exception. Members it does not know are skipped; values go through the
// document model's typed getters, so a number sent as text reads as that
// number and a text where a number belongs reads 0.
//
// Lists hold their records by value; an appender takes ownership of a
// record and ignores a null one. The records carry no locks: a book is
// written by one poll and published immutable (exchange/market_poller.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class pelkXMLNodeIterator;

class ngPriceSize {
public:
    bool fromJson(pelkXMLNodeIterator& members);

    bool read = false;
    double price = 0;
    double size = 0;
};

class ngStartingPrices {
public:
    bool fromJson(pelkXMLNodeIterator& members);
    void clear();
    void addBackStakeTaken(std::unique_ptr<ngPriceSize> entry);
    void addLayLiabilityTaken(std::unique_ptr<ngPriceSize> entry);

    bool read = false;
    double nearPrice = 0;
    double farPrice = 0;
    std::vector<ngPriceSize> backStakeTaken;
    std::vector<ngPriceSize> layLiabilityTaken;
    double actualSP = 0;
};

class ngExchangePrices {
public:
    static constexpr double kNoLayPrice = 1001;
    static constexpr size_t kTopEntries = 10;

    // Resets the derived figures as well: best lay price kNoLayPrice.
    bool fromJson(pelkXMLNodeIterator& members);
    // Empties the lists; the derived figures stay as they are.
    void clear();
    void addAvailableToBack(std::unique_ptr<ngPriceSize> entry);
    void addAvailableToLay(std::unique_ptr<ngPriceSize> entry);
    void addTradedVolume(std::unique_ptr<ngPriceSize> entry);

    bool read = false;
    std::vector<ngPriceSize> availableToBack;
    std::vector<ngPriceSize> availableToLay;
    std::vector<ngPriceSize> tradedVolume;
    // Derived while reading: highest back and lowest lay price, 100 over
    // each (0 when there is none), and the sizes of the first ten entries.
    double bestBackPrice = 0;
    double bestLayPrice = 0;
    double backBookPercentage = 0;
    double layBookPercentage = 0;
    double backTop10Size = 0;
    double layTop10Size = 0;

private:
    void noteBack(const ngPriceSize& entry);
    void noteLay(const ngPriceSize& entry);
};

class ngOrder {
public:
    bool fromJson(pelkXMLNodeIterator& members);

    bool read = false;
    std::string betId;
    std::string orderType;
    std::string status;           // "EXECUTABLE" or "EXECUTION_COMPLETE"
    std::string persistenceType;  // "LAPSE", "PERSIST", ...
    std::string side;             // "BACK" or "LAY"
    double price = 0;
    double size = 0;
    double bspLiability = 0;
    std::string placedDate;
    double avgPriceMatched = 0;
    double sizeMatched = 0;
    double sizeRemaining = 0;
    double sizeLapsed = 0;
    double sizeCancelled = 0;
    double sizeVoided = 0;
};

// One fill of one of the user's bets (the poll asks for fills unrolled).
class ngMatch {
public:
    bool fromJson(pelkXMLNodeIterator& members);

    bool read = false;
    std::string betId;
    std::string matchId;
    std::string side;
    double price = 0;
    double size = 0;
    std::string matchDate;
};

class ngRunner {
public:
    bool fromJson(pelkXMLNodeIterator& members);
    // Also resets the exchange prices' derived figures, so a runner read
    // again without "ex" never keeps the prices of its last read.
    void clear();
    void addOrder(std::unique_ptr<ngOrder> order);
    void addMatch(std::unique_ptr<ngMatch> match);

    // "REMOVED", "REMOVED_VACANT" or "HIDDEN": not part of the book totals.
    bool isOutOfBook() const;

    bool read = false;
    int64_t selectionId = 0;
    double handicap = 0;
    std::string status;  // "ACTIVE", "WINNER", "LOSER", "REMOVED", ...
    double adjustmentFactor = 0;
    double lastPriceTraded = 0;
    double totalMatched = 0;
    std::string removalDate;
    ngStartingPrices sp;
    ngExchangePrices ex;
    std::vector<ngOrder> orders;
    std::vector<ngMatch> matches;
};

class ngMarketBook {
public:
    bool fromJson(pelkXMLNodeIterator& members);
    void clear();
    void addRunner(std::unique_ptr<ngRunner> runner);

    bool read = false;
    std::string marketId;  // exchange market id: "1.123456789"
    bool isMarketDataDelayed = false;
    std::string status;  // "OPEN", "SUSPENDED", "INACTIVE", "CLOSED"
    int betDelay = 0;    // seconds
    bool bspReconciled = false;
    bool complete = false;
    bool inplay = false;
    int numberOfWinners = 0;
    int numberOfRunners = 0;
    int numberOfActiveRunners = 0;
    std::string lastMatchTime;
    double totalMatched = 0;
    double totalAvailable = 0;
    bool crossMatching = false;
    bool runnersVoidable = false;
    int64_t version = 0;
    // pelkClock's monotonic milliseconds as its read was asked for (0: not
    // from a read): a bet placed before then is in it if it stands.
    int64_t askedMs = 0;
    std::vector<ngRunner> runners;  // in reply order
    // Sums of the book percentages (finite and above 0) of the runners in
    // the book.
    double backBookTotal = 0;
    double layBookTotal = 0;

private:
    void addToTotals(const ngRunner& runner);
};
