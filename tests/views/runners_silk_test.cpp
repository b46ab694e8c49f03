// One runner's race card: every element, the "[null]" rule, hostile texts,
// and the two failures.
#include <gtest/gtest.h>

#include <string>

#include "tests/views/views_services.h"
#include "views/market_views.h"
#include "views/runners.h"
#include "tests/views/views_fixture.h"

namespace {

// Expected in successful replies and in both failures, straight after ErrorText.
const std::string kLogin = "<isLoggedIn>1</isLoggedIn>";

// The tests share one shape: market 900 with runner "7-0", whose fields all hold different values,
// so an element filled from the wrong field shows up in the reply.
class RunnerSilk : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // This setting becomes the front of the silksURL element in the replies expected below.
        ViewsApp::saveSetting(kContentCacheSetting, "https://cdn.test");
    }

    // Every race-card text of the runner set to `text` + its field's name.
    static void fill(pelkRunners& r, const std::string& text)
    {
        r.selectionId.store("7-0");
        r.silksText.store(text + "silks");
        r.trainerName.store(text + "trainer");
        r.ageWeight.store(text + "age");
        r.form.store(text + "form");
        r.wearing.store(text + "wearing");
        r.ownerName.store(text + "owner");
        r.jockeyName.store(text + "jockey");
        r.colour.store(text + "colour");
        r.sex.store(text + "sex");
        // The parts are name, year and country, while the reply writes name, bred and yearBorn:
        // "GB" must come out as bred and "1990" as yearBorn.
        r.sire = {text + "sire", text + "1990", text + "GB"};
        r.dam = {text + "dam", text + "1991", text + "IRE"};
        r.damSire = {text + "damsire", text + "1980", text + "FR"};
        r.silksURL.store(text + "s.jpg");
        r.daysSince.store(21);
        r.jockeyClaim.store(3);
        r.saddleCloth.store(4);
        r.stallDraw.store(6);
        // No denominator is set, so the full reply is expected to show 5/0.
        r.forecastPriceNumerator.store(5);
        r.officialRating.store(88);
    }

    void addMarket(const std::string& text)
    {
        // follow() hands the market back with its lock held, so every path that gets a market must
        // unlock it before the view is asked for a reply.
        pelkMarket* market = follow(900);
        ASSERT_NE(market, nullptr);
        fill(market->runners["7-0"], text);
        market->unlock();
    }
};

// Comparing the whole string fixes the order of the elements and which of them are CDATA: sex,
// yearBorn and silksURL are plain, while officialRating is wrapped although it is a number.
TEST_F(RunnerSilk, EveryElementInOrder)
{
    addMarket("");
    pelkMarket* market = follow(900);
    // Puts "[null]" in the middle of a text: the word goes and the brackets stay, so "1-[null]2"
    // is expected as "1-[]2".
    market->runners["7-0"].form.store("1-[null]2");
    market->unlock();
    EXPECT_EQ(
        ovviews::getRunnerSilk("900", "1", "7-0"),
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>" + kLogin
            + "<selectionId>7-0</selectionId><silksText><![CDATA[silks]]></silksText>"
              "<trainerName><![CDATA[trainer]]></trainerName><ageWeight><![CDATA[age]]>"
              "</ageWeight><form><![CDATA[1-[]2]]></form><daysSince>21</daysSince>"
              "<jockeyClaim>3</jockeyClaim><wearing><![CDATA[wearing]]></wearing>"
              "<saddleCloth>4</saddleCloth><stallDraw>6</stallDraw><ownerName><![CDATA[owner]]>"
              "</ownerName><jockeyName><![CDATA[jockey]]></jockeyName><colour><![CDATA[colour]]>"
              "</colour><sex>sex</sex><forecastPrice>5/0</forecastPrice><officialRating>"
              "<![CDATA[88]]></officialRating><sire><name><![CDATA[sire]]></name><bred>"
              "<![CDATA[GB]]></bred><yearBorn>1990</yearBorn></sire><dam><name><![CDATA[dam]]>"
              "</name><bred><![CDATA[IRE]]></bred><yearBorn>1991</yearBorn></dam><damSire>"
              "<name><![CDATA[damsire]]></name><bred><![CDATA[FR]]></bred><yearBorn>1980"
              "</yearBorn></damSire><silksURL>https://cdn.test/feeds_images/Horses/SilkColours/"
              "s.jpg</silksURL></OVR>");
    market = follow(900);
    // The one hold is follow()'s own; a hold left behind by the reply would make the depth
    // greater.
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    // With no silks file the element must be empty rather than hold the bare address prefix. The
    // search text runs on to the closing tag, so it also checks that silksURL comes last.
    market->runners["7-0"].silksURL.store("");
    market->unlock();
    EXPECT_NE(ovviews::getRunnerSilk("900", "1", "7-0").find("<silksURL></silksURL></OVR>"),
              std::string::npos);
}

TEST_F(RunnerSilk, HostileTextsComeBackWhole)
{
    // Holds markup characters, the "]]>" that would end a CDATA section early, and the "[null]"
    // mark.
    const std::string hostile = "a<b&c]]>d[null]";
    addMarket(hostile);
    const std::string reply = ovviews::getRunnerSilk("900", "1", "7-0");
    ASSERT_TRUE(parses(reply)) << reply;
    // What a parser should read back: everything as stored except the word taken out of "[null]".
    const std::string given = "a<b&c]]>d[]";
    const struct {
        const char* element;
        const char* text;
    } texts[] = {{"silksText", "silks"},   {"trainerName", "trainer"}, {"ageWeight", "age"},
                 {"form", "form"},         {"wearing", "wearing"},     {"ownerName", "owner"},
                 {"jockeyName", "jockey"}, {"colour", "colour"}};
    for (const auto& t : texts)
        EXPECT_EQ(xmlValue(reply, std::string("//") + t.element), given + t.text) << t.element;
    // sex, yearBorn and silksURL are written outside CDATA, so there the markup characters survive
    // only if they are escaped. The name and bred checks cover the nested elements.
    EXPECT_EQ(xmlValue(reply, "//sex"), given + "sex");
    EXPECT_EQ(xmlValue(reply, "//sire/name"), given + "sire");
    EXPECT_EQ(xmlValue(reply, "//dam/bred"), given + "IRE");
    EXPECT_EQ(xmlValue(reply, "//damSire/yearBorn"), given + "1980");
    EXPECT_EQ(xmlValue(reply, "//silksURL"),
              "https://cdn.test/feeds_images/Horses/SilkColours/" + given + "s.jpg");
}

// The market is looked for before the runner, and each failure has its own code and text with no
// race-card elements after the login flag.
TEST_F(RunnerSilk, UnknownMarketOrRunner)
{
    EXPECT_EQ(ovviews::getRunnerSilk("901", "1", "7-0"),
              "<OVR><ErrorCode>-11</ErrorCode><ErrorText>Market Not Found</ErrorText>" + kLogin
                  + "</OVR>");
    EXPECT_EQ(client->marketFind("test", 901, 1, false), nullptr);  // not created
    addMarket("");
    // The runner is "7-0", so "7" shows that the key must match whole and not by its first part.
    EXPECT_EQ(ovviews::getRunnerSilk("900", "1", "7"),
              "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Runner Not Found In Market</ErrorText>"
                  + kLogin + "</OVR>");
    pelkMarket* market = follow(900);
    // The failing reply must also have released the market, leaving just the hold follow() took.
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    market->unlock();
}

}  // namespace
