// The loopback guard: the check over header sets, and what a refused
// request leaves undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/entry.h"
#include "tests/support/frozen_clock.h"
#include "tests/web/web_root_fixture.h"
#include "web/command_table.h"
#include "web/handler_stop.h"
#include "web/loopback_guard.h"

namespace {

using webtest::Reply;

const OVListeningPorts kPorts{9080, 9080};  // 9080-9084 and 9085

struct Case {
    const char* name;
    std::vector<std::string> headers;
    bool command;
    OVGuardVerdict verdict;
};

std::vector<std::string> lines(const std::vector<std::string>& headers)
{
    std::vector<std::string> all = {"GET /x HTTP/1.1"};
    all.insert(all.end(), headers.begin(), headers.end());
    return all;
}

TEST(LoopbackGuard, HeaderSets)
{
    constexpr auto pass = OVGuardVerdict::pass;
    constexpr auto host = OVGuardVerdict::hostNotAllowed;
    constexpr auto cross = OVGuardVerdict::crossSite;
    const Case cases[] = {
        {"no headers", {}, true, pass},
        {"own host", {"Host: 127.0.0.1:9080"}, true, pass},
        {"localhost, main port", {"Host: localhost:9085"}, true, pass},
        {"name in capitals", {"Host: LOCALHOST:9081"}, true, pass},
        {"header name in any case", {"hOST:   127.0.0.1:9084  "}, true, pass},
        {"rebound name", {"Host: rebind.test:9080"}, false, host},
        {"other port", {"Host: 127.0.0.1:8080"}, false, host},
        {"port 9085 is the main loop only", {"Host: 127.0.0.1:9086"}, true, host},
        {"no port", {"Host: 127.0.0.1"}, true, host},
        {"IPv6 loopback", {"Host: [::1]:9080"}, true, host},
        {"empty host", {"Host:"}, true, host},
        {"first Host counts", {"Host: evil.test:9080", "Host: 127.0.0.1:9080"}, true, host},
        // Each name's first line counts, whatever the case of either line.
        {"first Origin counts",
         {"origin: http://127.0.0.1:9080", "ORIGIN: http://evil.test"},
         true,
         pass},
        {"first Origin counts, foreign",
         {"ORIGIN: http://evil.test", "origin: http://127.0.0.1:9080"},
         true,
         cross},
        {"first Referer counts",
         {"Referer: http://evil.test/", "referer: http://127.0.0.1:9080/"},
         true,
         cross},
        {"first fetch site counts",
         {"sec-fetch-site: cross-site", "Sec-Fetch-Site: same-origin"},
         true,
         cross},
        {"first fetch destination counts",
         {"sec-fetch-dest: document", "Sec-Fetch-Dest: iframe", "Referer: http://evil.test/"},
         false,
         pass},
        {"first fetch destination counts, a frame",
         {"SEC-FETCH-DEST: iframe", "sec-fetch-dest: document", "Referer: http://evil.test/"},
         false,
         cross},
        {"lines without a colon are no headers",
         {"Host evil.test", "Origin http://evil.test", "Host: 127.0.0.1:9080"},
         true,
         pass},
        {"blanks around a name", {" Origin : http://evil.test"}, true, cross},
        {"own origin", {"Origin: http://127.0.0.1:9080"}, true, pass},
        {"own origin, other listener", {"Origin: http://localhost:9083"}, true, pass},
        {"foreign origin", {"Origin: http://evil.test"}, true, cross},
        {"null origin", {"Origin: null"}, true, cross},
        {"https origin", {"Origin: https://127.0.0.1:9080"}, true, cross},
        {"origin with user part", {"Origin: http://localhost:9080@evil.test"}, true, cross},
        {"origin with a path", {"Origin: http://127.0.0.1:9080/x"}, true, cross},
        {"origin decides before referer",
         {"Origin: http://evil.test", "Referer: http://127.0.0.1:9080/"},
         true,
         cross},
        {"own referer", {"Referer: http://127.0.0.1:9080/index.html?Market=1"}, true, pass},
        {"own referer, other listener", {"Referer: http://127.0.0.1:9082/"}, true, pass},
        {"own referer without path", {"Referer: http://localhost:9085"}, true, pass},
        {"referer on a foreign loopback port",
         {"Referer: http://127.0.0.1:8000/a.html"},
         true,
         cross},
        {"referer port by prefix", {"Referer: http://127.0.0.1:90801/"}, true, cross},
        {"referer host by prefix", {"Referer: http://127.0.0.1.evil.test:9080/"}, true, cross},
        {"referer with user part", {"Referer: http://localhost:9080@evil.test/"}, true, cross},
        {"unparsable referer", {"Referer: 127.0.0.1:9080"}, true, cross},
        {"link from localhost to 127.0.0.1",
         {"Sec-Fetch-Site: cross-site", "Referer: http://localhost:9080/"},
         true,
         pass},
        {"cross-site without initiator", {"Sec-Fetch-Site: cross-site"}, true, cross},
        {"same-site without initiator", {"Sec-Fetch-Site: same-site"}, true, cross},
        {"typed address", {"Sec-Fetch-Site: none"}, true, pass},
        {"same origin", {"Sec-Fetch-Site: same-origin"}, true, pass},
        {"static file, no metadata", {"Referer: http://evil.test/"}, false, pass},
        {"frame of a foreign page",
         {"Sec-Fetch-Dest: iframe", "Referer: http://evil.test/"},
         false,
         cross},
        {"image of a foreign page",
         {"Sec-Fetch-Dest: image", "Referer: http://127.0.0.1:8000/"},
         false,
         cross},
        {"image without referer",
         {"Sec-Fetch-Dest: image", "Sec-Fetch-Site: cross-site"},
         false,
         cross},
        {"link from elsewhere opens the page",
         {"Sec-Fetch-Dest: document", "Sec-Fetch-Site: cross-site", "Referer: http://evil.test/"},
         false,
         pass},
        {"own script",
         {"Sec-Fetch-Dest: script", "Sec-Fetch-Site: same-origin",
          "Referer: http://127.0.0.1:9080/"},
         false,
         pass},
        {"own style",
         {"Sec-Fetch-Dest: style", "Sec-Fetch-Site: same-origin",
          "Referer: http://127.0.0.1:9080/"},
         false,
         pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ovCheckLoopbackRequest(lines(c.headers), c.command, kPorts), c.verdict);
    }
    // The listening ports follow the program's settings.
    EXPECT_EQ(ovCheckLoopbackRequest(lines({"Host: 127.0.0.1:20005"}), true, {20000, 20000}),
              OVGuardVerdict::pass);
    EXPECT_EQ(ovCheckLoopbackRequest(lines({"Host: 127.0.0.1:9080"}), true, {20000, 20000}),
              OVGuardVerdict::hostNotAllowed);
}

TEST(LoopbackGuard, CommandPaths)
{
    for (const char* path : {"/die", "/shutdownIfRequired", "/login", "/logoff", "/getSubMenu",
                             "/getFavourites", "/addFavourite"})
        EXPECT_TRUE(ovIsCommandPath(path)) << path;
    for (const char* path : {"/", "", "/index.html", "/GetBets", "/die/", "/dies"})
        EXPECT_FALSE(ovIsCommandPath(path)) << path;
}

std::vector<std::string>& stops()
{
    static std::vector<std::string> seen;
    return seen;
}

class Guarded : public webtest::WebRootTest {
protected:
    void SetUp() override
    {
        gBasePort = 9080;
        gListenPort = 9080;
        stops().clear();
        ovReplaceHandlerStop({[](int s) { stops().push_back("pause " + std::to_string(s)); },
                              [](int s) { stops().push_back("end " + std::to_string(s)); }});
    }
    void TearDown() override { ovReplaceHandlerStop({nullptr, nullptr}); }

    // A refusal, byte for byte apart from the date, then the end of stream.
    void expectRefused(const Reply& reply, const std::string& text)
    {
        ASSERT_TRUE(reply.complete);
        const std::string body = webtest::errorBody(403, text);
        const size_t date = reply.head.find("Date: ");
        const std::string head =
            reply.head.substr(0, date) + reply.head.substr(reply.head.find("\r\n", date) + 2);
        EXPECT_EQ(head + reply.body, "HTTP/1.1 403 " + text
                                         + "\r\nServer: Orvello Nova 1.0\r\n"
                                           "Content-Type: text/xml\r\nCache-Control: no-cache\r\n"
                                           "Connection: close\r\nContent-Length: "
                                         + std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(lastClosed);
    }
};

TEST_F(Guarded, RefusalsAreAnsweredAndRunNothing)
{
    expectRefused(get("/die", "Host: rebind.test:9080\r\n"), "Host not allowed.");
    expectRefused(get("/die", "Origin: http://evil.test\r\n"), "Cross-site request refused.");
    expectRefused(get("/die", "Sec-Fetch-Site: cross-site\r\n"), "Cross-site request refused.");
    EXPECT_TRUE(stops().empty());

    FrozenClock clock(gStartupTime.load() + 7800);  // a restart is due
    expectRefused(get("/shutdownIfRequired", "Referer: http://127.0.0.1:8000/\r\n"),
                  "Cross-site request refused.");
    EXPECT_TRUE(stops().empty());
    EXPECT_FALSE(gApp.isLoggingOut());

    // The same request from our own page goes through.
    const Reply own = get("/shutdownIfRequired", "Host: 127.0.0.1:9080\r\nReferer: "
                                                 "http://127.0.0.1:9080/index.html\r\n");
    EXPECT_EQ(own.status, 200);
    EXPECT_NE(own.body.find("<shutdownRequired>1</shutdownRequired>"), std::string::npos);
}

TEST_F(Guarded, FramedOrImagedIndexLeavesTheInitialMarket)
{
    webtest::writeFile(root + "index.html", "REPLACEINITIALMARKETID");
    auto market = [] {
        std::lock_guard hold(gApp.mInitialMarket.mMutex);
        return gApp.mInitialMarket.mMarket;
    };
    {
        std::lock_guard hold(gApp.mInitialMarket.mMutex);
        gApp.mInitialMarket.mMarket = "before";
    }
    for (const char* destination : {"iframe", "image"}) {
        SCOPED_TRACE(destination);
        expectRefused(get("/index.html?Exchange=1&Market=5",
                          std::string("Sec-Fetch-Dest: ") + destination
                              + "\r\nSec-Fetch-Site: cross-site\r\nReferer: http://evil.test/\r\n"),
                      "Cross-site request refused.");
        EXPECT_EQ(market(), "before");
    }
    // Opened as a document from elsewhere, it loads, but another site
    // cannot choose the market it opens on.
    const Reply page = get("/index.html?Exchange=1&Market=5",
                           "Sec-Fetch-Dest: document\r\nSec-Fetch-Site: cross-site\r\nReferer: "
                           "http://evil.test/\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "");
    EXPECT_EQ(market(), "before");
}

// The served verdict over every path: each command (a table row or one the
// dispatch serves itself) is refused from a foreign page, while a path that
// only resembles one is a static file, which such a page may load.
TEST_F(Guarded, EveryCommandPathIsGuardedAndNoOtherPathIs)
{
    std::vector<std::string> commands = {
        "/die",           "/shutdownIfRequired",   "/login",
        "/logoff",        "/getClosedMarketStats", "/getActiveBets",
        "/nextHorseRace", "/getMarketRunners",     "/getRunnerSilk",
        "/getMarketInfo", "/getSubMenu",           "/getAllSports",
    };
    for (const auto& row : ovCommandTable())
        commands.push_back(row.first);
    const std::vector<std::string> statics = {
        "/",         "/index.html", "/nothing", "?Market=1", "/GetBets",   "/GETBETS",
        "/getBets/", "//getBets",   "/getBet",  "/getBetss", "/%67etBets", "/getBets%00",
        "/Die",      "/die/",       "/dies",    "/%64ie",    "/die%20",    "/getBets;x",
    };
    auto served = [](const std::string& target) {
        webtest::Connection connection;
        connection.start();
        connection.send("GET " + target + " HTTP/1.1\r\nReferer: http://evil.test/\r\n\r\n");
        return connection.reply();
    };
    for (const std::string& path : commands) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(ovIsCommandPath(path));
        for (const std::string& target : {path, path + "?Market=1&Exchange=1"}) {
            const Reply reply = served(target);
            EXPECT_EQ(reply.status, 403) << target;
            EXPECT_EQ(reply.reason, "Cross-site request refused.") << target;
        }
    }
    for (const std::string& path : statics) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ovIsCommandPath(path.substr(0, path.find('?'))));
        const Reply reply = served(path);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 404);
    }
    EXPECT_TRUE(stops().empty());
}

TEST_F(Guarded, NoReplyAllowsEveryOrigin)
{
    webtest::writeFile(root + "index.html", "page");
    for (const char* target : {"/", "/getFavourites", "/shutdownIfRequired", "/nothing"}) {
        const Reply reply = get(target, "Origin: http://127.0.0.1:9080\r\n");
        ASSERT_TRUE(reply.complete) << target;
        EXPECT_EQ(reply.head.find("Access-Control-Allow-Origin"), std::string::npos) << target;
    }
}

}  // namespace
