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

    // ---- trading engine: tools tick and positions (app_trading.cpp; trading/)
    // One tick of a market's tools (the tools worker, about every 54 ms):
    // steps every attached instruction, lets go of the finished ones and of
    // expired in-progress entries. The caller holds the market lock; the
    // tick takes the store's locks and toolsLock for the whole pass.
    void checkTools(pelkMarket* market);
    // Each runner's and the market's position from the matched bets, under
    // the store's betsLock and positionsLock whatever lockBets says. The
    // caller holds the market lock.
    void calculatePositions(pelkMarket* market, bool lockBets);
    // The same for a settled market, with each bet's settled result.
    void calculateFinalPositions(pelkMarket* market);

    // ---- order senders (app_trading.cpp; trading/order_senders*.cpp) ----
    // One run of a ring's sender: takes at most one batch of one market
    // under the ring's sender lock, sends it through the order calls
    // (trading/order_calls.h) with no lock held and delivers each
    // outcome under the market's lock set. Call with no market lock held.
    void APIPlaceBetsImmediate();
    void APIUpdateBetsImmediate();
    void APICancelBetsImmediate();
    // Drops every queued order request, keeping the indexes: each ring's
    // sender lock, then its producer lock. Call with no market lock held.
    void emptyOrderRings();

    // ---- bet commands (app_trading.cpp; trading/bet_commands_*.cpp) ------
    // The browser's changes to existing bets. None talks to the exchange:
    // each attaches a cancel or update instruction that the next tools tick
    // queues. Market and exchange are decimal texts; the reply is the OVR
    // text of code 0, -1 (market not followed), -2 (bet not found) or -4
    // (bet matched or cancelled). Each looks the market up itself: call
    // with no market or store lock held.
    // Cancels the unmatched bets of a runner (empty: every runner, whose
    // instructions are detached first) on a side ("back", "lay", "both")
    // at a price ("0": any).
    std::string cancelPriceBets(const std::string& marketId, const std::string& exchangeId,
                                const std::string& selectionId, const std::string& side,
                                const std::string& price);
    // A bet id text cancels that bet; an instruction key ("L" and its
    // number, maybe a trailing "b") switches that instruction's tools off.
    std::string cancelBet(const std::string& marketId, const std::string& exchangeId,
                          const std::string& id);
    // Moves every unmatched bet of a runner and side from one price to another.
    std::string movePriceBets(const std::string& marketId, const std::string& exchangeId,
                              const std::string& selectionId, const std::string& side,
                              const std::string& oldPrice, const std::string& newPrice);
    std::string repriceBet(const std::string& marketId, const std::string& exchangeId,
                           const std::string& betId, const std::string& price,
                           const std::string& size);
    // Moves a bet `move` ladder steps (towards lower odds for a back).
    std::string nudgeBackLayBet(const std::string& marketId, const std::string& exchangeId,
                                const std::string& betId, const std::string& move);
    // Keeps the bet in play (lock) or lets it lapse.
    std::string lockBet(const std::string& marketId, const std::string& exchangeId,
                        const std::string& betId, bool lock);

    // ---- tool commands (app_trading.cpp; trading/tool_commands*.cpp) -----
    // A tool panel's record for the followed market of the two texts (read
    // by their leading digits); a market not followed changes nothing.
    // Each holds the market lock from its look-up: call with no market or
    // store lock held. The four defaults-only setters replace the market's
    // record; OCO and stop entry replace it and attach instructions; the
    // auto hedge only attaches instructions.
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
    // Gives a new, not yet attached instruction (runner, side, price and
    // stake set) the closing order of the market's tick-offset default when
    // that default is active or `force`, and the bet widens the runner's
    // position. False only when the runner is not in the market. The caller
    // holds the market lock and no store lock; this takes the store's.
    bool applyTickOffsetTool(pelkMarket* market, pelkBetTools* tool, bool force);

    // ---- market grid (app_views.cpp; views/market_grid.cpp) ----------
    // The grid reply of a market; takes and releases the market lock itself.
    std::string getMarketPrices(std::string marketId, std::string exchangeId, bool delta,
                                std::string uniqueId);

    // ---- bets views (app_views.cpp; views/bets*.cpp, bet_tools_list.cpp)
    // The waiting tools and unlinked bets in progress of a market: the long
    // form for an empty selection, else the one-line form of that runner.
    // The caller holds the market lock; takes the store's lock set.
    std::string getBetTools(pelkMarket* market, std::string selectionId);
    // The market's bets, positions, wallets and currency. With a null market
    // it looks the market up by the two texts, locks and releases it and
    // wraps the reply in OVR; with a market the caller holds its lock and
    // the reply has no wrapper. Reads the wallets with no market lock of
    // its own held.
    std::string getBets(std::string marketId, std::string exchangeId, pelkMarket* market);
    // One ladder's bets; with delta only the parts that differ from what the
    // ladder last sent. The caller holds the market lock.
    std::string getLadderBets(pelkMarket* market, pelkLadder* ladder, bool delta);

    // ---- bet placement and hedging (app_trading_bets.cpp; trading/
    //      bet_placement*.cpp, hedging*.cpp)
    // The browser's commands that make new bets. Each looks its market up
    // (never creating it) and answers the complete OVR reply; none talks to
    // the exchange: the next tools tick queues what they attach. Market and
    // exchange are decimal texts, prices and amounts decimal texts. Call
    // with no market or store lock held: each takes the market lock, then
    // the store's locks in the system order, and releases them on every path.
    // One bet on a runner; the stake set index (0..4) says how the amount
    // becomes the stake. A side other than "back" or "lay" is refused.
    std::string betRunner(std::string marketId, std::string exchangeId, std::string selectionId,
                          std::string side, std::string price, std::string amount,
                          std::string stakeSetIndex, bool keepInPlay);
    // A timed back or lay on one runner or on every runner ("all") not
    // withdrawn, with the field's tools; answers codes 0 to 3.
    std::string betRunnerBackLay(std::string marketId, std::string exchangeId, OVBackField& field);
    // A drip feed on one runner; a missing market or runner does nothing.
    void betRunnerDripFeed(std::string marketId, std::string exchangeId, OVDripFeed& feed);
    // A ladder click in the stop-loss column: on the stop's own price it
    // removes the runner's stop loss, elsewhere it (re)places it there.
    // Releases the market while it switches the old one off.
    std::string placeStopLoss(std::string marketId, std::string exchangeId, std::string selectionId,
                              std::string side, std::string price, std::string amount,
                              bool keepInPlay);
    // The hedge one tick from `price` ("left": down, else up) for the runner
    // of the grid element id "<a>_<b>_<c>" (runner key "<c>-<b>"); places nothing.
    std::string hedgeScrollRunner(std::string marketId, std::string exchangeId,
                                  std::string runnerId, std::string price, std::string direction);
    // Stores the market hedge offset in the settings, then in
    // mHedgeLtpOffset; a save that fails changes neither and is answered
    // with KSDB::notSavedReply().
    std::string saveHedgeMarketOffset(int offset);
    // Greens up one runner: unless isLadder, cancels its tools and unmatched
    // bets and waits (up to 499 pauses of 54 ms, holding no lock) for them
    // to go; then queues the hedge from freshly computed positions.
    // keepInPlay is not used: the persistence follows the market's in-play text.
    std::string hedgedBetRunner(std::string marketId, std::string exchangeId,
                                std::string selectionId, std::string price, bool keepInPlay,
                                bool isLadder);
    // Greens up the market of the first entry from the browser's list:
    // cancels every tool and unmatched bet, waits as above, queues the
    // entries. A side other than "back" or "lay" refuses the whole list
    // before anything changes. The two texts are not consulted.
    std::string hedgeMarket(std::string marketId, std::string exchangeId,
                            const std::vector<MarketHedgeBet>& bets);
    // Marks the runner's row at `price` on the first of the six front-end
    // ladders showing it, so the next delta ladder reply writes that side's
    // bet cells again (side 0 back, 1 lay). The caller holds the market lock.
    static void refreshLadderRow(pelkMarket& market, const std::string& selectionId, double price,
                                 int side);
    // Tests: the hedge wait's pause (null: a real 54 ms sleep).
    static inline std::atomic<void (*)()>& mHedgeWaitPause = ovtrading::hedgeWaitPause;

    // ---- ladder view (app_views.cpp; views/ladder*.cpp) ---------------
    // The ladder reply of a market: admits one ladder request at a time
    // (another request for the market being served gets goAway; another
    // market's waits in 54 ms steps), waits up to 17 pauses of 18 ms for
    // fresh prices, and wraps the body. Call with no market lock held.
    // topRows: the six slots' top-row texts, or null.
    std::string getLadderPrices(long long marketId, int exchangeId, int rowCount,
                                std::string ladderHedge, std::string* topRows, bool delta,
                                std::string& uniqueId);
    // The body (maybe empty in a delta); `status` becomes the status block.
    // Takes the market lock itself; the caller keeps the market alive.
    std::string getLadderPricesXML(pelkMarket* market, int rowCount, std::string ladderHedge,
                                   std::string* topRows, std::string& status, bool delta);
    // Slot 0..5; complete replies. dropLadder takes off whatever the slot holds.
    std::string addLadder(std::string& market, std::string& exchange, std::string& selectionId,
                          int slot);
    std::string dropLadder(std::string& market, std::string& exchange, std::string& selectionId,
                           int slot);
    // Tests: the ladder request's pauses (null: real sleeps) and a builder
    // that throws on every pass.
    static inline std::atomic<void (*)(int)>& mLadderSleep = ovviews::ladderSleep;
    static inline std::atomic<bool>& mLadderBuildThrows = ovviews::ladderBuildThrows;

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
    std::string getLoginStatusXml();  // the client's flag; no exchange call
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

    // ---- menu, search, runner details and account (app_views.cpp; views/)
    // Replies in the front end's OVR form. None may be called with a market
    // lock held: they look markets up, and the active-bets view takes the
    // exchange client's active-bets lock, which comes before any market lock.
    // The sports list (node "" or "0") or the client's items of a node; may
    // start a watchdog first.
    std::string getMenu(std::string& node);
    std::string searchAllMarkets(std::string text);  // upper-cased for both searches
    // Markets with current bets; asks the exchange at most once per interval
    // of mActiveBetsTimer, under the client's active-bets lock.
    std::string getActiveBetMarkets();
    // Follows the market (created when missing), loads its catalogue and
    // refreshes its prices first.
    std::string getMarketRunners(std::string marketId, std::string exchangeId);
    std::string getRunnerSilk(std::string marketId, std::string exchangeId,
                              std::string selectionId);
    // True when every market of the list (or `marketId` for an empty list)
    // is closed and its bet history read; with no list and no market, the
    // wallets (false).
    bool isMarketClosed(std::string marketId, std::string exchangeId, std::string marketSummaryList,
                        std::string& reply);
    std::string getAccountStatus();

    // ---- event market data poll (app_views.cpp; views/event_market_data*.cpp)
    // The event screen's combined poll: descriptions of the listed markets
    // not yet described, their live figures (deltas unless `delta` is
    // false), and for the ladder market its status block, the event ladder
    // and the bets of all listed markets. Never fails. Call with no market
    // lock held: it takes mCurrentMarketMutex alone first, then the listed
    // markets one at a time.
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

    // ---- event market list and market information (app_views.cpp; views/)
    // The markets of the requested market's event in ladder columns that fit
    // `width` pixels; event id 0 resolves it from the market (created and
    // loaded when missing). `height` is not consulted.
    std::string getEventMarketInfo(long long eventId, long long marketId, int exchangeId, int width,
                                   int height);
    // Orders an event's catalogue entries into `result`; pure, no lock.
    static void sortMarkets(bfMenuGetSportsMarketResult& result, pelkEvents* entries,
                            long long marketId, int width, int height);
    // Follows the market (created when missing) and loads its catalogue, up
    // to three more times mMarketInfoRetryPauseMs apart. `flag` is unused.
    std::string getMarketInfo(std::string marketText, std::string exchangeText, bool flag);
    std::string getNextHorseRace();
    // The pause between getMarketInfo's attempts (monotonic); tests shorten it.
    static inline std::atomic<int>& mMarketInfoRetryPauseMs = ovviews::marketInfoRetryPauseMs;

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
