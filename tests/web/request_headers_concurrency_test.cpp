// Header lines as HTTP names them (any case), and what the read loop does
// with them: the body a lower-case length declares is waited for, a client
// that asks to close gets its reply and the close, and a chunked body is
// refused.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"
#include "web/request_headers.h"

namespace {

using webtest::Connection;
using webtest::Reply;

TEST(RequestHeaderLines, NamesInAnyCaseValuesTrimmed)
{
    const struct {
        const char* head;
        std::optional<std::string_view> length;
        bool close;
    } cases[] = {
        {"POST /x HTTP/1.1\r\nContent-Length: 5", "5", false},
        {"POST /x HTTP/1.1\r\ncontent-length:5", "5", false},
        {"POST /x HTTP/1.1\r\nCONTENT-LENGTH: \t 7 \t", "7", false},
        {"POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nContent-Length: 9", "3", false},
        // Only whole names at the start of a line count.
        {"POST /x HTTP/1.1\r\nX-Content-Length: 5\r\nCookie: a=\r\nContent-Length: 1x", "1x",
         false},
        {"POST /Content-Length: 5 HTTP/1.1\r\nCookie: Content-Length: 5", std::nullopt, false},
        {"GET / HTTP/1.1\r\nConnection: close", std::nullopt, true},
        {"GET / HTTP/1.1\r\nconnection: Keep-Alive, CLOSE", std::nullopt, true},
        {"GET / HTTP/1.1\r\nConnection: keep-alive", std::nullopt, false},
        {"GET / HTTP/1.1\r\nConnection: closed", std::nullopt, false},
        {"GET / HTTP/1.1\r\nX-Connection: close", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(ovHeaderValue(c.head, "Content-Length"), c.length);
        EXPECT_EQ(ovAsksToClose(c.head), c.close);
    }
}

class RequestHeaderLoop : public ::testing::Test {
protected:
    TempHome home;
    Connection connection;
};

TEST_F(RequestHeaderLoop, ALowerCaseLengthHoldsTheRequestForItsBody)
{
    connection.start();
    connection.send("POST /x HTTP/1.1\r\ncontent-length: 5\r\n\r\nab");
    EXPECT_FALSE(connection.readable(300)) << "answered before the body arrived";
    connection.send("cde");
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(connection.handler->requestBody, "abcde");
    EXPECT_TRUE(connection.closedWithoutMore()) << "the body's end was read as a request";
}

TEST_F(RequestHeaderLoop, RepliesAnnounceWhatTheConnectionDoes)
{
    connection.start();
    connection.send("GET /getVersion HTTP/1.1\r\n\r\n");
    const Reply kept = connection.reply();
    ASSERT_TRUE(kept.complete);
    EXPECT_EQ(kept.status, 200);
    // Idle connections close after the socket's 2 s.
    EXPECT_TRUE(kept.hasHeader("Connection: Keep-Alive"));
    EXPECT_TRUE(kept.hasHeader("Keep-Alive: timeout=2"));

    connection.send("GET /getVersion HTTP/1.1\r\nConnection: close\r\n\r\n");
    const Reply closing = connection.reply();
    ASSERT_TRUE(closing.complete);
    EXPECT_EQ(closing.status, 200);
    EXPECT_TRUE(closing.hasHeader("Connection: close"));
    EXPECT_EQ(closing.head.find("Keep-Alive:"), std::string::npos);
    EXPECT_TRUE(connection.closedWithoutMore());
}

TEST_F(RequestHeaderLoop, AChunkedBodyIsRefusedNeverReadAsParameters)
{
    connection.start();
    // Its framing would otherwise be read as parameters or as the next
    // request.
    connection.send("POST /getVersion HTTP/1.1\r\ntransfer-encoding: Chunked\r\n\r\n"
                    "3\r\na=1\r\n0\r\n\r\n");
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    EXPECT_EQ(reply.status, 411);
    EXPECT_TRUE(reply.hasHeader("Connection: close"));
    EXPECT_TRUE(connection.closedWithoutMore());
}

}  // namespace
