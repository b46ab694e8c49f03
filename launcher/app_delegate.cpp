/*
 * Drives a server process and browser launches through the platform interface, with the menu kept
 * as data. choose() turns a menu position into an action; the start, stop and launch sequences
 * then issue the platform calls in a fixed order. They share a cached running flag, which
 * getServerStatus() refreshes: it settles whether start or stop has an action and whether a launch
 * must first start the server. awakeFromNib() has to run before updateMenuStatus() or
 * menuNeedsUpdate(), since these index into the menu it builds.
 */
#include "launcher/app_delegate.h"

#include "launcher/launcher_environment.h"
#include "launcher/launcher_platform.h"
#include "launcher/status_client.h"

bool stopServerOnExit = true;

namespace {

using namespace std::chrono_literals;

// A start polls the status this often, this far apart.
constexpr int kStartPolls = 20;
// Twenty polls at 50 ms give a starting server at least 1 s, plus the time the status requests
// take.
constexpr auto kPollPause = 50ms;

}  // namespace

AppDelegate::AppDelegate(LauncherPlatform& platform, const LauncherEnvironment& environment)
    : mPlatform(platform),
      mEnvironment(environment)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::fail(const std::string& line)
{
    ++mFailures;
    mPlatform.error("launcher: " + line);
}

void AppDelegate::awakeFromNib()
{
    // The order is fixed by other code: positions 0 to 3 pair with the presence array below, and
    // kStopItem (5) and kStartItem (6) count the separator at 4. Inserting or moving an item means
    // changing those as well.
    mMenu = {
        {"Launch in Safari", Action::launchInSafari, ""},
        {"Launch in Firefox", Action::launchInFirefox, ""},
        {"Launch in Chrome", Action::launchInChrome, ""},
        {"Launch in Brave", Action::launchInBrave, ""},
        {},
        {"Stop Orvello Server", Action::stopServer, ""},
        {"Start Orvello Server", Action::startServer, ""},
        {},
        {"Quit (Stops Orvello Server too)", Action::quitApplication, "Q"},
    };
    // Presence is looked at once: an absent browser's item stays disabled.
    const bool present[] = {mEnvironment.hasSafari(), mEnvironment.hasFirefox(),
                            mEnvironment.hasChrome(), mEnvironment.hasBrave()};
    for (size_t i = 0; i < 4; ++i)
        if (!present[i])
            mMenu[i].action = Action::none;
    mIsServerRunning = false;
    getServerStatus();
    updateMenuStatus();
}

void AppDelegate::getServerStatus()
{
    mIsServerRunning = false;
    mLastStatus = mPlatform.httpGet("/getStatus");
    mIsServerRunning = launcherReplyRunning(mLastStatus);
}

void AppDelegate::updateMenuStatus()
{
    mPlatform.log("updateMenuStatus");
    // Exactly one of the two items has an action afterwards: with the flag set, position 6 gets
    // none and position 5 gets stopServer.
    mMenu[kStartItem].action = mIsServerRunning ? Action::none : Action::startServer;
    mMenu[kStopItem].action = mIsServerRunning ? Action::stopServer : Action::none;
}

void AppDelegate::menuNeedsUpdate()
{
    mPlatform.log("menuNeedsUpdate");
    getServerStatus();
    updateMenuStatus();
}

bool AppDelegate::installOrvello()
{
    if (mPlatform.install())
        return true;
    ++mFailures;  // the installation told its own line
    return false;
}

// The running flag is not tested before installing and spawning; the callers see to that, launch()
// by its own test and choose() because the start item has no action while the menu shows a running
// server. The menu itself is not updated here, so its enabling changes at the next
// menuNeedsUpdate().
void AppDelegate::startServer()
{
    if (!installOrvello())
        return;
    const std::string program = mEnvironment.dataDir() + "/ovsrv";
    std::string error;
    if (!mPlatform.spawnServer(program, error)) {
        fail("start: cannot start " + program + ": " + error);
        return;
    }
    // Each round pauses, asks for the status, and only then looks for an ended process, so an
    // early exit is reported at once instead of after all the polls. A server that first answers
    // on the third poll ends the loop after 150 ms of pauses.
    for (int poll = 0; poll < kStartPolls && !mIsServerRunning; ++poll) {
        mPlatform.pause(kPollPause);
        getServerStatus();
        if (mIsServerRunning)
            break;
        if (const auto ended = mPlatform.serverEnded()) {
            fail("start: " + *ended);
            return;
        }
    }
    // Every poll above looked for the server's end.
    if (!mIsServerRunning)
        fail("start: ovsrv (pid " + std::to_string(mPlatform.serverPid())
             + ") runs but does not answer on " + launcherServerAddress() + " after "
             + std::to_string(kStartPolls) + " polls");
}

namespace {

// The text of a logout reply's message ("" when it has none).
std::string loggedOffMessage(const std::string& reply)
{
    const std::string open = "<message><![CDATA[";
    const std::size_t from = reply.find(open);
    if (from == std::string::npos)
        return std::string();
    // The search for the end starts behind the opening text. With the 18-character opening at 10
    // and the end at 31, the result is the 3 characters from 28; a missing end gives an empty
    // text.
    const std::size_t to = reply.find("]]></message>", from + open.size());
    return to == std::string::npos ? std::string()
                                   : reply.substr(from + open.size(), to - from - open.size());
}

}  // namespace

// The logout comes first because it needs a server that still answers, and it is sent only when
// the status reply says logged in. The closing check uses its own reply, so the running flag and
// the last status keep their values until the next getServerStatus().
void AppDelegate::stopServer()
{
    // Each request goes out whatever the one before it gave.
    if (launcherReplyLoggedIn(mPlatform.httpGet("/getStatus"))) {
        // The armed tools the logout ended, and the positions they leave open.
        if (const std::string ended = loggedOffMessage(mPlatform.httpGet("/logoff"));
            !ended.empty())
            mPlatform.log("stop: " + ended);
    }
    mPlatform.httpGet("/shutdown");
    mPlatform.pause(1s);
    mPlatform.httpGet("/die");
    mPlatform.pause(2s);
    mPlatform.afterStop();
    const std::string after = mPlatform.httpGet("/getStatus");
    if (launcherReplyRunning(after))
        fail("stop: the server on " + launcherServerAddress()
             + " still answers after the stop: " + launcherReplyLine(after));
}

void AppDelegate::launch(const char* logText, const std::string& program)
{
    mPlatform.log(logText);
    // The decision rests on the flag from the last refresh; no new status request is made here.
    // When the start fails, startServer() has already told and counted the failure, so the second
    // test returns without another line.
    if (!mIsServerRunning)
        startServer();
    if (!mIsServerRunning)
        return;
    std::string error;
    if (!mPlatform.openUrl(program, launcherServerUrl(), error))
        fail("open: " + error);
}

void AppDelegate::launchInSafari()
{
    // Safari has no Linux build: its item never has an action here.
    mPlatform.log("Launching in Safari!");
    fail("open: Safari has no Linux build");
}

void AppDelegate::launchInFirefox()
{
    launch("Launching in Firefox!", mEnvironment.firefoxProgram());
}

void AppDelegate::launchInChrome()
{
    launch("Launching in Chrome...", mEnvironment.chromeProgram());
}

void AppDelegate::launchInBrave() { launch("Launching in Brave!", mEnvironment.braveProgram()); }

void AppDelegate::launchInDefaultBrowser() { launch("Launching in the default browser!", ""); }

void AppDelegate::quit_application()
{
    mPlatform.log("Process is exiting");
    stopServer();
    // Cleared before terminate(), so that a termination request arriving through
    // applicationShouldTerminate() does not run the stop sequence a second time.
    stopServerOnExit = false;
    mPlatform.pause(1s);
    mPlatform.terminate();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    if (stopServerOnExit)
        stopServer();
    stopServerOnExit = false;
    return TerminateReply::terminateNow;
}

bool AppDelegate::choose(size_t position)
{
    // The range test must precede the indexing. Separators have no action and are refused here
    // like disabled items. A true result means that the action ran, not that it succeeded;
    // failures show in failed().
    if (position >= mMenu.size() || !mMenu[position].enabled())
        return false;
    switch (mMenu[position].action) {
    case Action::none: return false;
    case Action::launchInSafari: launchInSafari(); break;
    case Action::launchInFirefox: launchInFirefox(); break;
    case Action::launchInChrome: launchInChrome(); break;
    case Action::launchInBrave: launchInBrave(); break;
    case Action::stopServer: stopServer(); break;
    case Action::startServer: startServer(); break;
    case Action::quitApplication: quit_application(); break;
    }
    return true;
}
