// The soccer fixtures ("14"), asked of the exchange at most every 600
// seconds while the list holds more than 3 entries, and the menu
// comparator's order in every mode.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/exchange/menu_xml_fixture.h"

namespace {

// Checks the soccer fixture list under "14" against the request counter, and the menu comparator
// against the rules of a strict weak order. The fixture tests post five events to the exchange
// double, log in, install a menu with soccer in it, then move the frozen clock and watch whether
// another listEvents request goes out. Posting and login come before the first listing, because a
// client that is logged out sends nothing. The comparator test needs no exchange: it installs a
// small racing menu and compares its nodes directly.
class SoccerFixtures : public MenuXmlTest {
protected:
    // Five soccer events with a market each, starting within the window.
    void loadFixtures()
    {
        std::string load;
        // Event n starts n hours from now, so start order and id order agree: 5001 at 3600 s up to
        // 5005 at 18000 s. Five entries also exceed the 3 that the request interval depends on.
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            load += std::string(load.empty() ? "" : ",") + R"({"marketId":"1.90)" + n
                    + R"(","catalogue":{"marketName":"Match Odds","marketStartTime":")"
                    + at(3600 * i)
                    + R"(","eventType":{"id":"1","name":"Soccer"},"event":{"id":"500)" + n
                    + R"(","name":"Team )" + n + R"( v Team X","openDate":")" + at(3600 * i)
                    + R"("},"runners":[{"selectionId":1},{"selectionId":2}]}})";
        }
        exchange.markets(R"({"load":[)" + load + "]}");
    }
};

}  // namespace

TEST_F(SoccerFixtures, AskedOnceWithinTenMinutesAndKeptWhenLoggedOut)
{
    loadFixtures();
    ASSERT_EQ(login(), 0);
    install(sport("1", "Soccer", R"({"id":"2207","name":"League","type":"COMPETITION"})"));

    const std::string first = list("14");
    EXPECT_EQ(values(first, "event"), "5001|5002|5003|5004|5005");
    // The fixtures hang under the pseudo-sport 14, not under competition 2207 of the installed
    // menu.
    EXPECT_EQ(values(first, "parentEvent"), "14|14|14|14|14");
    EXPECT_EQ(count("listEvents"), 1);
    std::string body;
    // The index requests() is the newest request, here the listEvents call just counted.
    headLines(requests(), &body);
    EXPECT_NE(body.find(R"("eventTypeIds":["1"])"), std::string::npos) << body;
    // The window opens at midnight UTC of the frozen day, not at the current time, so matches
    // already started today are included.
    EXPECT_NE(body.find(R"("from":")" + today(0, 0).substr(0, 10) + R"(T00:00:00.000Z")"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(R"("locale":"en")"), std::string::npos) << body;

    // 300 s is inside the interval, so the same text comes back without a request.
    pelkClock::freezeAtSeconds(kNow + 300);
    EXPECT_EQ(list("14"), first);
    EXPECT_EQ(count("listEvents"), 1);

    // 900 s after the only request so far the list is due again.
    pelkClock::freezeAtSeconds(kNow + 900);
    EXPECT_EQ(values(list("14"), "event"), "5001|5002|5003|5004|5005");
    EXPECT_EQ(count("listEvents"), 2);

    ASSERT_EQ(client->logout(), 0);
    // The list is now 2100 s old and due, but without a session no request is sent and the old
    // entries stay.
    pelkClock::freezeAtSeconds(kNow + 3000);
    EXPECT_EQ(values(list("14"), "event"), "5001|5002|5003|5004|5005");
    EXPECT_EQ(count("listEvents"), 2);
}

TEST_F(SoccerFixtures, NamesXmlCannotCarryBecomeReplacementCharacters)
{
    exchange.markets(
        R"({"load":[{"marketId":"1.901","catalogue":{"marketName":"Match Odds","marketStartTime":")"
        + at(3600)
        + R"(","eventType":{"id":"1","name":"Soccer"},"event":{"id":"5001",)"
          R"("name":"Team \uFFFE v Team X","openDate":")"
        + at(3600) + R"("},"runners":[{"selectionId":1}]}}]})");
    ASSERT_EQ(login(), 0);
    install(sport("1", "Soccer", R"({"id":"2207","name":"League","type":"COMPETITION"})"));
    const std::string items = list("14");
    EXPECT_NE(items.find("Team \xEF\xBF\xBD v Team X"), std::string::npos) << items;
}

TEST_F(SoccerFixtures, LoggedOutClientAnswersItsEmptyList)
{
    install(sport("1", "Soccer", R"({"id":"2207","name":"League","type":"COMPETITION"})"));
    EXPECT_EQ(list("14"), "");
    EXPECT_EQ(count("listEvents"), 0);
}

// Strict weak order over every triple of a mixed set of entries.
TEST_F(SoccerFixtures, ComparatorIsAStrictOrderInEveryMode)
{
    // Only two start times, and Ascot twice at the first, so that many pairs tie and the later
    // sort criteria decide.
    const std::string a = at(600), b = at(1200);
    install(sport(
        "7", "Horse Racing",
        race("40.1", a, "Ascot",
             market("1.101", "Win") + "," + market("1.102", "To Be Placed") + ","
                 + market("1.103", "Win"))
            + "," + race("40.2", a, "Ascot", market("1.104", "Win")) + ","
            + race("40.3", b, "York", market("1.105", "Forecast")) + ","
            + market("1.106", "Match Odds", R"(,"startTime":")" + a + "\"") + ","
            + R"({"id":"41","name":"Meeting","type":"EVENT"},{"id":"42","name":"Asian Handicap"})"));
    client->soccerSortMap()["match odds"] = 1;
    client->soccerSortMap()["win"] = 0;  // ranks 99, as unknown names do
    client->soccerSortMap()["asian handicap"] = 23;

    std::vector<pelkXMLNode*> nodes;
    MenuAccess::forEachEntry(*client,
                             [&](const std::string&, pelkXMLNode* node) { nodes.push_back(node); });
    // The root, the sport, three races, six markets and the meeting make twelve registered
    // entries.
    ASSERT_GE(nodes.size(), 10u);
    // The fixed seed draws the same triples on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    // The comparator reads menu nodes and the sort map, so the menu lock is held while it is in
    // use.
    client->lockMenu();
    for (const char* mode : {"menu_sort_name", "", "other", "menu_sort_time",
                             "menu_sort_todays_card", "menu_sort_soccer", "menu_sort_event_time"}) {
        SCOPED_TRACE(mode);
        const pelkMenuComparator less(mode, client->soccerSortMap());
        for (int round = 0; round < 2000; ++round) {
            // Nodes may repeat within a triple, which also tests equal arguments.
            pelkXMLNode* x = nodes[random() % nodes.size()];
            pelkXMLNode* y = nodes[random() % nodes.size()];
            pelkXMLNode* z = nodes[random() % nodes.size()];
            ASSERT_FALSE(less(x, x));
            ASSERT_FALSE(less(x, y) && less(y, x));
            if (less(x, y) && less(y, z)) {
                ASSERT_TRUE(less(x, z));
            }
            // Incomparability is transitive too.
            if (!less(x, y) && !less(y, x) && !less(y, z) && !less(z, y)) {
                // Standard sorting needs ties to form groups: if x ties with y and y with z, x
                // must tie with z, or the result is undefined.
                ASSERT_TRUE(!less(x, z) && !less(z, x));
            }
        }
    }
    // The card's tie: same start and parent, the main race first, then by name.
    const pelkMenuComparator card("menu_sort_todays_card", client->soccerSortMap());
    EXPECT_TRUE(card.isMainRace("Win"));
    // Neither the leading number nor the mixed case hides a place market.
    EXPECT_FALSE(card.isMainRace("2 To BE PLACED"));
    EXPECT_FALSE(card.isMainRace("Reverse Forecast"));
    client->unlockMenu();
}
