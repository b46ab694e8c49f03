#pragma once
// OVHandler: the request object, one per accepted browser connection; it is
// that connection (a PELKSocket over the accepted descriptor).
//
// The connection thread owns it: builds it, sets the peer's address and the
// accepting port, calls run() and deletes it. Only that thread uses it,
// except that the base thread runs a handed-over command on it while the
// connection thread waits. No lock is taken here.
//
// The class over its source files:
//   handler.cpp           construction and the read loop (run)
//   handler_dispatch.cpp  processQuery and "/die"
//   handler_fastshutdown.cpp  "/shutdownIfRequired"
//   handler_stop.cpp      how the stop commands pause and end the process
//   handler_entry.cpp     the connection entry the start-up installs
//   query_parse.cpp       parseQueryHeader and getParameter
//   query_parse_browser.cpp  the browser code of a User-Agent line
//   replies.cpp           the error and success reply forms
//   trading_commands*.cpp  the trading commands (bets, hedges, cancels)
//   hedge_market_command.cpp  "/hedgeMarket" and its packed list
//   command_table.cpp     path -> command member, shared by all connections
//   file_server.cpp       getFile and the web-root path resolution
//   static_files.cpp      the files kept in memory while unchanged
//   file_server_index.cpp the index page: initial market and placeholders
//   file_server_types.cpp extensions and content types
//   file_server_css.cpp   style sheets filtered by browser code
//   file_server_io.cpp    whole-file reads and writes, extractLastMenu
//   favourites.cpp        "/addFavourite", "/binFavourite", "/getFavourites"
//   stake_filter_commands.cpp  stake sets, filters and the account status
//   tool_preset_commands.cpp   the tool presets and the tool panels' commands
//   language.cpp          "/loadLanguage"
//   base_thread_commands.cpp  the hand-off to the base thread and its table
//   login_commands.cpp    "/login", "/logoff" and gMaxRate
//   parameter_check.cpp   the commands' one parameter pass and login test
//   status_commands*.cpp  version, status line, mode, wallet, rate, "/shutdown"
//   control_panel.cpp     the control panel page and the trace commands
//   view_commands.cpp     the information commands run on the base thread
//   market_commands*.cpp  the market-screen commands and polls
//
// Nothing of requestBuffer, queryString, parameters or requestBody is ever
// traced or logged: a login carries the password there.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/base_handoff.h"
#include "net/served_connections.h"
#include "net/socket.h"
#include "web/command_table.h"
#include "web/request_budget.h"

class OVStaticFile;
struct stat;

class OVHandler : public PELKSocket {
public:
    // Bounds of one request: a header block longer than this without its
    // blank line is refused with 431, a request whose declared body takes
    // it past kMaxRequestBytes with 413.
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr std::size_t kMaxRequestBytes = 1024 * 1024;

    // Wraps an accepted, connected descriptor; owns it from here on. Throws
    // nothing once the base is built, so a failed construction (bad_alloc
    // of the object itself) leaves the descriptor open for the 500 reply.
    explicit OVHandler(int descriptor);
    ~OVHandler() override;
    OVHandler(const OVHandler&) = delete;
    OVHandler& operator=(const OVHandler&) = delete;

    void setClientPort(int port) { clientPort = port; }
    int getClientPort() const { return clientPort; }

    // Serves requests until the peer closes, 2 s pass without data, a
    // request breaks a bound, or a command returns false. Bounds: the
    // sizes above, a deadline for each request's head and body (408), and
    // the process-wide bytes of unfinished requests (503); see
    // net/server_limits.h.
    void run();
    // The pause before run closes its connection, in microseconds. The
    // server keeps the default; the dispatch fuzz target, which serves one
    // connection an input, sets 0: no pause.
    static inline std::atomic<int> closePauseUs{200};
    // One complete request in requestBuffer: parse, dispatch, reply.
    // True keeps the connection.
    bool processQuery();

    // ---- parsing (query_parse.cpp) ----------------------------------------
    // Fills the request parts from requestBuffer; on a malformed request
    // answers 400 itself and returns false.
    bool parseQueryHeader();
    // The first parameter whose raw piece begins with `name` + "=", its
    // value %-decoded ("+" kept). False, with `value` empty and `index` -1,
    // when there is none.
    bool getParameter(std::string_view name, std::string& value, int& index) const;
    bool getParameter(std::string_view name, std::string& value) const;
    // The browser code of one User-Agent line for the operating-system
    // tag `osName`; "" when no family matches.
    static std::string browserCodeOf(const std::string& userAgentLine, const std::string& osName);

    // ---- reply forms (replies.cpp) ----------------------------------------
    // Status `code`, reason `message` ("Unrecognized query." when empty),
    // an OVR body with `code` and `message`. Nothing is escaped.
    void respondInvalidQuery(const std::string& message, int code);
    // Status `code`, reason "Success", an OVR body with `code`, `errorText`
    // and the payload.
    void respondWithError(const std::string& payload, const std::string& errorText, int code);
    // 200 with "<OVR><ErrorCode>0</ErrorCode><ErrorText>Success</ErrorText></OVR>".
    void respondSuccess();

    // ---- trading commands (trading_commands*.cpp, hedge_market_command.cpp)
    // Run on the connection's thread: one parameter pass, one trading
    // operation, its reply sent unchanged with status 200. betRunner,
    // cancelBet, lockBet, placeStopLoss, hedgeScrollRunner,
    // saveHedgeMarketOffset and hedgeMarket answer "Not logged in." while
    // logged out; the others call their operation whatever the login.
    // hedgeBetRunner and hedgeMarket may block up to about 27 s in the
    // operation's wait, holding no lock.
    bool betRunner();
    bool hedgeBetRunner();
    bool cancelBet();
    bool cancelAllBets();
    bool nudgeBackLayBet();
    bool repriceBet();
    bool cancelPriceBets();
    bool movePriceBets();
    bool lockBet();
    bool placeStopLoss();
    bool hedgeScrollRunner();
    bool saveHedgeMarketOffset();
    bool hedgeMarket();

    // ---- dispatch (handler_dispatch.cpp) ----------------------------------
    // Clears the run flag, pauses 1 s and ends the process with status 0;
    // sends nothing. Returns only when a test replaced the ending.
    void die();
    // "/shutdownIfRequired": shutdownRequired 0, or, when the application
    // needs a restart, logout, shutdownRequired 1, a pause of 1 s and the
    // process end with status 0.
    void fastshutdown();

    // ---- static files (file_server*.cpp) ----------------------------------
    // Serves requestPath from the web root with the content type of its
    // extension; the index page gets its initial market and placeholders,
    // a style sheet the lines of this connection's browser. 404 "Requested
    // object not found!" for anything that is not there, 400 for what is
    // there but cannot be read as a file; both return false. A file is
    // served from memory while it stays unchanged (web/static_files.h).
    bool getFile();
    // The upper-cased text after the last "." of `path`; "" when none.
    static std::string getFileExtension(const std::string& path);
    // The content type sent for an upper-cased extension; "text/plain"
    // when no row names it.
    static std::string contentTypeOf(const std::string& extension);
    // Keeps the lines for browserCode, drops the others (marked "?:code").
    void cssToBrowser(std::string& css) const;
    // The whole regular file at `path`; false, `content` empty, when it
    // cannot be opened, is no regular file or cannot be read whole.
    // `identity`, when given, gets the stat of what was read.
    static bool readWholeFile(const std::string& path, std::string& content,
                              struct stat* identity = nullptr);
    // The whole file, or "" when it cannot be read.
    static std::string loadFile(const std::string& path);
    // Creates or empties the file (mode 0600) and writes `content` whole;
    // false when it cannot be opened or written whole.
    static bool saveFile(const std::string& path, const std::string& content);
    // The payload of an OVR reply: between the first "</ErrorText>" and
    // the first "</OVR>"; "" when either is missing.
    static std::string extractLastMenu(const std::string& reply);

    // ---- favourites and translations (favourites.cpp, language.cpp) ------
    bool addFavourite();
    bool binFavourite();
    bool getFavourites();
    bool loadLanguage();
    // The real path of the file that `requestPath` names under `webRoot`
    // ("" or "/": "index.html"), or "" when it names nothing there: a path
    // that climbs above the root, holds a control byte, does not exist, or
    // whose real path (symbolic links followed) leaves the root's.
    static std::string resolveWebPath(const std::string& webRoot, const std::string& requestPath);
    // The root and the names of `requestPath` with "." and ".." applied,
    // symbolic links not resolved; "" when resolveWebPath refuses it on its
    // text alone (no root, a control byte, a climb above the root).
    static std::string joinWebPath(const std::string& webRoot, const std::string& requestPath);

    // ---- stake sets, filters, account status and tool presets -----------
    //      (stake_filter_commands.cpp, tool_preset_commands.cpp)
    // Run on the connection's thread and need no login. A user name absent
    // or empty falls back to the local user name; none at all is refused
    // with 400 (false). The tool commands store their panel's record as the
    // preset and, for a named market, hand it to the trading engine; they
    // refuse (400, nothing stored) only prices and stakes the hand-over
    // could not send. The command table routes every panel
    // (app/tool_panels.h) to setToolPanel, which finds it by requestPath;
    // each setTool member runs its own panel.
    bool getGlobalStakes();
    bool setGlobalStakes();
    bool getFilters();
    bool setFilters();
    bool getAccountStatus();
    bool getTools();
    bool setToolPanel();
    bool setToolStopLoss();
    bool setToolTickOffset();
    bool setToolBack();
    bool setToolLay();
    bool setToolFillOrKill();
    bool setToolDripFeed();
    bool setToolAutoHedge();
    bool setToolChaser();
    bool setToolOCO();
    bool setToolStopEntry();

    // ---- base-thread hand-off (base_thread_commands.cpp) ------------------
    // Hands this request to the base thread and waits, polling every 100 ms,
    // until the base thread has set baseThreadDone: neither a logout nor a
    // cleared run flag ends the wait early, so the object and its socket
    // stay the base thread's until then. True whatever the command did;
    // false, nothing queued, once the run flag is cleared.
    bool runInOtherThread();
    // On the base thread: the command of requestPath from the base-thread
    // table; false, doing nothing, for any other path.
    bool processInBaseThread();
    // A base-thread path that is refused (the connection closed without a
    // reply) while no session is up or a logout is under way.
    static bool needsSessionOnBaseThread(const std::string& path);

    // ---- login and logout (login_commands.cpp) ----------------------------
    // Run on the base thread. "/login" restores the stored rate, checks its
    // parameters and answers the application's login reply; the password
    // and code go only to OVApp::login. "/logoff" answers the logout reply.
    bool login();
    bool logoff();

    // ---- information commands, run on the base thread (view_commands.cpp)
    bool getClosedMarketStats();
    bool getActiveBetMarkets();
    bool getNextHorseRace();
    bool getMarketRunners();
    bool getRunnerSilk();
    bool getMarketInfo();
    bool getSubMenu();
    bool getAllSports();

    // ---- market-screen commands (market_commands*.cpp) -------------------
    bool isClosed();
    bool getEventMarketInfo();
    bool getEventMarketData();
    bool getMarketPrices();
    bool getLadderPrices();
    bool dropLadder();
    bool addLadder();
    bool setActiveWindow();
    bool getActiveWindow();
    bool setInitialMarket();
    bool getInitialMarket();
    bool getBets();
    bool search();

    // ---- status, pacing and control panel (status_commands*.cpp,
    //      control_panel.cpp) ------------------------------------------------
    // Run on the connection's thread; none needs a login but
    // setTrainingWallet. traceStuff serves "/traceoff", "/traceAPICalls"
    // and "/traceAPICallsOff", told apart by requestPath.
    bool getVersion();
    bool setMaxRate();
    bool getStatus();
    bool appStatus();
    bool setOperatingMode();
    bool setTrainingWallet();
    bool isUsingTwoStep();
    bool setUsingTwoStep();
    bool pauseAPI();
    bool resumeAPI();
    bool traceOn();
    bool traceStuff();
    bool admin();
    bool shutdown();

    // ---- request parts (reset by every parse but browserCode) -------------
    std::string requestMethod;
    std::string requestBuffer;  // bytes read since the last served request
    std::string requestPath;
    std::vector<std::string> headerLines;
    std::string queryString;
    std::vector<std::string> parameters;
    std::string requestBody;
    std::string browserCode;  // set by the first request that yields one

private:
    // The index page: the initial market from the query, then the page's
    // placeholders and loopback origins (file_server_index.cpp).
    void setInitialMarketFromQuery(std::string& exchange, std::string& event, std::string& market);
    static void fillIndexPage(std::string& page, const std::string& exchange,
                              const std::string& event, const std::string& market,
                              const std::string& username);
    // The file requestPath names under the web root, from memory while it
    // is unchanged; null with `failure` 404 (nothing there) or 400 (not
    // readable as a file).
    std::shared_ptr<const OVStaticFile> staticFile(int& failure) const;
    // Reads the four favourite fields into `line`; answers 400 itself and
    // returns false when one is absent or holds a line break.
    bool favouriteLine(std::string& line);

    // Whether requestBuffer holds a whole request; false also when a bound
    // is broken, which `refused` then tells (the reply has been sent). When
    // whole, `closing` tells whether its client asks to close after it.
    bool requestComplete(bool& refused, bool& closing);
    // The Content-Length of the head that ends at `blank`; 0 when none.
    long declaredBodyBytes(std::size_t blank) const;
    // Counts `bytes` just added to requestBuffer against the process-wide
    // bound; a whole head without a body passes even when the bound is
    // full. False once the 503 is sent.
    bool holdNewBytes(std::size_t bytes);

    // How long the next read may wait: the idle time between requests, at
    // most what is left of the current request's deadline (0: passed).
    int readWaitSeconds(int idleSeconds, int64_t requestStartMs) const;
    // Forgets the served (or abandoned) request and gives back its bytes.
    void endRequest();

    int clientPort = 0;  // the accepting port; no command reads it
    // This connection among those the cap may cut while they wait.
    pelkServedConnection servedConnection;
    OVRequestBudget requestBudget;
    // The record handed to the base thread; its done flag is baseThreadDone.
    OVBaseHandOff baseThreadHandOff;
    const OVCommandTable& commandTable;
};
