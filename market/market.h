#pragma once
// One followed exchange market: catalogue and book data, runners, the seven
// ladders of the front end, the market's tool defaults, the bet
// instructions attached to it and its bet store.
//
// A market is reached only through the exchange client's look-up, which
// returns it locked; every path of the caller releases it once. marketLock
// guards every field, the runners, ladders and tool defaults. toolsLock
// guards `tools` only and is taken by the tool operations themselves.
//
// Instructions are shared (market/bet_tools.h): the list holds one
// reference, order rings and sender batches others. Every path that takes
// one out of the list (cancelTools, cancelSelectionTools, the destructor)
// runs under marketLock, taking it itself, and detaches it, so a pointer
// from a tool look-up stays valid and attached for as long as the caller
// holds marketLock. Without it, the pointer may be freed at any moment.
// The lock order is written in market_bets.h: the cancel operations, which
// take marketLock, must not be called with one of the bet store's locks or
// toolsLock held.
//
// The class over its source files:
//   market.cpp         life, look-ups, catalogue and price requests, polls, tools
//   cross_prices.cpp   cross-matched prices: best and cross odds, price-map changes
//   price_texts.cpp    readers of the compressed price texts, status and bet delay
//   market_clock.cpp   the start and the time to the off on this PC's clock
#include <array>
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/delimited.h"
#include "foundation/mutex.h"
#include "market/bet_tools.h"
#include "market/bet_refusals.h"
#include "market/ladder.h"
#include "market/market_bets.h"
#include "market/observable.h"
#include "market/runner_order.h"
#include "market/runners.h"
#include "market/tool_settings.h"

// The exchange client's cache owns markets through shared pointers; a
// market whose last reference went is retired: parked, locked by nobody,
// until a reaping pass frees it. A path that uses a market without holding
// its lock first takes a reference (keepAlive) while it holds the lock.
class pelkMarket : public std::enable_shared_from_this<pelkMarket> {
public:
    static constexpr int kLadderSlots = 7;  // 0..5: front-end ladders 1..6, 6: event view
    static constexpr int kStatusClosed = 2;

    pelkMarket(long long marketId, int exchangeId);
    // Forgets the simulated twin, deletes the tools (taking their entries
    // out of the store), then the bet store.
    ~pelkMarket();
    pelkMarket(const pelkMarket&) = delete;
    pelkMarket& operator=(const pelkMarket&) = delete;

    // The tag names the caller and is not used.
    void lock(const char* tag = nullptr) { marketLock.lock(tag); }
    void unlock(const char* tag = nullptr) { marketLock.unlock(tag); }

    pelkRunners* findRunner(const std::string& key);
    pelkBet* betCreate(long long betId) { return bets->betCreate(betId); }
    pelkBet* betFind(long long betId, bool create) { return bets->betFind(betId, create); }
    pelkBet* betFind(const std::string& betIdText);  // never creates

    // The pause after each failed catalogue try, in milliseconds. The server
    // keeps the default; the dispatch fuzz target, whose exchange fails at
    // once, shortens it.
    static inline std::atomic<int> cataloguePauseMs{54};

    // Loads the catalogue through the exchange client, up to five tries
    // cataloguePauseMs apart. Called with the market locked once: returns 0
    // with it still locked, or the client's last error with it unlocked (the
    // caller must not unlock it then). A retired market fails at once with
    // -6, unlocked.
    int getMarket();
    // Called without the market lock: 0 at once for a closed market, -6 for
    // a retired one, otherwise the exchange client's book poll (0 applied,
    // -6 none).
    int getPrices();

    // A reference that keeps the market from being freed; call it with the
    // market locked. Null for a retired market, and for one no shared
    // pointer ever owned (its owner keeps it alive).
    std::shared_ptr<pelkMarket> keepAlive() { return weak_from_this().lock(); }
    // Owned by shared pointers once, owned by none now.
    bool isRetired() const;

    void setMarketType(const std::string& type) { marketType = type; }
    std::string getMarketType() const { return marketType; }

    void trackBrowserPoll();
    // False once the last poll is more than 300 seconds old; true when never polled.
    bool isPolledByBrowser() const;
    bool isSportsPolledByBrowser() const;
    // True, true, false, ...: every third incremental grid reply goes in full.
    bool isDeltaOverride();

    // Tools: each takes toolsLock; the two cancels take marketLock first.
    // Attaches the instruction. A plain pointer not yet shared is owned by
    // the list from now on; one already shared joins it as one more holder.
    void addTool(pelkBetTools* tool);
    void addTool(std::shared_ptr<pelkBetTools> tool);
    void addTool(const std::vector<pelkBetTools*>& list);
    void cancelTools();
    // Deletes the tools of a runner (by runner key or watched runner key);
    // the others keep their order.
    void cancelSelectionTools(const std::string& key);
    // Look-ups: the result is valid while the caller holds marketLock.
    pelkBetTools* toolFind(const std::string& toolKey);      // "L" + tool id
    pelkBetTools* toolFindByBetId(const std::string& text);  // "T" + bet id
    // The stop loss a ladder click at `price` on `side` made for the runner,
    // else the runner's first tool; none for other kinds.
    pelkBetTools* toolFind(const std::string& key, const std::string& kind,
                           const std::string& price, const std::string& side);
    static bool isTool(const std::string& text) { return !text.empty() && text[0] == 'L'; }

    // Copy the market's tool defaults into a new instruction.
    void copyToolSettings(pelkBetTools& tool) const;
    void copyFillOrKill(pelkBetTools& tool) const;
    int copyChaser(pelkBetTools& tool) const;  // returns the chaser seconds
    void copyStopLoss(pelkBetTools& tool) const;

    // A bet of the runner `selectionId` (`betId`, 0 for a new one) refused
    // with `text`: traced, and shown by the bets view for a while. Any
    // thread, any lock held (the record has its own, taken last).
    void noteBetRefusal(const std::string& selectionId, long long betId, const std::string& text)
    {
        betRefusals.note(selectionId, betId, text);
    }
    pelkBetRefusals betRefusals;

    void suspendBetCreation();
    void resumeBetCreation();

    // Cross-matched prices (one-winner markets): backing every other runner
    // is laying this one and the other way round. All under the market lock.
    // The best price of a runner on a side (laySide: the lowest lay price,
    // else the highest back price) with its amount; 0 and 0 when empty.
    static double getBestOdds(const pelkRunners& runner, bool laySide, double& amount);
    // The cross price of a runner on a side, from the best prices of all
    // the other runners there; false when there is none.
    bool getCrossOdds(const std::string& key, bool laySide, double& price, double& amount);
    // Adds an amount (maybe negative) to one of a runner's price maps; a
    // level that comes to zero goes. Unless forced, refuses a lay price
    // below the best lay price or a back price above the best back price.
    static bool adjustMoneyWaiting(pelkRunners& runner, bool laySide, double price, double amount,
                                   bool force);
    // Adds the cross-matched offers above 2 of every runner to its book and
    // leaves the other runners' books as polled; returns the passes made.
    int addCrossBets();

    // Readers of the old compressed price texts held in compressedPrices.
    // Each takes the market lock itself. parseMarketPrices: 0, or -1 (with
    // the market unlocked) for an unknown status or an ambiguous runner.
    int parseMarketPrices();
    int parsePrices();  // 0; an empty text is not read
    // mMarketStatusString from statusCode; returns the text.
    std::string convertMarketStatus();
    // A new bet delay with the in-play rule: the first non-zero delay stamps
    // inPlaySince (the start, localMarketTime(), on the first book), and in
    // training mode cancels the simulated bets that do not persist.
    void applyBetDelay(int delay);

    // The scheduled start on this PC's clock: mMarketTime is the exchange's,
    // made local with the exchange client's clock offset. Caller holds
    // marketLock.
    time_t localMarketTime() const;
    // Seconds from `now` (this PC's clock) to the off, negative once it is
    // past: the off is the scheduled start, or the moment the market went in
    // play when that came later. Caller holds marketLock.
    long long secondsToOff(time_t now) const;
    // Lists, best prices, book percentages, overrounds and top-10 sums of
    // every runner, from its price maps.
    void rebuildRunnerBooks();
    // Training mode: the waiting simulated stakes join each runner's price
    // maps (in place of those an earlier call left there) and the market's
    // totals. Caller holds marketLock.
    void addSimulatedAmounts();

    pelkDelString compressedPrices;

    // Identity, ownership and locks.
    const long long marketId;
    const int exchangeId;
    PELKBaseMutex marketLock;
    PELKBaseMutex toolsLock;
    PELKBaseMutex betCreationLock;
    int betCreationSuspended = 0;
    std::vector<std::shared_ptr<pelkBetTools>> tools;
    std::unique_ptr<marketBets> bets;
    std::map<std::string, pelkRunners> runners;  // by runner key
    OVRunnerOrder catalogueOrder;
    OVRunnerOrder bookOrder;
    OVRunnerOrder displayOrder;
    std::array<pelkLadder, kLadderSlots> ladders;

    // Tool defaults.
    OVTickOffset tickOffset;
    OVFillOrKill fillOrKill;
    OVChaser chaser;
    OVStopLoss stopLoss;
    OVOCO oco;
    OVStopEntry stopEntry;

    // Catalogue data.
    bool catalogueLoaded = false;
    PELK_OBSERVABLE(std::string, mName)
    PELK_OBSERVABLE(std::string, mMarketDescription)
    PELK_OBSERVABLE(bool, mMarketDescriptionHasDate)
    PELK_OBSERVABLE(std::string, mCountryISO3)
    PELK_OBSERVABLE(std::string, mTimezone)
    PELK_OBSERVABLE(std::string, mCurrencyCode)
    PELK_OBSERVABLE(float, mMarketBaseRate)
    PELK_OBSERVABLE(time_t, mMarketTime)
    PELK_OBSERVABLE(time_t, mMarketDisplayTime)
    PELK_OBSERVABLE(time_t, mMarketSuspendTime)
    std::string marketType;
    std::string mMenuPath;  // menu levels joined by "\\"; the report shows the last
    int eventTypeId = 0;
    long long parentEventId = 0;
    bool bspMarket = false;
    bool discountAllowed = false;

    // Status and book data.
    int statusCode = 0;  // 0 open, 1 inactive, 2 closed, 3 suspended
    PELK_OBSERVABLE(std::string, mMarketStatusString)
    time_t statusChangedAt = 0;
    unsigned statusChanges = 0;       // how many times the book changed statusCode
    time_t closedAt = 0;              // stamped when the market is put on the closed list
    bool betHistoryComplete = false;  // its settled bets have been read
    PELK_OBSERVABLE(int, mInPlayDelay)
    time_t inPlaySince = 0;  // this PC's clock
    std::string inPlayText;
    bool firstBook = true;
    int numberOfWinners = 0;
    double totalMatched = 0;
    double backAmountTotal = 0;
    double layAmountTotal = 0;
    double backOverround = 0;
    double layOverround = 0;
    int matchCount = 0;
    time_t lastBookAt = 0;
    long long lastBookMs = 2000;
    double totalBackStake = 0;  // matched back stakes of all runners (positions)
    double totalLayStake = 0;   // matched lay stakes of all runners (positions)
    double settledProfit = 0;   // the settled bets' result (settled positions)
    double settledOther = 0;

    // Polling and timing.
    time_t createdAt;
    time_t lastBrowserPoll = 0;
    time_t lastSportsPoll = 0;
    long long lastPricesPollMs = 0;
    long long lastLadderPollMs = 0;
    time_t lastBackgroundRefresh = 0;
    bool freshPrices = false;
    std::string pollingTabId;
    PELK_OBSERVABLE(bool, gsmMarketOpenOnAnotherTab)
    int deltaCount = 0;

    // Alert state: count-downs at 20, 10, 5, 4, 3, 2 and 1 seconds, the start,
    // suspension and its end.
    std::array<bool, 7> countdownAlerted{};
    bool startAlerted = false;
    bool suspendAlerted = false;
    bool unsuspendAlerted = false;
    time_t lastSuspendAlertAt = 0;
    time_t lastUnsuspendAlertAt = 0;

    // View bookkeeping.
    PELK_OBSERVABLE(std::string, ladderInPlay)
    PELK_OBSERVABLE(double, ladderTotalAmountMatched)
    PELK_OBSERVABLE(std::string, loginStatus)
    std::string ladderHeaderSent;
    std::string betsSent;
    std::string ladderReplySent;
    // The views' bet lists and what they were written from (views/
    // bets_cache.h), opaque here; under marketLock.
    std::shared_ptr<void> betListsCache;
    std::shared_ptr<void> gridTextMemo;    // views/market_grid_runner.h, the same way
    std::shared_ptr<void> ladderTextMemo;  // views/ladder_text_memo.h, the same way
    std::shared_ptr<void> eventTextMemo;   // views/event_market_data_runner.h, the same way
    bool eventCatalogueToLoad = false;
    bool eventCatalogueLoaded = false;
    bool eventShown = false;
    int eventLadderRunner = 0;
    int eventLadderOffset = 0;
    int eventViewState = 0;

private:
    struct CrossAmount {
        pelkRunners* runner;
        bool laySide;
        double price;
        double amount;
        double levelBefore = 0;  // a share's: its level's amount before the take-out
    };
    // Kept between calls so a book poll allocates nothing for them.
    std::vector<CrossAmount> mCrossOffers;
    std::vector<CrossAmount> mCrossShares;

    // Detaches and lets go of the tools `doomed` picks, taking each one's
    // embedded entry out of the store first; under marketLock, progressLock,
    // then toolsLock.
    template <typename Doomed>
    void deleteTools(Doomed doomed);
};
