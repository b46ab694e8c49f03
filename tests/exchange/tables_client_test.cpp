// The exchange client's soccer order and race-venue maps, filled by its
// constructor from the compiled tables, and read by the menu and the
// next-race search.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/doc/doc_document.h"
#include "tests/exchange/menu_xml_fixture.h"

namespace {

// The real tables: nothing is cleared.
class ClientTables : public MenuXmlTest {
protected:
    // Calling MenuTest's version directly passes over the one of MenuXmlTest, so the maps stay as
    // the client's constructor filled them.
    void SetUp() override { MenuTest::SetUp(); }

    // "keys" is the size of the whole map, and the counts per country code add up to it: 419 + 184
    // + 133 and so on make 1073.
    const std::map<std::string, size_t> kVenueCounts{
        {"keys", 1073}, {"AUS", 419}, {"USA", 184}, {"NZL", 133}, {"UK", 113},
        {"SWE", 65},    {"IRE", 52},  {"FRA", 39},  {"RSA", 27},  {"GER", 20},
        {"ITA", 13},    {"UAE", 5},   {"TUR", 2},   {"SG", 1},
    };

    // The rank the menu's soccer order gives an entry of that JSON text.
    int rank(const std::string& json)
    {
        // The document is kept in a local because the root node read below belongs to it.
        auto document = parse(json);
        // The comparator works on the client's own map, so the rank is the one the menu would sort
        // by.
        const pelkMenuComparator soccer("menu_sort_soccer", client->soccerSortMap());
        return soccer.keysOf(document->getRootNode()).rank;
    }
};

}  // namespace

// Filling the order a second time must leave the size at 220, and a new client must own a separate
// map with the same contents.
TEST_F(ClientTables, EveryNewClientFillsItsOwnMapsOnce)
{
    EXPECT_EQ(client->soccerSortMap().size(), 220u);
    client->initSoccerLookup();
    EXPECT_EQ(client->soccerSortMap().size(), 220u);
    EXPECT_EQ(MenuXmlAccess::venueCounts(*client), kVenueCounts);

    ASSERT_EQ(login(), 0);
    ASSERT_EQ(client->logout(), 0);
    const pelkSoccerSortMap* before = &client->soccerSortMap();
    renewClient();
    EXPECT_NE(&client->soccerSortMap(), before);
    EXPECT_EQ(client->soccerSortMap().size(), 220u);
    EXPECT_EQ(MenuXmlAccess::venueCounts(*client), kVenueCounts);
}

// Letter case is ignored for ASCII letters only, and blanks count: the Greek name is found with
// its trailing blank and not without it. A name that is not found gets 99, which sorts after the
// listed ones.
TEST_F(ClientTables, SoccerRanksFollowTheLookUpRules)
{
    const struct {
        std::string name;
        int rank;
    } cases[] = {
        {"Over/Under 2.5 Goals", 4},
        {"OVER/under 2.5 GOALS", 4},
        {"DRAW NO BET", 12},
        {"Draw No Bet", 12},
        {"draw no bet", 12},
        {"Asian Handicap", 23},
        {"Asian handicap", 23},
        {"Σύνολο Γκολ ", 14},
        {"Σύνολο Γκολ", 99},
        {"Goles 1ª parte  0.5", 18},
        {"Goles 1ª parte 0.5", 99},
        {"över/Under 0.5 mål", 99},  // the Swedish rank 2 with a small ö
        {"12X Τελ.Αποτέλεσμα", 99},  // a Latin X
        {"Unknown Market", 99},
    };
    // The names go into the JSON text unescaped, which works because none of them holds a quote or
    // a backslash.
    for (const auto& c : cases)
        EXPECT_EQ(rank(R"({"name":")" + c.name + R"("})"), c.rank) << c.name;
    EXPECT_EQ(rank(R"({"id":"1.5"})"), 99);           // no name
    EXPECT_EQ(client->soccerSortMap().size(), 220u);  // looking up added nothing
}

// A venue is looked up per exchange, so Ascot is UK on exchange 1 and AUS on exchange 2. Outer
// blanks and ASCII case do not matter, and an empty string means that no country is known.
TEST_F(ClientTables, VenueCountriesFollowTheLookUpRules)
{
    const struct {
        const char* venue;
        const char* one;
        const char* two;
    } cases[] = {
        {" aintree ", "UK", ""},   {"Ascot", "UK", "AUS"},      {"Newcastle", "UK", "AUS"},
        {"Hamilton", "UK", "AUS"}, {"Warwick", "UK", "AUS"},    {"York", "UK", "AUS"},
        {"Sandown", "UK", "AUS"},  {"Solan", "SWE", ""},        {"Cant", "USA", ""},
        {"Cant (AUS)", "", "AUS"}, {"Åby", "SWE", ""},          {"Aby", "SWE", ""},
        {"åby", "", ""},           {"Fair Meadows", "USA", ""}, {"Dalb (AUS)", "", "AUS"},
        {"Te Kapua", "", "NZL"},   {"Nowhere Downs", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MenuXmlAccess::country(*client, "1", c.venue), c.one) << c.venue;
        EXPECT_EQ(MenuXmlAccess::country(*client, "2", c.venue), c.two) << c.venue;
    }
    // Looking up unknown venues such as Nowhere Downs must not add keys to the client's map.
    EXPECT_EQ(MenuXmlAccess::venueCounts(*client).at("keys"), 1073u);
}

// The markets are installed in a different order from the expected one, so only the ranks 1, 11
// and 23 can produce this result.
TEST_F(ClientTables, MenuOrdersASoccerMatchByTheTable)
{
    install(sport("1", "Soccer",
                  R"({"id":"30001","name":"A v B","type":"EVENT","children":[)"
                      + market("1.5001", "Asian Handicap") + "," + market("1.5002", "Match Odds")
                      + "," + market("1.5003", "Correct Score") + "]}"));
    EXPECT_EQ(values(list("30001"), "menuText"), "Match Odds|Correct Score|Asian Handicap");
}

TEST_F(ClientTables, AintreeIsLeftOutWithoutUKRacingAndAnUnlistedVenueStays)
{
    // Aintree starts first, at 1800 against 3600, so it would be the next race unless the filter
    // removes it.
    install(sport(
        "7", "Horse Racing",
        race("40.1", at(1800), "Aintree", market("1.100", "Win", exchangeOf("1"))) + ","
            + race("40.2", at(3600), "Nowhere Downs", market("1.101", "Win", exchangeOf("1")))));
    // With UK racing left out, Aintree's country from the table drops its market 100. The unlisted
    // venue has no country, so the UK switch does not touch it.
    storeFilter({"includeUKHorseRacing"});
    EXPECT_EQ(values(list("13"), "market"), "101");
    int64_t number = 0, exchangeId = 0;
    // The next-race search obeys the same filter as the menu list and passes over the earlier
    // race.
    EXPECT_TRUE(client->nextHorseRace(number, exchangeId));
    EXPECT_EQ(number, 101);
    EXPECT_EQ(exchangeId, 1);

    // Without the exclusion both races are back, and the earlier one is the next race again.
    storeFilter();
    EXPECT_EQ(values(list("13"), "market"), "100|101");
    EXPECT_TRUE(client->nextHorseRace(number, exchangeId));
    EXPECT_EQ(number, 100);
}
