// The server's own status commands, run on the connection's thread: the
// version, the launcher's status line, the application status, the API
// pause flag, the call rate and "/shutdown". None needs a login.
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/entry.h"
#include "exchange/betfair_ng.h"
#include "exchange/book_reads.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "foundation/ovr_reply.h"
#include "net/run_flag.h"
#include "app/build_version.h"
#include "web/control_panel.h"
#include "web/handler.h"
#include "web/handler_stop.h"
#include "web/login_commands.h"
#include "web/parameter_check.h"

namespace {

constexpr int kRateWhenAbsent = 7;
constexpr int kLowestRate = 5;
constexpr int kHighestRate = 20;
constexpr int kRateOutOfRange = 20;  // also for a rate below the lowest

// The rate "/setMaxRate" takes from its parameter.
int requestedRate(const OVHandler& handler)
{
    std::string text;
    if (!handler.getParameter("MaxRate", text))
        return kRateWhenAbsent;
    text = Trim(text, true);
    long long rate = gMaxRate.load();
    if (!text.empty()) {
        // Read wide: a number past the int range is out of range, not wrapped.
        errno = 0;
        rate = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == ERANGE)
            return kRateOutOfRange;
    }
    return rate < kLowestRate || rate > kHighestRate ? kRateOutOfRange : static_cast<int>(rate);
}

}  // namespace

bool OVHandler::getVersion()
{
    ovRespondXML(*this, ovReply(0, {}, "<Version>" + gBuildVersion + "</Version>"));
    return true;
}

bool OVHandler::getStatus()
{
    respondHTTP(
        200, "Success", "text/plain",
        "Version=" + gBuildVersion + ",RPS=" + AsString(gMaxRate.load(), 10)
            + ",LoggedIn=" + gApp.isLoggedIn() + ",APIPaused=" + gApp.APIPaused()
            + ",ClockOffset=" + std::to_string(pelkBetfairNg::exchangeClockOffset()) + ",BookReads="
            + (ngBookReads::shared().failing(pelkClock::monotonicMilliseconds()) ? "failing" : "ok")
            // The exchange refused this session: the page logs off.
            + (gApp.isLoggedIn() == "true" && pelkBetfairNg::currentSessionRefused()
                   ? ",Session=expired"
                   : ""));
    return true;
}

bool OVHandler::appStatus()
{
    ovRespondXML(*this, gApp.appStatus());
    return true;
}

bool OVHandler::pauseAPI()
{
    ovRespondXML(*this, gApp.pauseAPI());
    return true;
}

bool OVHandler::resumeAPI()
{
    ovRespondXML(*this, gApp.resumeAPI());
    return true;
}

bool OVHandler::setMaxRate()
{
    // One rate change at a time: two interleaved writes of the file left
    // "70" (restored unbounded by the next login) or a rate the file did not hold.
    static std::mutex& changing = *new std::mutex;
    {
        std::lock_guard<std::mutex> hold(changing);
        const int rate = requestedRate(*this);
        gMaxRate.store(rate);
        OVApp::saveFileData("MaxPollRate", AsString(rate, 10));  // a failed write is not reported
    }
    respondHTTP(200, "Success", "text/html", ovControlPanelPage());
    return true;
}

bool OVHandler::shutdown()
{
    gApp.logout();  // in every state; its reply is not used
    respondHTTP(200, "Success", "text/html", ovClosingPage());
    ovHandlerPause(1);
    // Elsewhere the process keeps serving: the launcher ends it with "/die".
    if (gOSName == "windows")
        gIsRunningInd.store(0);
    return true;
}
