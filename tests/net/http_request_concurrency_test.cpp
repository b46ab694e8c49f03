// The outgoing request against the local test exchange: reply parsing,
// the one safe retry, and failures that must not send twice.
#include <gtest/gtest.h>

#include <cerrno>

#include "net/http_request.h"
#include "tests/net/test_exchange.h"
#include "tests/support/capture_stdout.h"

// Calls that are not about time-outs wait generously: a loaded machine can
// hold the test exchange up for a moment.
constexpr int kPatientSeconds = 15;

// Gives each test its own running exchange, because gtest builds a new fixture object per test.
// Request numbers and the counts from stat() therefore start afresh, so request(1) is the test's
// own first request.
class HttpRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion in SetUp makes gtest skip the test body. gTimeout is a global that
        // outlives a test, hence it is set again before each one.
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        gTimeout = kPatientSeconds;
    }

    // Leaves the method to invokeRequest. clear() comes first so that nothing from an earlier use
    // mixes with the new headers. The content type must be exactly this value, or the body is
    // built from the form parameters instead of the JSON text.
    void prepareJson(pelkHTTPRequest& request, const std::string& body)
    {
        request.clear();
        request.addRequestHeader("Accept", "application/json");
        request.addRequestHeader("Content-Type", "application/json");
        request.addRequestHeader("Accept-Encoding", "gzip");
        request.setJSONParameter(body);
        request.getSocket()->setTimeout(kPatientSeconds);
    }

    TestExchange exchange;
};

TEST_F(HttpRequest, JsonPostWithAGzipReplyIsParsed)
{
    exchange.script("/api", "\"body_sample\":\"list_market_book.json\",\"gzip\":true");
    pelkHTTPRequest request;
    const std::string body = "{\"jsonrpc\":\"2.0\",\"method\":\"SportsAPING/v1.0/listMarketBook\"}";
    prepareJson(request, body);
    ASSERT_TRUE(
        request.invokeRequest(exchange.https() + "/api", pelkHTTPRequest::methodPost, nullptr));
    EXPECT_EQ(request.errorCode, 0);
    EXPECT_EQ(request.replyText, "");
    ASSERT_NE(request.reply.getRootNode(), nullptr);
    EXPECT_GT(request.reply.getRootNode()->childCount(), 0);
    EXPECT_FALSE(request.getSocket()->isZipped());  // released after parsing

    const std::string sent = exchange.request(1);
    // rfind with start position 0 can match only at the very beginning, so this is a starts-with
    // test: the request line first, the Host line directly after it.
    EXPECT_EQ(sent.rfind("POST /api HTTP/1.1\r\nHost: localhost\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - body.size()), body);

    // The pooled request again: one Content-Length line, the same connection,
    // and no leftover body after clear().
    request.clear();
    request.addRequestHeader("Content-Type", "application/json");
    ASSERT_TRUE(
        request.invokeRequest(exchange.https() + "/api", pelkHTTPRequest::methodPost, nullptr));
    const std::string second = exchange.request(2);
    EXPECT_NE(second.find("Content-Length: 0\r\n\r\n"), std::string::npos) << second;
    // The inner find gives the first hit and the outer one starts a byte behind it, so npos means
    // there is no second length line.
    EXPECT_EQ(second.find("Content-Length", second.find("Content-Length") + 1), std::string::npos);
    EXPECT_EQ(exchange.stat("connections"), 1);
}

TEST_F(HttpRequest, TextRepliesStayInReplyText)
{
    exchange.script("/ok", "\"body\":\"OK\",\"content_type\":\"text/plain\"");
    exchange.script("/zipped", "\"body\":\"OK zipped\",\"gzip\":true");
    pelkHTTPRequest request;
    prepareJson(request, "{}");
    pelkXMLDoc document;
    ASSERT_TRUE(
        request.invokeRequest(exchange.https() + "/ok", pelkHTTPRequest::methodPost, &document));
    EXPECT_EQ(request.replyText, "OK");
    EXPECT_EQ(document.getRootNode(), nullptr);
    // methodKeep leaves the method as the call before set it, here POST. The gzipped reply is
    // unpacked and replaces the earlier text rather than being added to it.
    ASSERT_TRUE(request.invokeRequest(exchange.https() + "/zipped", pelkHTTPRequest::methodKeep,
                                      &document));
    EXPECT_EQ(request.replyText, "OK zipped");
}

TEST_F(HttpRequest, MalformedJsonLeavesNoRootButTheErrorRecord)
{
    exchange.script("/bad", "\"body\":\"{\\\"result\\\":[{\\\"marketId\\\":bogus}]}\"");
    pelkHTTPRequest request;
    prepareJson(request, "{}");
    CaptureStdout out;  // the JSON parser reports on standard output
    // The call returns true because the reply did arrive. The parse failure shows only in the
    // missing root and the error record, so a caller must check those as well.
    EXPECT_TRUE(
        request.invokeRequest(exchange.https() + "/bad", pelkHTTPRequest::methodPost, nullptr));
    out.finish();
    EXPECT_EQ(request.reply.getRootNode(), nullptr);
    EXPECT_NE(request.reply.getErrorCode(), pelkXMLDoc::OK);
    EXPECT_STRNE(request.reply.getErrorDesc(), "");
}

TEST(HttpRequestRetry, AConnectionDroppedBeforeTheHandshakeIsRetriedOnce)
{
    // Built here with its own arguments instead of the fixture's exchange. No SetUp runs, so
    // readiness and gTimeout are handled by hand.
    TestExchange exchange("localhost", 1);
    ASSERT_TRUE(exchange.ready());
    gTimeout = kPatientSeconds;
    exchange.script("/api", "\"body\":\"{\\\"ok\\\":true}\"");
    pelkHTTPRequest request;
    request.addRequestHeader("Content-Type", "application/json");
    request.setJSONParameter("{}");
    CaptureStdout out;
    EXPECT_TRUE(
        request.invokeRequest(exchange.https() + "/api", pelkHTTPRequest::methodPost, nullptr));
    out.finish();
    EXPECT_EQ(request.errorCode, 0);
    EXPECT_NE(request.reply.getRootNode(), nullptr);
    // Two connections but one request: the first connection ended before a request was read from
    // it, so the exchange received the retry alone.
    EXPECT_EQ(exchange.stat("requests"), 1);
    EXPECT_EQ(exchange.stat("connections"), 2);
}

TEST(HttpRequestRetry, NothingListeningIsANetworkError)
{
    PELKSocket probe;  // a port that was just free
    // Port 0 lets the system choose a free port. Its number is read while the probe still listens;
    // then the probe stops, so the connection attempt below is refused.
    const int port = loopback::boundPort(probe.listen(0, true));
    probe.stopListening();
    pelkHTTPRequest request;
    CaptureStdout out;
    EXPECT_FALSE(request.invokeRequest("https://localhost:" + std::to_string(port) + "/api",
                                       pelkHTTPRequest::methodPost, nullptr));
    out.finish();
    EXPECT_EQ(request.errorText, "Network error");
    EXPECT_EQ(request.errorCode, ECONNREFUSED);
    EXPECT_FALSE(request.errorDetail.empty());
}

TEST_F(HttpRequest, NoSecondSendOnceTheRequestWentOut)
{
    const char* scripts[] = {"\"action\":\"stall\"", "\"action\":\"reset\"",
                             "\"action\":\"close\""};
    int path = 0;
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // A new exchange per script makes the expected request count 1 in each pass.
        TestExchange fresh;
        fresh.script("/api", script);
        pelkHTTPRequest request;
        prepareJson(request, "{\"placeOrders\":1}");
        // Must come after prepareJson, which sets 15 seconds; the stalled reply would otherwise
        // hold the test that long.
        request.getSocket()->setTimeout(1);
        EXPECT_FALSE(
            request.invokeRequest(fresh.https() + "/api", pelkHTTPRequest::methodPost, nullptr));
        EXPECT_EQ(request.errorText, "Network error");
        EXPECT_NE(request.errorCode, 0);
        EXPECT_EQ(request.reply.getRootNode(), nullptr);
        // The connection is closed on failure, so a late reply cannot be taken for the answer to a
        // later request.
        EXPECT_EQ(request.getSocket()->getFd(), -1);
        EXPECT_EQ(fresh.stat("requests"), 1);
        ++path;
    }
    EXPECT_EQ(path, 3);
}

TEST_F(HttpRequest, GetSendsItsParametersAsTheQuery)
{
    exchange.script("/p", "\"body\":\"[1]\"");
    exchange.script("/", "\"body\":\"[2]\"");
    pelkHTTPRequest request;  // a new request sends GET
    request.setParameter("q", "1");
    ASSERT_TRUE(
        request.invokeRequest(exchange.https() + "/p", pelkHTTPRequest::methodKeep, nullptr));
    // The call writes the address it used back into url, with the query built from the parameters:
    // "/p" and q=1 give "/p?q=1".
    EXPECT_EQ(request.url, exchange.https() + "/p?q=1");
    EXPECT_EQ(exchange.request(1).rfind("GET /p?q=1 HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.reply.getRootNode(), nullptr);  // "[" is parsed as JSON

    request.clear();
    request.setParameter("r", "2");
    // This path has a query already, so the parameter joins it with "&" instead of a second "?".
    ASSERT_TRUE(
        request.invokeRequest(exchange.https() + "/p?a=b", pelkHTTPRequest::methodGet, nullptr));
    EXPECT_EQ(request.url, exchange.https() + "/p?a=b&r=2");
    EXPECT_EQ(exchange.request(2).rfind("GET /p?a=b&r=2 HTTP/1.1\r\n", 0), 0u);

    request.clear();
    ASSERT_TRUE(request.invokeRequest(exchange.https(), pelkHTTPRequest::methodGet, nullptr));
    EXPECT_EQ(exchange.request(3).rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

// A status line that reads like the socket's own "not sent" values came in
// a reply, so the request went out: a framing error, never a second send.
TEST_F(HttpRequest, AStatusLineBelow100FailsWithoutASecondSend)
{
    int sent = 0;
    for (const char* status : {"-2", "-1", "0", "99"}) {
        SCOPED_TRACE(status);
        exchange.script("/api",
                        std::string("\"status\":") + status + ",\"reason\":\"X\",\"times\":1");
        pelkHTTPRequest request;
        prepareJson(request, "{\"placeOrders\":1}");
        EXPECT_FALSE(
            request.invokeRequest(exchange.https() + "/api", pelkHTTPRequest::methodPost, nullptr));
        EXPECT_EQ(request.errorCode, kSocketBadReply);
        EXPECT_EQ(request.errorDetail, "The reply's status line holds no valid status.");
        // The exchange is shared by the four passes, so the expected total grows by one per pass,
        // from 1 to 4; a second send would put the count ahead.
        EXPECT_EQ(exchange.stat("requests"), ++sent);
    }
}

// DELETE goes out as itself with its parameters on the path and no body, so
// the next request on the connection is read as one.
TEST_F(HttpRequest, DeleteSendsItsParametersOnThePath)
{
    exchange.script("/orders", "\"body\":\"[1]\"");
    pelkHTTPRequest request;
    request.setParameter("betId", "1");
    ASSERT_TRUE(request.invokeRequest(exchange.https() + "/orders", pelkHTTPRequest::methodDelete,
                                      nullptr));
    EXPECT_EQ(request.url, exchange.https() + "/orders?betId=1");
    EXPECT_NE(request.reply.getRootNode(), nullptr);
    request.clear();
    request.setParameter("betId", "2");
    // The method kept from the call before is DELETE, and the parameter follows the query that is
    // already there.
    ASSERT_TRUE(request.invokeRequest(exchange.https() + "/orders?all=0",
                                      pelkHTTPRequest::methodKeep, nullptr));
    // The whole message is compared: it ends at the blank line, with no length header and no body
    // bytes that could run into the next request line.
    EXPECT_EQ(exchange.request(1), "DELETE /orders?betId=1 HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(exchange.request(2),
              "DELETE /orders?all=0&betId=2 HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(exchange.stat("requests"), 2);
    EXPECT_EQ(exchange.stat("connections"), 1);

    // A query that a request line cannot carry is refused before anything
    // is sent.
    request.clear();
    request.addRequestHeader("Content-Type", "application/json");
    // With the JSON content type this text becomes the query without percent coding, so its spaces
    // and line break would land in the request line.
    request.setJSONParameter("{\"betId\": 3}\r\nPOST /orders HTTP/1.1");
    EXPECT_FALSE(request.invokeRequest(exchange.https() + "/orders", pelkHTTPRequest::methodDelete,
                                       nullptr));
    EXPECT_EQ(request.errorText, "Network error");
    EXPECT_EQ(request.errorDetail,
              "HTTP DELETE failed: the path or query holds a space or a control byte");
    EXPECT_EQ(exchange.stat("requests"), 2);
}
