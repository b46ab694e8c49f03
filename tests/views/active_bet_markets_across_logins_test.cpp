// Markets with current bets across a logout: the client built for the next
// login starts with empty maps, which are not the list of any refresh.
#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
const std::string kLogin = "<isLoggedIn>1</isLoggedIn>";
const std::string kItem = "<sport><exchange>1</exchange><event>0</event><market>500</market>"
                          "<menuText><![CDATA[Win Ascot]]></menuText><parentEvent>0</parentEvent>"
                          "</sport>";

class ActiveBetsAcrossLogins : public ViewsTest {
protected:
    // What a logout and the next login leave: a new client, logged in.
    void logInAgain()
    {
        ASSERT_EQ(client->logout(), 0);
        client.reset();
        pelkBetfairNg::terminate();
        client = pelkBetfairNg::instance();
        ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
    }

    int currentOrderCalls() { return exchange.count("listCurrentOrders", "requests"); }
};

TEST_F(ActiveBetsAcrossLogins, TheNewClientsFirstListingRefreshes)
{
    load(R"({"marketId":"1.500","catalogue":{"marketName":"Win","event":{"name":"Ascot"}},)"
         R"("book":{"runners":[{"selectionId":11}]}})");
    exchange.orders(R"({"place":{"marketId":"1.500","instructions":[{"orderType":"LIMIT",)"
                    R"("selectionId":11,"side":"BACK","limitOrder":{"size":2,"price":50,)"
                    R"("persistenceType":"LAPSE"}}]}})");
    ASSERT_EQ(ovviews::getActiveBetMarkets(), kHead + kLogin + kItem + "</OVR>");

    logInAgain();
    pelkClock::freezeAtSeconds(kNow + 10);
    const std::string status = ovviews::getAccountStatus();
    EXPECT_NE(status.find("<activeMarkets>1</activeMarkets>"), std::string::npos) << status;
    EXPECT_EQ(currentOrderCalls(), 2);

    // Then the interval holds again for this client.
    pelkClock::freezeAtSeconds(kNow + 20);
    EXPECT_EQ(ovviews::getActiveBetMarkets(), kHead + kItem + "</OVR>");
    EXPECT_EQ(currentOrderCalls(), 2);
}

}  // namespace
