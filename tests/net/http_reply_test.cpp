// The server's reply head and the redirect page, byte for byte.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "foundation/trace.h"
#include "net/socket.h"
#include "tests/net/loopback.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

namespace {

// Has a socket write replies into one end of a local stream pair and compares the bytes read at
// the other. Because the Date and Expires lines come from the clock, tests that compare whole
// replies freeze it before they respond; the others search for single lines. The order is respond,
// then reply(), which closes the sending end, so each pipe serves one exchange. The last tests
// cover the directory check and the trace of a reply's body.
constexpr time_t kFirstMarch2026 = 1772323205;  // Sun, 01 Mar 2026 00:00:05 UTC

// A socket on one end of a stream pair; the reply is read from the other.
struct ReplyPipe {
    // Both ends live in one thread, and nothing is read until respondHTTP has returned, so a
    // test's reply has to fit into the socket's buffer.
    PELKSocket socket;
    int peer = -1;
    ReplyPipe()
    {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        // Assigning a descriptor hands this end to the socket, which closes it in reply(); the
        // peer end is the destructor's to close.
        socket = fds[0];
        peer = fds[1];
    }
    ~ReplyPipe() { close(peer); }
    std::string reply()
    {
        // Closing first gives the reader an end of stream to stop at; bytes already sent can still
        // be read.
        socket.closeSocket(true);
        return loopback::readAll(peer);
    }
};

// Matches kFirstMarch2026, so it is right just while a FrozenClock holds that time.
const std::string kDate = "Date: Sun, 01 Mar 2026 00:00:05 GMT\r\n";

}  // namespace

// An empty body still needs "Content-Length: 0": on a connection that stays open the client has no
// other sign of where the reply ends.
TEST(HttpReply, OkWithEmptyBodyKeepsTheConnectionAlive)
{
    FrozenClock clock(kFirstMarch2026);
    ReplyPipe pipe;
    EXPECT_TRUE(pipe.socket.respondHTTP(200, "Success", "text/xml", ""));
    EXPECT_EQ(pipe.reply(), "HTTP/1.1 200 Success\r\n" + kDate
                                + "Server: Orvello Nova 1.0\r\n"
                                  "Content-Type: text/xml\r\n"
                                  "Cache-Control: no-cache\r\n"
                                  "Connection: Keep-Alive\r\n"
                                  "Keep-Alive: timeout=2\r\n"
                                  "Content-Length: 0\r\n\r\n");
}

// The number goes into the status line as it is, even -1. The connection line depends on the
// status, while the two frame lines come from the type text/html.
TEST(HttpReply, StatusesOtherThan200CloseTheConnection)
{
    FrozenClock clock(kFirstMarch2026);
    struct Case {
        int status;
        const char* statusLine;
    } cases[] = {{404, "HTTP/1.1 404 Not found\r\n"}, {-1, "HTTP/1.1 -1 Not found\r\n"}};
    for (const Case& c : cases) {
        ReplyPipe pipe;
        EXPECT_TRUE(pipe.socket.respondHTTP(c.status, "Not found", "text/html", "<p/>"));
        EXPECT_EQ(pipe.reply(), c.statusLine + kDate
                                    + "Server: Orvello Nova 1.0\r\n"
                                      "Content-Type: text/html\r\n"
                                      "Cache-Control: no-cache\r\n"
                                      "X-Frame-Options: DENY\r\n"
                                      "Content-Security-Policy: frame-ancestors 'none'\r\n"
                                      "Connection: close\r\n"
                                      "Content-Length: 4\r\n\r\n<p/>");
    }
}

// Pages refuse every frame; other replies carry no such lines.
TEST(HttpReply, PagesRefuseFramesOtherRepliesDoNot)
{
    // The type is matched without regard to case and with parameters such as a charset allowed.
    // XHTML counts as a page, plain XML does not.
    const struct {
        const char* type;
        bool page;
    } cases[] = {{"text/html", true},        {"text/html; charset=utf-8", true},
                 {"TEXT/HTML", true},        {"application/xhtml+xml", true},
                 {"text/xml", false},        {"image/png", false},
                 {"text/javascript", false}, {"text/plain", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ReplyPipe pipe;
        EXPECT_TRUE(pipe.socket.respondHTTP(200, "Success", c.type, "<p/>"));
        const std::string reply = pipe.reply();
        // Adding 2 keeps the line end of the last header, so a search for a whole line between
        // line ends also finds it in last place.
        const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
        EXPECT_EQ(head.find("\r\nX-Frame-Options: DENY\r\n") != std::string::npos, c.page);
        EXPECT_EQ(head.find("\r\nContent-Security-Policy: frame-ancestors 'none'\r\n")
                      != std::string::npos,
                  c.page);
    }
}

// For an image, "private" and an Expires line replace "no-cache". The frozen Sunday 00:00:05 plus
// 86,400 seconds gives Monday, 02 Mar, at the same time.
TEST(HttpReply, ImagesArePrivateAndExpireADayLater)
{
    FrozenClock clock(kFirstMarch2026);
    ReplyPipe pipe;
    EXPECT_TRUE(pipe.socket.respondHTTP(200, "Success", "image/png", "PNG"));
    EXPECT_EQ(pipe.reply(), "HTTP/1.1 200 Success\r\n" + kDate
                                + "Server: Orvello Nova 1.0\r\n"
                                  "Content-Type: image/png\r\n"
                                  "Cache-Control: private\r\n"
                                  "Expires: Mon, 02 Mar 2026 00:00:05 GMT\r\n"
                                  "Connection: Keep-Alive\r\n"
                                  "Keep-Alive: timeout=2\r\n"
                                  "Content-Length: 3\r\n\r\nPNG");
}

// The optional last argument adds the Access-Control-Allow-Origin line; without it, as in the
// tests above, the line is left out.
TEST(HttpReply, OriginLineFollowsTheContentType)
{
    FrozenClock clock(kFirstMarch2026);
    ReplyPipe pipe;
    EXPECT_TRUE(
        pipe.socket.respondHTTP(200, "Success", "text/xml", "<a/>", "http://localhost:9080"));
    EXPECT_EQ(pipe.reply(), "HTTP/1.1 200 Success\r\n" + kDate
                                + "Server: Orvello Nova 1.0\r\n"
                                  "Content-Type: text/xml\r\n"
                                  "Access-Control-Allow-Origin: http://localhost:9080\r\n"
                                  "Cache-Control: no-cache\r\n"
                                  "Connection: Keep-Alive\r\n"
                                  "Keep-Alive: timeout=2\r\n"
                                  "Content-Length: 4\r\n\r\n<a/>");
}

TEST(HttpReply, ContentLengthCountsBytes)
{
    ReplyPipe pipe;
    const std::string body = "caf\xC3\xA9 \xE2\x82\xAC";  // "café €": 6 characters, 9 bytes
    EXPECT_TRUE(pipe.socket.respondHTTP(200, "Success", "text/plain", body));
    const std::string reply = pipe.reply();
    EXPECT_NE(reply.find("Content-Length: 9\r\n\r\n" + body), std::string::npos);
}

// A socket that was not connected reports the failure through the return value.
TEST(HttpReply, WithoutAConnectionNothingIsSent)
{
    PELKSocket socket;
    EXPECT_FALSE(socket.respondHTTP(200, "Success", "text/xml", "<OVR/>"));
}

// The address lands in three kinds of place, each with its own escaping. Inside the script an
// apostrophe becomes \&#39;: the browser decodes the attribute to \', which does not end the
// script's string. In the href and action attributes it is &#39; alone, and in the visible text it
// stays as it is. The ampersand is &amp; in all of them.
TEST(HttpRedirect, EscapesTheAddressWhereItIsInserted)
{
    ReplyPipe pipe;
    EXPECT_TRUE(pipe.socket.redirect("https://example.test/p?a=1&b='x'"));
    const std::string reply = pipe.reply();
    const std::string body = reply.substr(reply.find("\r\n\r\n") + 4);
    EXPECT_EQ(
        body,
        "<html><head></head><body onload=\"Javascript:{var w = window.open(); w.opener = null; "
        "w.document.location = 'https://example.test/p?a=1&amp;b=\\&#39;x\\&#39;';}\">"
        "<h1>Reloading</h1><a href=\"https://example.test/p?a=1&amp;b=&#39;x&#39;\">"
        "https://example.test/p?a=1&amp;b='x'</a><form method=\"GET\" "
        "action=\"https://example.test/p?a=1&amp;b=&#39;x&#39;\"><input type=\"button\" "
        "value=\"Open This Tab\" id=\"redirectMe\" name=\"redirectMe\" "
        "onclick=\"Javascript:window.close()\" /></form></body></html>");
    EXPECT_NE(reply.find("Content-Type: text/html\r\n"), std::string::npos);
}

// Accepts http and https in either case and addresses without a scheme; other schemes return false
// with no byte sent. Browsers drop a tab inside an address and blanks before it, so the last two
// refused forms would otherwise still run as script.
TEST(HttpRedirect, OpensOnlyWebAddresses)
{
    struct Case {
        const char* address;
        bool sent;
    } cases[] = {
        {"http://localhost:9080/x", true}, {"HTTPS://h/", true},
        {"/ladder.html?m=1", true},        {"page.html", true},
        {"javascript:alert(1)", false},    {"data:text/html,x", false},
        {"java\tscript:alert(1)", false},  {" javascript:alert(1)", false},
    };
    for (const Case& c : cases) {
        ReplyPipe pipe;
        EXPECT_EQ(pipe.socket.redirect(c.address), c.sent) << c.address;
        EXPECT_EQ(pipe.reply().empty(), !c.sent) << c.address;
    }
}

// Spaces around the path are ignored. A missing path returns false and leaves `error` alone; the
// text is set when a file stands where a directory is needed, be it the last component or one
// before it. It quotes the whole path asked for, not the component at fault.
TEST(SocketDirectory, TellsDirectoriesFromFilesAndMissingPaths)
{
    // A marker value, so that the checks can tell "left alone" from "set to empty".
    std::string error = "unchanged";
    EXPECT_TRUE(PELKSocket::dirExists(" /tmp ", error));
    EXPECT_EQ(error, "unchanged");
    EXPECT_FALSE(PELKSocket::dirExists("/no/such/place", error));
    EXPECT_EQ(error, "unchanged");
    TempHome home;
    const std::string file = home.file("plain.txt");
    std::ofstream(file) << "x";
    EXPECT_FALSE(PELKSocket::dirExists(file, error));
    EXPECT_EQ(error, "A component of the path [" + file + "] is not a directory.");
    EXPECT_FALSE(PELKSocket::dirExists(file + "/below", error));
    EXPECT_EQ(error, "A component of the path [" + file + "/below] is not a directory.");
    EXPECT_TRUE(PELKSocket::isDir(home.path()));
}

TEST(HttpReply, TraceLevelNineRecordsTheBody)
{
    TempHome home;
    const std::string file = home.file("trace.txt");
    gTrace.init(9, file.c_str());
    ReplyPipe pipe;
    EXPECT_TRUE(pipe.socket.respondHTTP(200, "Success", "text/xml", "<OVR/>"));
    // Closed before the file is read, so that what was traced is in it.
    gTrace.close();
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // The search starts at the bracket that ends the line's prefix, so the part before it may
    // vary.
    EXPECT_NE(written.find("] respondHTTP <OVR/>\n"), std::string::npos) << written;
}
