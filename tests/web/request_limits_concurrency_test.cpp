// The read loop's limits on slow and partial requests: one deadline for a
// request's head and body, and one bound on the bytes that unfinished
// requests hold over all connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "net/server_limits.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"
#include "web/request_budget.h"

namespace {

using namespace std::chrono_literals;
using webtest::Connection;
using webtest::Reply;

class RequestLimits : public ::testing::Test {
protected:
    void TearDown() override { pelkServerLimits::install(pelkServerLimits()); }
    void install(int requestSeconds, std::size_t pendingBytes)
    {
        pelkServerLimits limits;
        limits.requestSeconds = requestSeconds;
        limits.pendingBytes = pendingBytes;
        pelkServerLimits::install(limits);
    }
    TempHome home;
};

TEST_F(RequestLimits, ATrickledHeadIsAnsweredAtItsDeadlineNeverServed)
{
    install(2, pelkServerLimits::kDefaultPendingBytes);
    Connection connection;
    connection.start();
    // Each byte comes well inside the 2 s idle time: only the deadline ends it.
    const std::string head = "GET /x HTTP/1.1\r\nX-Slow: " + std::string(40, 'a') + "\r\n\r\n";
    size_t sent = 0;
    while (sent < head.size() && !connection.readable(0)) {
        connection.send(head.substr(sent++, 1));
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_LT(sent, head.size()) << "the whole head went in";
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 408);
    EXPECT_EQ(reply.reason, "Request timed out.");
    EXPECT_TRUE(reply.hasHeader("Connection: close"));
    EXPECT_TRUE(connection.closedWithoutMore());
    EXPECT_TRUE(connection.finished(5s));
}

TEST_F(RequestLimits, UnfinishedRequestsShareOneBound)
{
    install(pelkServerLimits::kDefaultRequestSeconds, 2000);
    const std::string head = "POST /x HTTP/1.1\r\nContent-Length: 1000\r\n\r\n";
    Connection first;
    first.start();
    first.send(head + std::string(600, 'a'));
    ASSERT_FALSE(first.readable(300));  // waits for the rest of its body
    EXPECT_EQ(OVRequestBudget::total(), head.size() + 600);

    // A second partial upload that would pass the bound is turned away.
    Connection second;
    second.start();
    second.send("POST /x HTTP/1.1\r\nContent-Length: 1500\r\n\r\n" + std::string(1500, 'b'));
    const Reply busy = second.reply();
    ASSERT_TRUE(busy.complete);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.reason, "Server busy.");
    EXPECT_TRUE(second.closedWithoutMore());

    // The first still completes within the bound, and gives its bytes back.
    first.send(std::string(400, 'a'));
    const Reply served = first.reply();
    ASSERT_TRUE(served.complete);
    EXPECT_EQ(served.status, 404);
    EXPECT_EQ(first.handler->requestBody.size(), 1000u);
    // Given back once the reply is sent.
    for (int i = 0; i < 500 && OVRequestBudget::total() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(OVRequestBudget::total(), 0u);
}

// A request that comes in many reads, down to a byte each, is held byte
// for byte: each read adds its own bytes to the bound, none twice, none lost.
TEST_F(RequestLimits, ARequestOverManyReadsHoldsExactlyItsBytes)
{
    install(pelkServerLimits::kDefaultRequestSeconds, pelkServerLimits::kDefaultPendingBytes);
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += static_cast<char>('a' + i % 26);
    const std::string head =
        "POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const std::string request = head + body;
    Connection connection;
    connection.start();
    const size_t last = request.size() - 1;
    for (size_t sent = 0; sent < last;) {
        const size_t piece = sent < head.size() ? 7 : 1;
        connection.send(request.substr(sent, std::min(piece, last - sent)));
        sent = std::min(sent + piece, last);
        // Generous: a loaded machine may take long to run the reader.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (OVRequestBudget::total() < sent && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(OVRequestBudget::total(), sent);
    }
    ASSERT_FALSE(connection.readable(100));
    connection.send(request.substr(last));
    const Reply served = connection.reply();
    ASSERT_TRUE(served.complete);
    EXPECT_EQ(served.status, 404);
    EXPECT_EQ(connection.handler->requestBody, body);
    for (int i = 0; i < 500 && OVRequestBudget::total() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(OVRequestBudget::total(), 0u);
}

TEST_F(RequestLimits, ARequestWithoutABodyIsServedWhileUploadsFillTheBound)
{
    install(pelkServerLimits::kDefaultRequestSeconds, 2000);
    // A partial upload takes the bound to within a few bytes.
    const std::string head = "POST /x HTTP/1.1\r\nContent-Length: 5000\r\n\r\n";
    Connection upload;
    upload.start();
    upload.send(head + std::string(2000 - head.size() - 4, 'a'));
    ASSERT_FALSE(upload.readable(300));
    ASSERT_EQ(OVRequestBudget::total(), 1996u);

    // A bet or a price poll holds nothing while it waits: it is served.
    Connection poll;
    poll.start();
    poll.send("GET /getVersion HTTP/1.1\r\nConnection: close\r\n\r\n");
    const Reply served = poll.reply();
    ASSERT_TRUE(served.complete);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(OVRequestBudget::total(), 1996u);

    // A body still needs room in the bound.
    Connection second;
    second.start();
    second.send("POST /getVersion HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1");
    const Reply busy = second.reply();
    ASSERT_TRUE(busy.complete);
    EXPECT_EQ(busy.status, 503);
}

TEST_F(RequestLimits, EnvironmentSettingsAreReadOrRefused)
{
    const struct {
        const char* seconds;
        const char* connections;
        const char* bytes;
        bool accepted;
        int wantSeconds;
        int wantConnections;
        std::size_t wantBytes;
    } cases[] = {
        {nullptr, nullptr, nullptr, true, 20, 256, 32u << 20},
        {"5", "8", "4096", true, 5, 8, 4096},
        {"0", "-3", "x", false, 20, 256, 32u << 20},
        {"5s", "99999999999", "", false, 20, 256, 32u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds ? c.seconds : "unset");
        auto put = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        put("OVSRV_REQUEST_SECONDS", c.seconds);
        put("OVSRV_MAX_CONNECTIONS", c.connections);
        put("OVSRV_PENDING_BYTES", c.bytes);
        EXPECT_EQ(pelkServerLimits::readEnvironment(), c.accepted);
        const pelkServerLimits limits = pelkServerLimits::current();
        EXPECT_EQ(limits.requestSeconds, c.wantSeconds);
        EXPECT_EQ(limits.maxConnections, c.wantConnections);
        EXPECT_EQ(limits.pendingBytes, c.wantBytes);
    }
}

}  // namespace
