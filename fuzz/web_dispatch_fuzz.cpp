// Arbitrary bytes written into a connection served by a request object:
// the read loop, the parser and the dispatch, with a web root under a
// temporary HOME, logged in and in training mode, so the trading commands
// run past their login test. The session is marked logged in without the
// network (no exchange is configured: any exchange call fails at once).
// Inputs that name "/logoff" run logged out: a logout of that session would
// go to the exchange. The application's base thread runs, so handed-over
// requests complete. Order runs are held, their requests dropped after each
// input. The writing side is shut down after the input, so the run ends at
// once instead of after 2 s of silence. Set-up per input is kept small (no
// thread for an input whose replies fit the socket's buffer, settings
// written back only when changed, HOME in memory, the server's pacing
// waits shortened), so the target runs over a thousand inputs a second.
// Inputs that name a stop command are skipped (they pause or end the
// process).
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_paths.h"
#include "app/base_handoff.h"
#include "app/entry.h"
#include "app/ksdb.h"
#include "app/tool_panels.h"
#include "trading/sender_starter.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "foundation/trace.h"
#include "market/market.h"
#include "net/run_flag.h"
#include "views/market_views.h"
#include "web/handler.h"
#include "web/handler_stop.h"
#include "web/login_commands.h"

// Marks the client's session logged in, as a login the exchange accepted
// would, or ends it; nothing is sent.
struct pelkBetfairNgSessionAccess {
    static void setLoggedIn(pelkBetfairNg& client, bool on)
    {
        std::lock_guard guard(client.mSessionLock);
        pelkBetfairNg::SessionState& session = client.mSession;
        session.loggedIn = on;
        session.sessionToken = on ? "fuzz-session" : "";
        session.trainingToken = session.sessionToken;
        session.userName = on ? "fuzz" : "";
        session.loginStatus = on ? "SUCCESS" : "";
        session.loginError.clear();
        session.lastKeepAliveMs = on ? ngClock::nowMilliseconds() : 0;
    }
};

namespace {

int holdRun(OVOrderRing) { return 0; }

void recordPause(int) {}
void recordEnd(int) {}
void noSleep(int) {}

// The base thread for handed-over requests; started again should an input
// have ended it.
std::atomic<bool> gBaseRunning{false};

void ensureBaseThread()
{
    if (gBaseRunning.exchange(true))
        return;
    std::thread([] {
        startAPIBaseThread(nullptr);
        gBaseRunning.store(false);
    }).detach();
}

// A temporary HOME, in memory where the system offers it: an input that
// changes a setting commits twice (the change, then the reset), and syncing
// those commits to a disk would be most of its time. Removed at the end of
// a clean run; a crashing run leaves it for a look.
std::string makeHome()
{
    static std::string& home = *new std::string;  // never destroyed: read at exit
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string folder = std::string(base) + "/web_dispatch_fuzz.XXXXXX";
        if (::mkdtemp(folder.data())) {
            home = folder;
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(home, ignored);
            });
            return home;
        }
    }
    ::abort();
}

void prepare()
{
    static const bool ready = [] {
        const std::string home = makeHome();
        ::setenv("HOME", home.c_str(), 1);
        const std::string root = home + "/.Orvello/htdocs/";
        std::filesystem::create_directories(root + "css");
        std::ofstream(root + "index.html") << "<html>REPLACEVERSION</html>";
        std::ofstream(root + "css/a.css") << "a{}\n?:GC9:?b{}\n";
        std::ofstream(root + "NLS.EN.txt") << "#c\ntitle=Trading\na=b=c\n";
        std::ofstream(home + "/.Orvello/toolchaser.xml")
            << "<chaser><cTicks>2</cTicks></chaser>\n\n";
        // "/getFavourites" prints the data directory on every call.
        if (!std::freopen("/dev/null", "w", stdout))
            ::abort();
        gDataBasePath = home + "/.Orvello/";
        gWebBasePath = root;
        ovReplaceHandlerStop({recordPause, recordEnd});
        setSenderStarter(&holdRun);
        // Waits that only pace a real server: the base thread's hand-off
        // polls, the catalogue and market-information retries (no exchange
        // answers here), the ladder's wait for fresh prices (no poller runs)
        // and the pause before a connection closes.
        OVBaseHandOffPolls::idleWaitUs.store(100);
        OVBaseHandOffPolls::donePollUs.store(100);
        ovviews::marketInfoRetryPauseMs.store(0);
        pelkMarket::cataloguePauseMs.store(0);
        ovviews::ladderSleep.store(&noSleep);
        OVHandler::closePauseUs.store(0);
        // Call pacing on the exchange client's virtual clock: a paced call
        // costs no real time (each input marks the session alive again).
        ngClock::useVirtualTime();
        return true;
    }();
    (void)ready;
}

// Logged in and in training mode, or logged out and trading.
void setSession(bool in)
{
    pelkBetfairNgSessionAccess::setLoggedIn(*pelkBetfairNg::instance(), in);
    loggedIn.store(in);
    std::string mode = in ? "training" : "trading";
    gApp.setOperatingMode(mode);
}

// The most reply bytes one input byte can bring (the shortest request for
// the largest page), so that an input whose replies may not fit the
// server end's buffer gets a drain.
constexpr std::size_t kReplyBytesPerInputByte = 160;

// The server end's send buffer, as large as the system allows.
std::size_t serverBufferBytes(int fd)
{
    int bytes = 4 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    socklen_t length = sizeof bytes;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, &length) != 0)
        return 0;
    return static_cast<std::size_t>(bytes) / 2;  // the system reports twice what it grants
}

// Sends the input from its start; the bytes sent, fewer when a send stops
// short (with MSG_DONTWAIT: the buffer is full).
std::size_t sendFrom(int fd, std::string_view input, int flags)
{
    std::size_t sent = 0;
    while (sent < input.size()) {
        const ssize_t n =
            ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | flags);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

// Runs a request object on the server end until it ends, then closes it.
void serve(int fd)
{
    OVHandler handler(fd);
    handler.setClientIPAddress("127.0.0.1");
    handler.setClientPort(9080);
    handler.run();
}

bool namesAStop(std::string_view input)
{
    for (std::string_view stop : {"/die", "/shutdown"})  // also /shutdownIfRequired
        if (input.find(stop) != std::string_view::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepare();
    ensureBaseThread();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (namesAStop(input))
        return 0;
    setSession(input.find("/logoff") == std::string_view::npos);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    // A small input is written whole before the object runs and its replies
    // fit the server end's buffer: no thread, no wait for one. A large one
    // has a writer and a drain beside the object, so no write blocks.
    const bool repliesFit = size * kReplyBytesPerInputByte < serverBufferBytes(fds[0]);
    const std::size_t sent = repliesFit ? sendFrom(fds[1], input, MSG_DONTWAIT) : 0;
    if (sent == size) {
        ::shutdown(fds[1], SHUT_WR);
        serve(fds[0]);
    } else {
        std::thread drain([client = fds[1]] {
            char buffer[4096];
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
        });
        std::thread writer([client = fds[1], rest = input.substr(sent)] {
            sendFrom(client, rest, 0);
            ::shutdown(client, SHUT_WR);
        });
        serve(fds[0]);  // closes the server end: the drain ends
        writer.join();
        drain.join();
    }
    ::close(fds[1]);  // what the server sent and no one read goes with it
    // What a command may have changed, so each input runs as if alone.
    gIsRunningInd.store(1);
    std::remove((gDataBasePath + "myfavourites.txt").c_str());
    gApp.clearInitialMarket();
    gApp.setActiveMenu("");
    gApp.clearSubMenus();
    gApp.setLastMenu("");
    gApp.setMenuParentEvent("");
    gMaxRate.store(15);
    gApp.resumeAPI();
    gTrace.init(-1, nullptr);
    gApp.mCountAPICalls.store(false);
    std::string noWindow;
    gApp.setActiveWindow(noWindow);
    gApp.emptyOrderRings();
    setSession(false);  // trading again: the simulator forgets its bets, every market goes
    // The settings and tool presets a command may have stored: only those
    // it changed are written back (a write to the file is most of an
    // input's time; a read comes from the cache).
    KSDB db;
    const auto reset = [&db](const char* key) {
        if (!db.getSetting(key).empty())
            db.saveSetting(key, "");
    };
    for (const char* key :
         {"stakes", "filters", "trainingWallet", "marketHedgeLtpOffset", "isUsingTwoStep"})
        reset(key);
    for (const OVToolPanel& panel : ovToolPanels())
        reset(panel.key);
    gApp.mHedgeLtpOffset.store(1);
    gApp.mSoundOn.store(true);
    return 0;
}
