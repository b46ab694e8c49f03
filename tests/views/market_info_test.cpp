// The market-information reply: a loaded market, retries, a failure after
// every retry, the rules kept escaped once, hostile texts; and the next
// horse race.
#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// Opens the successful replies; the failures below carry their own code and text instead.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
// Expected after a failure as well as after a success.
const std::string kLogin = "<isLoggedIn>1</isLoggedIn>";

class MarketInfo : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        exchange.clock(R"({"freeze":)" + std::to_string(kNow) + "}");
        // Keeps the test that goes through all the retries from waiting out the normal pauses.
        ovviews::marketInfoRetryPauseMs = 1;
    }

    // Soccer market 1.901 of event "A v B", starting in an hour, with the
    // rules given as a JSON string's content.
    void loadMarket(const std::string& rules, bool hasDate = true)
    {
        // The rules are pasted into the JSON unchanged, so the caller must already have escaped
        // them for a JSON string.
        load(R"({"marketId":"1.901","catalogue":{"marketName":"Match Odds",)"
             R"("eventType":{"id":"1"},"event":{"id":"900","name":"A v B"},)"
             R"("description":{"rules":")"
             + rules + R"(","rulesHasDate":)" + (hasDate ? "true" : "false")
             + R"(},"runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}})");
    }

    // The time appears twice, in front of the name and on its own. The selection count of 3 stands
    // for the three runners loadMarket() lists.
    static std::string reply(const std::string& time, const std::string& rules,
                             const std::string& market = "901")
    {
        return kHead + kLogin + "<id>901</id><name><![CDATA[" + time + " A v B]]></name><eventTime>"
               + time
               + "</eventTime><competiton></competiton><eventName>A v B</eventName><marketType>"
                 "Match Odds</marketType><inPlay></inPlay><exchange>1</exchange><market>"
               + market + "</market><marketRules><![CDATA[" + rules
               + "]]></marketRules><matched> </matched><selection>3</selection><layPercent>0"
                 "</layPercent><backPercent>0</backPercent></OVR>";
    }

    // How many locks are still held on the market, or -1 if it is not found. Zero after a reply
    // shows that each lock taken was given back.
    int holds(int number)
    {
        pelkMarket* market = client->marketFind("test", number, 1, false);
        if (!market)
            return -1;
        // marketFind() takes a lock of its own, so that one is subtracted, and the depth must be
        // read before it is released.
        const int depth = market->marketLock.heldDepth() - 1;
        market->unlock();
        return depth;
    }

    // Counts tries and not answers, so requests that were made to fail are included.
    int catalogueCalls() { return exchange.count("listMarketCatalogue", "requests"); }
};

TEST_F(MarketInfo, RulesCleanedOnceAndUnescapedInTheReply)
{
    loadMarket(R"(Line 1\r\nLine 2\u001dquoted\u001d 5% & <b>)");
    const std::string expected = reply("15:40", "Line 1Line 2\"quoted\" 5% & <b>");
    EXPECT_EQ(ovviews::getMarketInfo("901", "1", false), expected);
    EXPECT_EQ(holds(901), 0);
    pelkMarket* market = follow(901);
    // The market keeps the escaped form, with no bare quote or angle bracket; only the reply turns
    // it back.
    EXPECT_EQ(market->mMarketDescription.peek().find_first_of("\r\n\"<"), std::string::npos)
        << market->mMarketDescription.peek();
    // Releases the lock from follow(), which holds() would otherwise count at the end.
    market->unlock();
    // Loaded already: not cleaned (escaped) again.
    EXPECT_EQ(ovviews::getMarketInfo("901", "1", false), expected);
    // Still one request after two replies: the second was served from the market already loaded.
    EXPECT_EQ(catalogueCalls(), 1);
    EXPECT_EQ(holds(901), 0);
}

TEST_F(MarketInfo, RulesEndingASectionAndNoDate)
{
    loadMarket("a ]]> b", false);
    const std::string text = ovviews::getMarketInfo("901", "1", false);
    EXPECT_TRUE(parses(text)) << text;
    // Written as it is, the "]]>" would close the CDATA section early. The text has to come
    // through the parser whole.
    EXPECT_EQ(xmlValue(text, "//marketRules"), "a ]]> b");
    // Without a date the time is empty, but the blank that separates it from the name stays.
    EXPECT_EQ(xmlValue(text, "//name"), " A v B");
    EXPECT_NE(text.find("<eventTime></eventTime>"), std::string::npos) << text;
}

TEST_F(MarketInfo, LoadedOnTheSecondAttempt)
{
    loadMarket("r");
    // The first attempt's five tries fail.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":500,"times":5})");
    EXPECT_EQ(ovviews::getMarketInfo("901", "1", false), reply("15:40", "r"));
    // Five failed tries use up the first attempt, and the first try of the second one succeeds.
    EXPECT_EQ(catalogueCalls(), 6);
    EXPECT_EQ(holds(901), 0);
}

TEST_F(MarketInfo, FailingAfterEveryRetry)
{
    loadMarket("r");
    // More failures than there are tries, so no attempt can get through.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":500,"times":100})");
    EXPECT_EQ(ovviews::getMarketInfo("901", "1", false),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Could not retrieve market(901,1) from "
              "Betfair API.</ErrorText>"
                  + kLogin + "</OVR>");
    EXPECT_EQ(catalogueCalls(), 20);  // four attempts of five tries
    // Zero and not -1: the market can still be found after the failure, and nothing holds it.
    EXPECT_EQ(holds(901), 0);
}

TEST_F(MarketInfo, RequestTextsEchoedEscaped)
{
    loadMarket("r");
    // A market text that is no whole number names no market (never cut to
    // 901), and is echoed escaped.
    const std::string text = ovviews::getMarketInfo("901<x>&", "1", false);
    EXPECT_EQ(text, "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Could not create "
                    "market(901&lt;x&gt;&amp;,1)</ErrorText>"
                        + kLogin + "</OVR>");
    // Both request texts are echoed, so the exchange id needs the same escaping as the market.
    EXPECT_EQ(ovviews::getMarketInfo("0<a", "1&", false),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Could not create market(0&lt;a,1&amp;)"
              "</ErrorText>"
                  + kLogin + "</OVR>");
}

TEST_F(MarketInfo, NextHorseRace)
{
    // No menu read yet: no race; both numbers stay 0.
    EXPECT_EQ(ovviews::getNextHorseRace(),
              "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Could not create market(0,0)</ErrorText>"
                  + kLogin + "</OVR>");

    const std::string start = "2026-12-11T15:40:00.000Z";
    exchange.menu(
        R"({"menu":{"id":0,"name":"ROOT","type":"GROUP","children":[)"
        R"({"id":7,"name":"Horse Racing","type":"EVENT_TYPE","children":[)"
        R"({"id":"40.1","name":"Race 1","type":"RACE","venue":"Ascot","startTime":")"
        + start
        + R"(","children":[{"id":"1.4711","name":"Win","type":"MARKET","exchangeId":"1"}]}]}]}})");
    // The menu only names the race; its details come from the catalogue, as for any other market.
    load(R"({"marketId":"1.4711","catalogue":{"marketName":"1m Hcap",)"
         R"("event":{"id":"30100","name":"Ascot","venue":"Ascot"},)"
         R"("runners":[{"selectionId":1},{"selectionId":2}]}})");
    std::string root;
    // The next race is looked up in the menu read last, so this has to come before the call below.
    ovviews::getMenu(root);
    const std::string race = ovviews::getNextHorseRace();
    EXPECT_NE(race.find("<id>4711</id>"), std::string::npos) << race;
    // Apart from the choice of the race, the reply is the ordinary one for that market number.
    EXPECT_EQ(race, ovviews::getMarketInfo("4711", "1", false));
}

}  // namespace
