// The launcher's one-request client against a stand-in server, and how a
// status reply is read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "launcher/status_client.h"
#include "tests/app/entry_ports.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/support/temp_home.h"

using namespace launchertest;
using Outcome = LauncherReply::Outcome;

namespace {

const LauncherRequestTimeouts kDefault;
// A reply time-out of 1.5 s: a byte of the stand-in's trickle comes every
// 0.2 s, far inside it, so only the whole reply's deadline can end the wait.
const LauncherRequestTimeouts kShortReply{.connect = std::chrono::seconds(5),
                                          .reply = std::chrono::milliseconds(1500)};

}  // namespace

TEST(LauncherStatusClient, NoListenerIsRefusedAndEmpty)
{
    const int port = entrytest::freeBasePort();
    ASSERT_GT(port, 0);
    // Nothing was started on this port, so the connect itself fails; that must be reported as
    // Refused and not as a time-out.
    const LauncherReply reply = launcherRequest(port, "/getStatus", kDefault);
    EXPECT_EQ(reply.outcome, Outcome::Refused);
    EXPECT_EQ(reply.body, "");
}

TEST(LauncherStatusClient, AnyReplyBodyCountsWhateverItsStatus)
{
    struct Case {
        const char* status;
        const char* body;
    };
    // The cases separate status from body: a 404 and a 500 with text count as running, while a 200
    // with an empty body does not.
    for (const Case c : {Case{"404", "<html>Not Found</html>"}, Case{"200", ""},
                         Case{"500", "Version=6.0,RPS=15,LoggedIn=true,APIPaused=false"}}) {
        SCOPED_TRACE(std::string(c.status) + " " + c.body);
        TempHome home;
        // Made after home in each round, so the child ends before its directory's owner does, and
        // each case has its own log and port file.
        FakeServer server(home.path(), {"reply", c.status, c.body});
        ASSERT_GT(server.port(), 0);
        const LauncherReply reply = launcherRequest(server.port(), "/getStatus", kDefault);
        EXPECT_EQ(reply.outcome, Outcome::Answered);
        EXPECT_EQ(reply.status, std::atoi(c.status));
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(launcherReplyRunning(reply.body), *c.body != '\0');
    }
}

TEST(LauncherStatusClient, RequestLineHostAndOneConnectionPerCall)
{
    TempHome home;
    FakeServer server(home.path(), {"reply", "200", "Version=6.0,RPS=15,LoggedIn=false"});
    ASSERT_GT(server.port(), 0);
    // httpGet reads the port of OVSRV_BASE_PORT, as the server does.
    setenv("OVSRV_BASE_PORT", std::to_string(server.port()).c_str(), 1);
    EXPECT_EQ(launcherServerAddress(), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(httpGet("/getStatus"), "Version=6.0,RPS=15,LoggedIn=false");
    EXPECT_EQ(httpGet("/logoff"), "Version=6.0,RPS=15,LoggedIn=false");

    // The log is read after both calls have returned. The size is asserted first because the
    // checks below index both entries.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Different connection numbers show that the second call did not reuse the first one's
    // connection.
    EXPECT_NE(requests[0].first, requests[1].first);
    // The text up to the first \r\n is the request line, compared whole so that path and version
    // must both match.
    EXPECT_EQ(requests[0].second.substr(0, requests[0].second.find("\r\n")),
              "GET /getStatus HTTP/1.1");
    EXPECT_EQ(requests[1].second.substr(0, requests[1].second.find("\r\n")),
              "GET /logoff HTTP/1.1");
    // The leading \r\n makes the match begin at a header line, not inside another header's value.
    EXPECT_NE(requests[0].second.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port())),
              std::string::npos)
        << requests[0].second;
}

TEST(LauncherStatusClient, PortSettingThatIsNoPortFallsBackTo9080)
{
    setenv("OVSRV_BASE_PORT", "65531", 1);
    // 65531 would fit a 16-bit port number, yet it is refused as a base port; the URL must follow
    // the same fallback.
    EXPECT_EQ(launcherServerPort(), 9080);
    EXPECT_EQ(launcherServerUrl(), "http://127.0.0.1:9080");
}

TEST(LauncherStatusClient, ServerThatNeverAnswersTimesOut)
{
    TempHome home;
    FakeServer server(home.path(), {"silent"});
    ASSERT_GT(server.port(), 0);
    const auto start = std::chrono::steady_clock::now();
    const LauncherReply reply = launcherRequest(server.port(), "/getStatus", kDefault);
    // The default client would wait 60 s; the launcher's time-out is 5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The connection is accepted as far as the client can tell, so the outcome is TimedOut and
    // neither Refused nor Failed.
    EXPECT_EQ(reply.outcome, Outcome::TimedOut);
    EXPECT_EQ(reply.body, "");
}

TEST(LauncherStatusClient, ReplyThatTricklesWithoutEndTimesOut)
{
    for (const char* mode : {"drip", "drip-head"}) {
        SCOPED_TRACE(mode);
        TempHome home;
        FakeServer server(home.path(), {mode});
        ASSERT_GT(server.port(), 0);
        const auto start = std::chrono::steady_clock::now();
        const LauncherReply reply = launcherRequest(server.port(), "/getStatus", kShortReply);
        // Each byte comes well within the time-out: only the reply's deadline ends it.
        const auto took = std::chrono::steady_clock::now() - start;
        // The lower bound shows that the client waited out its 1.5 s instead of failing early; the
        // upper one leaves room for a slow machine.
        EXPECT_GE(took, kShortReply.reply);
        EXPECT_LT(took, std::chrono::seconds(15));
        EXPECT_EQ(reply.outcome, Outcome::TimedOut);
        // Bytes that came before the deadline are not handed on: a reply cut off by time has an
        // empty body.
        EXPECT_EQ(reply.body, "");
    }
}

TEST(LauncherStatusClient, ClosedWithoutReplyOrHugeBody)
{
    TempHome home;
    {
        FakeServer server(home.file("close"), {"close"});
        ASSERT_GT(server.port(), 0);
        const LauncherReply reply = launcherRequest(server.port(), "/die", kDefault);
        // A connection closed without a reply is an outcome of its own, distinct from one that was
        // refused or timed out.
        EXPECT_EQ(reply.outcome, Outcome::Failed);
        EXPECT_EQ(reply.body, "");
    }
    // Another program sending without end fills no memory.
    FakeServer server(home.file("huge"), {"reply", "200", std::string(1024, 'x'), "3072"});
    ASSERT_GT(server.port(), 0);
    const LauncherReply reply = launcherRequest(server.port(), "/getStatus", kDefault);
    EXPECT_EQ(reply.outcome, Outcome::Answered);
    // A body over the limit is cut to exactly kLauncherMaxBody bytes and still counts as answered.
    EXPECT_EQ(reply.body.size(), kLauncherMaxBody);
}

TEST(LauncherStatusClient, LogoffAndShutdownWaitLongerForTheirReply)
{
    // The path alone selects the time-outs, and only the reply's differs: 30 s for /logoff and
    // /shutdown, 5 s for the others here. The connect time-out stays at 5 s even for /shutdown.
    EXPECT_EQ(launcherTimeoutsFor("/getStatus").reply, std::chrono::seconds(5));
    EXPECT_EQ(launcherTimeoutsFor("/die").reply, std::chrono::seconds(5));
    EXPECT_EQ(launcherTimeoutsFor("/logoff").reply, std::chrono::seconds(30));
    EXPECT_EQ(launcherTimeoutsFor("/shutdown").reply, std::chrono::seconds(30));
    EXPECT_EQ(launcherTimeoutsFor("/shutdown").connect, std::chrono::seconds(5));
}

TEST(LauncherStatusClient, ReadingRules)
{
    struct Case {
        const char* body;
        bool running;
        bool loggedIn;
    };
    // Running means no more than a body that is not empty. The login test looks for the exact text
    // anywhere in the body, so LoggedIn=TRUE is not a login, while the same words inside an HTML
    // page are.
    const Case cases[] = {
        {"Version=6.0,RPS=15,LoggedIn=true,APIPaused=false", true, true},
        {"Version=6.0,RPS=15,LoggedIn=false,APIPaused=false", true, false},
        {"Version=6.0,RPS=15,LoggedIn=TRUE,APIPaused=false", true, false},
        {"<html>LoggedIn=true</html>", true, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(launcherReplyRunning(c.body), c.running);
        EXPECT_EQ(launcherReplyLoggedIn(c.body), c.loggedIn);
    }
}
