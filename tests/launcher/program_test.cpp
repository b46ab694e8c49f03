// The `launcher` program of the build's bundle, in a temporary HOME, with
// the server on test ports.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/app/entry_ports.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

namespace {

std::string launcher() { return (bundleDir() / "launcher").string(); }

// Only the child's copy of the environment changes; the test process keeps its own HOME and port
// setting.
std::vector<std::string> envFor(const TempHome& home, int port)
{
    return environmentWith({{"HOME", home.path()}, {"OVSRV_BASE_PORT", std::to_string(port)}});
}

// `launcher status` until it says running, at most `bound`.
RunResult statusWhenRunning(const TempHome& home, int port, std::chrono::seconds bound)
{
    // The deadline is checked after an attempt, so status runs at least once, and the last run may
    // end past the bound. On giving up, the last failed result is returned for the caller to
    // print.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    RunResult status;
    do {
        status = run({launcher(), "status"}, envFor(home, port), home.file("scratch"));
        if (status.exitCode == 0)
            break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return status;
}

}  // namespace

TEST(LauncherProgram, BundleInstallsAServerThatStartsAndAnswers)
{
    TempHome home;
    const int port = entrytest::freeBasePort();
    ASSERT_GT(port, 0);
    const RunResult install =
        run({launcher(), "install"}, envFor(home, port), home.file("scratch"));
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // A fresh HOME holds no installation, hence version 0 and the full copy.
    EXPECT_EQ(install.out, "installedVersion=0\nInstalling new version\nCopying from "
                               + bundleDir().string() + "\nFile copy complete.\n");
    EXPECT_EQ(install.err, "");
    // modeOf does not follow links, so a symbolic link in place of the directory would fail here
    // too.
    EXPECT_EQ(modeOf(home.file(".Orvello")), 0700u);
    EXPECT_TRUE(fs::exists(home.file(".Orvello/htdocs/currentversion.txt")));

    // Declared after home, so the server is killed and reaped before home is destroyed.
    Child server({home.file(".Orvello/ovsrv")}, envFor(home, port), home.file("ovsrv.out"),
                 home.file("ovsrv.err"));
    const RunResult status = statusWhenRunning(home, port, 60s);
    ASSERT_EQ(status.exitCode, 0) << status.out << status.err << readFile(home.file("ovsrv.err"));
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // The request passes the server's loopback guard and reads its status line.
    std::istringstream staged(
        readFile(bundleDir() / "Products/usr/local/bin/htdocs/currentversion.txt"));
    std::string version;
    // Extraction stops at white space, which drops the file's line end; the expected version thus
    // follows the bundle.
    staged >> version;
    EXPECT_EQ(status.out,
              "ovsrv at " + address + ": running\nlogged in: no\nreply: Version=" + version
                  + ",RPS=15,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok\n");
}

TEST(LauncherProgram, StatusWithoutServerAndUsage)
{
    TempHome home;
    const int port = entrytest::freeBasePort();
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    RunResult result = run({launcher(), "status"}, envFor(home, port), home.file("scratch"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "ovsrv at " + address + ": not running (connection refused)\n");

    {
        // Here something listens, so the message must tell a time-out from the refused connection
        // above.
        FakeServer silent(home.file("silent"), {"silent"});
        ASSERT_GT(silent.port(), 0);
        result = run({launcher(), "status"}, envFor(home, silent.port()), home.file("scratch"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "ovsrv at 127.0.0.1:" + std::to_string(silent.port())
                                  + ": does not answer (timed out)\n");
    }
    {
        // Even a 404 page counts as running. Its escape byte must not reach the terminal: \x1b[31m
        // is printed as ?[31m.
        FakeServer other(home.file("other"), {"reply", "404", "<html>\x1b[31mNot here</html>\n"});
        ASSERT_GT(other.port(), 0);
        result = run({launcher(), "status"}, envFor(home, other.port()), home.file("scratch"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out,
                  "ovsrv at 127.0.0.1:" + std::to_string(other.port())
                      + ": running\nlogged in: no\nreply: <html>?[31mNot here</html>\n");
    }

    // No command, an unknown one and a surplus argument all give 2, apart from the 1 of a server
    // that is not running.
    for (const auto& args :
         {std::vector<std::string>{launcher()}, std::vector<std::string>{launcher(), "unknown"},
          std::vector<std::string>{launcher(), "status", "extra"}}) {
        result = run(args, envFor(home, port), home.file("scratch"));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err.rfind("usage: launcher ", 0), 0u) << result.err;
    }
}
