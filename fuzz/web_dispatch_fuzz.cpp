// Arbitrary bytes written into a connection served by a request object:
// the read loop, the parser and the dispatch, with a web root under a
// temporary HOME, logged in and in training mode, so the trading commands
// run past their login test. The session is marked logged in without the
// network (no exchange is configured: any exchange call fails at once).
// Inputs that name "/logoff" run logged out: a logout of that session would
// go to the exchange. The application's base thread runs, so handed-over
// requests complete. Order runs are held, their requests dropped after each
// input. The writing side is shut down after the input, so the run ends at
// once instead of after 2 s of silence. Inputs that name a stop command are
// skipped (they pause or end the process).
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_paths.h"
#include "app/entry.h"
#include "app/ksdb.h"
#include "trading/sender_starter.h"
#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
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

void prepare()
{
    static const bool ready = [] {
        char folder[] = "/tmp/web_dispatch_fuzz.XXXXXX";
        if (!::mkdtemp(folder))
            ::abort();
        const std::string home = folder;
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
    // Replies are drained while the object runs, so no write of its blocks.
    std::thread drain([client = fds[1]] {
        char buffer[4096];
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
    });
    std::thread writer([client = fds[1], input] {
        size_t sent = 0;
        while (sent < input.size()) {
            const ssize_t n =
                ::send(client, input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
    });
    {
        OVHandler handler(fds[0]);
        handler.setClientIPAddress("127.0.0.1");
        handler.setClientPort(9080);
        handler.run();
    }  // closes the server end: the drain ends
    writer.join();
    drain.join();
    ::close(fds[1]);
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
    // The settings and tool presets a command may have stored.
    KSDB db;
    for (const char* key :
         {"stakes", "filters", "toolstoploss", "tooltickoffset", "toolbackfield", "toollayfield",
          "toolfillorkill", "tooldripfeed", "toolautohedge", "toolchaser", "tooloco",
          "toolstopentry", "trainingWallet", "marketHedgeLtpOffset"})
        db.saveSetting(key, "");
    gApp.mHedgeLtpOffset.store(1);
    gApp.mSoundOn.store(true);
    return 0;
}
