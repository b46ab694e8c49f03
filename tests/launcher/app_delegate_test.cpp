// The launcher's controller with a fake platform: what it asks of the
// system, in order, with the pauses as recorded durations (no real waits).
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <numeric>

#include "launcher/app_delegate.h"
#include "launcher/launcher_environment.h"
#include "launcher/launcher_platform.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

namespace {

// The two replies differ only in LoggedIn, the field that decides whether a stop sends /logoff
// first.
const std::string kStatusOut = "Version=6.0,RPS=15,LoggedIn=false,APIPaused=false";
const std::string kStatusIn = "Version=6.0,RPS=15,LoggedIn=true,APIPaused=false";

// Records requests, spawns, opens and pauses in one ordered list, so a test can compare whole
// sequences. Logs and errors go to lists of their own, so their order relative to the events is
// not captured. The fields below the methods choose the outcomes; left at their defaults,
// installing, spawning and opening succeed while no request gets an answer.
class FakePlatform : public LauncherPlatform {
public:
    std::string httpGet(const std::string& path) override
    {
        events.push_back("GET " + path);
        // An empty string stands for a server that does not answer. The check matters because
        // calling an empty std::function throws.
        return reply ? reply(path) : "";
    }
    bool install() override
    {
        events.push_back("install");
        return installs;
    }
    bool spawnServer(const std::string& program, std::string& error) override
    {
        events.push_back("spawn " + program);
        // The text decides the result: an empty spawnError also clears the caller's error and
        // reports success. openUrl works the same way.
        error = spawnError;
        return spawnError.empty();
    }
    long serverPid() override { return 4242; }
    std::optional<std::string> serverEnded() override { return ended; }
    void afterStop() override { events.push_back("afterStop"); }
    bool openUrl(const std::string& program, const std::string& url, std::string& error) override
    {
        events.push_back("open " + (program.empty() ? "<default>" : program) + " " + url);
        error = openError;
        return openError.empty();
    }
    // Returns at once. The duration is kept twice, as an event in milliseconds for order and in a
    // running sum for the total.
    void pause(std::chrono::milliseconds duration) override
    {
        events.push_back("pause " + std::to_string(duration.count()));
        paused += duration;
    }
    void log(const std::string& text) override { logs.push_back(text); }
    void error(const std::string& line) override { errors.push_back(line); }
    void terminate() override
    {
        events.push_back("terminate");
        // Re-enters the delegate while its own call to terminate() is still on the stack, so a
        // quit is tested together with the termination request it sets off. With a null delegate
        // the call is merely recorded.
        if (delegate)
            delegate->applicationShouldTerminate();
    }

    int count(const std::string& event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }

    std::function<std::string(const std::string&)> reply;
    bool installs = true;
    std::string spawnError;
    // Unset means the spawned process still runs; a value is the text that explains how it ended.
    std::optional<std::string> ended;
    std::string openError;
    // Not owned. A test that sets it must keep the delegate alive for as long as terminate() can
    // be called.
    AppDelegate* delegate = nullptr;

    std::vector<std::string> events;
    std::vector<std::string> logs;
    std::vector<std::string> errors;
    std::chrono::milliseconds paused{0};
};

// Each test gets a new home directory and a new platform, whose event and log lists start empty.
class LauncherDelegate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This flag lives outside the fixture and a quit leaves it false, so without the reset a
        // later test in the same process would start from that value.
        stopServerOnExit = true;
        writeFile(home.file("bin/firefox"), "#!/bin/sh\n", fs::perms(0755));
    }

    // An environment whose HOME holds a blank and whose PATH has Firefox only.
    LauncherEnvironment environment() const
    {
        return LauncherEnvironment(home.file("a home"), home.file("bin"));
    }

    // Replies "" until the `n`th status request, then `text`.
    void answerFrom(int n, const std::string& text)
    {
        // The counter sits inside the lambda, hence mutable, and other paths do not advance it
        // because the comparison comes first. Each call to answerFrom starts again from zero: with
        // n = 3, two status requests get "" and the third gets the text.
        platform.reply = [n, text, seen = 0](const std::string& path) mutable {
            return path == "/getStatus" && ++seen >= n ? text : std::string();
        };
    }

    TempHome home;
    FakePlatform platform;
};

// The events recorded since a remembered position. Clamping to the size gives an empty list
// instead of an invalid range when the position lies past the end.
std::vector<std::string> after(const std::vector<std::string>& events, size_t from)
{
    return {events.begin() + static_cast<long>(std::min(from, events.size())), events.end()};
}

}  // namespace

TEST_F(LauncherDelegate, ExactlyOneOfStartAndStopIsEnabled)
{
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    answerFrom(2, kStatusOut);  // down at start-up, up at the next opening
    delegate.awakeFromNib();

    const auto& menu = delegate.menu();
    // An assertion that ends the test here, since the loop and the checks below index nine
    // entries.
    ASSERT_EQ(menu.size(), 9u);
    const char* titles[] = {"Launch in Safari",
                            "Launch in Firefox",
                            "Launch in Chrome",
                            "Launch in Brave",
                            "",
                            "Stop Orvello Server",
                            "Start Orvello Server",
                            "",
                            "Quit (Stops Orvello Server too)"};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(menu[i].title, titles[i]);
    EXPECT_EQ(menu[8].keyEquivalent, "Q");
    // Draws the menu as one character per item: '-' for a separator, '+' for enabled, '.' for
    // disabled. In ".+..-.+-+" Firefox, Start and Quit can be chosen, and Stop at index 5 cannot.
    const auto enabled = [&] {
        std::string marks;
        for (const auto& item : delegate.menu())
            marks += item.separator() ? '-' : item.enabled() ? '+' : '.';
        return marks;
    };
    EXPECT_FALSE(delegate.isServerRunning());
    EXPECT_EQ(enabled(), ".+..-.+-+");
    EXPECT_EQ(platform.logs, std::vector<std::string>{"updateMenuStatus"});

    // Opening the menu asks for the status again; this second request is the first to be answered,
    // so Stop and Start swap.
    delegate.menuNeedsUpdate();
    EXPECT_TRUE(delegate.isServerRunning());
    EXPECT_EQ(enabled(), ".+..-+.-+");

    // Browsers are looked at once: one installed now stays disabled.
    writeFile(home.file("bin/brave-browser"), "#!/bin/sh\n", fs::perms(0755));
    // Takes the server down again, so the marks must return to those at start-up, with Brave still
    // disabled although its file now exists.
    platform.reply = nullptr;
    delegate.menuNeedsUpdate();
    EXPECT_EQ(enabled(), ".+..-.+-+");
    EXPECT_FALSE(delegate.choose(3));  // Brave: no action
    EXPECT_FALSE(delegate.choose(4));  // a separator
    EXPECT_EQ(platform.logs.back(), "updateMenuStatus");
    // Opening the menu logs itself before the status update it leads to, so the two entries are
    // read from the end.
    EXPECT_EQ(platform.logs[platform.logs.size() - 2], "menuNeedsUpdate");
}

TEST_F(LauncherDelegate, StartInstallsSpawnsTheDataDirectoryServerAndPollsUntilItAnswers)
{
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    delegate.awakeFromNib();
    // Leaves the status request made at start-up out of the comparison, which then covers
    // startServer alone.
    const size_t mark = platform.events.size();
    // Set after awakeFromNib, so the count begins with the polls of the start itself.
    answerFrom(3, kStatusOut);
    delegate.startServer();
    EXPECT_TRUE(delegate.isServerRunning());
    // Each poll pauses before it asks, giving the new process time to come up. An answer on the
    // third poll ends the loop after 3 x 50 = 150 ms.
    EXPECT_EQ(after(platform.events, mark),
              (std::vector<std::string>{
                  "install", "spawn " + home.file("a home") + "/.Orvello/ovsrv", "pause 50",
                  "GET /getStatus", "pause 50", "GET /getStatus", "pause 50", "GET /getStatus"}));
    EXPECT_TRUE(platform.errors.empty());
    EXPECT_EQ(delegate.failed(), 0);
}

TEST_F(LauncherDelegate, StartThatNeverAnswersPollsTwentyTimes)
{
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    delegate.awakeFromNib();
    delegate.startServer();
    EXPECT_FALSE(delegate.isServerRunning());
    EXPECT_EQ(platform.count("spawn " + home.file("a home") + "/.Orvello/ovsrv"), 1);
    // The polling is bounded: 20 pauses of 50 ms make one second before the start gives up.
    EXPECT_EQ(platform.count("pause 50"), 20);
    EXPECT_EQ(platform.count("GET /getStatus"), 21);  // with the one at start-up
    // The pid in the message is the fake's fixed serverPid(). A process that runs without
    // answering gets this text, unlike one that has ended.
    EXPECT_EQ(platform.errors, std::vector<std::string>{
                                   "launcher: start: ovsrv (pid 4242) runs but does not answer on "
                                   "127.0.0.1:9080 after 20 polls"});
    EXPECT_EQ(delegate.failed(), 1);
}

// Three places where a start can fail, in the order they are reached: the install, the spawn, and
// a process that ends early. Each must end the start before the next step.
TEST_F(LauncherDelegate, StartFailuresStopTheStart)
{
    const LauncherEnvironment env = environment();
    {
        AppDelegate delegate(platform, env);
        platform.installs = false;
        delegate.startServer();
        // Without awakeFromNib there is no earlier status request, so the list shows that a failed
        // install leads to neither a spawn nor a poll.
        EXPECT_EQ(platform.events, std::vector<std::string>{"install"});
        EXPECT_EQ(delegate.failed(), 1);
    }
    {
        // A new platform per case keeps the failed install and the events recorded above out of
        // this one.
        FakePlatform fresh;
        fresh.spawnError = "Permission denied";
        AppDelegate delegate(fresh, env);
        delegate.startServer();
        EXPECT_EQ(fresh.count("pause 50"), 0);
        EXPECT_EQ(fresh.errors,
                  std::vector<std::string>{"launcher: start: cannot start " + home.file("a home")
                                           + "/.Orvello/ovsrv: Permission denied"});
    }
    {
        FakePlatform fresh;
        fresh.ended = "ovsrv (pid 4242) ended at once with exit status 3";
        AppDelegate delegate(fresh, env);
        delegate.startServer();
        // One pause, not twenty: the end of the process is noticed after the first wait, and its
        // text is reported in place of the polling message.
        EXPECT_EQ(fresh.count("pause 50"), 1);
        EXPECT_EQ(fresh.errors, std::vector<std::string>{
                                    "launcher: start: ovsrv (pid 4242) ended at once with exit "
                                    "status 3"});
    }
}

TEST_F(LauncherDelegate, StopSequenceLogsOffOnlyWhenLoggedIn)
{
    struct Case {
        std::string status;
        bool logoff;
    };
    // The third case shows that the match is case-sensitive: TRUE does not count as logged in. The
    // last has no server answering, yet the rest of the sequence still runs.
    for (const Case& c : {Case{kStatusIn, true}, Case{kStatusOut, false},
                          Case{"Version=6.0,RPS=15,LoggedIn=TRUE", false}, Case{"", false}}) {
        SCOPED_TRACE(c.status);
        FakePlatform fresh;
        const std::string status = c.status;
        bool stopped = false;
        // The server falls silent once /die is requested, so the closing status check gets "" and
        // no error is reported.
        fresh.reply = [&](const std::string& path) {
            if (path == "/die")
                stopped = true;
            return path == "/getStatus" && !stopped ? status : std::string();
        };
        const LauncherEnvironment env = environment();
        AppDelegate delegate(fresh, env);
        delegate.stopServer();
        // The first status request decides on the logoff, which has to come before the shutdown;
        // the last one checks that the server is gone.
        std::vector<std::string> expected = {"GET /getStatus"};
        if (c.logoff)
            expected.push_back("GET /logoff");
        for (const char* event : {"GET /shutdown", "pause 1000", "GET /die", "pause 2000",
                                  "afterStop", "GET /getStatus"})
            expected.push_back(event);
        EXPECT_EQ(fresh.events, expected);
        EXPECT_GE(fresh.paused, std::chrono::seconds(3));
        EXPECT_TRUE(fresh.errors.empty());
    }
}

TEST_F(LauncherDelegate, StopThatLeavesTheServerAnsweringIsTold)
{
    // Ignores /die and goes on answering, so the closing check of the stop finds a server and must
    // report its reply.
    platform.reply = [](const std::string& path) {
        return path == "/getStatus" ? kStatusOut : std::string();
    };
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    delegate.stopServer();
    EXPECT_EQ(platform.count("GET /die"), 1);
    EXPECT_EQ(platform.errors,
              std::vector<std::string>{"launcher: stop: the server on 127.0.0.1:9080 still answers "
                                       "after the stop: "
                                       + kStatusOut});
}

TEST_F(LauncherDelegate, QuitWithoutServerStopsOnceInAboutFourSeconds)
{
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    // Lets terminate() call back into this delegate, so the counts below also cover the
    // termination request nested inside the quit.
    platform.delegate = &delegate;
    delegate.awakeFromNib();
    delegate.quit_application();
    // The stop sequence accounts for 1000 + 2000 ms; the quit adds one more second.
    EXPECT_EQ(platform.paused, std::chrono::seconds(4));
    EXPECT_EQ(platform.count("GET /shutdown"), 1);
    EXPECT_EQ(platform.count("GET /logoff"), 0);
    EXPECT_EQ(platform.events.back(), "terminate");
    // Entry 0 is the updateMenuStatus logged by awakeFromNib.
    EXPECT_EQ(platform.logs[1], "Process is exiting");
    EXPECT_FALSE(stopServerOnExit);

    // A termination request after the quit does not stop again.
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateNow);
    EXPECT_EQ(platform.count("GET /shutdown"), 1);
}

TEST_F(LauncherDelegate, TerminationWhileRunningStopsOnce)
{
    // Keeps answering as logged in even after /die, so the second request below cannot stay quiet
    // merely because the server has gone.
    platform.reply = [](const std::string& path) {
        return path == "/getStatus" ? kStatusIn : std::string();
    };
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    delegate.awakeFromNib();
    EXPECT_TRUE(delegate.isServerRunning());
    delegate.applicationShouldTerminate();
    delegate.applicationShouldTerminate();
    EXPECT_EQ(platform.count("GET /logoff"), 1);
    EXPECT_EQ(platform.count("GET /shutdown"), 1);
    EXPECT_EQ(platform.count("GET /die"), 1);
}

// The stop's logout ended armed tools: the launcher's log says which.
TEST_F(LauncherDelegate, StopTellsTheToolsItsLogoutEnded)
{
    // The status must say LoggedIn=true, or the stop would not send /logoff and this reply would
    // never be read. The log line expected below is the CDATA text with "stop: " in front.
    platform.reply = [](const std::string& path) {
        if (path == "/logoff")
            return std::string(
                "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><message><![CDATA["
                "The logout ended 1 armed trading tool.]]></message></OVR>");
        return path == "/getStatus" ? kStatusIn : std::string();
    };
    const LauncherEnvironment env = environment();
    AppDelegate delegate(platform, env);
    delegate.awakeFromNib();
    delegate.applicationShouldTerminate();
    EXPECT_EQ(platform.count("GET /logoff"), 1);
    // Searches the whole log, so the test does not depend on where among the other entries the
    // line falls.
    EXPECT_NE(std::find(platform.logs.begin(), platform.logs.end(),
                        "stop: The logout ended 1 armed trading tool."),
              platform.logs.end());
}

TEST_F(LauncherDelegate, LaunchStartsTheServerFirstAndOpensOnlyWhenItAnswers)
{
    const LauncherEnvironment env = environment();
    const std::string firefox = home.file("bin/firefox");
    {
        AppDelegate delegate(platform, env);
        delegate.awakeFromNib();
        // Choosing a disabled item does nothing, so without this check the absence of an open
        // event would prove little.
        ASSERT_TRUE(delegate.menu()[1].enabled());
        delegate.choose(1);  // never answers: nothing opens
        EXPECT_EQ(platform.count("install"), 1);
        // rfind with position 0 can match only at the start, which makes this a prefix test
        // covering every program and address.
        EXPECT_EQ(std::count_if(platform.events.begin(), platform.events.end(),
                                [](const std::string& e) { return e.rfind("open ", 0) == 0; }),
                  0);
        // The launch is logged before its outcome is known, so the entry is there although no
        // browser opened.
        EXPECT_EQ(platform.logs[1], "Launching in Firefox!");
    }
    {
        FakePlatform fresh;
        // The first two status requests get nothing, the start-up one among them, so the launch
        // has to start the server before it can open the page.
        fresh.reply = [seen = 0](const std::string& path) mutable {
            return path == "/getStatus" && ++seen >= 3 ? kStatusOut : std::string();
        };
        AppDelegate delegate(fresh, env);
        delegate.awakeFromNib();
        delegate.launchInFirefox();
        // Firefox is opened by the full path found on PATH, not by its bare name.
        EXPECT_EQ(fresh.events.back(), "open " + firefox + " http://127.0.0.1:9080");
        EXPECT_EQ(fresh.count("install"), 1);
        // Already running: opened at once, nothing installed.
        delegate.launchInDefaultBrowser();
        EXPECT_EQ(fresh.events.back(), "open <default> http://127.0.0.1:9080");
        EXPECT_EQ(fresh.count("install"), 1);
        EXPECT_EQ(fresh.logs.back(), "Launching in the default browser!");
        // Set after two opens that worked, so the single error below belongs to this last call.
        fresh.openError = "xdg-open http://127.0.0.1:9080 failed with exit status 3";
        delegate.launchInDefaultBrowser();
        EXPECT_EQ(fresh.errors, std::vector<std::string>{
                                    "launcher: open: xdg-open http://127.0.0.1:9080 failed with "
                                    "exit status 3"});
    }
}
