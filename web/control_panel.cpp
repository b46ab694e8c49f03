// The control panel page and the commands that answer with it: "/traceon",
// "/traceoff", "/traceAPICalls", "/traceAPICallsOff" and "/admin"
// ("/setMaxRate" is in status_commands.cpp).
#include "web/control_panel.h"

#include <string_view>

#include "app/app.h"
#include "app/entry.h"
#include "foundation/conversions.h"
#include "foundation/trace.h"
#include "app/build_version.h"
#include "web/handler.h"
#include "web/login_commands.h"

namespace {

constexpr int kDefaultTraceLevel = 5;
// The first port of the running server (all six serve the same pages).
std::string home() { return "http://127.0.0.1:" + AsString(gBasePort) + "/"; }

// home() already ends in "/", so targets are given without a leading one: "shutdown" leads to
// "/shutdown". Target and text are written as they stand, without escaping.
void appendLink(std::string& page, std::string_view target, std::string_view text)
{
    page += "<p><a href=\"";
    page += home();
    page += target;
    page += "\">";
    page += text;
    page += "</a></p>";
}

void respondPage(OVHandler& handler, const std::string& page)
{
    handler.respondHTTP(200, "Success", "text/html", page);
}

}  // namespace

// Reads the live state on each call, so a command must make its change before asking for the page
// if the page is to show it.
std::string ovControlPanelPage()
{
    std::string page = "<html><head></head><body><h1>Control Panel</h1><h2>Status</h2><p>Orvello "
                       + gBuildVersion + " is running</p><p>Trace is ";
    // Read once, so the test and the number shown agree even if another connection changes the
    // level meanwhile. Levels of 0 and below show as off, including -2, which still keeps some
    // lines.
    const int level = gTrace.getTraceLevel();
    if (level >= 1)
        page += "on. Trace file is [" + gTrace.getTraceFile() + "]. Trace level is "
                + AsString(level, 10) + ".";
    else
        page += "off";
    page += "</p><h2>Options</h2>";
    appendLink(page, "index.html?Exchange=0&Market=0", "Orvello Home Page");
    if (gOSName == "windows")
        appendLink(page, "shutdown", "Shutdown Orvello");
    // Offers the opposite of the current state, so only one of the two links appears.
    if (gApp.mCountAPICalls.load())
        appendLink(page, "traceAPICallsOff", "Stop Counting Calls to Betfair API");
    else
        appendLink(page, "traceAPICalls", "Count Calls to Betfair API");
    for (const char* each : {"5", "4", "3", "2", "1"})
        appendLink(page, std::string("traceon?level=") + each,
                   std::string("Turn trace on (level ") + each + ")");
    appendLink(page, "traceoff", "Turn trace off");
    page += "<p>Maximum polling rate is set to " + AsString(gMaxRate.load(), 10)
            + " Betfair API calls per second.</p>";
    for (const char* each : {"7", "10", "15", "20"})
        appendLink(page, std::string("setMaxRate?MaxRate=") + each,
                   std::string("Set max API rate to ") + each + " per second.");
    page += "</body></html>";
    return page;
}

std::string ovClosingPage()
{
    return "<html><head></head><body><h1>Control Panel</h1><h2>Status</h2><p>Orvello "
           + gBuildVersion + " has shutdown</p></body></html>";
}

// The links send levels 5 to 1, as in "traceon?level=3"; without the parameter the default level
// applies. The page is built after the change and so shows the new level.
bool OVHandler::traceOn()
{
    std::string level;
    // Any whole number is taken: 0 and -1 turn the trace off, -2 keeps
    // level-0 lines only. No file: the trace file stays.
    gTrace.init(getParameter("level", level) ? AsInt(level.c_str()) : kDefaultTraceLevel, nullptr);
    respondPage(*this, ovControlPanelPage());
    return true;
}

// Serves three paths, told apart by the request path. The last branch takes whatever is not named
// above it, so another path routed here would stop the counting unless it gets its own branch.
bool OVHandler::traceStuff()
{
    if (requestPath == "/traceoff") {
        gTrace.init(-1, nullptr);
    } else if (requestPath == "/traceAPICalls") {
        // The monitor is set up before the flag is raised, so a thread that sees counting on finds
        // it started.
        gTrace.initCallMonitor();
        gApp.mCountAPICalls.store(true);
    } else {
        gApp.mCountAPICalls.store(false);  // the counter file stays open
    }
    respondPage(*this, ovControlPanelPage());
    return true;
}

// Changes nothing; it only shows the current state.
bool OVHandler::admin()
{
    respondPage(*this, ovControlPanelPage());
    return true;
}
