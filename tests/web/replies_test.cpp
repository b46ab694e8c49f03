// The request object's own reply forms.
#include <gtest/gtest.h>

#include "tests/support/frozen_clock.h"
#include "tests/web/handler_fixture.h"

namespace {

using webtest::Connection;
using webtest::Reply;

// Pins the request object's replies at two depths: one error reply is compared byte for byte, then
// a table of calls is checked for status line, body, content type and connection header. Both
// tests call a respond method directly on a connection's handler and read back what it sent.
TEST(Replies, InvalidQueryHeadIsExact)
{
    // Held for the whole test, because the Date line expected below is this instant.
    FrozenClock clock(1700000000);  // Tue, 14 Nov 2023 22:13:20 GMT
    Connection connection;
    connection.handler->respondInvalidQuery("Requested object not found!", 404);
    const Reply reply = connection.reply();
    ASSERT_TRUE(reply.complete);
    const std::string body = webtest::errorBody(404, "Requested object not found!");
    // Comparing the raw text also fixes the order of the header lines; the length is taken from
    // the expected body.
    EXPECT_EQ(reply.raw(), "HTTP/1.1 404 Requested object not found!\r\n"
                           "Date: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
                           "Server: Orvello Nova 1.0\r\n"
                           "Content-Type: text/xml\r\n"
                           "Cache-Control: no-cache\r\n"
                           "Connection: close\r\n"
                           "Content-Length: "
                               + std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(Replies, Forms)
{
    struct Case {
        const char* name;
        void (*send)(OVHandler&);
        int status;
        // Kept apart from the body's ErrorText since the two can differ: an empty message gives
        // the reason "Unrecognized query." but an empty ErrorText.
        std::string reason;
        std::string body;
        bool keepAlive;
    };
    // Keep-alive follows the code, not the method: respondWithError closes with 404 and keeps the
    // connection with 200.
    const Case cases[] = {
        {"empty message", [](OVHandler& h) { h.respondInvalidQuery("", 400); }, 400,
         "Unrecognized query.", "<OVR><ErrorCode>400</ErrorCode><ErrorText></ErrorText></OVR>",
         false},
        {"markup unchanged", [](OVHandler& h) { h.respondInvalidQuery("a<b&c", 400); }, 400,
         "a<b&c", "<OVR><ErrorCode>400</ErrorCode><ErrorText>a<b&c</ErrorText></OVR>", false},
        {"negative code", [](OVHandler& h) { h.respondInvalidQuery("x", -1); }, -1, "x",
         "<OVR><ErrorCode>-1</ErrorCode><ErrorText>x</ErrorText></OVR>", false},
        {"error with payload", [](OVHandler& h) { h.respondWithError("<p>1</p>", "t<&", 404); },
         404, "Success", "<OVR><ErrorCode>404</ErrorCode><ErrorText>t<&</ErrorText><p>1</p></OVR>",
         false},
        {"error code 200", [](OVHandler& h) { h.respondWithError("", "", 200); }, 200, "Success",
         "<OVR><ErrorCode>200</ErrorCode><ErrorText></ErrorText></OVR>", true},
        {"success", [](OVHandler& h) { h.respondSuccess(); }, 200, "Success",
         "<OVR><ErrorCode>0</ErrorCode><ErrorText>Success</ErrorText></OVR>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection;
        c.send(*connection.handler);
        const Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        // The status line ends at the first CRLF; code -1 with "x" gives "HTTP/1.1 -1 x".
        EXPECT_EQ(reply.head.substr(0, reply.head.find("\r\n")),
                  "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
        EXPECT_EQ(reply.hasHeader("Connection: Keep-Alive"), c.keepAlive);
        // With the check above, exactly one of the two connection headers may appear.
        EXPECT_EQ(reply.hasHeader("Connection: close"), !c.keepAlive);
    }
}

}  // namespace
