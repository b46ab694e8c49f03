// The menu's <sport> items: what each asked id lists and in which order,
// the captions, the exchange and racing-country filters, and escaping.
#include <gtest/gtest.h>

#include <string>

#include "foundation/doc/doc_document.h"
#include "tests/exchange/menu_xml_fixture.h"

namespace {

class MenuItems : public MenuXmlTest {};

// Whether the items, wrapped in one root, parse as XML.
bool wellFormed(const std::string& items)
{
    // A listing can hold several items side by side while an XML document has one root, hence the
    // wrapper. Empty text passes too, so a test that needs an item has to check for that itself.
    const std::string text = "<OVR>" + items + "</OVR>";
    pelkXMLDoc document;
    return document.parseXMLFromCString(text.c_str(), static_cast<long>(text.size()))
           && document.getRootNode() != nullptr;
}

}  // namespace

TEST_F(MenuItems, WritesTheTwoGoldenItemsByteForByte)
{
    const std::string start = today(14, 30);
    install(sport("1", "Soccer", R"({"id":"2207","name":"Northern League","type":"COMPETITION"})")
            + ","
            + sport("7", "Horse Racing",
                    race("31000.1430", start, "Riverside",
                         market("1.4711", "To Be Placed", exchangeOf("1")))));

    EXPECT_EQ(list("1"),
              "<sport><exchange>0</exchange><parentEvent>1</parentEvent><market>0</market>"
              "<event>2207</event><startTime></startTime><menuText><![CDATA[Northern League]]>"
              "</menuText><timezone></timezone></sport>");
    // The menu has no sport 13: that id lists the races and markets directly under horse racing,
    // sport 7. The market number is the part of the id after the dot, and the start comes from the
    // race, as the market has none. The event stands before the market here and after it in the
    // item above.
    EXPECT_EQ(list("13"),
              "<sport><exchange>1</exchange><parentEvent>13</parentEvent><event>0</event>"
              "<market>4711</market><startTime>"
                  + start
                  + "</startTime><menuText><![CDATA[14:30 "
                    "Riverside (tbp)]]></menuText><timezone></timezone></sport>");
}

TEST_F(MenuItems, CutsTheCaptionVenueToTenCharactersNeverInsideOne)
{
    const std::string start = today(14, 30);
    install(sport("7", "Horse Racing",
                  race("31000.1", start, "Kingsbridge Downs",
                       market("1.4711", "To Be Placed", exchangeOf("1")))
                      + ","
                      + race("31000.2", start, "Bad Doberän Park",
                             market("1.4712", "Win", exchangeOf("1")))));
    const std::string items = list("13");
    // In "Bad Doberän" the tenth character is ä, which takes two bytes in UTF-8, so a cut after
    // ten bytes would leave half of it.
    EXPECT_EQ(values(items, "menuText"), "14:30 Kingsbridg (tbp)|14:30 Bad Doberä Win");
    EXPECT_TRUE(wellFormed(items));
}

TEST_F(MenuItems, ChoosesAndOrdersTheEntriesByTheKindAskedFor)
{
    const std::string early = at(1200), late = at(2400);
    // Entries are installed out of their expected order, so a listing that merely kept the menu's
    // order would fail.
    install(
        sport("1", "Soccer",
              R"({"id":"2207","name":"Northern League","type":"COMPETITION"},)"
              R"({"id":"2100","name":"Alpha Cup","type":"COMPETITION"},)"
              R"({"id":"30001","name":"A v B","type":"EVENT","children":[)"
                  + market("1.5001", "Asian Handicap") + "," + market("1.5002", "Unranked Two")
                  + "," + market("1.5003", "Match Odds") + "," + market("1.5004", "Correct Score")
                  + "," + market("1.5005", "Unranked One") + "]}")
        + ","
        + sport("7", "Horse Racing",
                R"({"id":"32000","name":"Zeta Meeting","type":"EVENT","venue":"Ascot","children":[)"
                    + race("32000.2", late, "Ascot", market("1.4802", "Win", exchangeOf("1"))) + ","
                    + race("32000.1", early, "Ascot", market("1.4801", "Win", exchangeOf("1")))
                    + "]}," + R"({"id":"33000","name":"Alpha Group","type":"GROUP"},)"
                    + race("34000.1", late, "York", market("1.4901", "Win", exchangeOf("1"))) + ","
                    + race("34000.2", early, "York", market("1.4902", "Win", exchangeOf("1"))) + ","
                    + market("1.4950", "Lone Market",
                             exchangeOf("1") + R"(,"startTime":")" + at(1800) + "\""))
        + ","
        + sport(
            "2", "Tennis",
            market("1.7002", "Late Market", R"(,"startTime":")" + late + "\"") + ","
                + market("1.7001", "Early Market", R"(,"startTime":")" + early + "\"") + ","
                + R"({"id":"35000","name":"Zed Open","type":"EVENT"},{"id":"35001","name":"Ace Open","type":"EVENT"})"));
    MenuXmlAccess::clearTables(*client);
    // The keys are lower case while the markets are called "Match Odds" and so on, so the rank
    // lookup has to ignore case. The smallest rank comes first.
    client->soccerSortMap()["match odds"] = 1;
    client->soccerSortMap()["correct score"] = 11;
    client->soccerSortMap()["asian handicap"] = 23;

    // Asking 7 gives the sport's groups and events, asking 13 its races and markets. For 13 the
    // starts lie 1200, 1800 and 2400 seconds ahead, so the lone market 4950 falls between the two
    // York races. The races inside meeting 32000 are listed under that event, not under 13. "A v
    // B" precedes "Alpha Cup" because a space sorts before a letter.
    const struct {
        const char* id;
        const char* element;
        const char* expected;
    } cases[] = {
        {"7", "event", "33000|32000"},       // no races or markets, by name
        {"13", "market", "4902|4950|4901"},  // races and markets, by start
        {"32000", "market", "4801|4802"},    // an event's races, by start
        {"1", "event", "30001|2100|2207"},   // by name ("A v B" first)
        {"30001", "menuText", "Match Odds|Correct Score|Asian Handicap|Unranked One|Unranked Two"},
        {"2", "menuText", "Ace Open|Zed Open|Early Market|Late Market"},
    };
    for (const auto& c : cases) {
        const std::string got = values(list(c.id), c.element);
        if (std::string(c.id) == "30001") {
            // Unranked names follow the ranked ones in no fixed order.
            const std::string ranked = "Match Odds|Correct Score|Asian Handicap|";
            // This has to be an ASSERT: if the text were shorter than the ranked part, the substr
            // calls below would throw std::out_of_range instead of reporting the difference.
            ASSERT_EQ(got.substr(0, ranked.size()), ranked);
            EXPECT_TRUE(got.substr(ranked.size()) == "Unranked One|Unranked Two"
                        || got.substr(ranked.size()) == "Unranked Two|Unranked One")
                << got;
            continue;
        }
        EXPECT_EQ(got, c.expected) << "asked " << c.id;
    }
}

TEST_F(MenuItems, CardTieGoesToTheMainRaceThenTheNameThenTheKey)
{
    // Same start, same parent: the win market first, then by name, then by key.
    const std::string start = R"(,"startTime":")" + at(1800) + R"(","exchangeId":"1")";
    install(sport("7", "Horse Racing",
                  market("1.4804", "Reverse Forecast", start) + ","
                      + market("1.4803", "2 To BE PLACED", start) + ","
                      + market("1.4802", "Win", start) + "," + market("1.4801", "Win", start)));
    // The four were installed in exactly the reverse order. The two Win markets differ only in
    // key, so 4801 precedes 4802; "2 To BE PLACED" then comes before "Reverse Forecast", a digit
    // sorting before a letter.
    EXPECT_EQ(values(list("13"), "market"), "4801|4802|4803|4804");
}

TEST_F(MenuItems, RaceWithTwoMarketsGivesTwoItemsWithTheRaceStartAndTheAskedId)
{
    const std::string start = at(1800);
    install(sport("7", "Horse Racing",
                  R"({"id":"32000","name":"Meeting","type":"EVENT","children":[)"
                      + race("32000.1", start, "Ascot",
                             market("1.4801", "Win", exchangeOf("1")) + ","
                                 + market("1.4802", "To Be Placed", exchangeOf("1")))
                      + "]}"));
    const std::string items = list("32000");
    EXPECT_EQ(values(items, "market"), "4801|4802");
    EXPECT_EQ(values(items, "parentEvent"), "32000|32000");
    EXPECT_EQ(values(items, "startTime"), start + "|" + start);
    // Ids are stored as keys with the dot turned into an underscore, so race 32000.1 is known as
    // 32000_1. That inner key must not leak out as the event.
    EXPECT_EQ(items.find("<event>32000_1</event>"), std::string::npos);
}

TEST_F(MenuItems, MarketWithoutStartTimeIsWrittenThroughItsRegisteredNode)
{
    // The same market twice: bare under horse racing, and later in a race,
    // whose copy the node map keeps.
    const std::string start = at(1800);
    // The order matters: both copies share one key, and the later one replaces the bare one in the
    // node map. Listing 13 meets the bare market, which has no start time, and writes the
    // registered copy, which gets its start from the race.
    install(sport("7", "Horse Racing",
                  market("1.4950", "Win", exchangeOf("1")) + ","
                      + R"({"id":"32000","name":"Meeting","type":"EVENT","children":[)"
                      + race("32000.1", start, "Ascot", market("1.4950", "Win", exchangeOf("1")))
                      + "]}"));
    const std::string items = list("13");
    EXPECT_EQ(values(items, "market"), "4950");
    EXPECT_EQ(values(items, "startTime"), start);
    EXPECT_EQ(values(items, "parentEvent"), "13");
}

TEST_F(MenuItems, ExchangeAndCountryFiltersApplyFromTheNextListing)
{
    const std::string start = at(1800);
    // Ascot has no venue row, so no country flag applies to it and it stays in every listing of 13
    // below. Sandown has no row either but counts as UK by a rule. The spaces around " aintree "
    // have to be trimmed before its row is found.
    install(
        sport("7", "Horse Racing",
              race("32000.1", start, "Ascot", market("1.4801", "Win", exchangeOf("1"))) + ","
                  + race("32000.2", start, "Galway", market("1.4802", "Win", exchangeOf("1"))) + ","
                  + race("32000.3", start, "Sandown ", market("1.4803", "Win", exchangeOf("1")))
                  + ","
                  + race("32000.4", start, " aintree ", market("1.4804", "Win", exchangeOf("1")))
                  + ","
                  + race("32000.5", start, "Flemington", market("2.4805", "Win", exchangeOf("2")))
                  + "," + R"({"id":"33000","name":"Group","type":"GROUP"})")
        + ","
        + sport("4339", "Greyhound Racing",
                race("36000.1", start, "Galway", market("1.6001", "A1", exchangeOf("1")))));
    MenuXmlAccess::venue(*client, "1_galway", "IRE");
    MenuXmlAccess::venue(*client, "1_aintree", "UK");
    MenuXmlAccess::venue(*client, "2_flemington", "AUS");

    // With no names given every filter is on; names passed are those switched off. The menu is
    // installed only once, so each listing must read the filter afresh.
    storeFilter();
    EXPECT_EQ(values(list("13"), "market"), "4801|4802|4803|4804|4805");
    storeFilter({"includeAusExchange"});
    EXPECT_EQ(values(list("13"), "market"), "4801|4802|4803|4804");
    EXPECT_EQ(values(list("7"), "event"), "33000");  // entries that are not markets stay
    storeFilter({"includeIREHorseRacing"});
    EXPECT_EQ(values(list("13"), "market"), "4801|4803|4804|4805");
    storeFilter({"includeUKHorseRacing"});  // Sandown by its rule, aintree trimmed
    EXPECT_EQ(values(list("13"), "market"), "4801|4802|4805");
    storeFilter({"includeAUSHorseRacing", "includeIREHorseRacing"});
    EXPECT_EQ(values(list("13"), "market"), "4801|4803|4804");
    EXPECT_EQ(values(list("36000.1"), "market"), "");  // not an event: nothing to list
    // Listing a race's id gives nothing, so its node is fetched by key and written directly. The
    // IRE flag is still off from the step above, yet this Galway race is written: the country
    // flags apply to horse racing, not to greyhounds.
    pelkXMLNode* greyhoundRace = MenuAccess::node(*client, "36000_1");
    ASSERT_NE(greyhoundRace, nullptr);
    EXPECT_EQ(values(client->menuNodeToXML(greyhoundRace, "4339", "", "", false), "market"),
              "6001");
}

TEST_F(MenuItems, GreyhoundCardIsAnsweredForFifteen)
{
    install(sport("4339", "Greyhound Racing", R"({"id":"30200","name":"Romford","type":"EVENT"})"));
    // The menu brings only the Romford event, without markets; those come from the catalogue,
    // where the later race stands first. The card has to sort them by start.
    auto catalogue =
        parse(R"([{"marketId":"1.6002","marketName":"A2 480m","marketStartTime":")" + at(3600)
              + R"(","event":{"id":"30200","name":"Romford","venue":"Romford"}},)"
                R"({"marketId":"1.6001","marketName":"A1 480m","marketStartTime":")"
              + at(1800) + R"(","event":{"id":"30200","name":"Romford","venue":"Romford"}}])");
    pelkEvents markets;
    markets.fromJSON(catalogue->getRootNode(), false);
    MenuAccess::completeGreyhounds(*client, markets);
    const std::string items = list("15");
    EXPECT_EQ(values(items, "market"), "6001|6002");
    EXPECT_EQ(values(items, "parentEvent"), "15|15");

    // The card's texts are the exchange's too: a stray byte becomes U+FFFD.
    auto stray =
        parse(R"([{"marketId":"1.6003","marketName":"A3)"
              "\xFF"
              R"(","marketStartTime":")"
              + at(5400) + R"(","event":{"id":"30200","name":"Romford","venue":"Romford"}}])");
    pelkEvents more;
    more.fromJSON(stray->getRootNode(), false);
    MenuAccess::completeGreyhounds(*client, more);
    const std::string mended = list("15");
    EXPECT_EQ(mended.find('\xFF'), std::string::npos);
    EXPECT_NE(mended.find("A3\xEF\xBF\xBD"), std::string::npos) << mended;
}

TEST_F(MenuItems, HostileNamesAndAskedIdsLeaveTheReplyWellFormed)
{
    const std::string hostileId = R"(<x a="1">&amp;</x>]]>)";
    const std::string name = R"(Evil]]></menuText><x>&\u0001)";
    install(
        sport(
            "2", "Tennis",
            R"({"id":"35000","name":")" + name
                + R"(","type":"EVENT","timezone":"<tz>"},)"
                  R"({"id":"<e>&1","name":"E","type":"EVENT","startTime":"<s>&","exchangeId":"<x>&"},)"
                  R"({"id":"1.<m>&","name":"M","type":"MARKET"})")
        + "," + R"({"id":")" + std::string(R"(<x a=\"1\">&amp;</x>]]>)")
        + R"(","name":"Odd","type":"EVENT_TYPE",)"
          R"("children":[{"id":"35001","name":"Inner ]]> & <b>","type":"EVENT"}]})");
    const std::string tennis = list("2");
    EXPECT_TRUE(wellFormed(tennis)) << tennis;
    // These elements hold plain text, not CDATA, so markup characters must be written as entities.
    // The market id 1.<m>& also loses its part up to the dot.
    for (const char* escaped :
         {"<timezone>&lt;tz&gt;</timezone>", "<event>&lt;e&gt;&amp;1</event>",
          "<startTime>&lt;s&gt;&amp;</startTime>", "<exchange>&lt;x&gt;&amp;</exchange>",
          "<market>&lt;m&gt;&amp;</market>"})
        EXPECT_NE(tennis.find(escaped), std::string::npos) << escaped;
    const std::string odd = list(hostileId);
    // Empty text would pass wellFormed, so this has to come first.
    ASSERT_FALSE(odd.empty());
    EXPECT_TRUE(wellFormed(odd)) << odd;
    // The asked id is echoed as the parent. Its own &amp; is text, not an entity, so the ampersand
    // is escaped again to &amp;amp;, while quotes may stand as they are in element text.
    EXPECT_NE(odd.find("<parentEvent>&lt;x a=\"1\"&gt;&amp;amp;&lt;/x&gt;]]&gt;</parentEvent>"),
              std::string::npos)
        << odd;
}

TEST_F(MenuItems, MalformedUtf8AndNonCharactersBecomeReplacementCharacters)
{
    // A strict XML reader (the browser's) refuses the whole reply for one
    // such sequence; well-formed UTF-8 passes byte for byte.
    const std::string start = today(14, 30), bad = "\xEF\xBF\xBD";
    // Broken sequences are replaced byte by byte: C0 AF gives two marks, ED A0 80 three. FFFE and
    // FFFF arrive through JSON as complete characters, so each gives one. The venue is cut before
    // it is mended: F0 9F counts as the tenth character and xyz is dropped, then the two bytes
    // become two marks.
    const struct {
        std::string venue, name, caption;
    } cases[] = {
        {"Ascot\xFF", "Win", "14:30 Ascot" + bad + " Win"},
        {"Ascot", "W\xC3(in", "14:30 Ascot W" + bad + "(in"},
        {"123456789\xF0\x9F"
         "xyz",
         "Win", "14:30 123456789" + bad + bad + " Win"},  // cut after a broken 10th
        {"Ascot\\uFFFE", "W\\uFFFFin",
         "14:30 Ascot" + bad + " W" + bad + "in"},  // not XML characters
        {"Ascot", "W\xED\xA0\x80in",
         "14:30 Ascot W" + bad + bad + bad + "in"},                    // an encoded surrogate
        {"Ascot", "W\xC0\xAFin", "14:30 Ascot W" + bad + bad + "in"},  // an overlong form
        {"123456789\xF0\x9F\x90\x8E"
         "Park",
         "\xC3\xA4\xE2\x82\xAC",
         "14:30 123456789\xF0\x9F\x90\x8E \xC3\xA4\xE2\x82\xAC"},  // well-formed: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        install(sport(
            "7", "Horse Racing",
            race("31000.1", start, c.venue,
                 market("1.4711", c.name, exchangeOf("1") + R"(,"timezone":")" + c.venue + "\""))));
        const std::string items = list("13");
        EXPECT_EQ(values(items, "menuText"), c.caption);
        EXPECT_EQ(values(items, "timezone").find_first_of("\xFF\xC0\xED"), std::string::npos);
        EXPECT_TRUE(wellFormed(items));
    }
    // A megabyte of stray bytes is mended in one pass, not one per byte.
    install(sport("7", "Horse Racing",
                  race("31000.1", start, "Ascot",
                       market("1.4711", std::string(1 << 20, '\xFF'), exchangeOf("1")))));
    // Each stray byte grows to the three bytes of U+FFFD, so 1,048,576 of them give 3,145,728
    // bytes. The name is not shortened as the venue is.
    EXPECT_EQ(values(list("13"), "menuText").size(),
              std::string("14:30 Ascot ").size() + 3 * (1 << 20));
}

TEST_F(MenuItems, UnknownIdsAndNoMenuGiveEmptyText)
{
    // No menu is installed yet at this point, so even ids that otherwise list something give
    // nothing.
    EXPECT_EQ(list("1"), "");
    EXPECT_EQ(list("13"), "");
    install(sport("2", "Tennis", R"({"id":"35000","name":"Open","type":"EVENT"})"));
    EXPECT_EQ(list("no-such-id"), "");
    EXPECT_EQ(list(""), "");
}

TEST_F(MenuItems, MarketKeysNamingRacesCannotChainRedirects)
{
    // Race "1.n" holds a bare market "1.n+1", whose key is registered to the
    // next race: each redirect could lead to the next, 20,000 deep.
    constexpr int kRaces = 20000;
    std::string races;
    // Race 1.1 holds market 1.2, race 1.2 holds market 1.3, and so on up to market 1.20001. Each
    // race comes later in the menu than the market of the same id, so the race stays registered
    // under the key.
    for (int n = 1; n <= kRaces; ++n)
        races += std::string(n > 1 ? "," : "") + R"({"id":"1.)" + std::to_string(n)
                 + R"(","name":"R","type":"RACE",)" + R"("exchangeId":"1","children":[)"
                 + market("1." + std::to_string(n + 1), "Win", exchangeOf("1")) + "]}";
    install(sport("7", "Horse Racing", races));
    const std::string items = list("13");
    // One item per race: its market written through the next race, once.
    size_t count = 0;
    for (size_t at = items.find("<sport>"); at != std::string::npos;
         at = items.find("<sport>", at + 1))
        ++count;
    EXPECT_EQ(count, static_cast<size_t>(kRaces));
    // Race 1.1's market 1.2 leads to race 1.2, whose market 1.3 is written, and there it stops.
    // Following on would bring every item to 20001. No race is called 1.20001, so the last market
    // is written as itself.
    EXPECT_NE(items.find("<market>3</market>"), std::string::npos);
    EXPECT_NE(items.find("<market>" + std::to_string(kRaces + 1) + "</market>"), std::string::npos);
}
