// The framing lines and the client's close, found in one pass over the
// head: the same answers as asking for each name alone, whatever the order,
// case, repetition or folding of the lines; and the read loop refuses a head
// that frames a body by chunks wherever its line stands, before or after a
// declared length.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"
#include "web/request_headers.h"

namespace {

using webtest::Connection;
using webtest::Reply;

// The text with ASCII capitals made small.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The first line after the request line whose name is `name` in any case,
// its value trimmed of blanks and tabs: written apart from the server's own.
std::optional<std::string> firstFramingValue(std::string_view head, std::string_view name)
{
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        const std::string line(head.substr(at, end == std::string_view::npos ? end : end - at));
        at = end;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos
            || lowered(line.substr(0, colon)) != lowered(std::string(name)))
            continue;
        const std::string value = line.substr(colon + 1);
        const std::size_t first = value.find_first_not_of(" \t");
        if (first == std::string::npos)
            return std::string();
        return value.substr(first, value.find_last_not_of(" \t") - first + 1);
    }
    return std::nullopt;
}

TEST(RequestFramingLines, OnePassAnswersAsEachNameAlone)
{
    constexpr const char* kLines[] = {
        "Content-Length: 5",
        "content-length:  12 \t",
        "CONTENT-LENGTH:",
        "Content-Length : 7",
        "Content-Length",
        "Transfer-Encoding: chunked",
        "transfer-encoding:gzip",
        "TRANSFER-ENCODING: \t",
        "Transfer-Encoding\t: chunked",
        " chunked",
        "\tContent-Length: 3",
        "X-Transfer-Encoding: chunked",
        "X-Content-Length: 9",
        "Host: a:b",
        "Connection: close",
        "connection: keep-alive",
        "CONNECTION: Keep-Alive ,\tClose",
        ":",
        "",
        "Cookie: Content-Length: 4",
    };
    // The names the connection loop asks for in its one pass.
    constexpr std::string_view kNames[] = {"Transfer-Encoding", "Content-Length", "Connection"};
    std::mt19937 random(107);
    for (int round = 0; round < 4000; ++round) {
        std::string head = round % 7 == 0 ? "POST /Content-Length:1 HTTP/1.1" : "POST /x HTTP/1.1";
        const int lines = static_cast<int>(random() % 12);
        for (int i = 0; i < lines; ++i) {
            head += "\r\n";
            head += kLines[random() % std::size(kLines)];
        }
        if (round % 5 == 0)
            head += "\r\n";  // a head that ends in an empty line
        SCOPED_TRACE(head);
        std::optional<std::string_view> values[3];
        ovHeaderValues(head, kNames, values, 3);
        for (std::size_t n = 0; n < 3; ++n) {
            const std::optional<std::string> expected = firstFramingValue(head, kNames[n]);
            ASSERT_EQ(values[n].has_value(), expected.has_value()) << kNames[n];
            if (expected) {
                EXPECT_EQ(*values[n], *expected) << kNames[n];
            }
            EXPECT_EQ(ovHeaderValue(head, kNames[n]), values[n]) << kNames[n];
        }
        // The close the loop reads from the same pass: a "close" token.
        const std::optional<std::string> connection = firstFramingValue(head, "Connection");
        const bool closes =
            connection
            && (lowered(*connection) == "close" || lowered(*connection) == "keep-alive ,\tclose");
        EXPECT_EQ(ovConnectionValueAsksToClose(values[2]), closes);
        // Asked in the other order, the same answers.
        constexpr std::string_view kSwapped[] = {kNames[2], kNames[1], kNames[0]};
        std::optional<std::string_view> swapped[3] = {"stale", "stale", "stale"};
        ovHeaderValues(head, kSwapped, swapped, 3);
        EXPECT_EQ(swapped[0], values[2]);
        EXPECT_EQ(swapped[1], values[1]);
        EXPECT_EQ(swapped[2], values[0]);
    }
}

class RequestFramingLoop : public ::testing::Test {
protected:
    TempHome home;
    Connection connection;

    // The reply to one head with a short body; the connection must close
    // after a refusal, reading nothing of the body as a request.
    void expectRefused(const std::string& head, int status)
    {
        SCOPED_TRACE(head);
        connection.start();
        connection.send(head + "\r\n\r\n3\r\na=1\r\n0\r\n\r\nGET /getVersion HTTP/1.1\r\n\r\n");
        const Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, status);
        EXPECT_TRUE(connection.closedWithoutMore()) << "the body was read as a request";
    }
};

TEST_F(RequestFramingLoop, ChunksAfterALengthAreRefused)
{
    std::string head = "POST /getVersion HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 30";
    for (int i = 0; i < 200; ++i)
        head += "\r\nX-Filler-" + std::to_string(i) + ": " + std::string(20, 'f');
    head += "\r\ntRaNsFeR-eNcOdInG: chunked";
    expectRefused(head, 411);
}

TEST_F(RequestFramingLoop, ChunksBeforeALengthAreRefused)
{
    expectRefused("POST /getVersion HTTP/1.1\r\nTransfer-Encoding: identity\r\n"
                  "Transfer-Encoding: chunked\r\ncontent-length: 3",
                  411);
}

TEST_F(RequestFramingLoop, AnEmptyTransferEncodingIsStillRefused)
{
    expectRefused("POST /getVersion HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding:", 411);
}

}  // namespace
