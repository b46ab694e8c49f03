// The `launcher` program's control of the server: start, status, open,
// stop, the errors it tells, and its menu in a terminal; in a temporary
// HOME, on test ports, with the build's bundle or a bundle of the test's.
#include <signal.h>

#include <gtest/gtest.h>

#include "launcher/server_process.h"
#include "launcher/status_client.h"
#include "tests/app/entry_ports.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

namespace {

// A const object may be declared without an initializer only because the type supplies its own
// defaults; answers() uses those for each probe.
const LauncherRequestTimeouts kTimeouts;

// Each test gets a new fixture object, and with it its own temporary home and port. launch() runs
// the real launcher as a child process under env(), so a test judges it by exit status, output and
// the files it leaves. pidFile() and answers() look at the same server from the test's own
// process, through the launcher's classes, so the launcher's words can be checked against the
// facts.
class LauncherControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with port 0.
        port = entrytest::freeBasePort();
        ASSERT_GT(port, 0);
        address = "127.0.0.1:" + std::to_string(port);
        // A home whose path holds a blank.
        homeDir = home.file("my home");
        // Only the home is made. `data` is just a path at this point: creating that directory is
        // left to the launcher.
        fs::create_directories(homeDir);
        data = homeDir + "/.Orvello";
    }

    std::vector<std::string> env(const std::optional<std::string>& path = std::nullopt) const
    {
        std::map<std::string, std::optional<std::string>> changes = {
            {"HOME", homeDir}, {"OVSRV_BASE_PORT", std::to_string(port)}};
        // Without `path` the changes hold no PATH entry at all; with it, PATH is exactly that
        // string, which lets a test hide the machine's own browsers.
        if (path)
            changes["PATH"] = *path;
        return environmentWith(changes);
    }

    RunResult launchFrom(const std::string& launcher, const std::vector<std::string>& args,
                         const std::optional<std::string>& path = std::nullopt)
    {
        std::vector<std::string> argv = {launcher};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, env(path), home.file("scratch"));
    }
    RunResult launch(const std::vector<std::string>& args,
                     const std::optional<std::string>& path = std::nullopt)
    {
        return launchFrom((bundleDir() / "launcher").string(), args, path);
    }

    // A bundle of the test's own whose "ovsrv" is `server`: a copy of the
    // build's launcher beside it (the launcher installs from its own
    // directory).
    std::string ownBundle(const std::string& server)
    {
        const fs::path root = home.file("own bundle");
        makeBundle(root, "6.0", server);
        // Overwriting matters because a test may call this twice with different servers; copy_file
        // would otherwise throw on the launcher already there.
        fs::copy_file(bundleDir() / "launcher", root / "launcher",
                      fs::copy_options::overwrite_existing);
        return (root / "launcher").string();
    }

    // A program on `dir` that records its arguments in `dir`/<name>.args.
    static void recorder(const fs::path& dir, const std::string& name)
    {
        // The path is quoted inside the script because `dir` may hold a blank. Each run truncates
        // the file, so it shows the last call only: one argument gives that argument and a
        // newline.
        writeFile(dir / name,
                  "#!/bin/sh\necho \"$@\" > \"" + (dir / (name + ".args")).string() + "\"\n",
                  fs::perms(0755));
    }

    std::optional<pid_t> pidFile() const { return LauncherServerProcess(data).pidFromFile(); }
    // An empty body counts as no answer, so this is true only when /getStatus returned some text.
    bool answers() const { return !launcherRequest(port, "/getStatus", kTimeouts).body.empty(); }

    TempHome home;
    int port = 0;
    std::string address;
    std::string homeDir;
    std::string data;
};

}  // namespace

// The steps share one server and build on each other: the pid read after the first start is what
// the status, the second start and the stop are checked against.
TEST_F(LauncherControl, StartStatusOpenAndStopTheRealServer)
{
    const RunResult started = launch({"start"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    const auto pid = pidFile();
    ASSERT_TRUE(pid);
    EXPECT_NE(started.out.find("ovsrv runs at " + address + " (pid " + std::to_string(*pid) + ")"),
              std::string::npos)
        << started.out;
    EXPECT_TRUE(answers());
    EXPECT_TRUE(launcherServerAlive(*pid));
    EXPECT_EQ(modeOf(data + "/ovsrv.pid"), 0600u);
    EXPECT_EQ(modeOf(data + "/ovsrv.out"), 0600u);
    EXPECT_TRUE(linesStarting(started.err, "launcher: ").empty()) << started.err;

    const RunResult status = launch({"status"});
    EXPECT_EQ(status.exitCode, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test; more lines may
    // follow.
    EXPECT_EQ(status.out.rfind("ovsrv at " + address + ": running\n", 0), 0u) << status.out;
    EXPECT_NE(
        status.out.find(data + "/ovsrv.pid: pid " + std::to_string(*pid) + ", a running ovsrv"),
        std::string::npos)
        << status.out;

    // Running already: nothing is started or installed again.
    const RunResult again = launch({"start"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Comparing the whole output, not a part of it, shows that no installation lines were printed
    // either.
    EXPECT_EQ(again.out, "ovsrv already runs at " + address + "\n");
    EXPECT_EQ(pidFile(), pid);

    const fs::path bin = home.file("bin");
    recorder(bin, "firefox");
    recorder(bin, "xdg-open");
    // The recorders' directory comes first, so they are found ahead of a browser installed in the
    // system directories.
    const std::string path = bin.string() + ":/usr/bin:/bin";
    const RunResult firefox = launch({"open", "firefox"}, path);
    EXPECT_EQ(firefox.exitCode, 0) << firefox.err;
    EXPECT_TRUE(waitForText(bin / "firefox.args", "http://" + address + "\n"));
    const RunResult byDefault = launch({"open"}, path);
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
    // Read at once, without the wait used for Firefox: xdg-open is expected to have ended before
    // the launcher returns, as its exit status is reported too.
    EXPECT_EQ(readFile(bin / "xdg-open.args"), "http://" + address + "\n");

    const auto before = std::chrono::steady_clock::now();
    const RunResult stopped = launch({"stop"});
    // The stop pauses between its steps, and env() does not shorten the pauses, so a stop that
    // returns sooner has skipped some of them.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(stopped.out, "Nothing answers on " + address + " now.\n");
    EXPECT_FALSE(answers());
    EXPECT_FALSE(launcherServerAlive(*pid));
    EXPECT_FALSE(fs::exists(data + "/ovsrv.pid"));
}

TEST_F(LauncherControl, FailuresAreToldOnOneLineWithStatusOne)
{
    // A server that ends at once: its status and its last lines.
    std::string launcher = ownBundle("#!/bin/sh\necho starting\necho \"no luck\" >&2\nexit 3\n");
    RunResult result = launchFrom(launcher, {"start"});
    EXPECT_EQ(result.exitCode, 1);
    auto errors = linesStarting(result.err, "launcher: ");
    ASSERT_EQ(errors.size(), 1u) << result.err;
    // The test cannot know the pid of a server that has already ended, so the message is matched
    // in two parts, before and after the number.
    EXPECT_EQ(errors[0].rfind("launcher: start: ovsrv (pid ", 0), 0u);
    EXPECT_NE(errors[0].find(") ended at once with exit status 3; the last lines of " + data
                             + "/ovsrv.out:"),
              std::string::npos)
        << errors[0];
    // "starting" went to standard output and "no luck" to standard error; finding both shows that
    // ovsrv.out collects the two streams. The indent keeps these lines out of the count of
    // "launcher: " lines.
    EXPECT_NE(result.err.find("\n  starting\n  no luck\n"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(data + "/ovsrv.pid"));

    // A server that runs and never answers: named with its pid.
    launcher = ownBundle("#!/bin/sh\nexec /bin/sleep 20\n");
    // Because of exec, sleep keeps the shell's pid, so the kill below reaches the sleeper itself.
    // The sleep has to outlast the launcher's polls, or the failure would be that of a server that
    // ended.
    result = launchFrom(launcher, {"start"});
    EXPECT_EQ(result.exitCode, 1);
    // Here the pid file stays, unlike after a server that ended at once, since the process still
    // runs.
    const auto sleeper = pidFile();
    ASSERT_TRUE(sleeper);
    // Comparing the whole vector checks the number of error lines as well as their text.
    EXPECT_EQ(linesStarting(result.err, "launcher: "),
              std::vector<std::string>{"launcher: start: ovsrv (pid " + std::to_string(*sleeper)
                                       + ") runs but does not answer on " + address
                                       + " after 20 polls"});
    ::kill(*sleeper, SIGKILL);

    // No browser program.
    const fs::path empty = home.file("empty");
    // This directory becomes the whole PATH, so browsers installed on the test machine cannot be
    // found.
    fs::create_directories(empty);
    result = launch({"open", "firefox"}, empty.string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesStarting(result.err, "launcher: "),
              std::vector<std::string>{
                  "launcher: open: no Firefox found (looked for firefox, firefox-esr on PATH)"});

    // Another program answering the address: its line, nothing started.
    fs::remove_all(data);
    // It lives to the end of the test, so the `open` cases below also find the address answered.
    FakeServer other(home.file("other"), {"reply", "404", "<html>Not Found</html>"}, port);
    ASSERT_EQ(other.port(), port);
    result = launch({"start"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesStarting(result.err, "launcher: "),
              std::vector<std::string>{"launcher: start: another program answers on " + address
                                       + ": <html>Not Found</html>"});
    // The data directory was removed just before, so its absence shows that the start was refused
    // before anything was installed.
    EXPECT_FALSE(fs::exists(data));

    // With the address answering, xdg-open missing or failing.
    result = launch({"open"}, empty.string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesStarting(result.err, "launcher: "),
              std::vector<std::string>{"launcher: open: xdg-open not found on PATH: there is no "
                                       "default browser to open http://"
                                       + address});
    // The script's status 4 appears only in the message; the launcher itself still ends with 1.
    writeFile(empty / "xdg-open", "#!/bin/sh\nexit 4\n", fs::perms(0755));
    result = launch({"open"}, empty.string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesStarting(result.err, "launcher: "),
              std::vector<std::string>{"launcher: open: " + (empty / "xdg-open").string()
                                       + " http://" + address + " failed with exit status 4"});
}

// The menu's output gathers in one file that is never cleared, so each wait looks for text that no
// earlier display contained, and later checks count or compare occurrences.
TEST_F(LauncherControl, MenuStartsStopsAndQuitsTheRealServer)
{
    const fs::path out = home.file("menu.out");
    Child menu({(bundleDir() / "launcher").string(), "menu"}, env(), out, home.file("menu.err"));
    // The prompt comes after the items, so once it is there the file holds a complete first menu.
    ASSERT_TRUE(waitForText(out, "Choose an item: "));
    const std::string first = readFile(out);
    // Both items are matched with their line ends: an enabled item has nothing after its label, so
    // a wrong "(disabled)" on either would break the match.
    EXPECT_NE(first.find("  6  Stop Orvello Server  (disabled)\n  7  Start Orvello Server\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("  1  Launch in Safari  (disabled)\n"), std::string::npos);
    EXPECT_NE(first.find("  9  Quit (Stops Orvello Server too)  [Q]\n"), std::string::npos);

    menu.send("7\n");
    ASSERT_TRUE(
        waitForText(out, "  6  Stop Orvello Server\n  7  Start Orvello Server  (disabled)\n", 60s))
        << readFile(out) << readFile(home.file("menu.err"));
    const auto pid = pidFile();
    ASSERT_TRUE(pid);
    EXPECT_TRUE(answers());

    menu.send("7\n");  // disabled now
    ASSERT_TRUE(waitForText(out, "\"Start Orvello Server\" is disabled.\n"));
    menu.send("6\n");
    // Stopped and reaped by the menu: no zombie is left behind.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // On Linux the /proc entry of a dead process remains until its parent has waited for it, so
    // its disappearance proves the reaping and not just the end.
    while (fs::exists("/proc/" + std::to_string(*pid))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(*pid)));
    // The display after the stop shows start enabled again.
    const auto displays = [&] {
        const std::string text = readFile(out);
        size_t count = 0;
        for (size_t at = text.find("Choose an item: "); at != std::string::npos;
             at = text.find("Choose an item: ", at + 1))
            ++count;
        return count;
    };
    // Four prompts are due: the first display, then one each after the start, the refused second
    // start and the stop. The deadline is the one set above, so both waits together take at most
    // about 30 seconds.
    while (displays() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const std::string shown = readFile(out);
    const std::string stopped = "  6  Stop Orvello Server  (disabled)\n  7  Start Orvello Server\n";
    // The first and last occurrence differ only if the text appears at least twice: in the opening
    // menu and again after the stop. One occurrence, or none, makes both searches equal and fails
    // the check.
    EXPECT_NE(shown.rfind(stopped), shown.find(stopped)) << shown;
    EXPECT_FALSE(fs::exists(data + "/ovsrv.pid"));

    menu.send("q\n");
    ASSERT_TRUE(menu.ended(30s));
    EXPECT_EQ(menu.exitCode(), 0) << readFile(home.file("menu.err"));
    const std::string err = readFile(home.file("menu.err"));
    EXPECT_NE(err.find("]: Process is exiting\n"), std::string::npos) << err;
    EXPECT_TRUE(linesStarting(err, "launcher: ").empty()) << err;
}

TEST_F(LauncherControl, MenuEndsOnEndOfInputOrSignalStoppingOnce)
{
    struct Case {
        const char* name;
        int signal;  // 0: end of input
    };
    // Each round binds the same port again. The menu is declared after the server and so destroyed
    // before it, and the server's own end must free the port for the next case.
    for (const Case c : {Case{"end of input", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT},
                         Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = home.file(c.name);
        // A stand-in that answers like a logged-in server and never stops.
        FakeServer server(dir, {"reply", "200", "Version=6.0,RPS=15,LoggedIn=true"}, port);
        ASSERT_EQ(server.port(), port);
        // The stop's pauses give a stand-in that never stops nothing: 100 ms
        // each instead of seconds.
        std::vector<std::string> menuEnv = env();
        menuEnv.push_back("OVSRV_LAUNCHER_PAUSE_MS=100");
        Child menu({(bundleDir() / "launcher").string(), "menu"}, menuEnv, dir / "menu.out",
                   dir / "menu.err");
        ASSERT_TRUE(waitForText(dir / "menu.out", "Choose an item: "));
        EXPECT_NE(readFile(dir / "menu.out").find("  7  Start Orvello Server  (disabled)\n"),
                  std::string::npos);
        if (c.signal)
            menu.signal(c.signal);
        else
            menu.closeInput();
        ASSERT_TRUE(menu.ended(30s));
        // It still answers: told, status 1.
        EXPECT_EQ(menu.exitCode(), 1);
        EXPECT_EQ(linesStarting(readFile(dir / "menu.err"), "launcher: "),
                  std::vector<std::string>{"launcher: stop: the server on " + address
                                           + " still answers after the stop: Version=6.0,RPS=15,"
                                             "LoggedIn=true"});
        int shutdowns = 0, logoffs = 0, dies = 0;
        for (const auto& [conn, head] : server.requests()) {
            // The blank after the path makes the match exact: "GET /shutdown HTTP/1.1" adds 1, a
            // longer path adds 0. Other requests, such as status polls, are not counted.
            shutdowns += head.rfind("GET /shutdown ", 0) == 0;
            logoffs += head.rfind("GET /logoff ", 0) == 0;
            dies += head.rfind("GET /die ", 0) == 0;
        }
        EXPECT_EQ(shutdowns, 1);
        EXPECT_EQ(logoffs, 1);
        EXPECT_EQ(dies, 1);
    }
}

// The shell closes descriptor 0 with <&- and takes the launcher's path as $0, the argument after
// the script. As exec replaces the shell, the exit status seen here is the launcher's own.
TEST_F(LauncherControl, MenuWithoutStandardInputQuits)
{
    // Closed, not empty: the launcher's next descriptor must not take its place.
    Child menu({"/bin/sh", "-c", "exec \"$0\" menu <&-", (bundleDir() / "launcher").string()},
               env(), home.file("menu.out"), home.file("menu.err"));
    // A newly opened file gets the lowest free descriptor, here 0. If the menu then read that file
    // as its input, it might not see the end of input it must quit on.
    ASSERT_TRUE(menu.ended(30s));
    EXPECT_EQ(menu.exitCode(), 0);
    EXPECT_NE(readFile(home.file("menu.err")).find("]: Process is exiting\n"), std::string::npos);
}
