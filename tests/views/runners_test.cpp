// The runner list (silks or sport icons, cloth numbers, names without
// their race-card numbers, video option) and the race-card names.
#include <gtest/gtest.h>

#include <string>

#include "tests/views/views_services.h"
#include "views/market_views.h"
#include "views/runners.h"
#include "tests/views/views_fixture.h"

namespace {

// Drives the runner-list view end to end: a card goes into the test exchange, the view is asked
// for that market, and its XML is compared with text built from the constants and row helper here.
// The view's first request for a market loads its catalogue, so the card, and a fault where one is
// wanted, must be in place before it. Several cases then check that the calling thread holds no
// market lock. The last two tests call the name and silk address functions directly.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
const std::string kLogin = "<isLoggedIn>1</isLoggedIn>";
const std::string kSilks = "https://cdn.test/feeds_images/Horses/SilkColours/";

std::string runner(const std::string& id, const std::string& silk, const std::string& number,
                   const std::string& name)
{
    return "<runners><runnerId>" + id + "</runnerId><runnerSilk>" + silk
           + "</runnerSilk><runnerNumber>" + number + "</runnerNumber><runnerName>" + name
           + "</runnerName></runners>";
}

class Runners : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::saveSetting(kContentCacheSetting, "https://cdn.test/");
    }

    // Market 1.<number> of event type `eventType`: five runners, the first
    // with a silk file, the third with cloth number 100.
    void loadCard(const std::string& number, const std::string& eventType)
    {
        // The selection ids fall from 5 to 1, the reverse of key order, so a list sorted by key
        // could not pass as one in catalogue order.
        load(
            R"({"marketId":"1.)" + number + R"(","catalogue":{"eventType":{"id":")" + eventType
            + R"("},"runners":[)"
              R"({"selectionId":5,"runnerName":"1. Ace","metadata":{"COLOURS_FILENAME":"c1.jpg","CLOTH_NUMBER":"1"}},)"
              R"({"selectionId":4,"runnerName":"12. Ace","metadata":{"CLOTH_NUMBER":"12"}},)"
              R"({"selectionId":3,"runnerName":"123. Ace","metadata":{"CLOTH_NUMBER":"100"}},)"
              R"({"selectionId":2,"runnerName":"1.5 Goals"},)"
              R"({"selectionId":1,"runnerName":"A & B"}]}})");
    }

    // The calling thread's holds of a followed market (0 when it is free).
    int holds(int number)
    {
        // The lookup is told not to build a missing market, so one that was never followed gives
        // -1 instead of a fresh, free one.
        pelkMarket* market = client->marketFind("test", number, 1, false);
        if (!market)
            return -1;
        // The lookup returns the market locked, which adds one hold: a depth of 1 gives 0, while a
        // hold left behind by the view makes the depth 2 and gives 1.
        const int depth = market->marketLock.heldDepth() - 1;
        market->unlock();
        return depth;
    }
};

TEST_F(Runners, HorseRacingCardInCatalogueOrder)
{
    loadCard("800", "7");
    const std::string reply = ovviews::getMarketRunners("800", "1");
    // Cloth number 12 passes through, 100 comes out empty and a missing one becomes 0. The blank
    // silk stands in wherever the card names no file.
    EXPECT_EQ(reply, kHead + kLogin + runner("5-0", kSilks + "c1.jpg", "1", "Ace")
                         + runner("4-0", "graphics/blanksilk.png", "12", "Ace")
                         + runner("3-0", "graphics/blanksilk.png", "", "123. Ace")
                         + runner("2-0", "graphics/blanksilk.png", "0", "1.5 Goals")
                         + runner("1-0", "graphics/blanksilk.png", "0", "A &amp; B")
                         + "<showVideoOption>YES</showVideoOption></OVR>");
    EXPECT_EQ(holds(800), 0);
    pelkMarket* market = follow(800);
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(market->displayOrder, market->catalogueOrder);
    // Two empty orders would also compare equal, so the size shows that all five runners arrived.
    EXPECT_EQ(market->displayOrder.size(), 5u);
    market->unlock();

    // Loaded already: the catalogue is not asked again, the market is
    // released once.
    const int catalogueCalls = exchange.count("listMarketCatalogue", "requests");
    EXPECT_EQ(ovviews::getMarketRunners("800", "1"), reply);
    EXPECT_EQ(exchange.count("listMarketCatalogue", "requests"), catalogueCalls);
    EXPECT_EQ(holds(800), 0);
}

TEST_F(Runners, OtherSportsShowTheirIconAndNoVideo)
{
    // An empty icon marks a type treated like racing, with silks and video. Type 9 falls back to
    // icon 0.
    const struct {
        const char* number;
        const char* eventType;
        const char* icon;
    } cases[] = {{"801", "1", "graphics/sportsicons/1.png"},
                 {"802", "9", "graphics/sportsicons/0.png"},
                 {"803", "4339", "graphics/sportsicons/4339.png"},
                 {"804", "13", ""}};
    for (const auto& c : cases) {
        loadCard(c.number, c.eventType);
        const std::string reply = ovviews::getMarketRunners(c.number, "1");
        const std::string silk = *c.icon ? c.icon : kSilks + "c1.jpg";
        // Runner 5 is the one with a silk file, so an icon in its row shows that the icon wins
        // over the silk.
        EXPECT_NE(reply.find(runner("5-0", silk, "1", "Ace")), std::string::npos) << reply;
        EXPECT_NE(reply.find(std::string("<showVideoOption>") + (*c.icon ? "NO" : "YES")),
                  std::string::npos)
            << reply;
    }
}

TEST_F(Runners, FailuresAndMarketsWithoutRunners)
{
    EXPECT_EQ(ovviews::getMarketRunners("0", "1"),
              "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Error Retrieving Market from Market "
              "Array</ErrorText>"
                  + kLogin + "</OVR>");

    // The catalogue call fails on each of the load's five tries: its code,
    // the market released.
    loadCard("805", "7");
    // The count matches the tries: with one fault fewer, the last try would succeed and the reply
    // would be a runner list.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":500,"times":5})");
    const std::string reply = ovviews::getMarketRunners("805", "1");
    EXPECT_EQ(reply.rfind("<OVR><ErrorCode>-", 0), 0u) << reply;
    EXPECT_NE(reply.find("</ErrorCode><ErrorText></ErrorText>" + kLogin + "</OVR>"),
              std::string::npos)
        << reply;
    EXPECT_EQ(holds(805), 0);

    pelkMarket* market = follow(806);
    ASSERT_NE(market, nullptr);
    // Marked as loaded so that the view does not ask the exchange and meets an empty runner map
    // instead.
    market->catalogueLoaded = true;
    market->unlock();
    EXPECT_EQ(ovviews::getMarketRunners("806", "1"),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText>There are no runners</ErrorText>" + kLogin
                  + "</OVR>");

    // Without a catalogue order the runners go in key order.
    market = follow(806);
    market->eventTypeId = 1;
    // Keys compare as text, so "10-0" comes before "9-0". This runner gets no name, which must
    // come out as an empty element.
    market->runners["9-0"].selectionId.store("9-0");
    market->runners["10-0"].selectionId.store("10-0");
    market->runners["10-0"].name.store("Ten");
    market->unlock();
    EXPECT_EQ(ovviews::getMarketRunners("806", "1"),
              kHead + kLogin + runner("10-0", "graphics/sportsicons/1.png", "0", "Ten")
                  + runner("9-0", "graphics/sportsicons/1.png", "0", "")
                  + "<showVideoOption>NO</showVideoOption></OVR>");
    EXPECT_EQ(holds(806), 0);
}

TEST(CleanName, RaceCardNumbers)
{
    // In these rows a prefix is cut only after one or two leading digits and a point, and the cut
    // ends at a point followed by a space: "7.x. Y" leaves "Y", while "1.5 Goals" and "1." have no
    // such pair and stay whole.
    const struct {
        const char* name;
        const char* clean;
    } cases[] = {{"1. Ace", "Ace"},
                 {"12. Ace", "Ace"},
                 {"123. Ace", "123. Ace"},
                 {"1.5 Goals", "1.5 Goals"},
                 {"3. Blue Moon", "Blue Moon"},
                 {"Blue Moon", "Blue Moon"},
                 {"1.", "1."},
                 {"1. ", ""},
                 {"", ""},
                 {"7.x. Y", "Y"},
                 {".5. A", ".5. A"},
                 {"A1. B", "A1. B"},
                 // The pattern's "." stops at a line break: no match.
                 {"1. Ace\nB", "1. Ace\nB"},
                 {"1.\r. Ace", "1.\r. Ace"},
                 {"1. Ace\tB", "Ace\tB"}};
    for (const auto& c : cases)
        EXPECT_EQ(cleanName(c.name), c.clean) << c.name;
}

TEST(SilkUrl, BlankAndContentNetwork)
{
    EXPECT_EQ(getSilkUrl("https://c.test", ""), "graphics/blanksilk.png");
    // The base has no trailing slash here, so the join must supply one.
    EXPECT_EQ(getSilkUrl("https://c.test", "a.jpg"),
              "https://c.test/feeds_images/Horses/SilkColours/a.jpg");
}

}  // namespace
