// The remembered market, the navigation state, the active window and the
// application status. Markets are made in the client's cache; the replies of
// a logged-in session log in to the local test exchange when the test runs
// with it, and are skipped, saying so, otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "foundation/doc/doc_document.h"
#include "market/market.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

namespace {

// Both answers carry ErrorCode 0, so a reply alone does not show whether the market was
// remembered. The tests below therefore check the stored state as well.
const std::string kYes = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                         "<showVideoOption>YES</showVideoOption></OVR>";
const std::string kNo = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                        "<showVideoOption>NO</showVideoOption></OVR>";

// gApp is one global object shared by the tests, while the home and the client reference belong to
// the fixture. Tests that look at the current market take mCurrentMarketMutex only after their
// last call into gApp.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override { client = pelkBetfairNg::instance(); }

    // marketFind hands the market back locked, so the fields are set under its lock and unlock()
    // has to come before the test goes on. The pointer returned owns nothing; the market stays
    // with the client.
    pelkMarket* addMarket(int number, int status, int eventType)
    {
        pelkMarket* market = client->marketFind("test", number, 1, true);
        EXPECT_NE(market, nullptr);
        market->statusCode = status;
        market->eventTypeId = eventType;
        market->unlock();
        return market;
    }

    // Takes the mutex of the remembered market itself, so it is called without that mutex held.
    // The four texts are compared under one lock, as one consistent set.
    void expectRemembered(const std::string& market, const std::string& exchange,
                          const std::string& event, const std::string& name)
    {
        std::lock_guard hold(gApp.mInitialMarket.mMutex);
        EXPECT_EQ(gApp.mInitialMarket.mMarket, market);
        EXPECT_EQ(gApp.mInitialMarket.mExchange, exchange);
        EXPECT_EQ(gApp.mInitialMarket.mEvent, event);
        EXPECT_EQ(gApp.mInitialMarket.mMarketName, name);
    }

    // The parser's own verdict on a reply, with a new document for each call so that nothing
    // carries over from an earlier one.
    static bool parses(const std::string& xml)
    {
        pelkXMLDoc document;
        return document.parseXMLFromCString(xml.data(), static_cast<long>(xml.size()));
    }

    // Declared before the client, so it is made first and outlives the fixture's reference to the
    // client.
    TempHome home;
    std::shared_ptr<pelkBetfairNg> client;
};

TEST_F(Navigation, LoggedOutReplies)
{
    EXPECT_EQ(gApp.getInitialMarket(), "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Not Logged "
                                       "In</ErrorText><username></username></OVR>");
    EXPECT_EQ(gApp.appStatus(), "<OVR><loginStatus>logout</loginStatus></OVR>");
    EXPECT_EQ(gApp.getLoginStatusXml(), "<isLoggedIn>0</isLoggedIn>");
    std::string id = "w1";
    EXPECT_EQ(gApp.setActiveWindow(id),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>");
    EXPECT_EQ(gApp.getActiveWindow(),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><uniqueId>w1</uniqueId>"
              "<isLoggedIn>0</isLoggedIn></OVR>");
    // The expected text covers the escaped <, > and &. The quote is left out of it, so either way
    // of writing the quote passes as long as the reply parses.
    std::string hostile = "a<b>&\"";
    gApp.setActiveWindow(hostile);
    const std::string reply = gApp.getActiveWindow();
    EXPECT_NE(reply.find("<uniqueId>a&lt;b&gt;&amp;"), std::string::npos) << reply;
    EXPECT_TRUE(parses(reply)) << reply;
}

// Status 0 with event type 7 is the combination answered with YES.
TEST_F(Navigation, OpenRacingMarketBecomesCurrent)
{
    pelkMarket* market = addMarket(123, 0, 7);
    EXPECT_EQ(gApp.setInitialMarket("me", "123", "1", "555", "2:10 Ascot"), kYes);
    expectRemembered("123", "1", "555", "2:10 Ascot");
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    EXPECT_EQ(gApp.mCurrentMarketId, 123);
    EXPECT_EQ(gApp.mCurrentExchangeId, 1);
    // The very object from the cache, not a copy of it.
    EXPECT_EQ(gApp.mCurrentMarket.get(), market);
    // Points into the market's own bets, so it is usable only while that market lives.
    EXPECT_EQ(gApp.mCurrentMarketBets, market->bets.get());
    EXPECT_EQ(gApp.mSecondMarketId, 0);
}

// NO here does not mean refused: both markets replace the remembered one. The first is cached with
// another event type, the second was never put in the cache.
TEST_F(Navigation, OtherSportAndUnfollowedMarketsAnswerNo)
{
    addMarket(124, 3, 1);
    EXPECT_EQ(gApp.setInitialMarket("me", "124", "1", "9", "Match Odds"), kNo);
    expectRemembered("124", "1", "9", "Match Odds");
    EXPECT_EQ(gApp.setInitialMarket("me", "999", "1", "9", "Not followed"), kNo);
    expectRemembered("999", "1", "9", "Not followed");
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    // The id is kept although there is no market object for it, so a current id other than 0 does
    // not promise that mCurrentMarket is set.
    EXPECT_EQ(gApp.mCurrentMarketId, 999);
    EXPECT_EQ(gApp.mCurrentMarket, nullptr);
    EXPECT_EQ(gApp.mCurrentMarketBets, nullptr);
}

// Both closed markets have event type 7, like the open one, so NO comes from their being closed
// and not from the sport. The open market is set first to give the refusals something to leave
// untouched.
TEST_F(Navigation, ClosedMarketChangesNothing)
{
    pelkMarket* open = addMarket(123, 0, 7);
    ASSERT_EQ(gApp.setInitialMarket("me", "123", "1", "555", "Open"), kYes);

    addMarket(200, 2, 7);  // closed, still cached
    EXPECT_EQ(gApp.setInitialMarket("me", "200", "1", "6", "Closed"), kNo);
    expectRemembered("123", "1", "555", "Open");

    pelkMarket* listed = addMarket(201, 2, 7);  // closed, moved to the closed list
    // Taken out of the cache and appended to the closed list, so number 201 is now known only as a
    // closed market, whereas 200 is still found in the cache.
    client->closedMarketList().marketAppend(client->marketRemove(listed));
    EXPECT_EQ(gApp.setInitialMarket("me", "201", "1", "6", "Listed"), kNo);
    expectRemembered("123", "1", "555", "Open");

    std::lock_guard hold(gApp.mCurrentMarketMutex);
    EXPECT_EQ(gApp.mCurrentMarketId, 123);
    EXPECT_EQ(gApp.mCurrentMarket.get(), open);
}

// A market is made current first, so the zeros and nulls at the end prove a reset and not just the
// starting state. Unlike a closed market, an empty one is accepted and overwrites what was
// remembered.
TEST_F(Navigation, EmptyTextsForgetTheCurrentMarket)
{
    addMarket(123, 0, 7);
    ASSERT_EQ(gApp.setInitialMarket("me", "123", "1", "555", "Open"), kYes);
    EXPECT_EQ(gApp.setInitialMarket("", "", "", "", ""), kNo);
    expectRemembered("", "", "", "");
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    EXPECT_EQ(gApp.mCurrentMarketId, 0);
    EXPECT_EQ(gApp.mCurrentExchangeId, 0);
    EXPECT_EQ(gApp.mCurrentMarket, nullptr);
    EXPECT_EQ(gApp.mCurrentMarketBets, nullptr);
}

TEST_F(Navigation, ClearAndMenuAccessors)
{
    gApp.clearInitialMarket();
    // Clearing writes placeholder texts, not empty ones, which differs from setting five empty
    // texts.
    expectRemembered("0", "0", "0", "dummy");

    EXPECT_EQ(gApp.getSubMenus(), "");
    gApp.pushSubMenu("<subMenu>a</subMenu>");
    gApp.pushSubMenu("<subMenu>b</subMenu>");
    // The pieces are joined in the order they were pushed, with nothing between them.
    EXPECT_EQ(gApp.getSubMenus(), "<subMenu>a</subMenu><subMenu>b</subMenu>");
    gApp.clearSubMenus();
    EXPECT_EQ(gApp.getSubMenus(), "");
    gApp.setActiveMenu("allsports");
    gApp.setLastMenu("<sport/>");
    gApp.setMenuParentEvent("77");
    EXPECT_EQ(gApp.getActiveMenu(), "allsports");
    EXPECT_EQ(gApp.getLastMenu(), "<sport/>");
    EXPECT_EQ(gApp.getMenuParentEvent(), "77");
}

// ---- a logged-in session -------------------------------------------------

class LoggedInNavigation : public Navigation {
protected:
    // The order matters: the configuration is written first, then the old client is ended, and
    // only then does the base SetUp fetch a new one. Fetched earlier, the client would be the one
    // from before the configuration. A skip or a failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        if (!exchange.emplace().ready())
            GTEST_SKIP() << "needs the local test exchange (SSL_CERT_FILE beside its control port)";
        ASSERT_TRUE(exchange->writeConfig());
        pelkBetfairNg::terminate();  // the next client reads that configuration
        Navigation::SetUp();
        ASSERT_EQ(client->login(exchange->user(), exchange->password(), "", "uk"), 0);
    }

    // Empty until SetUp builds it, and destroyed before the base fixture's client and home.
    std::optional<TestExchange> exchange;
};

TEST_F(LoggedInNavigation, ClearedMarketReply)
{
    gApp.clearInitialMarket();
    // Stored explicitly because a wallet with nothing stored reads as 100. An amount of 0 shows in
    // the reply as a single blank.
    gApp.setTrainingWallet(0.0);
    int result = 0, code = 0;
    std::string text;
    client->getAccountDetail(result, code, text);  // fills the currency code
    const std::string user = exchange->user();
    // Without an '@' the substr below would take the whole name, and the check of the shortened
    // username would prove nothing.
    ASSERT_NE(user.find('@'), std::string::npos);
    const std::string reply = gApp.getInitialMarket();
    const std::string head = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><username>"
                             + user.substr(0, user.find('@'))
                             + "</username><currencyCode>GBP</currencyCode>";
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(reply.rfind(head, 0), 0u) << reply;
    EXPECT_NE(reply.find(
                  "<exchange>0</exchange><event>0</event><market>0</market>"
                  "<marketName><![CDATA[dummy]]></marketName><operatingMode>trading</operatingMode>"
                  "<trainingWallet> </trainingWallet>"),
              std::string::npos)
        << reply;
    // The navigation element is left out altogether, not sent empty.
    EXPECT_EQ(reply.find("<navigation>"), std::string::npos);
    EXPECT_EQ(gApp.appStatus(), "<OVR><loginStatus>login</loginStatus></OVR>");
    EXPECT_EQ(gApp.getLoginStatusXml(), "<isLoggedIn>1</isLoggedIn>");
}

TEST_F(LoggedInNavigation, NavigationAndHostileTexts)
{
    addMarket(123, 0, 7);
    // The two texts break XML in different ways: "5<6" would open a tag, and "]]>" would end the
    // CDATA section around the market name too early.
    ASSERT_EQ(gApp.setInitialMarket("me", "123", "1", "5<6", "a]]>b"), kYes);
    gApp.setActiveMenu("allsports");
    gApp.pushSubMenu("<subMenu>1</subMenu>");
    gApp.pushSubMenu("<subMenu>2</subMenu>");
    gApp.setLastMenu("<sport>x</sport>");
    const std::string reply = gApp.getInitialMarket();
    EXPECT_TRUE(parses(reply)) << reply;
    EXPECT_NE(reply.find("<event>5&lt;6</event>"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("a]]>b"), std::string::npos) << reply;
    // Active menu first, then the submenus in push order, then the last menu. The submenus and the
    // last menu go in as markup, unescaped, so callers must pass complete elements.
    EXPECT_NE(
        reply.find(
            "<showVideoOption>YES</showVideoOption><navigation><activeMenu>allsports</activeMenu>"
            "<subMenu>1</subMenu><subMenu>2</subMenu><sport>x</sport></navigation></OVR>"),
        std::string::npos)
        << reply;
}

}  // namespace
