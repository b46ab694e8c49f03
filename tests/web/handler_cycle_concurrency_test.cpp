// The read loop of a request object, served on its own thread: when a
// request is complete, silence, the bounds, and what ends a connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"

namespace {

using namespace std::chrono_literals;
using webtest::Connection;
using webtest::Reply;

const std::string kNotFound = "Requested object not found!";

// Every request below names no file: each complete one is answered 404.
class Cycle : public ::testing::Test {
protected:
    TempHome home;
    Connection connection;
};

TEST_F(Cycle, BodyInALaterReadIsWaitedFor)
{
    connection.start();
    connection.send("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
    EXPECT_FALSE(connection.readable(300)) << "answered before the body arrived";
    connection.send("cde");
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(connection.handler->requestBody, "abcde");
}

TEST_F(Cycle, ServedAtTheBlankLineWithoutADeclaredBody)
{
    const char* requests[] = {
        "GET /12345 HTTP/1.1\r\nHost: 127.0.0.1:9080\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: -20\r\n\r\n",
        // A length named after the header block belongs to no header.
        "GET /x HTTP/1.1\r\n\r\nGET /y HTTP/1.1\r\nContent-Length: 50\r\n\r\n",
        // Nor does one inside another header's value: a page on any loopback
        // port can set such a cookie for 127.0.0.1, and every request of the
        // front end would then wait for a body or be refused as too large.
        "GET /x HTTP/1.1\r\nCookie: a=Content-Length: 50\r\n\r\n",
        "GET /x HTTP/1.1\r\nCookie: a=Content-Length: 99999999\r\n\r\n",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        Connection one;
        one.start();
        one.send(request);
        const Reply reply = one.reply(1000);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(one.closedWithoutMore());
    }
}

TEST_F(Cycle, SilenceEndsTheConnectionWithoutAReply)
{
    connection.start();
    connection.send("GET /x HTTP/1.1\r\n");  // never completed
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection.closedWithoutMore(6000));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 1500ms);
    EXPECT_TRUE(connection.finished(1000ms));
}

TEST_F(Cycle, PeerCloseEndsTheConnectionWithoutAReply)
{
    connection.start();
    connection.send("POST /x HTTP/1.1\r\nContent-Length: 9\r\n\r\nab");
    connection.shutdownWrite();
    EXPECT_TRUE(connection.closedWithoutMore(1000));
    EXPECT_TRUE(connection.finished(1000ms));
}

TEST_F(Cycle, RejectedRequestIsAnsweredThenTheConnectionEnds)
{
    connection.start();
    connection.send("PUT /x HTTP/1.1\r\n\r\n");
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.reason, "Only GET or POST queries are valid.");
    EXPECT_TRUE(reply.hasHeader("Connection: close"));
    EXPECT_TRUE(connection.closedWithoutMore());
}

TEST_F(Cycle, Bounds)
{
    const std::string line = "GET /x HTTP/1.1\r\n";
    const std::string padding = "X-Pad: ";
    // A header block of exactly `size` bytes, without its blank line.
    auto header = [&](size_t size) {
        return line + padding + std::string(size - line.size() - padding.size(), 'a');
    };
    const size_t bound = OVHandler::kMaxHeaderBytes;
    const struct {
        const char* name;
        std::string request;
        int status;
        std::string reason;
    } cases[] = {
        {"header block at the bound", header(bound) + "\r\n\r\n", 404, kNotFound},
        {"header block past the bound, blank line later", header(bound + 1) + "\r\n\r\n", 431,
         "Request header too large."},
        {"no blank line within the bound", header(bound + 200), 431, "Request header too large."},
        {"declared body past the bound", "POST /x HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n", 413,
         "Request too large."},
        {"declared length past 32 bits", "POST /x HTTP/1.1\r\nContent-Length: 4294967297\r\n\r\n",
         413, "Request too large."},
        {"declared length past 64 bits",
         "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413,
         "Request too large."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection one;
        one.start();
        one.send(c.request);  // no body byte follows the head
        const Reply reply = one.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.reason, c.reason);
        EXPECT_TRUE(reply.hasHeader("Connection: close"));
        if (c.status != 404) {
            EXPECT_EQ(reply.body, webtest::errorBody(c.status, c.reason));
        }
        EXPECT_TRUE(one.closedWithoutMore());
    }
}

TEST_F(Cycle, LargestBodyIsTakenInPieces)
{
    const std::string head = "POST /x HTTP/1.1\r\nContent-Length: ";
    const size_t body = OVHandler::kMaxRequestBytes - head.size() - 7 - 4;  // "1048xxx"
    const std::string request = head + std::to_string(body) + "\r\n\r\n" + std::string(body, 'b');
    ASSERT_EQ(request.size(), OVHandler::kMaxRequestBytes);
    connection.start();
    connection.send(request);
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(connection.handler->requestBody.size(), body);
}

}  // namespace
