// `launcher stop` of a server logged in to the local test exchange: the
// logout comes before the shutdown, and the exchange sees it.
#include <gtest/gtest.h>

#include "launcher/server_process.h"
#include "launcher/status_client.h"
#include "tests/app/entry_ports.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

using namespace launchertest;

namespace {

// Logs a server in to the test exchange, stops it through the launcher, and checks the process,
// the exchange's logout count and the server's trace. The trace is turned on before the login, and
// the pid is read while the server still runs. postLogin writes the HTTP request by hand;
// Connection: close lets it read until the server hangs up. It returns an empty string when it
// cannot connect, which the caller's check of the login reply turns into a failure.
std::string postLogin(int port, const std::string& body)
{
    const int fd = entrytest::connectLoopback(port);
    if (fd < 0)
        return "";
    const std::string request = "POST /login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                                + "\r\nConnection: close\r\nContent-Length: "
                                + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!::write(fd, request.data(), request.size());
    std::string reply = entrytest::readAll(fd);
    ::close(fd);
    return reply;
}

}  // namespace

TEST(LauncherStopLoggedIn, LogsOffBeforeTheShutdownAndTheExchangeSeesIt)
{
    TempHome home;
    TestExchange exchange;
    ASSERT_TRUE(exchange.ready()) << "test exchange not running";
    ASSERT_TRUE(exchange.writeConfig());
    const int port = entrytest::freeBasePort();
    ASSERT_GT(port, 0);
    const auto env =
        environmentWith({{"HOME", home.path()}, {"OVSRV_BASE_PORT", std::to_string(port)}});
    const std::string launcher = (bundleDir() / "launcher").string();

    // No install comes first, so start alone must bring up a server in a fresh HOME, and that
    // server must outlive this launcher process.
    const RunResult started = run({launcher, "start"}, env, home.file("scratch"));
    ASSERT_EQ(started.exitCode, 0) << started.err;
    const LauncherRequestTimeouts timeouts;
    EXPECT_EQ(launcherRequest(port, "/traceon?level=4", timeouts).outcome,
              LauncherReply::Outcome::Answered);
    const std::string login = postLogin(
        port, "Username=" + exchange.user() + "&Password=" + exchange.password() + "&SecureCode=");
    ASSERT_NE(login.find("<loginStatus>loggedin</loginStatus>"), std::string::npos) << login;
    const RunResult status = run({launcher, "status"}, env, home.file("scratch"));
    EXPECT_NE(status.out.find("logged in: yes\n"), std::string::npos) << status.out;
    // Read before the stop, because stopping can remove the pid file.
    const auto pid = LauncherServerProcess(home.file(".Orvello")).pidFromFile();
    ASSERT_TRUE(pid);

    const RunResult stopped = run({launcher, "stop"}, env, home.file("scratch"));
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_FALSE(launcherServerAlive(*pid));
    // Exactly one: the shutdown after the logoff must not log out again.
    EXPECT_EQ(exchange.count("logout", "requests"), 1);

    // The server's trace lists the launcher's requests in their order.
    const std::string trace = readFile(home.file(".Orvello/OVEAudit.txt"));
    std::vector<size_t> at;
    // Each search begins at the previous match, and the line end keeps a longer path from
    // matching. Once a path is missing, the later searches start at npos and fail as well.
    for (const char* path : {"/getStatus", "/logoff", "/shutdown", "/die"})
        at.push_back(
            trace.find(std::string("processQuery ") + path + "\n", at.empty() ? 0 : at.back()));
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << i << "\n" << trace;
    // Equal values count as sorted, so trailing npos entries would pass here; the loop above rules
    // them out.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << trace;
}
