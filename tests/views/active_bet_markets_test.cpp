// Markets with current bets: refreshed from the exchange at most once per
// 120 s, listed from the client's maps in between; the account status that
// counts them.
#include <gtest/gtest.h>

#include <string>

#include "market/bet_tools.h"
#include "foundation/clock.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"

namespace {

// Drives the listing of markets with current bets and the account status through a frozen clock
// and a simulated exchange. Bets are placed at the exchange, so the client learns of them by a
// refresh; the tests tell a refresh from a reply built from the maps by the isLoggedIn element and
// by the number of listCurrentOrders requests. The last test switches to training, where the bets
// come from the simulator and no such request is made.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

std::string item(long long market, const std::string& name)
{
    return "<sport><exchange>1</exchange><event>0</event><market>" + std::to_string(market)
           + "</market><menuText><![CDATA[" + name
           + "]]></menuText><parentEvent>0</parentEvent></sport>";
}

// Bets placed through this fixture go to the exchange and not through the client, so a reply built
// from the maps does not show them until the next refresh.
class ActiveBets : public ViewsTest {
protected:
    // A market named `name` of event `event`, with runners 11 and 12.
    void market(const std::string& id, const std::string& name, const std::string& event)
    {
        load(R"({"marketId":")" + id + R"(","catalogue":{"marketName":")" + name
             + R"(","event":{"name":")" + event
             + R"("}},"book":{"runners":[{"selectionId":11},{"selectionId":12}]}})");
    }

    // One resting back bet on runner 11.
    void bet(const std::string& id)
    {
        exchange.orders(
            R"({"place":{"marketId":")" + id
            + R"(","instructions":[{"orderType":"LIMIT","selectionId":11,)"
              R"("side":"BACK","limitOrder":{"size":2,"price":50,"persistenceType":"LAPSE"}}]}})");
    }

    // Stays the same when a reply comes from the maps, so it shows whether a refresh took place
    // even where the reply itself is not checked.
    int currentOrderCalls() { return exchange.count("listCurrentOrders", "requests"); }
};

TEST_F(ActiveBets, RefreshAtFirstThenListedUntilTheIntervalHasPassed)
{
    market("1.500", "Win", "Ascot");
    market("1.501", "Win", "Ascot");  // same name: one item, the later bet's ids
    market("1.502", "Place", "Ascot");
    bet("1.500");
    bet("1.501");
    bet("1.502");

    // The items come in name order, not in the order of the bets: Place before Win, although 1.502
    // was bet on last. The two markets called Win Ascot share one entry, and 501 replaces 500 in
    // it.
    const std::string first = ovviews::getActiveBetMarkets();
    EXPECT_EQ(first, kHead + "<isLoggedIn>1</isLoggedIn>" + item(502, "Place Ascot")
                         + item(501, "Win Ascot") + "</OVR>");
    EXPECT_EQ(currentOrderCalls(), 1);

    // The exchange now holds a fourth bet, but 10 s after the refresh the reply still comes from
    // the maps: no Any Ascot and no isLoggedIn.
    market("1.503", "Any", "Ascot");
    bet("1.503");
    pelkClock::freezeAtSeconds(kNow + 10);
    EXPECT_EQ(ovviews::getActiveBetMarkets(),
              kHead + item(502, "Place Ascot") + item(501, "Win Ascot") + "</OVR>");
    // The limit itself still counts as inside the interval: at exactly 120 s there is no second
    // request, at 121 s there is.
    pelkClock::freezeAtSeconds(kNow + 120);
    ovviews::getActiveBetMarkets();
    EXPECT_EQ(currentOrderCalls(), 1);

    pelkClock::freezeAtSeconds(kNow + 121);
    EXPECT_EQ(ovviews::getActiveBetMarkets(),
              kHead + "<isLoggedIn>1</isLoggedIn>" + item(503, "Any Ascot")
                  + item(502, "Place Ascot") + item(501, "Win Ascot") + "</OVR>");
    EXPECT_EQ(currentOrderCalls(), 2);
}

TEST_F(ActiveBets, NoBetsAndAFailedRefreshListNothing)
{
    EXPECT_EQ(ovviews::getActiveBetMarkets(), kHead + "<isLoggedIn>1</isLoggedIn></OVR>");

    market("1.500", "Win", "Ascot");
    bet("1.500");
    // The refresh at 121 s fails with status 500, yet the reply keeps ErrorCode 0 and isLoggedIn
    // and just lists nothing. The failed try also starts a new interval: 9 s later the maps are
    // listed, still empty, although the bet exists.
    exchange.faults(R"({"op":"listCurrentOrders","kind":"status","status":500})");
    pelkClock::freezeAtSeconds(kNow + 121);
    EXPECT_EQ(ovviews::getActiveBetMarkets(), kHead + "<isLoggedIn>1</isLoggedIn></OVR>");
    pelkClock::freezeAtSeconds(kNow + 130);
    EXPECT_EQ(ovviews::getActiveBetMarkets(), kHead + "</OVR>");
}

TEST_F(ActiveBets, HostileMarketNamesStayWellFormed)
{
    // The name holds the characters that end a CDATA section, so it has to be split over two
    // sections; the parser must join them back into the same text.
    market("1.500", "W]]>in <&", "A");
    bet("1.500");
    const std::string reply = ovviews::getActiveBetMarkets();
    EXPECT_TRUE(parses(reply)) << reply;
    EXPECT_EQ(xmlValue(reply, "//menuText"), "W]]>in <& A");
}

TEST_F(ActiveBets, AccountStatusCountsTheMarketsWithBets)
{
    exchange.account(R"({"funds":{"UK":{"availableToBetBalance":1234.5}}})");
    int result = 0, code = 0;
    std::string text;
    // These two calls fetch the balance and the currency into the client before the status is
    // asked for; 1234.5 is then shown as 1,234.50.
    client->getWallet(1, result, code, text);
    client->getAccountDetail(result, code, text);
    market("1.500", "Win", "Ascot");
    market("1.501", "Place", "Ascot");
    bet("1.500");
    bet("1.501");
    EXPECT_EQ(ovviews::getAccountStatus(),
              "<AccountStatus><status>0</status><currencyCode>GBP</currencyCode>"
              "<ukWallet><![CDATA[1,234.50]]></ukWallet><activeMarkets>2</activeMarkets>"
              "</AccountStatus>");
}

TEST_F(ActiveBets, AccountStatusJustLoggedOutHoldsOnlyTheStatus)
{
    ASSERT_EQ(client->logout(), 0);
    EXPECT_EQ(ovviews::getAccountStatus(), "<AccountStatus><status>0</status></AccountStatus>");
}

// In training the user's bets are the simulator's: the markets holding a
// waiting or matched training bet are listed, the exchange's orders not.
// The market holding the bet has an id beyond 32 bits.
TEST_F(ActiveBets, TrainingListsTheMarketsHoldingTrainingBets)
{
    // This is 2^32 + 4321, so an id cut to 32 bits anywhere on the way would be listed as 4321.
    constexpr long long kWide = 4294971617LL;
    market("1.500", "Win", "Ascot");
    bet("1.500");  // a real order: not the trainee's
    simulator::instance();
    ViewsApp::setWallet(100.0);
    ViewsApp::switchTraining(*client, true);
    for (long long number : {600LL, kWide}) {
        pelkMarket* made = follow(number);
        made->set_mName(number == 600 ? "Place" : "Win");
        // The item's text joins the market's name with the last part of this path, which gives Win
        // Kempton. Market 600 gets no bet and must stay out of the list.
        made->mMenuPath = "Horse Racing\\Kempton";
        made->runners["11-0"].selectionId.store("11-0");
        made->runners["12-0"].selectionId.store("12-0");
        made->unlock();
    }
    pelkBetTools tool;
    tool.mMarketId = kWide;
    tool.mExchangeId = 1;
    tool.mSelectionId = "11-0";
    tool.mPrice = 3.0;
    tool.mStake = 2;
    ASSERT_TRUE(simulator::instance()->placeBet(&tool));

    EXPECT_EQ(ovviews::getActiveBetMarkets(), kHead + item(kWide, "Win Kempton") + "</OVR>");
    EXPECT_EQ(currentOrderCalls(), 0);
    // The account status counts them, and carries the training wallet.
    const std::string status = ovviews::getAccountStatus();
    // The stake of 2 has left the wallet of 100, which leaves 98, written with six decimals.
    EXPECT_NE(status.find("<activeMarkets>1</activeMarkets><trainingWallet>98.000000"
                          "</trainingWallet></AccountStatus>"),
              std::string::npos)
        << status;

    // Cancelled, it is no longer the user's bet.
    ASSERT_TRUE(simulator::instance()->cancelBet(tool.mPlacedBetId).has_value());
    // The market is still followed here, so it is the missing bet alone that empties the list.
    EXPECT_EQ(ovviews::getActiveBetMarkets(), kHead + "</OVR>");
    ViewsApp::switchTraining(*client, false);
}

}  // namespace
