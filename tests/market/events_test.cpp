/*
 * Checks the list that turns catalogue entries into the XML of a menu. Entries are added one by
 * one or from a parsed reply, ordered by a pelkEventComparator for the list's sort type, and
 * written by asXML, which sorts first and leaves out repeated or incomplete ones. The list
 * remembers when entries were added, and both its age and the notion of today come from pelkClock,
 * so tests that depend on them freeze the clock. The parent id and the sort type belong to the
 * list and shape its output.
 */
#include "market/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "tests/market/event_test_access.h"
#include "tests/market/event_test_replies.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/scoped_tz.h"

// Entries are described with designated initializers that leave the other
// fields at their defaults, which GCC's -Wextra reports.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using Fields = pelkEventTestAccess::Fields;

namespace {

// An ISO date of the exchange's form, `days` after the frozen today.
std::string isoDate(int days, int hour, int minute)
{
    // Adding whole days of 86400 seconds is exact because the result is read as UTC, which has no
    // daylight saving. Only the date comes from this time; hour and minute are the caller's.
    const time_t when = pelkClock::now() + days * 86400;
    tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00.000Z", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, hour, minute);
    return text;
}

// The day as the menu writes it for an entry that is not dated today, day before month: 7 November
// gives "07/11".
std::string dayMonth(int days)
{
    const time_t when = pelkClock::now() + days * 86400;
    tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d", utc.tm_mday, utc.tm_mon + 1);
    return text;
}

void add(pelkEvents& list, const Fields& fields)
{
    // With false the list keeps this very pointer and deletes it later, hence the release().
    list.addEvent(pelkEventTestAccess::make(fields).release(), false);
}

std::vector<std::string> names(const pelkEvents& list)
{
    std::vector<std::string> out;
    for (const pelkEvent* entry : list.events())
        out.push_back(entry->getEventName());
    return out;
}

// Menu dates are "today" in UTC; frozen so a test cannot straddle midnight.
class EventsMenu : public ::testing::Test {
protected:
    ScopedTZ zone{"UTC0"};
    // Frozen at the moment the test starts, so dates are relative to the real day and the expected
    // texts have to be built with isoDate and dayMonth.
    FrozenClock clock{pelkClock::now()};
};

}  // namespace

TEST(Events, EmptyListAndReset)
{
    FrozenClock clock(1'700'000'000);
    pelkEvents list;
    // Without entries the stored time is 0, so the age is the whole clock value and the list looks
    // as old as possible.
    EXPECT_EQ(list.age(), 1'700'000'000);
    EXPECT_EQ(list.asXML(true, true), "");

    list.parentEventId("7");
    list.sortType("Sort_Time");
    // The sort type is stored in lower case.
    EXPECT_EQ(list.sortType(), "sort_time");
    add(list, {.id = "1", .name = "A"});
    clock.set(1'700'000'030);
    EXPECT_EQ(list.age(), 30);

    // The entries, the parent id and the stored time go, but the sort type stays.
    list.reset();
    EXPECT_TRUE(list.events().empty());
    EXPECT_EQ(list.parentEventId(), "");
    EXPECT_EQ(list.sortType(), "sort_time");
    EXPECT_EQ(list.age(), 1'700'000'030);
}

TEST(Events, AddEventOwnsOrCopies)
{
    FrozenClock clock(1'700'000'000);
    pelkEvents list;
    list.addEvent(nullptr, false);
    list.addEvent(nullptr, true);
    EXPECT_TRUE(list.events().empty());
    EXPECT_EQ(list.age(), pelkClock::now());  // nothing added, time stays 0

    auto mine = pelkEventTestAccess::make({.id = "1.5", .name = "Kept"});
    // With true the list makes its own copy and the test keeps its entry. Copying also turns the
    // id "1.5" into "1_5".
    list.addEvent(mine.get(), true);
    ASSERT_EQ(list.events().size(), 1u);
    EXPECT_NE(list.events()[0], mine.get());
    EXPECT_EQ(list.events()[0]->getEventId(), "1_5");

    // This entry has the same id as the copy already in the list. Adding does not filter; repeated
    // ids are left out only when the XML is written.
    list.addEvent(mine.release(), false);  // the list deletes it
    EXPECT_EQ(list.events().size(), 2u);
}

TEST(Events, SortTypes)
{
    // By name, events come before markets and then names compare by character, capitals first; an
    // empty sort type does the same. By time, a missing date sorts first and equal dates fall back
    // to the id as text, so "10" precedes "9". Today's card goes by date, then by parent id, then
    // puts the main race ahead of the other markets of that race. An unknown sort type orders by
    // name without putting events first.
    const struct {
        const char* sortType;
        std::vector<Fields> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {"sort_name",
         {{.isEvent = false, .id = "1", .name = "Apple"},
          {.isEvent = true, .id = "2", .name = "Zebra"},
          {.isEvent = true, .id = "3", .name = "apple"},
          {.isEvent = true, .id = "4", .name = "Banana"}},
         {"Banana", "Zebra", "apple", "Apple"}},
        {"",
         {{.isEvent = false, .id = "1", .name = "b"},
          {.isEvent = true, .id = "2", .name = "c"},
          {.isEvent = false, .id = "3", .name = "a"}},
         {"c", "a", "b"}},
        {"sort_time",
         {{.id = "9", .name = "nine", .date = "2026-05-01T10:00:00.000Z"},
          {.id = "10", .name = "ten", .date = "2026-05-01T10:00:00.000Z"},
          {.id = "1", .name = "early", .date = "2026-05-01T09:00:00.000Z"},
          {.id = "2", .name = "undated"}},
         {"undated", "early", "ten", "nine"}},
        {"sort_priority",
         {{.id = "1", .name = "other", .sortPriority = 30},
          {.id = "2", .name = "odds", .sortPriority = 0},
          {.id = "3", .name = "never", .sortPriority = 99},
          {.id = "4", .name = "goals", .sortPriority = 3}},
         {"odds", "goals", "other", "never"}},
        {"menu_sort_todays_card",
         {{.id = "5",
           .name = "A3 To Be Placed",
           .date = "2026-05-01T14:32:00.000Z",
           .parentEventId = "200"},
          {.id = "6",
           .name = "A3 Forecast",
           .date = "2026-05-01T14:32:00.000Z",
           .parentEventId = "200"},
          {.id = "4", .name = "A3", .date = "2026-05-01T14:32:00.000Z", .parentEventId = "200"},
          {.id = "7", .name = "B1", .date = "2026-05-01T14:32:00.000Z", .parentEventId = "100"},
          {.id = "8", .name = "C9", .date = "2026-05-01T14:20:00.000Z", .parentEventId = "300"}},
         {"C9", "B1", "A3", "A3 To Be Placed", "A3 Forecast"}},
        {"something_else",
         {{.isEvent = true, .id = "1", .name = "b"}, {.isEvent = false, .id = "2", .name = "a"}},
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        pelkEvents list;
        list.sortType(c.sortType);
        for (const auto& fields : c.entries)
            add(list, fields);
        list.sort();
        std::vector<std::string> got = names(list);
        if (std::string(c.sortType) == "menu_sort_todays_card") {
            // The two other markets of one race are equal: no fixed order.
            std::sort(got.begin() + 3, got.end());
            std::vector<std::string> expected = c.expected;
            std::sort(expected.begin() + 3, expected.end());
            EXPECT_EQ(got, expected);
        } else {
            EXPECT_EQ(got, c.expected) << c.sortType;
        }
    }
}

TEST(Events, MainRaceTest)
{
    // A name is a main race unless it contains " be placed" or " forecast", each with its leading
    // blank. So "to be placed" is caught but "be placed" is not, and the match depends on case.
    const pelkEventComparator comparator("menu_sort_todays_card");
    EXPECT_TRUE(comparator.isMainRace("a3 480m"));
    EXPECT_FALSE(comparator.isMainRace("a3 forecasting"));  // " forecast" is contained
    EXPECT_FALSE(comparator.isMainRace("to be placed"));
    EXPECT_FALSE(comparator.isMainRace("2m4f hcap forecast"));
    EXPECT_TRUE(comparator.isMainRace("be placed"));    // no leading blank
    EXPECT_TRUE(comparator.isMainRace("A3 FORECAST"));  // callers lower-case first
}

// Every sort type must be a strict weak ordering, or std::sort may run off
// the ends of the list.
TEST(Events, ComparatorIsAStrictWeakOrdering)
{
    std::mt19937 random(107);
    const char* dates[] = {"", "2026-05-01T10:00:00.000Z", "2026-05-01T11:00:00.000Z"};
    // The pools are small so that ties are common, since ties are where an ordering breaks. "1.2"
    // and "1_2" also share one written id, and "A" and "a" differ only in case.
    const char* ids[] = {"", "1", "1.2", "1_2", "10", "9"};
    const char* namesPool[] = {"", "A", "a", "A be placed", "A Forecast", "B"};
    const int priorities[] = {0, 3, 30, 99};
    std::vector<std::unique_ptr<pelkEvent>> pool;
    // The initializers in braces are evaluated from left to right, so the seed always yields the
    // same pool.
    for (int i = 0; i < 60; ++i)
        pool.push_back(pelkEventTestAccess::make({.isEvent = random() % 2 == 0,
                                                  .id = ids[random() % 6],
                                                  .name = namesPool[random() % 6],
                                                  .date = dates[random() % 3],
                                                  .parentEventId = ids[random() % 6],
                                                  .sortPriority = priorities[random() % 4]}));

    for (const char* type :
         {"", "sort_name", "sort_time", "sort_priority", "menu_sort_todays_card", "x"}) {
        const pelkEventComparator less(type);
        // Two entries are equivalent when neither sorts before the other.
        const auto equivalent = [&](const pelkEvent* a, const pelkEvent* b) {
            return !less(a, b) && !less(b, a);
        };
        for (int round = 0; round < 20000; ++round) {
            const pelkEvent* a = pool[random() % pool.size()].get();
            const pelkEvent* b = pool[random() % pool.size()].get();
            const pelkEvent* c = pool[random() % pool.size()].get();
            // The four checks are the parts of a strict weak ordering: no entry before itself, no
            // pair in both orders, order carried over from a to c, and equivalence carried over as
            // well. The last fails easily when a comparator uses a tie-breaker for some pairs and
            // not for others.
            ASSERT_FALSE(less(a, a)) << type;
            ASSERT_FALSE(less(a, b) && less(b, a)) << type;
            if (less(a, b) && less(b, c)) {
                ASSERT_TRUE(less(a, c)) << type;
            }
            if (equivalent(a, b) && equivalent(b, c)) {
                ASSERT_TRUE(equivalent(a, c)) << type;
            }
        }
    }
}

TEST_F(EventsMenu, EventItemGolden)
{
    const std::string date = isoDate(0, 15, 0);
    // A new list for each call, because the parent id decides where the time goes in the menu
    // text.
    const auto event = [&](const char* parent) {
        auto list = std::make_unique<pelkEvents>();
        list->parentEventId(parent);
        add(*list, {.isEvent = true,
                    .id = "30123",
                    .name = "Home v Away",
                    .date = date,
                    .venue = "Ground",
                    .timezone = "Europe/London"});
        return list;
    };
    const std::string head = "<sport><exchange>0</exchange><market>0</market><parentEvent>";
    const std::string middle = "</parentEvent><event>30123</event><startTime>" + date
                               + "</startTime><menuText><![CDATA[Home v Away";
    const std::string tail = "]]></menuText><timezone>Europe/London</timezone></sport>";

    // In list "14" the time follows an event's name in brackets; in another list it stands in
    // front without them. When the first argument is false there is no time at all. The venue
    // "Ground" is missing even when the second argument is true, since only markets show it.
    EXPECT_EQ(event("14")->asXML(true, true), head + "14" + middle + " (15:00)" + tail);
    EXPECT_EQ(event("1")->asXML(true, false), head + "1" + middle + "15:00 " + tail);
    EXPECT_EQ(event("14")->asXML(false, true), head + "14" + middle + tail);
}

TEST_F(EventsMenu, MarketItemGolden)
{
    // An entry dated today shows only its time, one dated tomorrow gets day and month in front as
    // well, and an undated one shows neither.
    const std::string today = isoDate(0, 14, 32);
    const std::string tomorrow = isoDate(1, 9, 5);
    pelkEvents list;
    list.parentEventId("15");
    list.sortType("menu_sort_todays_card");
    add(list, {.id = "1234",
               .name = "A3",
               .date = today,
               .parentEventId = "200",
               .venue = "Downs",
               .timezone = "Europe/London",
               .exchangeId = 1});
    add(list,
        {.id = "1235", .name = "A4", .date = tomorrow, .parentEventId = "200", .exchangeId = 2});
    add(list, {.id = "1236",
               .name = "Undated",
               .parentEventId = "200",
               .venue = "Downs",
               .exchangeId = 1});

    // The undated market was added last but is written first, because asXML sorts and an empty
    // date comes before the others. A market puts its id in the market element and 0 in the event
    // element, the reverse of an event. A4 has no venue, so nothing stands between its time and
    // its name.
    EXPECT_EQ(
        list.asXML(true, true),
        "<sport><exchange>1</exchange><market>1236</market><parentEvent>15</parentEvent>"
        "<event>0</event><startTime></startTime><menuText><![CDATA[Downs Undated]]></menuText>"
        "<timezone></timezone></sport>"
        "<sport><exchange>1</exchange><market>1234</market><parentEvent>15</parentEvent>"
        "<event>0</event><startTime>"
            + today
            + "</startTime>"
              "<menuText><![CDATA[14:32 Downs "
              "A3]]></menuText><timezone>Europe/London</timezone></sport>"
              "<sport><exchange>2</exchange><market>1235</market><parentEvent>15</parentEvent>"
              "<event>0</event><startTime>"
            + tomorrow
            + "</startTime>"
              "<menuText><![CDATA["
            + dayMonth(1) + " 09:05 A4]]></menuText><timezone></timezone></sport>");

    // A market keeps its time text in front, in list "14" too.
    list.parentEventId("14");
    // The bracketed time keeps its leading blank even though it now comes first, and no blank
    // follows it. The second argument is false, so the venue is gone.
    const std::string bracketed = list.asXML(true, false);
    EXPECT_NE(bracketed.find("<![CDATA[ (14:32)A3]]>"), std::string::npos) << bracketed;
    EXPECT_NE(bracketed.find("<![CDATA[Undated]]>"), std::string::npos) << bracketed;
}

TEST_F(EventsMenu, EachIdOnceAndIncompleteEntriesSkipped)
{
    // Sorted by name with events first, "B first" claims id 1, which shuts out the event "C same
    // id" and the market alike, as both kinds share one set of ids. The nameless entry is not
    // written but still uses up id 2. Ids are compared in their written form, so "1.5" blocks
    // "1_5".
    pelkEvents list;
    list.sortType("sort_name");
    add(list, {.isEvent = true, .id = "1", .name = "B first"});
    add(list, {.isEvent = true, .id = "1", .name = "C same id"});
    add(list, {.isEvent = false, .id = "1", .name = "A market with that id"});
    add(list, {.isEvent = true, .id = "2", .name = ""});
    add(list, {.isEvent = true, .id = "", .name = "No id"});
    add(list, {.isEvent = true, .id = "2", .name = "D id of a nameless entry"});
    add(list, {.isEvent = true, .id = "1.5", .name = "E"});
    add(list, {.isEvent = true, .id = "1_5", .name = "F same written id"});

    const std::string xml = list.asXML(false, false);
    for (const char* written : {"B first", "E"})
        EXPECT_NE(xml.find(std::string("CDATA[") + written + "]"), std::string::npos) << written;
    for (const char* skipped : {"C same id", "A market", "No id", "D id", "F same"})
        EXPECT_EQ(xml.find(skipped), std::string::npos) << skipped;
    EXPECT_NE(xml.find("<event>1_5</event>"), std::string::npos);
    EXPECT_EQ(list.asXML(false, false), xml);  // the written ids start afresh
}

TEST_F(EventsMenu, HostileTextsAreEscaped)
{
    pelkEvents list;
    list.parentEventId("1&2");
    add(list, {.isEvent = true,
               .id = "<7>",
               .name = "A]]><b>x</b>\x01",
               .date = "2026&",
               .timezone = "Zone</timezone>"});
    // Ids, dates and zones are escaped with entities, which do not work inside a CDATA section.
    // There the closing sequence in the name is split over two sections, so that neither contains
    // it whole. The control character 1 is dropped, as XML 1.0 does not allow it.
    EXPECT_EQ(list.asXML(false, true),
              "<sport><exchange>0</exchange><market>0</market><parentEvent>1&amp;2</parentEvent>"
              "<event>&lt;7&gt;</event><startTime>2026&amp;</startTime>"
              "<menuText><![CDATA[A]]]]><![CDATA[><b>x</b>]]></menuText>"
              "<timezone>Zone&lt;/timezone&gt;</timezone></sport>");
}

TEST(EventsFromJSON, EventsReplaceMarketsAppend)
{
    ParsedReply events(exchangeFixture("list_events.json"));
    ParsedReply markets(exchangeFixture("list_market_catalogue_edges.json"));
    pelkEvents list;
    list.parentEventId("7");
    list.sortType("sort_time");
    add(list, {.isEvent = false, .id = "1", .name = "Old"});

    // With true the old entries are removed first, so the seven events replace the market added
    // above. That leaves the list empty for a moment, which is why the sort type changes although
    // the list had entries before the call.
    list.fromJSON(events.root(), true);
    EXPECT_EQ(list.events().size(), 7u);
    EXPECT_EQ(list.parentEventId(), "7");
    EXPECT_EQ(list.sortType(), "sort_name");  // the first entry of an emptied list sets it
    EXPECT_EQ(list.events()[0]->getEventName(), "Bang 29th Jul");  // sorted by name
    EXPECT_EQ(list.events()[6]->getEventName(), "Thirsk 29th Jul");

    // Reading the same reply again still gives seven entries and not fourteen.
    list.fromJSON(events.root(), true);
    EXPECT_EQ(list.events().size(), 7u);

    list.sortType("sort_time");
    // With false the five markets are added to the seven events.
    list.fromJSON(markets.root(), false);
    EXPECT_EQ(list.events().size(), 12u);
    EXPECT_EQ(list.sortType(), "sort_time");  // not empty: kept
    EXPECT_EQ(list.parentEventId(), "7");

    // A null root changes nothing, even with true, which would otherwise empty the list.
    list.fromJSON(nullptr, true);
    EXPECT_EQ(list.events().size(), 12u);
}

TEST(EventsFromJSON, FirstEntryOfAnEmptyListSetsTheSortType)
{
    FrozenClock clock(1'700'000'000);
    ParsedReply markets(exchangeFixture("list_market_catalogue.json"));
    pelkEvents list;
    list.sortType("menu_sort_todays_card");
    // The sort type set by the caller lasts only until the first entry arrives in the empty list;
    // to sort otherwise it must be set after reading.
    list.fromJSON(markets.root(), false);
    ASSERT_EQ(list.events().size(), 1u);
    EXPECT_EQ(list.sortType(), "sort_name");
    EXPECT_EQ(list.age(), 0);  // added just now
}

TEST(EventsFromJSON, EmptyReplyAddsNothing)
{
    FrozenClock clock(1'700'000'000);
    ParsedReply empty("[]");
    pelkEvents list;
    list.sortType("sort_time");
    // Without a first entry nothing replaces the sort type, and the stored time stays 0, so the
    // age is again the full clock value.
    list.fromJSON(empty.root(), false);
    EXPECT_TRUE(list.events().empty());
    EXPECT_EQ(list.sortType(), "sort_time");
    EXPECT_EQ(list.age(), pelkClock::now());
}
