// The menu walk: entries by key with their sports, parents and inherited
// start times, the list of sports with the pseudo-sports, the greyhound card
// filled from the catalogue, entry enrichment and the name abbreviations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/doc/doc_iterator.h"
#include "tests/exchange/menu_fixture.h"

namespace {

using MenuWalk = MenuTest;

constexpr const char* kSports =
    "1:Soccer|14:Soccer Fixtures|7:Horse Racing|13:Horse Racing - Todays Card|"
    "4339:Greyhound Racing|15:Greyhounds - Todays Card|2:Tennis";

// The sub-entry of a registered entry whose id member is `id`; null if none.
pelkXMLNode* subEntry(pelkXMLNode* parent, const std::string& id)
{
    for (pelkXMLNodeIterator child(parent); !child.end(); child++)
        if (child.second()->getNodeName()->AsString() == "children"
            && child.second()->find("id")->getValue() == id)
            return child.second();
    return nullptr;
}

}  // namespace

TEST(MenuNames, CleanEventName)
{
    struct Case {
        const char* name;
        const char* clean;
    } cases[] = {
        {"To Be Placed", "(tbp)"},
        {"to be placed", "to be placed"},
        {"Each Way", "(ew)"},
        {"Reverse FC", "(rev-fc)"},
        {"Match Betting 1", "(mb)"},
        {"To Be Placed ", "To Be Placed "},
        {"Win", "Win"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanEventName(c.name), c.clean) << c.name;
}

TEST_F(MenuWalk, EntriesSportsParentsAndStartTimes)
{
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));  // logged out: no greyhound request
    EXPECT_EQ(sports(), kSports);
    EXPECT_EQ(sports(2), "");

    struct Case {
        const char* key;
        const char* sport;
        const char* parent;
        std::string start;
    } cases[] = {
        {"0", "0", "0", ""},
        {"1", "1", "0", ""},
        {"7", "7", "0", ""},
        {"4339", "4339", "0", ""},
        {"2", "2", "0", ""},
        {"30100", "7", "7", ""},
        {"30100_1430", "7", "30100", T()},
        {"1_4711", "7", "30100_1430", T()},
        {"1_4712", "7", "30100_1430", T()},
        {"2_4720", "7", "30100_1500", at(5400)},  // exchange 2
        {"1_4730", "7", "30100", at(6000)},       // no exchangeId, a start of its own
        {"1_4731", "7", "30100", ""},             // no start anywhere above
        {"1_4740", "7", "30100_SP", ""},          // below an entry without type
        {"1_5001", "1", "30001", ""},
        {"1_6001", "4339", "30200_1900", ""},
        {"1_6002", "4339", "30200_1915", greyhoundMenuStart()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(MenuAccess::sport(*client, c.key), c.sport);
        EXPECT_EQ(member(c.key, "parentEventId"), c.parent);
        EXPECT_EQ(member(c.key, "startTime"), c.start);
    }
    // Ids are keys with "_" only; entries without a type are not registered.
    for (const char* key : {"1.4711", "30100_SP", "30100.SP", "1_4713"})
        EXPECT_EQ(MenuAccess::node(*client, key), nullptr) << key;
    EXPECT_EQ(member("30100_1430", "name"), "14:30");  // not taken over by the alias without type
    EXPECT_EQ(member("1_4711", "name"), "Win");
    EXPECT_EQ(member("1_4711", "exchangeId"), "1");
    EXPECT_TRUE(MenuAccess::mapsBelongToDocument(*client));
    EXPECT_EQ(MenuAccess::greyhoundCard(*client), "15 sort_time:");

    // The unregistered entry got nothing added.
    pelkXMLNode* specials = subEntry(MenuAccess::node(*client, "30100"), "30100.SP");
    ASSERT_NE(specials, nullptr);
    EXPECT_TRUE(specials->find("startTime")->notFound());
    EXPECT_TRUE(specials->find("parentEventId")->notFound());
}

TEST_F(MenuWalk, EnrichMenuNodeCompletesUnregisteredEntries)
{
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));
    pelkXMLNode* placeOnly = subEntry(MenuAccess::node(*client, "30100_1430"), "1.4713");
    pelkXMLNode* alias = subEntry(MenuAccess::node(*client, "30001"), "30100_1430");
    pelkXMLNode* specials = subEntry(MenuAccess::node(*client, "30100"), "30100.SP");
    ASSERT_TRUE(placeOnly && alias && specials);

    // The parent's start time wins over the inherited one.
    client->enrichMenuNode(placeOnly, "30100_1430", "inherited");
    EXPECT_EQ(client->getMenuNodeValue(placeOnly, "startTime"), T());
    EXPECT_EQ(client->getMenuNodeValue(placeOnly, "parentEventId"), "30100_1430");
    // The parent's start is empty: the registered entry under its id gives one.
    client->enrichMenuNode(alias, "30001", "");
    EXPECT_EQ(client->getMenuNodeValue(alias, "startTime"), T());
    EXPECT_EQ(client->getMenuNodeValue(alias, "parentEventId"), "30001");
    // No parent id: the inherited start is taken.
    client->enrichMenuNode(specials, "", "inherited");
    EXPECT_EQ(client->getMenuNodeValue(specials, "startTime"), "inherited");
    EXPECT_EQ(client->getMenuNodeValue(specials, "parentEventId"), "");

    // Members already there stay; each is added once.
    pelkXMLNode* market = MenuAccess::node(*client, "1_4711");
    client->enrichMenuNode(market, "elsewhere", "other");
    client->enrichMenuNode(placeOnly, "again", "");
    EXPECT_EQ(client->getMenuNodeValue(market, "startTime"), T());
    EXPECT_EQ(client->getMenuNodeValue(market, "parentEventId"), "30100_1430");
    int starts = 0;
    for (pelkXMLNodeIterator child(placeOnly); !child.end(); child++)
        starts += child.second()->getNodeName()->AsString() == "startTime";
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(client->getMenuNodeValue(placeOnly, "parentEventId"), "30100_1430");

    client->enrichMenuNode(nullptr, "0", "x");  // nothing to do
    EXPECT_EQ(client->getMenuNodeValue(nullptr, "id"), "");
    EXPECT_EQ(client->getMenuNodeValue(market, ""), "");
    EXPECT_EQ(client->getMenuNodeValue(market, "missing"), "");
    EXPECT_EQ(client->getMenuNodeValue(market, "//name"), "");  // a name, never a path
}

TEST_F(MenuWalk, GreyhoundCardFillsStartTimesAndVenues)
{
    loadMarkets();
    ASSERT_EQ(login(), 0);
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));
    std::string body;
    headLines(requests(), &body);
    EXPECT_EQ(
        body,
        R"({"filter":{"eventTypeIds":["4339"]},"marketProjection":["MARKET_START_TIME","EVENT"],)"
        R"("maxResults":1000,"locale":"en"})");
    // An empty start is filled, a set one kept; a venue is added, one there kept.
    EXPECT_EQ(member("1_6001", "startTime"), greyhoundCatalogueStart());
    EXPECT_EQ(member("1_6002", "startTime"), greyhoundMenuStart());
    EXPECT_EQ(member("1_6001", "venue"), "Romford");
    EXPECT_EQ(member("1_6002", "venue"), "Track");
    const std::string card = MenuAccess::greyhoundCard(*client);
    EXPECT_EQ(card.rfind("15 sort_time: ", 0), 0u) << card;
    EXPECT_NE(card.find(" 6001@" + greyhoundCatalogueStart() + "@Romford"), std::string::npos)
        << card;
    EXPECT_NE(card.find(" 6002@" + greyhoundCatalogueStart() + "@Romford"), std::string::npos)
        << card;
    EXPECT_EQ(card.find("4711"), std::string::npos) << card;  // horse racing is not asked for
    EXPECT_EQ(sports(), kSports);
}

TEST_F(MenuWalk, FailedGreyhoundRequestInstallsTheMenuWithAnEmptyCard)
{
    loadMarkets();
    ASSERT_EQ(login(), 0);
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":503})");
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));
    EXPECT_EQ(count("listMarketCatalogue"), 1);
    EXPECT_EQ(sports(), kSports);
    EXPECT_EQ(MenuAccess::greyhoundCard(*client), "15 sort_time:");
    EXPECT_EQ(member("1_6001", "startTime"), "");
    EXPECT_EQ(member("1_6001", "venue"), "(none)");

    // The next rebuild fills the card again; the previous one is emptied first.
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));
    const std::string card = MenuAccess::greyhoundCard(*client);
    EXPECT_EQ(card.find("6001@"), card.rfind("6001@")) << card;
    EXPECT_NE(card.find("6001@"), std::string::npos) << card;
}

TEST_F(MenuWalk, DocumentsWithoutSportsAreRefused)
{
    ASSERT_TRUE(client->createMenuMap(parse(menuJSON())));
    pelkXMLDoc* installed = MenuAccess::document(*client);
    const size_t entries = MenuAccess::entries(*client);
    const char* refused[] = {
        R"({"id":0,"name":"ROOT","type":"GROUP","children":[{"id":"9","name":"Group","type":"GROUP"}]})",
        R"({"id":0,"name":"ROOT","type":"GROUP","children":[{"id":"1","name":"No type"}]})",  // pseudo
                                                                                              // only
        R"({"id":5,"name":"ROOT","type":"GROUP","children":[{"id":"1","name":"S","type":"EVENT_TYPE"}]})",
        R"({"id":0,"name":"ROOT","children":[{"id":"1","name":"S","type":"EVENT_TYPE"}]})",  // root
                                                                                             // unregistered
        R"({"id":0,"name":"ROOT","type":"GROUP","children":[]})",
        R"([{"id":0,"name":"ROOT","type":"GROUP"}])",
        R"({"id":0,"name":"ROOT","type":"GROUP","children":"1"})",
    };
    for (const char* json : refused) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(client->createMenuMap(parse(json)));
        EXPECT_FALSE(client->createMenuMap(std::make_unique<pelkXMLDoc>()));
        EXPECT_FALSE(client->createMenuMap(nullptr));
        EXPECT_EQ(MenuAccess::document(*client), installed);
        EXPECT_EQ(MenuAccess::entries(*client), entries);
        EXPECT_EQ(sports(), kSports);
    }
    // The smallest file that counts: a root 0 with one sport.
    ASSERT_TRUE(
        client->createMenuMap(parse(R"({"id":0,"name":"R","type":"G","children":[)"
                                    R"({"id":"4339","name":"Dogs","type":"EVENT_TYPE"}]})")));
    EXPECT_EQ(sports(), "4339:Dogs|15:Greyhounds - Todays Card");
    EXPECT_EQ(MenuAccess::entries(*client), 2u);
    EXPECT_TRUE(MenuAccess::mapsBelongToDocument(*client));
}

TEST_F(MenuWalk, DeepAndWideFiles)
{
    // As deep as the JSON parser goes: every level registered, below one sport.
    constexpr int kDepth = 250;
    std::string deep =
        R"({"id":0,"name":"R","type":"G","children":[{"id":"7","name":"S","type":"EVENT_TYPE")";
    for (int level = 0; level < kDepth; ++level)
        deep +=
            R"(,"children":[{"id":"d)" + std::to_string(level) + R"(","name":"n","type":"EVENT")";
    for (int level = 0; level < kDepth; ++level)
        deep += "}]";
    deep += "}]}";
    ASSERT_TRUE(client->createMenuMap(parse(deep)));
    EXPECT_EQ(MenuAccess::entries(*client), static_cast<size_t>(kDepth + 2));
    const std::string last = "d" + std::to_string(kDepth - 1);
    EXPECT_EQ(MenuAccess::sport(*client, last), "7");
    EXPECT_EQ(member(last, "parentEventId"), "d" + std::to_string(kDepth - 2));

    // Many sports in file order, a pseudo-sport right after its own sport.
    std::string wide = R"({"id":0,"name":"R","type":"G","children":[)";
    for (int sport = 5000; sport < 25000; ++sport)
        wide += R"({"id":")" + std::to_string(sport) + R"(","name":"s","type":"EVENT_TYPE"},)";
    wide += R"({"id":"7","name":"again","type":"EVENT_TYPE"}]})";
    ASSERT_TRUE(client->createMenuMap(parse(wide)));
    std::vector<std::string> ids;
    client->lockMenu();
    for (const auto& sport : client->eventTypes(1))
        ids.push_back(sport->getEventId());
    client->unlockMenu();
    ASSERT_EQ(ids.size(), 20002u);
    EXPECT_EQ(ids.front(), "5000");
    EXPECT_EQ(ids[19999], "24999");
    EXPECT_EQ(ids[20000], "7");
    EXPECT_EQ(ids[20001], "13");
    EXPECT_EQ(MenuAccess::entries(*client), 20002u);
    EXPECT_EQ(member("7", "name"), "again");
}
