#pragma once
// OVApp: the server's application object. One instance, gApp, built before
// main and never destroyed (detached threads use it until the process
// ends). Every subsystem reaches the server's shared state through it; each
// adds its own operations in its own files.
//
// Where OVApp is defined (in app/ unless a folder is named):
//   app.cpp                 construction and gApp, whose building installs
//                           the entries of app_seams.cpp for the layers below
//   workers.cpp, worker_loops_*.cpp  the worker set and its loops
//   app_login.cpp           exchange login and logout
//   app_login_status.cpp    the login-status element (forwards to views/)
//   base_thread.cpp         the base thread and the pause flag
//   app_settings.cpp        filter settings and stake sets
//   app_paths.cpp, app_startup.cpp, app_username.cpp
//                           data paths and files, start-up, the local user
//   app_log.cpp, app_sounds.cpp  audit log and alert sounds
//   app_mode.cpp            operating mode and training wallet
//   app_navigation.cpp      navigation state
//   app_reports.cpp         closed-market reports
//   app_views.cpp           the market views' members, each forwarding to
//                           its view (views/market_views.h)
//   app_trading*.cpp        the trading engine's members, each forwarding
//                           to its function in trading/; the order rings,
//                           ladder prices and hedge offset are the engine's
//                           (trading/trading_state.h), named here by reference
//
// Locks: members are guarded one group at a time, never by one object lock.
//   mCurrentMarketMutex  the five current-market members; held only while
//                        they are copied in or out, never while a market
//                        lock is awaited
//   mActiveWindowMutex   mActiveWindow (not re-entrant)
//   mInitialMarket.mMutex  the initial market and the navigation state
//                        (mActiveMenu, mSubMenus, mLastMenu, mMenuParentEvent)
//   each ring's lock     that ring (see trading/ring.h); a sender holds its
//                        send lock while it takes its batch
// The flags other threads read and write without a lock are atomics.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/initial_market.h"
#include "trading/ring.h"
#include "trading/trading_state.h"
#include "app/simple_timer.h"
#include "views/market_views.h"
#include "views/report.h"
#include "foundation/mutex.h"
#include "market/ladder_prices.h"

struct OVBaseHandOff;
struct MarketHedgeBet;
class OVBackField;
class OVDripFeed;
struct bfMenuGetSportsMarketResult;
class pelkEvents;
class OVStakes;
class marketBets;
class pelkBetfairNg;
class pelkBetTools;
class pelkMarket;
class pelkLadder;
class PELKSocket;
class OVFillOrKill;
class OVTickOffset;
class OVChaser;
class OVStopLoss;
class OVOCO;
class OVStopEntry;
class OVAutoHedge;

class OVApp {
public:
    static constexpr std::size_t kBaseRingSlots = 50;
    static constexpr std::size_t kOrderRingSlots = OVTradingState::kOrderRingSlots;

    using BaseRing = OVRing<OVBaseHandOff*, kBaseRingSlots>;
    using OrderRing = OVTradingState::OrderRing;

    // Starts no thread and opens no file; stamps gStartupTime with now.
    OVApp();
    ~OVApp();
    OVApp(const OVApp&) = delete;
    OVApp& operator=(const OVApp&) = delete;

    void setLoggingOut(bool loggingOut) { mLoggingOut.store(loggingOut); }
    // Set for the length of a logout: every worker loop, monitor and the
    // watchdog end at their next test.
    bool isLoggingOut() const { return mLoggingOut.load(); }

    // ---- worker set (app/workers.cpp, app/worker_loops_*.cpp) --------------
    // Fills the pristine records of the slot table under gWatchdogMutex.
    void initThreads();
    // The worker loops; each runs while the exchange client is logged in and
    // no logout is under way, raising its slot's heartbeat once per pass.
    void APICheckPricesLoop(int slot);               // prices of the current market
    void APICheckMarkets(int slot);                  // its traded volume; funds every 10 s
    void APIPlaceBetsLoop(int slot);                 // heartbeat only
    void APIUpdateBetsLoop(int slot);                // heartbeat only
    void APICancelBetsLoop(int slot);                // heartbeat only
    void ToolsLoop(int slot);                        // tools tick of every cached market
    void APICheckMarketStatusLoop(int slot);         // status of the current market
    void startCheckBackgroundMarketsLoop(int slot);  // the other cached markets
    void APIgetBetHistoryLoop(int slot);             // keep-alive, bet history, menu refresh
    // Two loops nothing starts: bet status of every cached market, and of
    // the current market.
    void APICheckBetsLoop(int slot);
    void APICheckCurrentMarketBets(int slot);

    // ---- exchange login and logout (app/app_login.cpp) ---------------------
    // Login and logout are serialised by loginMutex for their whole run; call
    // them holding no market lock. The password and code go only to the
    // exchange client.
    std::string login(const std::string& userName, const std::string& password,
                      const std::string& code, const std::string& jurisdiction);
    std::string loginBetfair(const std::string& userName, const std::string& password,
                             const std::string& code, const std::string& jurisdiction);
    // Stops the workers, ends the session and forgets the cached markets;
    // the plain success reply when there is nothing to log out.
    std::string logout();
    std::string isLoggedIn();  // "true" or "false": the application's own flag
    bool isLoggedOut();        // the exchange client is not logged in
    // True once the server has run 7800 s and no open market has a tool or
    // was polled by the browser in the last 120 s.
    bool needsRestart();
    void loadHedgeMarketOffset();
    // The logout of one session (the keep-alive refusal's): does nothing,
    // answering the plain success reply, once `session` is no longer the
    // current exchange client.
    std::string logoutSession(const std::shared_ptr<pelkBetfairNg>& session);
    // Login's switch out of training (app/app_mode.cpp): wallet cache 0 and
    // the three training flags off under the mode lock; when training was
    // on, its bets go as at a switch to trading.
    void leaveTrainingForLogin(pelkBetfairNg& client);
    // The simulator's bets and reserves dropped and every market's bet
    // state cleared; the caller holds the mode lock.
    void leaveSimulator(pelkBetfairNg& client);

    // ---- base thread (app/base_thread.cpp) --------------------------------
    // Runs the handed-over commands while the run flag is set, raising the
    // heartbeat of gThreadArgs[index] each pass. A throwing command still has
    // its done flag set; the exception leaves the loop. On leaving, every
    // pending hand-off is marked done unrun.
    void APIBaseThreadLoop(int index);
    // Queues `handOff` for the base thread, waiting (outside the ring lock)
    // while the ring is full. False, queueing nothing, once the run flag is
    // cleared. The caller then waits on its done flag.
    bool handToBaseThread(OVBaseHandOff* handOff);
    // The pause flag; reported only, nothing consults it.
    std::string pauseAPI();
    std::string resumeAPI();
    std::string APIPaused();

    // ---- filter settings and stake sets (app_settings.cpp) -----------------
    // Two texts the front end keeps in the settings store, returned as
    // stored. Settings are global: the user name need only be present (the
    // filter operations refuse an empty one with code 100).
    // The stored filter document in a success reply; on an empty store the
    // exchange client's filter (the client built when there is none)
    // answers the default document, which is stored first.
    std::string getFilterSettings(std::string& userName);
    // Stores `filters` unchanged; the client's filter reads it at its next
    // reload.
    std::string setFilterSettings(std::string& userName, std::string filters);
    // The stored stake text in a success reply, the default stored first when
    // none is; sets mSoundOn from the reply.
    std::string getGlobalStakes(std::string& userName);
    // Stores the sets (eight buttons each, names and buttons escaped) and the
    // panel text unchanged; an empty list stores the default text instead.
    // Sets mSoundOn from the stored text. False, nothing changed, when the
    // text could not be stored (KSDB::lastSaveFailure says why).
    bool setGlobalStakes(std::string& userName, std::vector<OVStakes>& stakeSets,
                         std::string& panelSettings);
    std::string getDefaultStakes();

    // ---- data paths and files (app_paths.cpp, app_startup.cpp) -----------
    // The data directory (foundation/home.h), "/"-terminated; empty when
    // no home directory is known. The first call also reads the installed
    // version into gBuildVersion. Each path is cached on its first call,
    // which any thread may make.
    static std::string appDataPath();
    static std::string myDocumentsDataPath();  // same text, own cache; no version read
    static std::string installPath();  // the working directory at the first call, "/"-terminated
    static bool fileExists(const std::string& path);
    static bool isReadable(const std::string& path);
    static bool isWritable(const std::string& path);  // readable and writable
    // Forward to PELKSocket's tests (net/socket.h).
    static bool dirExists(const std::string& path, std::string& errorText);
    static bool isDir(const std::string& path);
    // Whole files of the data directory, by name. A file that cannot be
    // read gives "". A save creates or empties the file with mode 0600;
    // false when it cannot be opened or written whole.
    static std::string loadFileData(const std::string& name);
    static bool saveFileData(const std::string& name, const std::string& text);
    static bool loadUsers(const std::string&) { return true; }  // nothing calls these two
    static bool saveConfiguration(const std::string&) { return true; }
    // The 32 raw bytes of the SHA-256 digest of `text`; "" if the digest fails.
    static std::string generateHash(const std::string& text);
    // The local user name (app_username.cpp): the account name of the
    // server process's effective user in the password database, read once;
    // "" when there is none. Any thread.
    static std::string getUsername();
    // Tests: replaces the lookup (null restores it) and forgets the name read.
    using UsernameSource = std::string (*)();
    static void replaceUsernameSource(UsernameSource source);
    // Once, on the main thread, before any listener: UTC offset, paths
    // (gDataBasePath, gWebBasePath), removal of the old request logs from
    // the working directory, the legacy call-rate table, the sounds, and
    // one play of the suspend sound. Returns true.
    bool startup();

    // ---- audit log and alert sounds (app_log.cpp, app_sounds.cpp) ---------
    // In verbose mode only: `text` and a line end to "OrvelloAudit.txt" in
    // the data directory, whole and flushed, under gLogMutex. The first
    // open in the process empties the file (mode 0600); a reopen after a
    // `close` appends. A file that cannot be opened drops the line.
    static void log(std::string text, bool close = false);
    static void audit(const std::string&, const std::string&, const std::string&) {}
    // Loads the four players from the web root's sound files.
    static void loadSounds();
    // True: stop the sound and play it again from its start, never waiting.
    // False: hands the sound's name + "bg" to PlaySound, which does nothing.
    static void playCountdown(bool restart);
    static void playScheduled(bool restart);
    static void playSuspend(bool restart);
    static void playUnsuspend(bool restart);
    static void PlaySound(const std::string&) {}
    // The alert rules for a market whose start is `secs` seconds away
    // (negative after it): at most one sound per call, only for the current
    // market while the browser follows it. The caller holds the market's
    // lock; this takes mCurrentMarketMutex briefly.
    void playSounds(pelkMarket* market, long secs);

    // ---- operating mode and training wallet (app_mode.cpp) ----------------
    // "training" or "trading".
    std::string getOperatingMode();
    // "training" switches to training, any other text to trading; both clear
    // every market's bet state, and leaving training drops the simulator's
    // bets and reserves. A request for the mode already on changes nothing.
    // Training is refused, `mode` set to "trading" and nothing changed,
    // while a live market holds a bet waiting to be matched or an armed
    // tool, or an order may still land (a ring holds a request, or an
    // in-progress entry has a deadline). Returns "" on success, else the
    // refusal text. Switches are serialised; call with no market lock held.
    std::string setOperatingMode(std::string& mode);
    // The stored wallet; 100 (stored) when none or not finite.
    double getTrainingWallet();
    std::string getTrainingWalletStr();  // mTrainingWallet as "%f"; no read
    // Stores the amount, then keeps it. False, and nothing changed, for a
    // non-finite or negative amount or a save that failed (then
    // KSDB::lastSaveFailure() says why).
    bool setTrainingWallet(double amount);
    // "" becomes "100.00" (written back); a text that is no number stores 0;
    // one that reads as not finite changes nothing, `text` included. False
    // as for the amount.
    bool setTrainingWallet(std::string& text);
    void saveTrainingWallet();

    // ---- trading engine: tools tick and positions (app_trading.cpp) ------
    // Contracts: trading/tools_tick.h and trading/positions.h.
    void checkTools(pelkMarket* market);
    void calculatePositions(pelkMarket* market, bool lockBets);
    void calculateFinalPositions(pelkMarket* market);

    // ---- order senders (app_trading.cpp) ------------------------------------
    // Contracts: trading/order_senders.h.
    void APIPlaceBetsImmediate();
    void APIUpdateBetsImmediate();
    void APICancelBetsImmediate();
    void emptyOrderRings();

    // ---- bet commands (app_trading.cpp) -------------------------------------
    // Contracts: trading/bet_commands.h.
    std::string cancelPriceBets(const std::string& marketId, const std::string& exchangeId,
                                const std::string& selectionId, const std::string& side,
                                const std::string& price);
    std::string cancelBet(const std::string& marketId, const std::string& exchangeId,
                          const std::string& id);
    std::string movePriceBets(const std::string& marketId, const std::string& exchangeId,
                              const std::string& selectionId, const std::string& side,
                              const std::string& oldPrice, const std::string& newPrice);
    std::string repriceBet(const std::string& marketId, const std::string& exchangeId,
                           const std::string& betId, const std::string& price,
                           const std::string& size);
    std::string nudgeBackLayBet(const std::string& marketId, const std::string& exchangeId,
                                const std::string& betId, const std::string& move);
    std::string lockBet(const std::string& marketId, const std::string& exchangeId,
                        const std::string& betId, bool lock);

    // ---- tool commands (app_trading.cpp) ------------------------------------
    // Contracts: trading/tool_commands.h.
    void setFillOrKill(const std::string& exchangeId, const std::string& marketId,
                       const OVFillOrKill& settings);
    void setTickOffset(const std::string& exchangeId, const std::string& marketId,
                       const OVTickOffset& settings);
    void setChaser(const std::string& exchangeId, const std::string& marketId,
                   const OVChaser& settings);
    void setStopLoss(const std::string& exchangeId, const std::string& marketId,
                     const OVStopLoss& settings);
    void setOco(const std::string& exchangeId, const std::string& marketId, const OVOCO& settings);
    void setStopEntry(const std::string& exchangeId, const std::string& marketId,
                      const OVStopEntry& settings);
    void setAutoHedge(const std::string& exchangeId, const std::string& marketId,
                      const OVAutoHedge& settings);
    bool applyTickOffsetTool(pelkMarket* market, pelkBetTools* tool, bool force);

    // ---- market grid (app_views.cpp) ---------------------------------------
    // Contracts of this and the views below: views/market_views.h.
    std::string getMarketPrices(std::string marketId, std::string exchangeId, bool delta,
                                std::string uniqueId);

    // ---- bets views (app_views.cpp) -----------------------------------------
    // Contracts: views/market_views.h.
    std::string getBetTools(pelkMarket* market, std::string selectionId);
    std::string getBets(std::string marketId, std::string exchangeId, pelkMarket* market);
    std::string getLadderBets(pelkMarket* market, pelkLadder* ladder, bool delta);

    // ---- bet placement and hedging (app_trading_bets.cpp) --------------------
    // Contracts: trading/bet_placement.h.
    std::string betRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                          std::string side, std::string price, std::string amount,
                          std::string stakeSetIndex, bool keepInPlay);
    std::string betRunnerBackLay(std::string marketId, std::string exchangeId, OVBackField& field);
    void betRunnerDripFeed(std::string marketId, std::string exchangeId, OVDripFeed& feed);
    std::string placeStopLoss(std::string marketId, std::string exchangeId, std::string selectionId,
                              std::string side, std::string price, std::string amount,
                              bool keepInPlay);
    std::string hedgeScrollRunner(std::string marketId, std::string exchangeId,
                                  std::string runnerId, std::string price, std::string direction);
    std::string saveHedgeMarketOffset(int offset);
    std::string hedgedBetRunner(std::string marketId, std::string exchangeId,
                                std::string selectionId, std::string price, bool keepInPlay,
                                bool isLadder);
    std::string hedgeMarket(std::string marketId, std::string exchangeId,
                            const std::vector<MarketHedgeBet>& bets);
    static void refreshLadderRow(pelkMarket& market, const std::string& selectionId, double price,
                                 int side);

    // ---- ladder view (app_views.cpp) -----------------------------------------
    // Contracts: views/market_views.h.
    std::string getLadderPrices(long long marketId, int exchangeId, int rowCount,
                                std::string ladderHedge, std::string* topRows, bool delta,
                                std::string& uniqueId);
    std::string getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                                   std::string* topRows, std::string& status, bool delta);
    std::string addLadder(std::string& market, std::string& exchange, std::string& selectionId,
                          int slot);
    std::string dropLadder(std::string& market, std::string& exchange, std::string& selectionId,
                           int slot);

    // ---- navigation state (app_navigation.cpp, app_login_status.cpp) ------
    // Remembered market "0", "0", "0", "dummy"; the current market stays.
    void clearInitialMarket();
    // Remembers the market and makes it current unless it is closed or on
    // the closed list; the reply says YES for a followed racing market.
    std::string setInitialMarket(const std::string& userName, const std::string& market,
                                 const std::string& exchange, const std::string& event,
                                 const std::string& marketName);
    std::string getInitialMarket();
    std::string setActiveWindow(std::string& id);
    std::string getActiveWindow();
    std::string appStatus();
    std::string getLoginStatusXml();  // views/market_views.h (loginStatusXml)
    // Plain copies under mInitialMarket.mMutex; entries and the last menu are
    // the server's own XML and are returned as stored.
    void setActiveMenu(std::string menu);
    std::string getActiveMenu();
    void clearSubMenus();
    void pushSubMenu(std::string entry);
    std::string getSubMenus();  // all entries joined in order
    void setLastMenu(std::string menu);
    std::string getLastMenu();
    void setMenuParentEvent(std::string event);
    std::string getMenuParentEvent();

    // ---- menu, search, runner details and account (app_views.cpp) ----------
    // Contracts: views/market_views.h.
    std::string getMenu(std::string& node);
    std::string searchAllMarkets(std::string text);
    std::string getActiveBetMarkets();  // spaced by mActiveBetsTimer
    std::string getMarketRunners(std::string marketId, std::string exchangeId);
    std::string getRunnerSilk(std::string marketId, std::string exchangeId,
                              std::string selectionId);
    bool isMarketClosed(std::string marketId, std::string exchangeId, std::string marketSummaryList,
                        std::string& reply);
    std::string getAccountStatus();

    // ---- event market data poll (app_views.cpp) -----------------------------
    // Contracts: views/market_views.h (the current-market lock it takes
    // first is mCurrentMarketMutex).
    std::string getEventMarketData(bool delta, int rowCount, std::string ladderHedge, int topRow,
                                   long long ladderMarketId, int exchangeId, int selectionId,
                                   int asianLineId, std::string marketList, long long secondMarket,
                                   std::string uniqueId);

    // ---- closed-market report (app/app_reports.cpp) -----------------------
    // Builds the report of a closed market whose bet history is read and
    // stores it under "<exchange>_<market>", replacing any earlier one. The
    // bet-history worker calls it holding no lock; a null market does nothing.
    void prepareClosedMarketStatsHtml(pelkMarket* market);
    // Answers the connection itself with the page of the listed closed
    // markets' reports (each served once, then an empty block), or the
    // "Market not found" page. Call holding no lock; a null socket does nothing.
    void getClosedMarketStats(std::string marketId, std::string exchangeId,
                              std::string marketSummaryList, PELKSocket* socket);

    // ---- event market list and market information (app_views.cpp) -----------
    // Contracts: views/market_views.h.
    std::string getEventMarketInfo(long long eventId, long long marketId, int exchangeId, int width,
                                   int height);
    static void sortMarkets(bfMenuGetSportsMarketResult& result, pelkEvents* entries,
                            long long marketId, int width, int height);
    std::string getMarketInfo(std::string marketText, std::string exchangeText, bool flag);
    std::string getNextHorseRace();

    // Spaces the refreshes of the markets-with-bets list.
    SimpleTimer mActiveBetsTimer{120};
    std::atomic<bool> mSoundOn{true};
    std::string mActiveWindow;  // browser window that owns the session

    PELKBaseMutex mCurrentMarketMutex;
    long long mCurrentMarketId = 0;  // market number shown by the front end; 0: none
    int mCurrentExchangeId = 0;
    long long mSecondMarketId = 0;  // shown beside it in the ladder view; 0: none
    // A reference taken with the market locked (weak_from_this().lock()):
    // the price loop uses the market without its lock. Null, as for a
    // retired market, means no current market. The market cache owns it.
    std::shared_ptr<pelkMarket> mCurrentMarket;
    marketBets* mCurrentMarketBets = nullptr;  // owned by that market

    std::string mActiveMenu;
    std::vector<std::string> mSubMenus;
    std::string mLastMenu;
    std::string mMenuParentEvent;

    std::atomic<bool> mLoggingOut{false};  // every worker loop ends when set
    std::atomic<bool> mTrainingMode{false};
    std::atomic<double> mTrainingWallet{0.0};
    bool mUnmatchedBetsFound = false;  // working flag of the mode switch
    std::mutex mActiveWindowMutex;
    std::atomic<int>& mHedgeLtpOffset = ovtrading::state().mHedgeLtpOffset;
    OVInitialMarket mInitialMarket;

    // Requests handed to the base thread.
    PELKBaseMutex mBaseRingMutex;
    BaseRing mBaseRing{mBaseRingMutex};

    // The trading engine's order rings, their locks (lock order at
    // OVTradingState) and its ladder price table.
    PELKBaseMutex& mPlaceRingMutex = ovtrading::state().mPlaceRingMutex;
    PELKBaseMutex& mPlaceSendMutex = ovtrading::state().mPlaceSendMutex;
    PELKBaseMutex& mUpdateSendMutex = ovtrading::state().mUpdateSendMutex;
    OrderRing& mPlaceRing = ovtrading::state().mPlaceRing;
    PELKBaseMutex& mCancelRingMutex = ovtrading::state().mCancelRingMutex;
    OrderRing& mCancelRing = ovtrading::state().mCancelRing;
    PELKBaseMutex& mUpdateRingMutex = ovtrading::state().mUpdateRingMutex;
    OrderRing& mUpdateRing = ovtrading::state().mUpdateRing;

    ladderPrices& mLadderPrices = ovtrading::state().mLadderPrices;

    // Settlement reports by "<exchange>_<market>"; taken alone, never under a
    // market lock.
    PELKBaseMutex mReportsMutex;
    std::map<std::string, OVReport> mReports;
    std::atomic<bool> mCountAPICalls{false};
};

// Built before main, never destroyed.
extern OVApp& gApp;
