// The navigation menu: the sports list at the root, the client's items of
// any other node, the texts of the event-type codes, and the watchdog asked
// for at every read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "views/market_views.h"
#include "views/menu.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"

namespace {

// The tests hand the fake exchange a menu as JSON, call ovviews::getMenu with a node id and
// compare the XML reply, mostly as a whole string. The JSON must be set before the first root
// read, since that is what loads the menu. A root reply lists the sports after isLoggedIn, while
// any other node puts the client's own items before it. A failure shows only in ErrorText, because
// ErrorCode stays 0. Two cases count the watchdog requests instead of looking at the reply.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

std::string sport(const std::string& id, const std::string& name)
{
    // The id is inserted as a bare JSON number and the name unescaped, so callers must pass digits
    // and a name without quotes or backslashes.
    return R"({"id":)" + id + R"(,"name":")" + name + R"(","type":"EVENT_TYPE","children":[]})";
}

// A root of sports (no soccer, racing or greyhounds: no pseudo-sports).
std::string menuOf(const std::vector<std::string>& sports)
{
    std::string json = R"({"id":0,"name":"ROOT","type":"GROUP","children":[)";
    for (size_t i = 0; i < sports.size(); ++i)
        json += (i ? "," : "") + sports[i];
    return json + "]}";
}

std::string item(const std::string& id, const std::string& cdata)
{
    // The text is inserted as it stands, so a caller whose name holds "]]>" must pass it already
    // split.
    return "<sport><exchange>0</exchange><market>0</market><parentEvent>0</parentEvent><event>" + id
           + "</event><menuText><![CDATA[" + cdata + "]]></menuText></sport>";
}

class Menu : public ViewsTest {};

class LoggedOutMenu : public ViewsTest {
protected:
    bool logIn() const override { return false; }
};

TEST_F(Menu, SportsInByteOrderOfNamesTheLaterOfOneName)
{
    exchange.menu(R"({"menu":)"
                  + menuOf({sport("2", "Tennis"), sport("3", "golf"), sport("6", "Horse Racing X"),
                            sport("5", "Horse"), sport("22", "Tennis"), sport("8", "Cricket")})
                  + "}");
    // Six sports give five items: id 22 replaces id 2 under the name Tennis. Capitals come before
    // small letters in byte order, so golf is last.
    const std::string expected = kHead + "<isLoggedIn>1</isLoggedIn>" + item("8", "Cricket")
                                 + item("5", "Horse") + item("6", "Horse Racing X")
                                 + item("22", "Tennis") + item("3", "golf") + "</OVR>";
    std::string root;
    EXPECT_EQ(ovviews::getMenu(root), expected);
    std::string zero = "0";
    EXPECT_EQ(ovviews::getMenu(zero), expected);
}

TEST_F(Menu, HostileSportNamesStayWellFormed)
{
    exchange.menu(R"({"menu":)" + menuOf({sport("2", "A]]>B<&"), sport("3", "C")}) + "}");
    std::string root;
    const std::string reply = ovviews::getMenu(root);
    EXPECT_TRUE(parses(reply)) << reply;
    // A CDATA section ends at the first "]]>", so the name is cut inside it: one section ends with
    // "A]]" and the next starts with ">B<&". A parser joins them again, which the check below
    // relies on.
    EXPECT_NE(reply.find(item("2", "A]]]]><![CDATA[>B<&")), std::string::npos) << reply;
    EXPECT_EQ(xmlValue(reply, "//sport/menuText"), "A]]>B<&");
}

TEST_F(Menu, OtherNodesAnswerTheClientsItems)
{
    exchange.menu(
        R"({"menu":)"
        + menuOf({R"({"id":2,"name":"Tennis","type":"EVENT_TYPE","children":[)"
                  R"({"id":"30001","name":"A v B","type":"EVENT","children":[)"
                  R"({"id":"1.5001","name":"Match Odds","type":"MARKET","exchangeId":"1"}]}]})"})
        + "}");
    std::string root;
    ovviews::getMenu(root);  // reads the menu
    std::string node = "2";
    const std::string reply = ovviews::getMenu(node);
    int result = 0, code = 0;
    std::string text;
    // The expected items come from the client itself, so this pins only how getMenu wraps them.
    // Without the check that they are not empty, two empty answers would also agree.
    const std::string items = client->getMenuAsXML(1, "2", result, code, text);
    EXPECT_NE(items, "");
    EXPECT_EQ(reply, kHead + items + "<isLoggedIn>1</isLoggedIn></OVR>");

    std::string unknown = "no-such-node";
    // An unknown node is no error: the reply has no items and an empty ErrorText.
    EXPECT_EQ(ovviews::getMenu(unknown), kHead + "<isLoggedIn>1</isLoggedIn></OVR>");
}

TEST_F(Menu, FailedMenuReadAnswersCodeZeroWithItsText)
{
    exchange.menu(R"({"menu":)" + menuOf({}) + "}");  // no sport: the read fails
    std::string root;
    EXPECT_EQ(ovviews::getMenu(root), "<OVR><ErrorCode>0</ErrorCode><ErrorText>Request to Betfair "
                                      "failed</ErrorText><isLoggedIn>1</isLoggedIn></OVR>");
}

TEST_F(LoggedOutMenu, NotLoggedInText)
{
    std::string root;
    EXPECT_EQ(ovviews::getMenu(root), "<OVR><ErrorCode>0</ErrorCode><ErrorText>Not logged "
                                      "in</ErrorText><isLoggedIn>0</isLoggedIn></OVR>");
}

TEST(MenuErrorText, EveryCode)
{
    // The last two rows stand for codes without a text of their own, which give an empty string.
    const struct {
        int code;
        const char* text;
    } cases[] = {{-1, "Not logged in"},
                 {-2, "Please restart server"},
                 {-3, "Request to Betfair failed"},
                 {-4, "Response from Betfair empty."},
                 {-5, ""},
                 {7, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(menuErrorText(c.code), c.text) << c.code;
}

// Every menu read, of the root, of a node or logged out, asks the
// application for its worker watchdog once (the application starts one
// only when the last is stale: tests/app/menu_watchdog_test.cpp).
TEST_F(Menu, EveryReadAsksForTheWatchdog)
{
    exchange.menu(R"({"menu":)" + menuOf({sport("2", "Tennis")}) + "}");
    // The counter is static and not reset here, so only its growth is compared.
    const int before = ViewsApp::watchdogChecks();
    std::string root;
    ovviews::getMenu(root);
    std::string node = "2";
    ovviews::getMenu(node);
    EXPECT_EQ(ViewsApp::watchdogChecks(), before + 2);
}

TEST_F(LoggedOutMenu, ReadAsksForTheWatchdog)
{
    // No menu is set for this read: the request is counted even though the reply is only the "Not
    // logged in" text.
    const int before = ViewsApp::watchdogChecks();
    std::string root;
    ovviews::getMenu(root);
    EXPECT_EQ(ViewsApp::watchdogChecks(), before + 1);
}

}  // namespace
