// The dispatch on a served connection: "/shutdownIfRequired" (the one
// command that keeps a connection before the command families land), the
// keep-alive cycle, and the browser code over the life of a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/entry.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"
#include "web/handler_stop.h"

namespace {

using namespace std::chrono_literals;
using webtest::Connection;
using webtest::Reply;

// Sends /shutdownIfRequired over a served connection and compares the answer with one of two
// complete XML bodies. The fixture swaps the handler's stop functions for recorders that append to
// one shared list, so a required shutdown can be observed as text. The connection runs on its own
// thread, so tests that inspect the recorded stops or the browser code after serving first close
// the client's write side and wait for finished(), which joins that thread.
const std::string kQuestion = "GET /shutdownIfRequired HTTP/1.1\r\n\r\n";
const std::string kNotRequired =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><shutdownRequired>0</shutdownRequired>"
    "</OVR>";
const std::string kRequired =
    "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><shutdownRequired>1</shutdownRequired>"
    "</OVR>";

// What the stop seam saw, in order: "pause 1", "end 0".
std::vector<std::string>& stops()
{
    static std::vector<std::string> seen;
    return seen;
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is static and outlives each test, so entries from an earlier one must go before
        // the recorders are installed.
        stops().clear();
        ovReplaceHandlerStop({[](int s) { stops().push_back("pause " + std::to_string(s)); },
                              [](int s) { stops().push_back("end " + std::to_string(s)); }});
    }
    void TearDown() override { ovReplaceHandlerStop({nullptr, nullptr}); }

    TempHome home;
};

TEST_F(Dispatch, ShutdownNotRequiredKeepsTheConnection)
{
    Connection connection;
    connection.start();
    // The second round is what proves that the first answer left the connection open.
    for (int i = 0; i < 2; ++i) {
        connection.send(kQuestion);
        const Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.reason, "Success");
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
        EXPECT_TRUE(reply.hasHeader("Connection: Keep-Alive"));
        EXPECT_EQ(reply.body, kNotRequired);
    }
    EXPECT_TRUE(stops().empty());
}

TEST_F(Dispatch, ShutdownRequiredAfterTheUptimeWithNothingOpen)
{
    // 7800 seconds is 2 hours 10 minutes past startup; the clock is frozen before the request so
    // that the handler sees this uptime.
    FrozenClock clock(gStartupTime.load() + 7800);
    Connection connection;
    connection.start();
    connection.send(kQuestion);
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, kRequired);
    // The half-close gives the read loop its end of stream, so run returns and the list can be
    // compared after the thread has ended.
    connection.shutdownWrite();
    ASSERT_TRUE(connection.finished(5000ms));
    EXPECT_EQ(stops(), (std::vector<std::string>{"pause 1", "end 0"}));
}

TEST_F(Dispatch, TwoRequestsInOneReadAreAnsweredOnce)
{
    Connection connection;
    connection.start();
    // Joined into one send so that both requests arrive in a single read; the second is dropped,
    // not kept for later.
    connection.send(kQuestion + kQuestion);
    EXPECT_EQ(connection.reply().body, kNotRequired);
    EXPECT_FALSE(connection.readable(300)) << "the second request was answered";
    connection.send(kQuestion);  // the connection still serves
    EXPECT_EQ(connection.reply().body, kNotRequired);
}

TEST_F(Dispatch, BrowserCodeLastsForTheConnection)
{
    gOSName = "osx";
    const std::string safari = "GET /shutdownIfRequired HTTP/1.1\r\nUser-Agent: Mozilla/5.0 "
                               "(Macintosh; Intel Mac OS X 10_15_7) Safari/605.1.15\r\n\r\n";
    const std::string chrome = "GET /shutdownIfRequired HTTP/1.1\r\nUser-Agent: Mozilla/5.0 "
                               "(Windows NT 10.0) Chrome/120.0.0.0 Safari/537.36\r\n\r\n";
    {
        Connection connection;
        connection.start();
        connection.send(safari);
        EXPECT_TRUE(connection.reply().complete);
        connection.send(chrome);
        EXPECT_TRUE(connection.reply().complete);
        connection.shutdownWrite();
        ASSERT_TRUE(connection.finished(5000ms));
        // The first request's Safari code stands although a Chrome request followed. The fresh
        // connection below gets GC9 from that same Chrome line, so the code belongs to the
        // connection and not to the process.
        EXPECT_EQ(connection.handler->browserCode, "SMac");
    }
    Connection next;
    next.start();
    next.send(chrome);
    EXPECT_TRUE(next.reply().complete);
    next.shutdownWrite();
    ASSERT_TRUE(next.finished(5000ms));
    EXPECT_EQ(next.handler->browserCode, "GC9");
}

}  // namespace
