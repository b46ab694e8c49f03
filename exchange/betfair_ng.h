#pragma once
// pelkBetfairNg: the one object that talks to the exchange. Every other
// subsystem reaches the exchange through it.
//
// Life: instance() hands out shared ownership of the current client;
// terminate() drops the process's reference, so the next instance() builds a
// new, logged-out client while an ended one stays valid for every holder and
// is destroyed when the last lets go (never under the creation lock).
// Nothing the client owns calls instance(): owned objects act on their owner.
//
// The class grows one concern at a time. Each section below names the file
// that holds its code; a later concern adds its own section (and its own
// source file) rather than editing another's:
//   betfair_ng.cpp          life, configuration, pools, request head, frame
//   betfair_ng_session.cpp  login, keep-alive, liveness, logout
//   betfair_ng_account.cpp  funds and account details (records in
//                           account_records.h)
//   betfair_ng_markets.cpp  market cache, book pollers (market_poller.h),
//                           closed markets (closed_markets.h)
//   betfair_ng_prices.cpp   book into market: prices, status, traded volume
//   betfair_ng_bet_status.cpp  book into bet store: the user's bets
//   betfair_ng_menu.cpp     navigation menu: read, index, sports, greyhounds
//   betfair_ng_events.cpp   catalogue look-ups: menu markets, search, events
//   betfair_filter.cpp      the market filter (pelkBetfairFilter)
//   betfair_ng_menu_xml.cpp menu items, their order and filters, soccer
//                           fixtures (pelkMenuComparator below the class)
//   betfair_ng_next_race.cpp the next horse race
//   betfair_ng_tables.cpp   soccer market order and race venues (tables in
//                           tables/)
//   betfair_ng_catalogue.cpp a followed market's catalogue, market names
//   betfair_ng_orders_current.cpp current orders and active bets (records
//                           in current_orders.h)
//   betfair_ng_orders.cpp   order instruction texts, the order frame and
//                           placement (records in order_records.h)
//   betfair_ng_cancel.cpp   cancellation and an update's size reduction
//   betfair_ng_update.cpp   replacement (reprice) and persistence update
//   betfair_ng_batches.cpp  the trading engine's order entry points: one
//                           market's instructions into batches run on order
//                           threads (order_batch_run.h), or the simulator
//   betfair_ng_small_stake.cpp  placement of a stake below the minimum
//   betfair_ng_cleared.cpp  cleared orders and bet history (records in
//                           cleared_orders.h)
//
// Locks (none is held while a request is in flight, none is taken while
// another of these is held):
//   mSessionLock  the session members (SessionState), read by copying
//   mPoolLock     both pools, the pool rebuild count and the call ring
//   mAccountLock  the account detail and the locale
//   mFundsLock    the funds slots
// Members that threads read while another writes and that no lock guards are
// atomics (minimum stake, clock difference).
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/account_records.h"
#include "exchange/betfair_filter.h"
#include "exchange/closed_markets.h"
#include "exchange/clock_offset.h"
#include "exchange/current_orders.h"
#include "exchange/exchange_config.h"
#include "exchange/market_retirement.h"
#include "exchange/tables/soccer_order_table.h"
#include "exchange/tables/venue_tables.h"
#include "exchange/throttle.h"
#include "foundation/mutex.h"
#include "market/event_type.h"
#include "market/events.h"
#include "market/order_status.h"

class marketBets;
class ngClearedOrderSummaryReport;
class ngMarket;
class ngMarketBook;
class ngOrder;
class pelkBetTools;
struct BetOrdersStruct;
class pelkBet;
class pelkEvent;
class pelkHTTPRequest;
class pelkMarket;
class pelkXMLDoc;
class pelkXMLNode;

class pelkBetfairNg {
public:
    // ---- result codes shared by every exchange operation -----------------
    static constexpr int kSuccess = 0;
    static constexpr int kNotLoggedIn = -1;   // also: identity call refused
    static constexpr int kNoRequest = -2;     // no pooled request free
    static constexpr int kNetworkError = -3;  // no reply; error number and text given
    static constexpr int kBadReply = -4;      // empty, unparsable, HTTP error or incomplete
    static constexpr int kNoMarketData = -6;
    static constexpr int kNoBookSlot = -7;
    static constexpr int kBookSlotTaken = -8;

    // ---- socket time-outs of the exchange calls, in seconds ---------------
    static constexpr int kIdentityTimeout = 10;  // login, keepAlive, logout
    static constexpr int kFundsTimeout = 2;      // getAccountFunds
    static constexpr int kDetailsTimeout = 5;    // getAccountDetails
    static constexpr int kBookTimeout = 3;       // listMarketBook
    static constexpr int kCatalogueTimeout = 5;  // listMarketCatalogue (one market, menu, search)
    static constexpr int kMarketNamesTimeout = 10;    // listMarketCatalogue (names)
    static constexpr int kEventsTimeout = 10;         // listEvents
    static constexpr int kMenuTimeout = 10;           // navigation menu file
    static constexpr int kCurrentOrdersTimeout = 10;  // listCurrentOrders
    static constexpr int kClearedOrdersTimeout = 15;  // listClearedOrders
    static constexpr int kOrdersTimeout = 15;         // place, cancel, replace, update

    // Requests each pool holds after construction and after a login.
    static constexpr int kPoolSize = 14;
    // Session ages, in seconds of the client clock (ngClock).
    static constexpr int64_t kKeepAliveInterval = 600;
    static constexpr int64_t kSessionLife = 1200;

    // ---- life (betfair_ng.cpp) -------------------------------------------
    // The current client, built on first use and after every terminate();
    // concurrent first callers share one.
    static std::shared_ptr<pelkBetfairNg> instance();
    // Ends the current client: the next instance() builds a new one.
    static void terminate();
    // Clients built in this process (a diagnostic count).
    static long clientsBuilt();
    // Installs the client's entries of the market services (they answer for
    // the current client, or as a new one would while none exists). The
    // application installs them at start, before any client is built;
    // building a client installs them again, harmlessly.
    static void installServices();

    pelkBetfairNg(const pelkBetfairNg&) = delete;
    pelkBetfairNg& operator=(const pelkBetfairNg&) = delete;
    ~pelkBetfairNg();

    // ---- configuration and static tables (betfair_ng.cpp) ----------------
    // Market name -> the suffix the menu shows ("Each Way" -> "(ew)"). Never
    // destroyed: detached threads may read it after main returns.
    static const std::map<std::string, std::string>& marketMap;
    // Jurisdiction ("uk", "italy", "spain", "romania", "sweden") -> identity
    // host; from this client's configuration, empty when it was refused.
    const std::map<std::string, std::string> countryMap;

    // ---- pools and request head (betfair_ng.cpp) --------------------------
    // An idle request of exchange 1, or null (other exchange, pool empty).
    // Never waits. The caller owns it until releaseConnection.
    pelkHTTPRequest* getConnection(long exchangeId);
    // Hands a request back (null: a new one takes its place); one whose last
    // use failed is replaced. Other exchanges keep no pool: the request is
    // freed.
    void releaseConnection(long exchangeId, pelkHTTPRequest* request);
    // Endpoint of the exchange + its betting or account path; empty for an
    // exchange other than 1 and 2.
    std::string getUrlPrefix(int exchangeId, bool betting) const;
    // Clears the request and writes the head of the current session.
    void prepareHeader(pelkHTTPRequest* request, bool useTrainingKey);

    // A pooled request, handed back on every path. Left by an exception, it
    // may hold a written request whose reply is still unread: its connection
    // is closed first, so that reply is never read as another call's.
    class PooledRequest {
    public:
        PooledRequest(pelkBetfairNg& client, long exchangeId)
            : mClient(client),
              mExchangeId(exchangeId),
              mRequest(client.getConnection(exchangeId))
        {
        }
        ~PooledRequest();
        PooledRequest(const PooledRequest&) = delete;
        PooledRequest& operator=(const PooledRequest&) = delete;
        pelkHTTPRequest* get() const { return mRequest; }
        explicit operator bool() const { return mRequest != nullptr; }

    private:
        pelkBetfairNg& mClient;
        long mExchangeId;
        pelkHTTPRequest* mRequest;
        // Exceptions in flight when taken: more at release means unwinding.
        int mUncaught = std::uncaught_exceptions();
    };

    // ---- the frame of a pooled call (betfair_ng.cpp) ----------------------
    struct Call {
        std::string_view operation;  // API name; also the pacer's name
        int exchangeId = 1;
        bool betting = true;  // betting path, else account path
        int timeoutSeconds = 10;
        bool paced = true;
        long marketNumber = 0;             // of the pacer
        bool checkAlive = true;            // order operations: false
        int noRequestResult = kNoRequest;  // order operations: kNotLoggedIn
    };
    // Reads a parsed reply: kSuccess, or kBadReply when content is missing.
    using ReplyReader = std::function<int(pelkXMLDoc& reply)>;
    // Session check, pacing (holding no pooled request), request, head,
    // body, time-out, POST, outcome, request handed back. `read` runs only on a parsed reply of a
    // status below 400. errorCode/errorText are set on kNetworkError, else 0/"".
    int callExchange(const Call& call, const std::string& body, const ReplyReader& read,
                     int& errorCode, std::string& errorText);

    // ---- accessors (betfair_ng.cpp) ---------------------------------------
    bool isLoggedIn() const;
    // Whether a call of this session was refused for the session itself
    // ("INVALID_SESSION_INFORMATION", "NO_SESSION": the session expired at
    // the exchange), told apart from a network failure. Set by the first
    // such refusal; a new login starts from a new client.
    bool sessionRefused() const { return mSessionRefused.load(); }
    // The current client's sessionRefused(); false without a client. Builds none.
    static bool currentSessionRefused();
    ngThrottle* throttle() { return &mThrottle; }
    void trainingMode(bool on);
    bool trainingMode() const;
    std::string getUsername() const;
    std::string getLoginStatus() const;
    std::string getLoginError() const;
    int getAPIBetCallsPerHourCount() const { return mBetCallsPerHour.load(); }
    // Local clock minus the exchange's, in seconds, from the last login reply.
    int64_t clockDifference() const { return mClockDifference.load(); }
    // The current client's mServerClockOffset; 0 without a client. Builds none.
    static long exchangeClockOffset();
    // The configuration's refusal; empty when it was taken.
    const std::string& configurationError() const { return mConfig.error(); }

    // The per-second call ring (nothing in the system calls these).
    int getAPICallsPerMinuteCount();
    void resetAPICallsPerSecondCount();

    // ---- session (betfair_ng_session.cpp) ---------------------------------
    // 0 logged in (already or now); -1 otherwise, reason in the login
    // status and error. The code is appended to the password.
    int login(const std::string& userName, const std::string& password, const std::string& code,
              const std::string& jurisdiction);
    // 0 success or not due; -1 refused; -2 not logged in, no reply, empty.
    int keepAlive(bool forTraining);
    // Whether the session may be taken as alive; may send a keep-alive.
    bool isAlive();
    // 0 the session is over; -1 otherwise.
    int logout();

    // ---- account (betfair_ng_account.cpp) ---------------------------------
    pelkBetfairAccountFunds getWallet(int exchangeId, int& result, int& errorCode,
                                      std::string& errorText);
    void getBalances(double& exchange1, double& exchange2);
    pelkBetfairAccountDetail getAccountDetail(int& result, int& errorCode, std::string& errorText);
    std::string currencyCode();
    std::string currencySymbol();
    // The account's two-letter language; empty until the details are read.
    std::string locale();

    // ---- market cache, book pollers, closed markets (betfair_ng_markets.cpp)
    // Market key "<number>-<exchange>" and exchange market id
    // "<exchange>.<number>", both numbers in plain decimal.
    static std::string marketKey(long long marketNumber, int exchangeId);
    static std::string exchangeMarketId(long long marketNumber, int exchangeId);
    // The market of that key locked by the calling thread, or null. Every
    // successful look-up needs its own pelkMarket::unlock, on every path.
    // Market number 0: null at once. A missing market is built when
    // `create` is set. The caller name is for the trace only.
    pelkMarket* marketFindAndLock(const char* caller, long long marketNumber, int exchangeId,
                                  bool create);
    pelkMarket* marketFind(const char* caller, long long marketNumber, int exchangeId, bool create);
    // marketFind without `create`, by a key the caller built once with
    // marketKey (of a market number other than 0): for a caller that finds
    // the same market again turn after turn.
    pelkMarket* marketFindKeyed(const char* caller, const std::string& key);
    // The market at `offset` in key order (byte-wise: "10-1" before "9-1"),
    // locked as above; an offset below 0 gives the first, past the end null.
    pelkMarket* marketAt(const char* caller, int offset);
    // Takes the market out of the map, without its lock: the map's
    // reference (for the closed list), or null when the map does not hold it.
    std::shared_ptr<pelkMarket> marketRemove(pelkMarket* market);
    // Takes it out and drops the map's reference; the market is freed by a
    // reaping pass once no thread holds it.
    void marketDelete(pelkMarket* market);
    unsigned int marketCount();
    // Nothing adds to the in-play set: false.
    bool isInPlayMarket(long long marketNumber, int exchangeId);
    // The market's book poller (copied out under the poller lock), built
    // when missing and `create` is set; null otherwise.
    std::shared_ptr<ngMarket> bookPoller(long long marketNumber, int exchangeId, bool create);
    // Forgets the market's book poller and drops its pacers; a market
    // without a poller changes nothing. The poller goes with its last user.
    void finishedWithMarket(pelkMarket* market);
    closedMarkets& closedMarketList() { return mClosedMarkets; }

    // ---- prices, status and traded volume (betfair_ng_prices.cpp) ----------
    // Polls the market's book (building its poller when missing) and copies
    // the newest book in: 0, or kNoMarketData without market or book. Called
    // without the market lock; the caller keeps the market alive.
    int getCompleteMarketPricesCompressed(pelkMarket* market);
    // The newest book's status (and winners) / traded volume, no poll:
    // 0, or kNoMarketData without market, poller or book. Re-entrant on the
    // market lock.
    int getMarketStatus(pelkMarket* market);
    int getMarketTradedVolumeCompressed(pelkMarket* market);
    // Stamps the client's last-activity time (seconds, pelkClock).
    void setStillActive();
    time_t lastActivity() const;
    // The copy of a given book into the market, taking the market lock, then
    // the bet status from the same book. `virtualised`: the book's prices
    // already hold the cross-matched offers. The caller keeps both alive.
    static void copyMarketBook(pelkMarket& market, const ngMarketBook& book, bool virtualised);
    // The poller's newest book, or null when it has none or the book names
    // another market than the poller asks for (never copied: its prices and
    // orders are not this market's).
    static std::shared_ptr<const ngMarketBook> newestBook(const ngMarket& poller);
    // The newest book of the market's existing poller (none is made), as
    // newestBook gives it; null without a poller.
    std::shared_ptr<const ngMarketBook> newestBookOf(long long marketNumber, int exchangeId);

    // ---- bet status (betfair_ng_bet_status.cpp) -------------------------------
    // Brings the store up to date from its market's newest book: 0 (also for
    // a closed book or store, and in training mode, where the simulator does
    // it), kNoMarketData without poller or book. Lock order: market lock (if
    // held), poller lock (taken and released), betsLock, progressLock.
    int getBetStatus(marketBets* bets);
    // The same from a given book (no training-mode hand-off).
    static void applyBetStatus(marketBets& bets, const ngMarketBook& book);
    // Program status of a book order: 5/4 executable with/without a match,
    // otherwise 3/2.
    static int translateOrderStatus(const ngOrder* order);

    // ---- market catalogue (betfair_ng_catalogue.cpp) -----------------------
    // Fills a followed market and its runners from its catalogue entry. The
    // caller holds the market locked once: that hold is released on entry
    // and no market lock is held during the call. 0: filled and locked again
    // (one hold, through marketFind); every failure: unlocked and unchanged,
    // -6 also when the market's key now names another market (that one is
    // left unlocked and unchanged); -4 also for an entry naming another
    // market. errorCode/errorText are set on -3.
    int getMarket(pelkMarket* market, int& errorCode, std::string& errorText);
    // Writes a read catalogue entry into the market; the caller holds its
    // lock. Used by getMarket, the fuzz target and the benchmark.
    static void applyCatalogue(pelkMarket& market, const pelkEvent& entry);
    // For each market the exchange lists, names[id] = "<market name> <event
    // name>". Each id goes into the body as a JSON string. A failure leaves
    // the map as it was and is not reported.
    void getMarketNames(int exchangeId, const std::vector<std::string>& marketIds,
                        std::map<std::string, std::string>& names);
    // Does nothing: 0.
    int getMarkets(int exchangeId, std::string marketIds, int& errorCode, std::string& errorText);

    // ---- current orders and active bets (betfair_ng_orders_current.cpp) ----
    // With no report: reads every page of the account's current orders and
    // adds one active bet per new bet id (an existing entry is kept); any
    // failed page, or a page that adds no new bet id while more are announced,
    // stores nothing and returns its code (-4 for the empty page). With a
    // report: appends one further page to it and stores nothing.
    int getCurrentBets(int exchangeId, ngCurrentOrderSummaryReport* report = nullptr);
    // The current order of one bet, read alone (no paging, nothing stored):
    // 0 with `found` telling whether the exchange lists it, else the call's
    // code.
    int getCurrentOrder(int exchangeId, long long betId, ngCurrentOrderSummary& order, bool& found);
    // The program bet status of an order: live 4 (nothing matched) or 5;
    // complete 2 (nothing matched) or 3.
    static int translateOrderStatus(const ngCurrentOrderSummary* order);
    // The cached market's bet of that id (never created), or null; the
    // market is not left locked, so the pointer is the caller's risk.
    pelkBet* betFind(long long marketId, int exchangeId, long long betId);
    // The active-bets lock (re-entrant) guards both maps below. Views hold it
    // across a whole refresh. It is taken before any market lock, never
    // while one is held.
    void lockActiveBets();
    void unlockActiveBets();
    // Under the active-bets lock only.
    std::map<long long, bfActiveBets>& activeBets() { return mActiveBets; }
    std::map<std::string, bfActiveBetMarketsC>& activeBetMarkets() { return mActiveBetMarkets; }

    // ---- cleared orders and bet history (betfair_ng_cleared.cpp) -----------
    // With no report: marks the store's market closed (under betsLock), then
    // in training mode lets the simulator fill the history (no store lock
    // held, no request) and sets betHistoryComplete; otherwise reads every
    // page of the user's settled orders of the market and applies them
    // (applyBetHistory). A failed page, or a page that adds no new bet id
    // while more are announced, applies nothing, leaves betHistoryComplete as
    // it was and returns its code (-4 for that page). With a report: appends
    // one further page to it and applies nothing. Called without any lock of
    // the market or its store; the caller keeps the market alive and no lock
    // is held during a request. A null market: -6.
    int getBetHistory(pelkMarket* market, ngClearedOrderSummaryReport* report = nullptr);
    // Writes the report's orders of this market into its runners and bet
    // store and sets betHistoryComplete when the orders read are at least
    // the market's matchCount. Takes the market lock, then betsLock.
    static void applyBetHistory(pelkMarket& market, const ngClearedOrderSummaryReport& report);

    // ---- orders (betfair_ng_orders.cpp; records in order_records.h) ------
    // Instruction texts. Money and prices in two-decimal form (half up on
    // hundredths), side and persistence upper-cased, texts as JSON strings.
    static std::string makePlaceLimitOrder(int64_t selectionId, double handicap, bool withHandicap,
                                           const std::string& side, double size, double price,
                                           const std::string& persistence);
    static std::string makeCancelInstruction(const std::string& betId);
    // Empty for a reduction of exactly 0.
    static std::string makeCancelPartialInstruction(const std::string& betId, double reduction);
    static std::string makeRepriceBet(const std::string& betId, double newPrice);
    static std::string makeUpdatePersistenceBet(const std::string& betId,
                                                const std::string& persistence);
    // 0 "LAPSE", 1 "PERSIST", 2 "MARKET_ON_CLOSE", other "LAPSE".
    static std::string persistenceAsString(int persistence);
    // 1 "LAY", other "BACK".
    static std::string sideAsString(int side);

    // Sends one batch of one market (forUpdate: the extra stake of an
    // update, results into the update fields) and writes the outcome into
    // its bet instructions and the market's bet store. 0 when a reply was
    // read, -1 not logged in (batch result -1) or no free request (result
    // unchanged), -3 no reply, -4 an HTTP error or no document. Only a
    // definite answer settles a "place" owner: until then it stays queued
    // (2) with mPlaceOutcomeUnknown set, and is never sent again. Takes the
    // market, betsLock and progressLock after the call, none during it.
    int placeOrders(BetOrdersStruct* batch, bool forUpdate);

    // The operations on standing bets (betfair_ng_cancel.cpp,
    // betfair_ng_update.cpp). Each instruction of the batch names its bet in
    // `betIds`; its owner gets the outcome of the report under that id.
    // Results and the batch result as placeOrders. A definite answer gives 3
    // or 4 (a replacement also 8: cancelled, not placed again); no reply, an
    // HTTP error, no document, "TIMEOUT" or another text leave the owner at
    // 2. Write-back under the market, betsLock, progressLock; none during
    // the call. Only updateOrders waits for the pacer.
    //
    // Cancels or reduces: mCancelStatus and mLastSizeCancelled (the sizes
    // cancelled, summed per owner; both cancel sizes are 0 from the start
    // of the batch). A listed id without a report fails. Switches no tool off.
    int cancelOrders(BetOrdersStruct* batch);
    // Replaces: mUpdateStatus, mUpdateResultSizeCancelled and, placed again,
    // mUpdateResultBetId, mUpdateResultPrice, mUpdateResultSize.
    int repriceOrders(BetOrdersStruct* batch);
    // Persistence: mUpdateStatus and, done, mUpdateNewPersistence.
    int updateOrders(BetOrdersStruct* batch);
    // An update's size reduction, sent as cancelOrders: mUpdateStatus and
    // mUpdateResultSizeCancelled (the report's size reduction).
    int cancelOrdersUpdate(BetOrdersStruct* batch);
    static bool isInCancelBetList(long betId, std::vector<long long> betIds);

    // ---- order batches (betfair_ng_batches.cpp) ----------------------------
    // The trading engine's entry points: one market's instructions (the
    // first non-null one names it; null entries are skipped) into order
    // batches, each run on an order thread joined before the call returns,
    // every outcome left in the instructions. Training mode (gBetSimulator)
    // goes to the simulator on the caller's thread and returns 0. Called
    // with no lock of the market or its store held. The in-progress entries
    // are written under the market and the store's progressLock, never
    // across an order thread. The update and cancel batches (and the
    // small-stake steps after the placement) report into stand-ins of the
    // instructions; each instruction gets its report once, after the last
    // join, through order_requests.h's writer of its kind.
    //
    // New placements at or above the minimum stake: the batch result (0,
    // -1 not logged in); 0 when nothing was sent.
    int placeBetsNew(const std::vector<pelkBetTools*>& tools);
    // Changes of standing bets: persistence ("update") and size reduction
    // ("cancelUpdate") at once, then the reprice, then the extra stake
    // ("placeUpdate", at the new price) of each bet whose reprice was done
    // or not needed and that no cancel-all reached meanwhile. Outcomes are
    // applied after the joins in the order extra stake, persistence,
    // reduction, reprice: the update status is 3 only when every batch
    // carrying it gave 3, else the first other one. First non-zero result.
    int updateBetsNew(const std::vector<pelkBetTools*>& tools);
    // Cancels betIds[start ..] (at most 40, positions inside both parallel
    // lists; tools[i] asked for betIds[i]): a reduction of more than 0.009
    // as such, else in full. The batch result; 0 when start lies past
    // either list or nothing was sent. Training writes mCancelStatus 3 and
    // the simulator's sizes; it deletes nothing and hands nothing on.
    int cancelBetsNew(int start, const std::vector<long long>& betIds,
                      const std::vector<pelkBetTools*>& tools);
    // The market's bet delay in seconds and whether the client holds it.
    struct BetDelay {
        int seconds = 0;
        bool found = false;
        int status = 0;              // the market's statusCode
        unsigned statusChanges = 0;  // and its count of changes
    };
    BetDelay betDelay(long long marketId, int exchangeId);

    // ---- small-stake placement (betfair_ng_small_stake.cpp) ----------------
    // Stakes below the minimum: the minimum at a price the market will not
    // match (1000 back, 1.01 lay), cut down to the stake, then moved to the
    // wanted price; where the cut or the move is not known done, the
    // auxiliary bet is cancelled in full. Stakes are rounded to two
    // decimals first: 0.00 fails (4) with nothing sent, the minimum or more
    // is placed normally in the first batch. Each step acts only on what
    // the previous one is known to have done; at the end every instruction
    // has mSmallStake clear, its deadline 0, and mPlaceStatus 3 (moved,
    // mPlacedBetId the new bet), 4 (nothing stands, bet id 0) or 2 (marked
    // mPlaceOutcomeUnknown when a bet may stand; unmarked after a report
    // "FAILURE" of its own). The result of the last batch sent; 0 when
    // nothing was sent and in training mode (one simulated placement at
    // the wanted price and stake).
    int placeBetsNewSmall(const std::vector<pelkBetTools*>& tools);

    // ---- trading limits ----------------------------------------------------
    // The exchange's smallest stake in the account currency; set after login
    // by the application, read by the trading engine from any thread.
    std::atomic<double> mMinimumStake{2.0};
    // Seconds the exchange's clock runs ahead of this PC's (exchange time =
    // local time + offset), read from the Date of each login and keep-alive
    // reply (ngClockOffset); 0 until measured. The current client's is the
    // market services' clock offset: pelkMarket::localMarketTime subtracts
    // it from the exchange's start for every countdown and timed action.
    std::atomic<long> mServerClockOffset{0};

    // ---- navigation menu (betfair_ng_menu.cpp) ------------------------------
    // The exchange's navigation file as one document, its entries by key (the
    // id with "." written as "_"), the sport of every entry, the sports with
    // the pseudo-sports and the greyhound card. All of it is guarded by the
    // menu lock (re-entrant): readers outside the client hold lockMenu() /
    // unlockMenu() for as long as they use the list of sports or any node.
    // The lock is taken before any other lock of the client and is held
    // across the greyhound catalogue request of a rebuild. A rebuild
    // (getAllEventTypes, createMenuMap) frees the previous document and list
    // of sports: a thread must not start one while it still uses either.

    // Seconds (client clock) a menu that yields sports is kept.
    static constexpr int64_t kMenuLife = 7200;

    // Loads the menu when it is empty or kMenuLife old: 0 (also when it is
    // kept), -1 not logged in, -3 the file could not be read or held no sport
    // (the previous menu stays). The exchange number is not used; the code
    // and text are cleared and never set.
    int getAllEventTypes(int exchangeId, int& errorCode, std::string& errorText);
    // The account locale's first two letters when both are ASCII letters,
    // else "en"; used in the file's path and every JSON body.
    std::string getLocale();
    // Installs a read navigation file when its root entry "0" holds at least
    // one sport, then rebuilds the greyhound card; false (the document is
    // freed, the menu unchanged) otherwise. Null changes nothing.
    bool createMenuMap(std::unique_ptr<pelkXMLDoc> document);
    // Refills the greyhound card from the catalogue and completes the
    // greyhound entries with its start times and venues. Under the menu lock.
    void fixGreyhoundsMenu();
    // Completes one entry before it is listed: its start time (the parent's,
    // or the registered entry's of its id) and its parent id.
    void enrichMenuNode(pelkXMLNode* node, const std::string& parentId,
                        const std::string& inheritedStart);
    void lockMenu();
    void unlockMenu();
    // Exchange 1: the sports in file order with the pseudo-sports; any other
    // exchange: always empty. Read under the menu lock.
    const std::vector<std::unique_ptr<pelkEventType>>& eventTypes(int exchangeId) const;
    // The value of the node's direct child `name`; empty for a null node, an
    // empty name or no such child.
    std::string getMenuNodeValue(pelkXMLNode* node, const std::string& name);

    // ---- catalogue look-ups (betfair_ng_events.cpp) --------------------------
    // Codes of the frame; on -3 the code and text are the request's. Texts from
    // callers go into the bodies as JSON strings.

    // The catalogue markets (at most 1000) of a sport or an event, as a list
    // the caller owns; null on failure (an empty parent id: -3, detail -1).
    // `projection` is ours: quoted projection names separated by commas.
    std::unique_ptr<pelkEvents> getMenuMarkets(int exchangeId, const std::string& parentId,
                                               const std::string& projection, int& result,
                                               int& errorCode, std::string& errorText);
    // One <sport> item per market found (at most 100); empty text on failure
    // (a text shorter than 3 characters or starting with "*": -3, detail -1).
    std::string searchEvents(int exchangeId, const std::string& text, int& result, int& errorCode,
                             std::string& errorText);
    // The events of a sport or an event, cached per parent for 3000 seconds.
    // The list stays the cache's (freed with the client); another call for the
    // same parent refills it under the cache's lock, so read it only while no
    // other thread lists that parent. `unused` has no effect.
    pelkEvents* getEvents(int exchangeId, const std::string& parentId, int& result, int& errorCode,
                          std::string& errorText, bool unused = false);
    // The events' items, followed for an event by its markets' items.
    std::string getEventsAsXML(int exchangeId, const std::string& parentId, int& result,
                               int& errorCode, std::string& errorText);

    // ---- market filter (betfair_filter.cpp) ---------------------------------
    // The client's filter; the menu build and the next-race search reload it
    // (load()) before each use. Lives and dies with the client.
    pelkBetfairFilter* filters() { return &mFilter; }

    // ---- menu items and next race (betfair_ng_menu_xml.cpp, _next_race.cpp)
    // Under the menu lock, which each of these takes (re-entrant). The filter
    // is reloaded first; the settings store's lock is only ever taken after
    // the menu lock, never around it.

    // The <sport> items below a menu id, chosen, filtered and ordered;
    // "13" also refreshes the next race, "15" answers the greyhound card,
    // "14" the soccer fixtures. Empty text for an id not in the menu or
    // before the first menu. The exchange number is not used and the three
    // out-parameters are left as the caller set them.
    std::string getMenuAsXML(int exchangeId, const std::string& menuId, int& result, int& errorCode,
                             std::string& errorText);
    // The item(s) of one entry (one per market of a race); empty when the
    // entry is filtered out or lacks an id or a name. Texts are escaped.
    std::string menuNodeToXML(pelkXMLNode* node, const std::string& parentId,
                              const std::string& venue, const std::string& startTime,
                              bool redirected);
    // The soccer fixtures of today and tomorrow morning (UTC), asked of the
    // exchange when the list is 600 s old or holds 3 entries or fewer; the
    // list as it is while logged out or when the request fails.
    std::string getMenuSoccerFixturesAsXML();
    // Market name lower-cased -> rank; filled by the constructor, read-only
    // afterwards (tests may put rows in before any other thread sees it).
    pelkSoccerSortMap& soccerSortMap() { return mSoccerSortMap; }
    // Kept for callers of the old sort entry points: they do nothing.
    void sortMenuAlpha(std::vector<pelkXMLNode*>&) {}
    void sortMenuEventsAndTimes(std::vector<pelkXMLNode*>&) {}
    void sortMenuTimes(std::vector<pelkXMLNode*>&) {}
    void sortMenuSoccer(std::vector<pelkXMLNode*>&) {}
    void sortMenuTodaysCard(std::vector<pelkXMLNode*>&) {}
    // Lists "13" and answers the next race the next-race filters allow:
    // true always; the outputs are set (exchange 1 or 2) only when a race
    // qualifies.
    bool nextHorseRace(int64_t& marketNumber, int64_t& exchangeId);
    // Examines one card entry into the next-race record; true once both
    // exchanges have a race. Under the menu lock.
    bool processNextHorseRace(pelkXMLNode* node, const std::string& venue, bool nested);

    // ---- soccer market order and race venues (betfair_ng_tables.cpp) -----
    // Called by the constructor, last, in this order; each holds the menu
    // lock for its whole run. initSoccerLookup fills the soccer map only
    // while it is empty; initRaceTracks replaces the venue map with a new,
    // full one.
    void initSoccerLookup();
    void initSoccerLookupEn();
    void initSoccerLookupBg();
    void initSoccerLookupDa();
    void initSoccerLookupDe();
    void initSoccerLookupEl();
    void initSoccerLookupEs();
    void initSoccerLookupIt();
    void initSoccerLookupPt();
    void initSoccerLookupRu();
    void initSoccerLookupSv();
    void initRaceTracks();
    void initRaceTracksUK();
    void initRaceTracksIreland();
    void initRaceTracksAustralia();
    void initRaceTracksNewZealand();
    void initRaceTracksUSA();
    void initRaceTracksSouthAfrica();
    void initRaceTracksFrance();
    void initRaceTracksGermany();
    void initRaceTracksItaly();
    void initRaceTracksUAE();
    void initRaceTracksTurkey();
    void initRaceTracksSingapore();
    void initRaceTracksSweden();

private:
    pelkBetfairNg();
    explicit pelkBetfairNg(ngExchangeConfig config);
    static std::shared_ptr<pelkBetfairNg> current();  // null when none; builds none
    // The minimum-stake entry of the market services: the current client's,
    // or what a new client starts with when none exists (none is built).
    static double currentMinimumStake();
    // The book-poll entry of the market services: the current client's price
    // copy, or kNoMarketData when no client exists (none is built).
    static int pollCurrentBook(pelkMarket& market);

    // Session members, guarded by mSessionLock; read as a copy.
    struct SessionState {
        std::string identityHost;
        std::string sessionToken;
        std::string trainingToken;
        std::string loginStatus;
        std::string loginError;
        std::string userName;
        uint64_t lastKeepAliveMs = 0;  // ngClock reading; 0: never
        bool training = false;
        bool loggedIn = false;
    };
    SessionState session() const;
    // Whole seconds since the last keep-alive; "never" is very old.
    static int64_t secondsSince(uint64_t ngClockMs);

    // The request head of a session that is logged in or not: key, token,
    // content type and encoding.
    void writeHead(pelkHTTPRequest& request, bool training, bool loggedIn,
                   const SessionState& state) const;
    // Both pools emptied and, when `refill`, refilled with kPoolSize each.
    void renewPools(bool refill);
    // A failed keep-alive: the next getConnection renews the idle requests.
    void notePoolRebuild();
    // The client's own failure of an identity call.
    void failIdentityCall(const std::string& reason);
    // One identity call on a request of its own: POST "https://" + host + path.
    bool postIdentity(pelkHTTPRequest& request, const std::string& host, const std::string& path);

    const ngExchangeConfig mConfig;
    // The process's pacing of exchange 1's endpoint, shared with every
    // client before and after this one (ngThrottle::forEndpoint).
    ngThrottle& mThrottle;

    mutable std::mutex mSessionLock;
    SessionState mSession;
    friend struct pelkBetfairNgSessionAccess;  // the dispatch fuzz target: a session, no network

    std::mutex mPoolLock;
    std::array<std::deque<std::unique_ptr<pelkHTTPRequest>>, 2> mPools;
    int mPoolRebuildCount = 0;
    int mCallRingPosition = 0;
    std::array<int, 60> mCallRing{};

    std::atomic<int> mBetCallsPerHour{0};
    std::atomic<bool> mSessionRefused{false};
    // Sets mSessionRefused when the request's reply refuses the session it
    // was sent with, and that session is the current one.
    void noteSessionRefusal(pelkHTTPRequest& request);
    std::atomic<int64_t> mClockDifference{0};
    // The readings behind mServerClockOffset.
    ngClockOffset mExchangeClock;
    // Takes the Date of an identity reply into mServerClockOffset.
    void noteExchangeClock(pelkHTTPRequest& request);

    mutable std::mutex mAccountLock;
    pelkBetfairAccountDetail mAccountDetail;
    std::string mLocale;

    mutable std::mutex mFundsLock;
    std::array<pelkBetfairAccountFunds, 2> mFunds{};
    friend struct pelkBetfairNgFundsAccess;  // tests: fixed balances

    // ---- market cache (betfair_ng_markets.cpp) --------------------------------
    // The map lock guards the market map only and is held for a search or a
    // change, never while a market is built, freed or awaited; creation is
    // serialised by the creation lock (never held while a market lock is
    // awaited), which searches again under it. The poller lock guards the
    // poller map only and is taken after the closed list's lock, never
    // before.
    ngMarketReaper mReaper;  // before the markets: it reaps after they go
    std::mutex mMarketMapLock;
    std::map<std::string, std::shared_ptr<pelkMarket>> mMarkets;
    std::mutex mMarketCreationLock;
    std::mutex mInPlayLock;
    std::map<std::string, bool> mInPlay;
    std::mutex mPollerLock;
    std::map<std::string, std::shared_ptr<ngMarket>> mPollers;
    closedMarkets mClosedMarkets{this};

    // ---- prices (betfair_ng_prices.cpp) ---------------------------------------
    mutable std::mutex mActivityLock;
    time_t mLastActivity = 0;  // guarded by mActivityLock

    // ---- navigation menu (betfair_ng_menu.cpp) ------------------------------
    friend struct pelkBetfairNgMenuAccess;  // tests and the fuzz target

    // A registered entry: its node and the id of its sport. The menu's node
    // map and sport map are one map of these, by key.
    struct MenuEntry {
        pelkXMLNode* node = nullptr;
        std::string sport;
    };
    using MenuMap = std::unordered_map<std::string, MenuEntry>;
    // The node walk: registers `node` and everything below it into `entries`.
    static void createMenuMap(MenuMap& entries, pelkXMLNode* node, const std::string& parentSport,
                              const std::string& parentId, const std::string& inheritedStart);
    // A menu built off the lock: the document, its index and its sports.
    struct MenuBuild {
        std::unique_ptr<pelkXMLDoc> document;
        MenuMap entries;
        std::vector<std::unique_ptr<pelkEventType>> sports;
    };
    // Walks the build's document into its entries and sports; false when the
    // root entry "0" holds no sport. Touches no client state.
    static bool buildMenu(MenuBuild& build);
    // Swaps the build in under the menu lock (the build then holds the menu
    // that was in force, to be freed off the lock) and rebuilds the greyhound
    // card; a read's start time becomes the menu time.
    void publishMenu(MenuBuild& build, std::optional<uint64_t> readStartedMs);
    // createMenuMap's installation: buildMenu, then publishMenu.
    bool installMenu(std::unique_ptr<pelkXMLDoc> document, std::optional<uint64_t> readStartedMs);
    // The greyhound card from a catalogue list, and its start times and venues
    // written into the menu entries. Under the menu lock.
    void completeGreyhounds(const pelkEvents& catalogue);
    // Whether the id is one of the sports or pseudo-sports (takes the lock).
    bool isMenuEventType(const std::string& id);

    mutable PELKBaseMutex mMenuLock;
    std::unique_ptr<pelkXMLDoc> mMenuDocument;  // every node below points into it
    MenuMap mMenuEntries;
    std::vector<std::unique_ptr<pelkEventType>> mEventTypes;
    const std::vector<std::unique_ptr<pelkEventType>> mNoEventTypes;  // exchange 2
    uint64_t mMenuTimeMs = 0;  // client clock at the last good read's start
    std::unique_ptr<pelkEvents> mGreyhoundCard = std::make_unique<pelkEvents>();

    // ---- catalogue look-ups (betfair_ng_events.cpp) --------------------------
    // Event lists by parent id; refilled in place, freed only with the client.
    PELKBaseMutex mEventListLock;
    std::map<std::string, std::unique_ptr<pelkEvents>> mEventLists;

    // ---- market filter (betfair_filter.cpp) ---------------------------------
    pelkBetfairFilter mFilter;

    // ---- market catalogue (betfair_ng_catalogue.cpp) -------------------------
    // The catalogue entry of the market services: the current client's
    // getMarket; with no client, -1 and the market unlocked.
    static int loadCatalogueEntry(pelkMarket& market, int& errorCode, std::string& errorText);

    // ---- current orders and active bets (betfair_ng_orders_current.cpp) ----
    // Records of a report, built while the active-bets lock is held.
    void storeActiveBets(int exchangeId, const ngCurrentOrderSummaryReport& report,
                         const std::map<std::string, std::string>& names);
    mutable PELKBaseMutex mActiveBetsLock;
    std::map<long long, bfActiveBets> mActiveBets;
    std::map<std::string, bfActiveBetMarketsC> mActiveBetMarkets;

    // ---- orders (betfair_ng_orders.cpp) --------------------------------------
    // One instruction sent: its text, the bet instruction that gets its
    // outcome and the bet id it names (0 for placements). An instruction
    // that repeats an earlier one of the batch for another owner (same bet,
    // same text) is not sent again: both owners get that one's outcome.
    struct OrderEntry {
        pelkBetTools* owner = nullptr;
        const std::string* text = nullptr;
        long long betId = 0;
        bool sent = true;
    };
    struct OrderSend {
        std::vector<OrderEntry> entries;  // in sending order
        long long marketId = 0;
        int exchangeId = 0;
    };
    // What a batch sends: its entries with an owner of the batch's market,
    // a text and, where `needsBetId`, a positive bet id.
    static OrderSend orderEntries(const BetOrdersStruct& batch, bool needsBetId);
    // The order frame: session check, pacing (`paced`), request, head,
    // body, time-out, `beforeSend`, POST, reply. The pacing wait holds no
    // pooled request. `read` gets the root of a parsed reply of a status
    // below 400 while the request is held; the request is handed back
    // before this returns. A call that cannot go (logged out, no free
    // request) writes pelkOrderStatus::notSent into each entry's `status` field (none when
    // null) and kNotLoggedIn into the batch's result, and returns that.
    int sendOrders(BetOrdersStruct& batch, const OrderSend& send, const std::string& operation,
                   bool paced, pelkOrderStatus pelkBetTools::*status,
                   const std::function<void()>& beforeSend,
                   const std::function<void(pelkXMLNode* root)>& read);
    // The frame for instructions that name bets: the entries into `send`
    // (none: batch result 0, and 0), `atStart` over them under the outcome
    // lock, then sendOrders.
    int sendNamedOrders(BetOrdersStruct* batch, const std::string& operation, bool paced,
                        pelkOrderStatus pelkBetTools::*status, OrderSend& send,
                        const std::function<void(const OrderEntry&)>& atStart,
                        const std::function<void(pelkXMLNode* root)>& read);

    // ---- menu items and next race (betfair_ng_menu_xml.cpp, _next_race.cpp)
    friend struct pelkBetfairNgMenuXmlAccess;  // tests and benchmarks

    // The members of one menu entry that the writers read, in one pass of
    // its children. `exchange` follows the menu's rule (a market id's digit
    // or `exchangeId`, the later member winning; "0" without either);
    // `exchangeId` is the member alone ("0" when absent).
    struct MenuFields {
        std::string id, key, name, timezone, type, startTime, venue, parentEventId;
        std::string exchange = "0";
        std::string exchangeId = "0";
        std::vector<pelkXMLNode*> subEntries;  // members named "children"
    };
    static MenuFields menuFields(pelkXMLNode* node);

    // The country of a venue on exchange "1" or "2" ("" for none): the one
    // reader of the venue map. Under the menu lock.
    std::string venueCountry(const std::string& exchange, const std::string& venue) const;
    // Whether the racing-country flags let a race of that country and
    // exchange through; countries without a flag always pass.
    bool countryIncluded(const std::string& exchange, const std::string& country) const;
    // Resets the record and walks the sorted card (getMenuAsXML's step).
    void searchNextHorseRace(const std::vector<pelkXMLNode*>& card, bool onlyMarkets);

    // The next-race record; guarded by the menu lock.
    int64_t mNextUKMarket = 0;
    int64_t mNextAUSMarket = 0;
    int64_t mNextUKStart = 0;
    int64_t mNextAUSStart = 0;
    // The soccer fixtures ("14"); guarded by the menu lock.
    std::unique_ptr<pelkEvents> mSoccerFixtures = std::make_unique<pelkEvents>();

    // ---- soccer market order and race venues (betfair_ng_tables.cpp) -----
    // Both read under the menu lock only. The venue map is freed under that
    // lock (declared after it, so it goes first); no map: no country.
    struct RaceVenueRelease {
        PELKBaseMutex* lock;
        void operator()(pelkRaceVenueMap* map) const;
    };
    pelkSoccerSortMap mSoccerSortMap;
    std::unique_ptr<pelkRaceVenueMap, RaceVenueRelease> mRaceVenues{nullptr,
                                                                    RaceVenueRelease{&mMenuLock}};
};

// Entry of one order batch (a BetOrdersStruct*), on an order thread or on
// the caller's (order_batch_run.h): runs it by its operation on the current
// client; another operation does nothing. Catches and traces what the batch
// throws. Returns its argument; the starter waits for it before it touches
// the batch again. (betfair_ng_orders.cpp)
void* processOrdersThread(void* batch);

// The menu's abbreviation of a market name (pelkBetfairNg::marketMap, exact
// and case-sensitive); any other name unchanged. (betfair_ng_menu.cpp)
std::string cleanEventName(const std::string& name);

// The order of menu entries in one of five modes ("menu_sort_name", the
// default for any other text; "menu_sort_time"; "menu_sort_todays_card";
// "menu_sort_soccer"; "menu_sort_event_time"). A strict weak order in every
// mode; "menu_sort_todays_card" is total (start, parent, main race first,
// name, key). Reads nodes only: hold the menu lock. (betfair_ng_menu_xml.cpp)
class pelkMenuComparator {
public:
    // The soccer mode reads `soccer`, which must outlive the comparator.
    pelkMenuComparator(std::string mode, const pelkSoccerSortMap& soccer);
    // The soccer mode reads the current client's map (instance()); for
    // callers outside the client only.
    explicit pelkMenuComparator(std::string mode);

    bool operator()(pelkXMLNode* a, pelkXMLNode* b) const;
    // The catalogue lists' rule: the lower-cased name holds neither
    // " be placed" nor " forecast".
    bool isMainRace(const std::string& name) const;

    // What the modes read of an entry, taken once per entry for a sort.
    struct Keys {
        std::string id, name, type, startTime, parentEventId;
        int rank = kSoccerUnranked;  // soccer mode only
        bool mainRace = false;       // todays-card mode only
    };
    Keys keysOf(pelkXMLNode* node) const;
    bool less(const Keys& a, const Keys& b) const;

private:
    enum class Mode { Name, Time, TodaysCard, Soccer, EventTime };
    static Mode modeOf(const std::string& mode);
    Mode mMode;
    std::shared_ptr<pelkBetfairNg> mClient;  // keeps the map of the one-argument form alive
    const pelkSoccerSortMap* mSoccer;
};
