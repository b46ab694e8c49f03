// The request parser, the parameter lookup and the browser codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entry.h"
#include "tests/web/handler_fixture.h"
#include "web/handler.h"

namespace {

using webtest::Connection;
using Words = std::vector<std::string>;

// One row of the table below. The trailing members have defaults so that rows expecting a
// rejection can stop after its message; their parts are not compared.
struct ParseCase {
    const char* name;
    std::string request;
    std::string rejection;  // "" : accepted
    std::string method = {};
    std::string path = {};
    Words parameters = {};
};

TEST(QueryParse, RequestsToPartsOrRejections)
{
    // Closes the request line and the header. Rows that need a body, extra words or a missing
    // blank line spell out their own ending instead.
    const std::string end = " HTTP/1.1\r\nHost: x\r\n\r\n";
    // An absent query and a bare "?" both give one empty parameter, not an empty list, because
    // splitting an empty text still yields one piece. In the same way "a=1&&b=" gives three
    // pieces. Escapes stay as sent in path and parameters; decoding is left to getParameter(). A
    // body adds parameters only for POST, after those of the query, and its Content-Length must
    // match the bytes written: "Filters=x" is 9.
    const ParseCase cases[] = {
        {"command with two parameters",
         "GET /getMarketPrices?Exchange=1&Market=123" + end,
         "",
         "GET",
         "/getMarketPrices",
         {"Exchange=1", "Market=123"}},
        {"trailing ?", "GET /x?" + end, "", "GET", "/x", {""}},
        {"leading ?", "GET ?a=1" + end, "", "GET", "", {"a=1"}},
        {"no query", "GET /x" + end, "", "GET", "/x", {""}},
        {"path never decoded", "GET /a%20b?n=%41" + end, "", "GET", "/a%20b", {"n=%41"}},
        {"several blanks", "GET   /x?a=1    HTTP/1.1\r\n\r\n", "", "GET", "/x", {"a=1"}},
        {"empty pieces kept", "GET /x?a=1&&b=" + end, "", "GET", "/x", {"a=1", "", "b="}},
        {"POST body alone",
         "POST /setFilters HTTP/1.1\r\nContent-Length: 9\r\n\r\nFilters=x",
         "",
         "POST",
         "/setFilters",
         {"Filters=x"}},
        {"POST body after query",
         "POST /p?a=1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nb=2",
         "",
         "POST",
         "/p",
         {"a=1", "b=2"}},
        {"POST without body", "POST /p?a=1 HTTP/1.1\r\n\r\n", "", "POST", "/p", {"a=1"}},
        {"GET body ignored",
         "GET /p?a=1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nb=2",
         "",
         "GET",
         "/p",
         {"a=1"}},
        {"two ?", "GET /a?b?c" + end, "Parameter string improperly formed."},
        {"four words", "GET /x HTTP/1.1 extra\r\n\r\n", "Message query improperly formed."},
        {"two words", "GET /x\r\n\r\n", "Message query improperly formed."},
        {"lower-case method", "get /x" + end, "Only GET or POST queries are valid."},
        {"PUT", "PUT /x" + end, "Only GET or POST queries are valid."},
        {"no blank line", "GET /x HTTP/1.1\r\n",
         "No terminating delimiter found on message header."},
        {"empty", "", "Empty request rejected."},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own connection, so the reply to one rejected request cannot be read as
        // the answer to the next.
        Connection connection;
        OVHandler& handler = *connection.handler;
        // The text goes straight into the buffer, so the parser is tested without reading from the
        // socket.
        handler.requestBuffer = c.request;
        const bool accepted = handler.parseQueryHeader();
        EXPECT_EQ(accepted, c.rejection.empty());
        // Branches on the actual result, so a row with the wrong outcome still gets checked
        // against what the handler really did.
        if (accepted) {
            EXPECT_EQ(handler.requestMethod, c.method);
            EXPECT_EQ(handler.requestPath, c.path);
            EXPECT_EQ(handler.parameters, c.parameters);
            EXPECT_FALSE(connection.readable(0)) << "an accepted request sends nothing";
            continue;
        }
        const webtest::Reply reply = connection.reply();
        // Stops the whole test here, as status, reason and body mean little in an incomplete
        // reply.
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.reason, c.rejection);
        EXPECT_TRUE(reply.hasHeader("Connection: close"));
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
        // The rejection text has to appear twice, as the reason in the status line and inside the
        // XML body.
        EXPECT_EQ(reply.body, webtest::errorBody(400, c.rejection));
    }
}

// Uses one handler for three requests in a row. The first fills body and parameters, and the later
// ones lack them, so anything not cleared would show up.
TEST(QueryParse, EachRequestStartsFromEmptyParts)
{
    Connection connection;
    OVHandler& handler = *connection.handler;
    handler.requestBuffer = "POST /p?a=1 HTTP/1.1\r\nContent-Length: 3\r\n\r\nb=2";
    ASSERT_TRUE(handler.parseQueryHeader());
    handler.requestBuffer = "POST /q HTTP/1.1\r\n\r\n";
    ASSERT_TRUE(handler.parseQueryHeader());
    EXPECT_EQ(handler.requestBody, "");
    // One empty string, as for any accepted request without a query; a leftover "a=1" or "b=2"
    // would fail here.
    EXPECT_EQ(handler.parameters, Words{""});
    // The request line counts as the first header line, stored without its line ending, and the
    // closing blank line is not stored.
    EXPECT_EQ(handler.headerLines, Words{"POST /q HTTP/1.1"});
    // A rejection leaves no part of the previous request behind either.
    handler.requestBuffer = "PUT /r?z=1 HTTP/1.1\r\n\r\n";
    EXPECT_FALSE(handler.parseQueryHeader());
    // Empty although "/r?z=1" is well formed: a rejected method leaves no path, and the parameter
    // list has no entries at all, unlike the single empty one above.
    EXPECT_EQ(handler.requestPath, "");
    EXPECT_TRUE(handler.parameters.empty());
}

TEST(QueryParse, GetParameter)
{
    struct Case {
        Words parameters;
        std::string name;
        bool found;
        std::string value;
        int index;
    };
    // Names are compared whole and with case, the first match wins, and an entry without "=" never
    // matches. Only the first "=" separates, so "a=b=c" gives "b=c". Two hex digits after "%"
    // become one character: %41 is A, and %4a and %4A are both J. "+" stays as it is. A "%" with
    // fewer than two characters after it is kept literally, while "%zz", "%#1" and %00 end the
    // value. The explicit length 5 keeps the zero byte and the "y" behind it in the input, which
    // must also end the value.
    const Case cases[] = {
        {{"Market=1", "Market=2"}, "Market", true, "1", 0},
        {{"market=1", "Market=2"}, "Market", true, "2", 1},
        {{"market=1"}, "Market", false, "", -1},
        {{"Market="}, "Market", true, "", 0},
        {{"Market"}, "Market", false, "", -1},
        {{"MarketId=5", "Market=6"}, "Market", true, "6", 1},
        {{""}, "Market", false, "", -1},
        {{"=1"}, "", true, "1", 0},
        {{"a=a%20b+c"}, "a", true, "a b+c", 0},
        {{"a=a%00b"}, "a", true, "a", 0},
        {{"a=a%#18"}, "a", true, "a", 0},
        {{"a=1.23%2C4"}, "a", true, "1.23,4", 0},
        {{"a=%4"}, "a", true, "%4", 0},
        {{"a=x%"}, "a", true, "x%", 0},
        {{"a=%zz"}, "a", true, "", 0},
        {{std::string("a=x\0y", 5)}, "a", true, "x", 0},
        {{"a=%41%4a%4A"}, "a", true, "AJJ", 0},
        {{"a=b=c"}, "a", true, "b=c", 0},
    };
    for (const Case& c : cases) {
        // Calls front(), so every row needs at least one parameter, even if it is an empty string.
        SCOPED_TRACE(c.name + " in " + c.parameters.front());
        Connection connection;
        connection.handler->parameters = c.parameters;
        // No row expects "stale" or 99, so a failed lookup passes only if it overwrites both
        // outputs, with "" and -1.
        std::string value = "stale";
        int index = 99;
        EXPECT_EQ(connection.handler->getParameter(c.name, value, index), c.found);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(index, c.index);
        std::string plain = "stale";
        // The overload without an index must agree with the other on result and value.
        EXPECT_EQ(connection.handler->getParameter(c.name, plain), c.found);
        EXPECT_EQ(plain, c.value);
    }
}

TEST(QueryParse, ValuesNeverReadPastTheirEnd)
{
    // Each value is its own allocation ending in a broken escape, so
    // AddressSanitizer sees a read past it.
    for (const char* tail : {"%", "%4", "%z", "%zz", "%%", "%4%"}) {
        SCOPED_TRACE(tail);
        Connection connection;
        connection.handler->parameters = {std::string("v=") + tail};
        std::string value;
        EXPECT_TRUE(connection.handler->getParameter("v", value));
        // Decoding can only shorten, three characters to one, so a longer result would hold bytes
        // from outside the value. The exact text is not checked here.
        EXPECT_LE(value.size(), std::string(tail).size());
    }
}

TEST(QueryParse, BrowserCodes)
{
    const std::string macSafari =
        "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, "
        "like Gecko) Version/17.1 Safari/605.1.15";
    const std::string macChrome =
        "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, "
        "like Gecko) Chrome/120.0.0.0 Safari/537.36";
    const std::string winChrome =
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/120.0.0.0 Safari/537.36";
    const std::string linuxOldChrome =
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/534.10 (KHTML, like Gecko) "
        "Chrome/8.0.552.237 Safari/534.10";
    const std::string macFirefox =
        "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:120.0) Gecko/20100101 "
        "Firefox/120.0";
    const std::string winFirefox25 =
        "User-Agent: Mozilla/5.0 (Windows NT 6.1; rv:25.0) Gecko/20100101 Firefox/25.0";
    const std::string winFirefox115 =
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:109.0) Gecko/20100101 "
        "Firefox/115.0";
    const std::string ie11 =
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko";
    const std::string ie8 =
        "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; Trident/4.0)";
    const std::string ie9 =
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
    const std::string opera = "User-Agent: Opera/9.80 (Windows NT 6.1; U; en) Presto/2.2.15";
    // The operating system is passed in beside the header line and can change the code: the Chrome
    // 8 line gives GCU on ubuntu but GC on osx, while the Windows Chrome 120 line gives GC9 on
    // both systems tried. Chrome lines also contain "Safari", so Chrome has to win over it. The
    // ie8 line says MSIE 7.0 yet counts as 8 through Trident/4.0, and ie11 has no MSIE at all. An
    // unknown client gives an empty code, and the word "Ubuntu" alone is enough for FFU.
    const struct {
        std::string line;
        std::string os;
        std::string code;
    } cases[] = {
        {macSafari, "osx", "SMac"},
        {macChrome, "osx", "GC9Mac"},
        {winChrome, "windows", "GC9"},
        {winChrome, "ubuntu", "GC9"},
        {linuxOldChrome, "ubuntu", "GCU"},
        {linuxOldChrome, "osx", "GC"},
        {macFirefox, "osx", "FFMac"},
        {winFirefox25, "windows", "FF2"},
        {winFirefox25, "ubuntu", "FFU"},
        {winFirefox115, "windows", "FF"},
        {ie11, "windows", "IE11"},
        {ie8, "windows", "IE8.0C"},
        {ie9, "windows", "IE9"},
        {opera, "windows", "O9"},
        {"User-Agent: curl/8.5.0", "ubuntu", ""},
        {"User-Agent: Ubuntu something", "osx", "FFU"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " on " + c.os);
        EXPECT_EQ(OVHandler::browserCodeOf(c.line, c.os), c.code);
    }
}

TEST(QueryParse, BrowserCodeIsSetOnceAlsoByARejectedRequest)
{
    // This is a global that keeps its value after the test, so a test that depends on it should
    // set it itself. With "osx" the Safari line below gives SMac, as in the table above.
    gOSName = "osx";
    Connection connection;
    OVHandler& handler = *connection.handler;
    handler.requestBuffer = "PUT /x HTTP/1.1\r\nUser-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS "
                            "X 10_15_7) Version/17.1 Safari/605.1.15\r\n\r\n";
    EXPECT_FALSE(handler.parseQueryHeader());
    // PUT is refused, yet the code is set, so the User-Agent line must be evaluated even for a
    // request that is turned away.
    EXPECT_EQ(handler.browserCode, "SMac");
    handler.requestBuffer = "GET /x HTTP/1.1\r\nUser-Agent: Opera/9.80\r\n\r\n";
    EXPECT_TRUE(handler.parseQueryHeader());
    // The table expects O9 for an Opera/9.80 line, so SMac here shows that the first code found on
    // a handler is kept.
    EXPECT_EQ(handler.browserCode, "SMac");
}

}  // namespace
