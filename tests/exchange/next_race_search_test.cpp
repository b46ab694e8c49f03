// The next horse race: the card's first race still ahead on each exchange
// that the racing-country filters let through, chosen by the next-race
// filters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/exchange/menu_xml_fixture.h"

namespace {

class NextRace : public MenuXmlTest {
protected:
    struct Answer {
        bool result;
        int64_t market, exchange;
    };
    Answer ask()
    {
        // The outputs start as -5 and -6, values that no race here has. The search returns true
        // even when it finds nothing, so untouched outputs are the only sign of that.
        Answer answer{false, -5, -6};
        answer.result = client->nextHorseRace(answer.market, answer.exchange);
        return answer;
    }
    static std::string win(const std::string& id, const std::string& exchange)
    {
        return market(id, "Win", exchangeOf(exchange));
    }
};

}  // namespace

TEST_F(NextRace, ChoosesByStartExchangeAndFilters)
{
    // The AUS race is sooner than the UK one, so it wins whenever both are allowed; a case that
    // has both and expects 100 shows that the AUS race was ruled out.
    const std::string past = at(-1800), soon = at(1800), ukTime = at(7200), ausTime = at(3600);
    const std::string uk = race("40.1", ukTime, "Ascot", win("1.100", "1"));
    const std::string aus = race("41.1", ausTime, "Flemington", win("2.200", "2"));
    // The names in off are the filters switched off for that case; the others stay on. The
    // expected market is the part of the id after the dot, so 2.200 is market 200 on exchange 2.
    const struct {
        const char* what;
        std::string card;
        std::set<std::string> off;
        int64_t market, exchange;
    } cases[] = {
        {"AUS race first, both flags", uk + "," + aus, {}, 200, 2},
        {"no AUS race", uk, {}, 100, 1},
        {"UK race first",
         race("40.2", at(600), "Ascot", win("1.101", "1")) + "," + aus,
         {},
         101,
         1},
        {"only the AUS flag, no AUS race", uk, {"nextHorseRaceIncludeUK"}, -5, -6},
        {"only the UK flag", uk + "," + aus, {"nextHorseRaceIncludeAus"}, 100, 1},
        {"started race skipped",
         race("40.3", past, "Ascot", win("1.103", "1")) + "," + uk,
         {},
         100,
         1},
        {"race starting now skipped",
         race("40.3", at(0), "Ascot", win("1.103", "1")) + "," + uk,
         {},
         100,
         1},
        {"race without a start time skipped",
         R"({"id":"40.3","name":"R","type":"RACE","venue":"Ascot","children":[)" + win("1.103", "1")
             + "]}," + uk,
         {},
         100,
         1},
        {"IRE venue skipped with its flag off",
         race("40.4", soon, "Galway", win("1.104", "1")) + "," + uk,
         {"includeIREHorseRacing"},
         100,
         1},
        {"IRE venue taken with its flag on",
         race("40.4", soon, "Galway", win("1.104", "1")) + "," + uk,
         {},
         104,
         1},
        {"Sandown counts as UK without a map row",
         race("40.5", soon, "Sandown", win("1.105", "1")) + ","
             + race("40.6", ukTime, "Riverside", win("1.106", "1")),
         {"includeUKHorseRacing"},
         106,
         1},
        {"NZL venue skipped with its flag off",
         race("41.2", soon, "Te Aroha", win("2.202", "2")) + "," + aus,
         {"includeNZLHorseRacing"},
         200,
         2},
        {"market without exchangeId never chosen",
         race("40.7", soon, "Ascot", market("1.107", "Win")) + "," + uk,
         {},
         100,
         1},
        {"first market of a race in file order",
         race("40.8", soon, "Ascot",
              market("1.109", "To Be Placed", exchangeOf("1")) + "," + win("1.108", "1")),
         {},
         109,
         1},
        {"nothing ahead", race("40.9", past, "Ascot", win("1.110", "1")), {}, -5, -6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        install(sport("7", "Horse Racing", c.card));
        MenuXmlAccess::clearTables(*client);
        MenuXmlAccess::venue(*client, "1_galway", "IRE");
        // In the Sandown case only the UK flag is off, yet the race is passed over in spite of
        // this IRE row, leaving Riverside's 106. Riverside has no row, so the country flags leave
        // it alone.
        MenuXmlAccess::venue(*client, "1_sandown", "IRE");  // the rule wins over the map
        MenuXmlAccess::venue(*client, "2_te aroha", "NZL");
        storeFilter(c.off);
        const Answer answer = ask();
        EXPECT_TRUE(answer.result);
        EXPECT_EQ(answer.market, c.market);
        EXPECT_EQ(answer.exchange, c.exchange);
    }
}

TEST_F(NextRace, RecordsStartTimesAndKeepsThemBetweenSearches)
{
    const std::string ukTime = at(7200), ausTime = at(3600);
    install(sport("7", "Horse Racing",
                  race("40.1", ukTime, "Ascot", win("1.100", "1")) + ","
                      + race("41.1", ausTime, "Flemington", win("2.200", "2"))));
    storeFilter();
    ask();
    // The search answers with the sooner AUS race, but the record keeps the first race of each
    // exchange: markets 100 and 200, then their starts in seconds.
    const auto record = MenuXmlAccess::record(*client);
    EXPECT_EQ(record[0], 100);
    EXPECT_EQ(record[1], 200);
    EXPECT_EQ(record[2], pelkClock::now() + 7200);
    EXPECT_EQ(record[3], pelkClock::now() + 3600);
}

TEST_F(NextRace, StartedRaceIsSkippedInSummerToo)
{
    // British summer time is an hour ahead of GMT. A start misread by that hour would put a race
    // begun 1800 seconds ago 1800 seconds ahead, and market 100 would be chosen. The new TZ takes
    // effect through tzset.
    setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
    tzset();
    // The clock has to be frozen before the menu is built, since at() counts its starts from the
    // current time.
    pelkClock::freezeAtSeconds(1783000000);  // July
    install(sport("7", "Horse Racing",
                  race("40.1", at(-1800), "Ascot", win("1.100", "1")) + ","
                      + race("40.2", at(1800), "York", win("1.101", "1"))));
    storeFilter();
    const Answer answer = ask();
    EXPECT_EQ(answer.market, 101);
    EXPECT_EQ(answer.exchange, 1);

    // A card holding only markets, where an hour's allowance would apply.
    const auto startAt = [](int seconds) {
        return R"(,"startTime":")" + at(seconds) + R"(","exchangeId":"1")";
    };
    // These markets stand directly under the sport and carry their own start, so there is no race
    // to read it from. The filters stored above still apply.
    install(sport("7", "Horse Racing",
                  market("1.102", "Win", startAt(-1800)) + ","
                      + market("1.103", "Win", startAt(1800))));
    EXPECT_EQ(ask().market, 103);
}

TEST_F(NextRace, NoMenuLeavesTheOutputsAsGiven)
{
    // Nothing is installed first, and the call still reports success.
    const Answer answer = ask();
    EXPECT_TRUE(answer.result);
    EXPECT_EQ(answer.market, -5);
    EXPECT_EQ(answer.exchange, -6);
}

TEST_F(NextRace, MenuWithoutTheCardForgetsTheLastRace)
{
    // The record names only races of the menu just listed: a reload that
    // drops horse racing (or its card) leaves no race to answer.
    install(sport("7", "Horse Racing", race("40.1", at(1800), "Ascot", win("1.100", "1"))));
    storeFilter();
    // This answer fills the record. The race is still ahead at the second search, so only the
    // change of menu can account for the missing answer; a record that was kept would give 100
    // again.
    EXPECT_EQ(ask().market, 100);
    install(sport("2", "Tennis", R"({"id":"35000","name":"Open","type":"EVENT"})"));
    const Answer answer = ask();
    EXPECT_TRUE(answer.result);
    EXPECT_EQ(answer.market, -5);
    EXPECT_EQ(answer.exchange, -6);
}
