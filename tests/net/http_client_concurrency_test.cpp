// The client socket against the local test exchange: connection reuse, TLS
// checks, request bytes, reply framings and their failures.
#include <gtest/gtest.h>

#include "foundation/clock.h"
#include "net/socket.h"
#include "tests/net/test_exchange.h"
#include "tests/support/capture_stdout.h"

namespace {

// Drives a client socket against a scripted local exchange and compares three views of each query:
// the returned body, the socket's status, error and descriptor, and the exchange's own counts of
// connections, handshakes and requests. A test scripts a path first, queries it through this
// helper, then reads the counts, which show whether a connection was reused or replaced. Scripts
// are fragments of JSON members, so quotes and line ends inside them are escaped twice. Tests that
// need another certificate or fresh counts build their own exchange.
std::string query(PELKSocket& socket, const std::string& address, const std::string& path,
                  const std::string& method = "GET", std::string body = "")
{
    return socket.httpQuery(address, path, body, "Accept: application/json\r\n", method);
}

// Builds the string from pointer and length, so a zero byte inside the inflated data does not cut
// it short.
std::string unzipped(const PELKSocket& socket)
{
    return std::string(reinterpret_cast<const char*>(socket.unzippedData()), socket.unzipLength());
}

}  // namespace

// Queries that are not about time-outs wait generously: a loaded machine can
// hold the test exchange up for a moment.
constexpr int kPatientSeconds = 15;

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing exchange gives
        // one clear message and not a string of failed queries.
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        gTimeout = kPatientSeconds;
        // The fixture's socket is already constructed when SetUp runs, so it is given the value
        // directly as well as through the global.
        socket.setTimeout(kPatientSeconds);
    }
    // Declared before the socket and therefore destroyed after it: the client closes its end while
    // the exchange still exists.
    TestExchange exchange;
    PELKSocket socket;
};

// Both queries must travel over one connection with one handshake. The exchange counts them, so a
// silent reconnect by the socket would show as 2 even though the bodies match.
TEST_F(HttpClient, TwoHttpsQueriesShareOneConnection)
{
    exchange.script("/a", "\"body\":\"{\\\"n\\\":1}\"");
    EXPECT_EQ(query(socket, exchange.https(), "/a"), "{\"n\":1}");
    EXPECT_EQ(socket.getHttpStatus(), 200);
    EXPECT_EQ(query(socket, exchange.https(), "/a"), "{\"n\":1}");
    EXPECT_EQ(socket.getLastError(), 0);
    EXPECT_EQ(exchange.stat("connections"), 1);
    EXPECT_EQ(exchange.stat("handshakes"), 1);
    EXPECT_EQ(exchange.stats()["sni"], "localhost");
    // The body {"n":1} is 7 bytes long.
    EXPECT_NE(socket.getResponseHeaders().find("Content-Length: 7\r\n"), std::string::npos);

    // The same host without TLS is another connection.
    EXPECT_EQ(query(socket, exchange.http(), "/a"), "{\"n\":1}");
    EXPECT_EQ(exchange.stat("connections"), 2);
    // Still 1: the plain query opened a second connection but added no handshake.
    EXPECT_EQ(exchange.stat("handshakes"), 1);
}

// Compares what the exchange received, byte for byte. The method is sent in capitals, a GET's
// query text follows a question mark, and Host carries the name without the port that the address
// holds.
TEST_F(HttpClient, WritesExactRequestBytes)
{
    exchange.script("/a", "");
    exchange.script("/p", "");
    std::string q = "x=1";
    socket.httpQuery(exchange.https(), "/a", q, "X-One: 1\r\n", "get");
    std::string none;
    // With empty query text the path goes out without a question mark.
    socket.httpQuery(exchange.https(), "/a", none, "", "GET");
    std::string body = "0123456789";
    // The caller supplies the Content-Length line for the 10-byte body; the expected request holds
    // it just once.
    socket.httpPostQuery(exchange.https(), "/p", body, "Content-Length: 10\r\n");

    // The exchange numbers its requests from 1.
    EXPECT_EQ(exchange.request(1), "GET /a?x=1 HTTP/1.1\r\nHost: localhost\r\nX-One: 1\r\n\r\n");
    EXPECT_EQ(exchange.request(2), "GET /a HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(exchange.request(3),
              "POST /p HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\n0123456789");
}

// Four framings in a row over one connection. The final count of 1 holds just because each reply
// is read to its exact end, with nothing left over for the next query to trip on.
TEST_F(HttpClient, ReadsLengthChunkedAndGzipReplies)
{
    const std::string text(3000, 'k');
    exchange.script("/len", "\"body\":\"" + text + "\"");
    // The chunks add up to the text: 5 + 3 + 1000 + 1992 = 3000.
    exchange.script("/chunked", "\"body\":\"" + text
                                    + "\",\"framing\":\"chunked\",\"split_writes\":true,"
                                      "\"chunks\":[5,3,1000,1992]");
    exchange.script("/gzip", "\"body\":\"" + text + "\",\"gzip\":true");
    exchange.script("/empty", "\"body\":\"\"");

    EXPECT_EQ(query(socket, exchange.https(), "/len"), text);
    EXPECT_EQ(query(socket, exchange.https(), "/chunked"), text);
    EXPECT_FALSE(socket.isZipped());
    // A zipped reply returns an empty string; the inflated bytes are reached through
    // unzippedData() and unzipLength(). Callers have to ask isZipped() to tell this from an empty
    // body, as the "/empty" query shows.
    EXPECT_EQ(query(socket, exchange.https(), "/gzip"), "");
    ASSERT_TRUE(socket.isZipped());
    EXPECT_EQ(unzipped(socket), text);
    // One zero byte follows the data and is not counted in the length.
    EXPECT_EQ(socket.unzippedData()[socket.unzipLength()], 0);
    EXPECT_EQ(query(socket, exchange.https(), "/empty"), "");
    EXPECT_FALSE(socket.isZipped());  // each query frees the previous inflation
    EXPECT_EQ(socket.getLastError(), 0);
    EXPECT_EQ(exchange.stat("connections"), 1);
}

// Each broken reply must give an empty body, error -502, its own text and a closed descriptor. A
// good query then proves that the same socket object recovers. The status stays what the reply's
// first line said, except for the header error, which turns into 500, and the unreadable status
// line, which gives 0.
TEST_F(HttpClient, FramingFailuresCloseTheConnection)
{
    // The doubled backslashes leave \r\n as an escape for the script's JSON; the exchange turns it
    // into real line ends.
    const std::string ok = "HTTP/1.1 200 OK\\r\\n";
    struct Case {
        const char* name;
        std::string script;
        std::string text;
        int status;
    } cases[] = {
        {"bad chunk size",
         "\"action\":\"raw\",\"raw\":\"" + ok + "Transfer-Encoding: chunked\\r\\n\\r\\nzz\\r\\n\"",
         "The reply has a bad chunk size.", 200},
        {"no framing",
         "\"action\":\"raw\",\"raw\":\"" + ok + "Server: x\\r\\n\\r\\nbody\",\"after\":\"close\"",
         "The reply has neither Content-Length nor Transfer-Encoding.", 200},
        {"short body",
         "\"action\":\"raw\",\"raw\":\"" + ok
             + "Content-Length: 10\\r\\n\\r\\nabc\",\"after\":\"close\"",
         "The connection ended before the Content-Length was reached.", 200},
        {"beyond length",
         "\"action\":\"raw\",\"raw\":\"" + ok + "Content-Length: 2\\r\\n\\r\\nabcdef\"",
         "The reply holds bytes beyond its Content-Length.", 200},
        {"header error", "\"framing\":\"te_gzip\",\"body\":\"xyz\"",
         "Header must have either Content-Length or Transfer-Encoding header.", 500},
        {"bytes after the last chunk",
         "\"action\":\"raw\",\"raw\":\"" + ok
             + "Transfer-Encoding: chunked\\r\\n\\r\\n3\\r\\nabc\\r\\n0\\r\\n\\r\\nX\"",
         "The reply holds bytes beyond its last chunk.", 200},
        // 50 MB of one byte deflate about 1,000 to 1: past the ratio cap.
        {"inflate limit", "\"pad\":50000000,\"gzip\":true",
         "The gzip body would inflate beyond its limit.", 200},
        // An honest length just below 256 MiB: with the head the reply passes it.
        {"raw cap", "\"pad\":" + std::to_string(pelkHttpReplyReader::kRawCap - 16),
         "The reply is larger than 256 MiB.", 200},
        {"status line", "\"status\":-2,\"reason\":\"X\"",
         "The reply's status line holds no valid status.", 0},
    };
    exchange.script("/good", "\"body\":\"fine\"");
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter serves twice: it gives each case its own path, "/1" to "/9", and ends as the
        // number of cases for the count after the loop.
        const std::string path = std::string("/") + std::to_string(++connections);
        exchange.script(path, c.script);
        EXPECT_EQ(query(socket, exchange.https(), path), "");
        EXPECT_EQ(socket.getLastError(), -502);
        EXPECT_EQ(socket.getErrorString(), c.text);
        EXPECT_EQ(socket.getHttpStatus(), c.status);
        EXPECT_EQ(socket.getFd(), -1);

        socket.clearError();
        EXPECT_EQ(query(socket, exchange.https(), "/good"), "fine");  // on a fresh connection
        int connection = 0;
        // Requests count from 1, so the total is also the number of the newest one. Its connection
        // must be the newest too, which shows the good query did not go over the one that failed.
        exchange.request(exchange.stat("requests"), &connection);
        EXPECT_EQ(connection, exchange.stat("connections"));
    }
    // Case 1 fails on connection 1 and its good query opens connection 2. Case 2 reuses 2, fails
    // there, and its good query opens 3. Nine cases therefore end at 10.
    EXPECT_EQ(exchange.stat("connections"), connections + 1);  // one more for the last good query
}

// The difference is local time minus the server's Date, so a server one hour ahead gives -3600.
// The 3 seconds allow for the header's whole seconds and the time the query takes.
TEST_F(HttpClient, ServerClockOffset)
{
    exchange.script("/ahead", "\"date\":\"ahead\"");
    exchange.script("/nodate", "\"date\":\"none\"");
    query(socket, exchange.https(), "/ahead");
    EXPECT_NEAR(static_cast<double>(socket.localTimeDifference()), -3600, 3);
    query(socket, exchange.https(), "/nodate");
    // A reply without a Date resets the difference; the -3600 of the query before must not linger.
    EXPECT_NEAR(static_cast<double>(socket.localTimeDifference()), 0, 3);
}

// The handshake has to fail before a request byte leaves, hence the expected 0 requests. The
// reason must reach the user on standard output and the caller through the error string.
TEST(HttpClientTls, RefusesWrongNamesAndUntrustedCertificates)
{
    const struct {
        const char* cert;
        const char* why;  // printed: what the user can act on
    } cases[] = {
        {"wrongname", "the exchange's certificate does not name the host localhost."},
        {"untrusted", "the exchange's certificate is not trusted ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cert);
        TestExchange exchange(c.cert);
        ASSERT_TRUE(exchange.ready());
        PELKSocket socket;
        CaptureStdout out;
        EXPECT_EQ(query(socket, exchange.https(), "/a"), "");
        const std::string printed = out.finish();
        EXPECT_NE(printed.find(c.why), std::string::npos) << printed;
        EXPECT_NE(printed.find("SSL_ERROR_SSL\n"), std::string::npos) << printed;
        EXPECT_EQ(socket.getHttpStatus(), -2);
        // rfind with position 0 can match at the very start alone, so this is a "starts with"
        // test.
        EXPECT_EQ(socket.getErrorString().rfind(std::string("HTTP GET failed: ") + c.why, 0), 0u)
            << socket.getErrorString();
        EXPECT_EQ(socket.getFd(), -1);
        EXPECT_EQ(exchange.stat("requests"), 0);
    }
}

TEST_F(HttpClient, IdleConnectionClosedByTheServerIsReplacedBeforeSending)
{
    for (const char* after : {"close_idle", "close_idle_alert"}) {
        SCOPED_TRACE(after);
        // A new exchange for each kind of close, so that request and connection counts start from
        // nothing.
        TestExchange fresh;
        // "times":1 uses this answer up after one query; the next query for the same path gets the
        // second script, "two".
        fresh.script("/a", std::string("\"after\":\"") + after
                               + "\",\"idle_delay\":0.05,\"times\":1,\"body\":\"one\"");
        fresh.script("/a", "\"body\":\"two\"");
        PELKSocket client;
        EXPECT_EQ(query(client, fresh.https(), "/a"), "one");
        // The server's close (or its close alert) has reached the client.
        ASSERT_TRUE(loopback::waitReadable(client.getFd(), 10'000));
        EXPECT_EQ(query(client, fresh.https(), "/a"), "two");
        EXPECT_EQ(client.getLastError(), 0);
        // Two requests for two queries: the second was sent once, on connection 2, not tried on
        // the closed one first.
        EXPECT_EQ(fresh.stat("requests"), 2);
        int connection = 0;
        fresh.request(2, &connection);
        EXPECT_EQ(connection, 2);
    }
}

// A server that accepts the request and then says nothing must end in the socket's own 2-second
// time-out. Time-outs report -500, apart from the -502 of malformed replies.
TEST_F(HttpClient, StallEndsWithTheTimeOut)
{
    exchange.script("/ok", "\"body\":\"ok\"");
    exchange.script("/stall", "\"action\":\"stall\"");
    socket.setTimeout(2);
    ASSERT_EQ(query(socket, exchange.https(), "/ok"), "ok");  // connected before the clock starts
    const int64_t start = pelkClock::monotonicMilliseconds();
    EXPECT_EQ(query(socket, exchange.https(), "/stall"), "");
    EXPECT_LT(pelkClock::monotonicMilliseconds() - start, 9000);  // not the 10-second reply limit
    EXPECT_EQ(socket.getLastError(), -500);
    EXPECT_EQ(socket.getErrorString(), "The socket timed out.  No response from host.");
    EXPECT_EQ(socket.getFd(), -1);  // a late reply must not be read as the next one
}

// Each arriving byte satisfies the time-out for one wait, so that alone would let this reply run
// on. A limit on the whole reply has to stop it; the upper bound of 22 seconds lies well below the
// 38 the full reply would need.
TEST_F(HttpClient, DrippingReplyEndsWithinTheOverallLimit)
{
    // Over 1,900 bytes, one every 20 ms: more than 38 seconds if let run. Each
    // byte comes far inside the 1-second time-out, however loaded the machine.
    exchange.script("/ok", "\"body\":\"ok\"");
    exchange.script("/drip", "\"drip\":0.02,\"body\":\"" + std::string(1800, 'd') + "\"");
    socket.setTimeout(1);
    ASSERT_EQ(query(socket, exchange.https(), "/ok"), "ok");  // connected before the clock starts
    const int64_t start = pelkClock::monotonicMilliseconds();
    EXPECT_EQ(query(socket, exchange.https(), "/drip"), "");
    const int64_t took = pelkClock::monotonicMilliseconds() - start;
    EXPECT_GE(took, 10'000);  // ten time-outs
    EXPECT_LT(took, 22'000);
    EXPECT_EQ(socket.getLastError(), -500);
    EXPECT_EQ(socket.getErrorString(), "The reply took too long.");
    EXPECT_EQ(socket.getFd(), -1);
}

TEST_F(HttpClient, AddressAssignment)
{
    // Taken from the last colon on, so the text keeps its colon: ":8443", for example.
    const std::string port = exchange.https().substr(exchange.https().rfind(':'));
    // The value of the assignment itself tells whether the socket connected.
    const auto assign = [this](const std::string& address) { return socket = address; };
    EXPECT_FALSE(assign("localhost"));  // no port, no scheme
    EXPECT_TRUE(assign("https://localhost" + port));
    EXPECT_GE(socket.getFd(), 0);
    EXPECT_TRUE(assign(port));  // ":port" means localhost, plain
    EXPECT_GE(socket.getFd(), 0);
    CaptureStdout out;  // a port past 65535 is refused, not wrapped
    // Cut to 16 bits, the sum would be the exchange's own live port again, for example 8443 +
    // 65536 = 73979 back to 8443, and the connect would succeed.
    const bool wrapped = assign("localhost:" + std::to_string(exchange.httpsPort() + 65536));
    EXPECT_NE(out.finish().find("Failed to establish connection.\n"), std::string::npos);
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(socket.getFd(), -1);
    EXPECT_FALSE(assign(""));  // closes and forgets the host
    EXPECT_EQ(socket.getFd(), -1);
    std::string q;
    // With no address given and none remembered, the query fails before connecting and has its own
    // status, -1.
    EXPECT_EQ(socket.httpQuery("", "/a", q, "", "GET"), "");
    EXPECT_EQ(socket.getHttpStatus(), -1);
    EXPECT_EQ(socket.getErrorString(), "HTTP Host not specified");
}

TEST_F(HttpClient, NothingListeningFailsAtTheSend)
{
    PELKSocket probe;  // a port that was just free
    // Port 0 lets the system pick a free port. Once listening stops, a connect to it is refused at
    // once, with no waiting for a time-out.
    const int port = loopback::boundPort(probe.listen(0, true));
    probe.stopListening();
    const std::string address = "https://localhost:" + std::to_string(port);
    CaptureStdout out;
    EXPECT_EQ(query(socket, address, "/a"), "");
    EXPECT_NE(out.finish().find("Failed to establish connection.\n"), std::string::npos);
    EXPECT_EQ(socket.getHttpStatus(), -2);
}
