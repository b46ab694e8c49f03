#include "market/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/market/event_test_access.h"

// Entries are described with designated initializers that leave the other
// fields at their defaults, which GCC's -Wextra reports.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using Fields = pelkEventTestAccess::Fields;

TEST(Event, ResetState)
{
    const pelkEvent entry;
    EXPECT_TRUE(entry.isEvent());
    EXPECT_EQ(entry.getEventId(), "");
    EXPECT_EQ(entry.getEventName(), "");
    EXPECT_EQ(entry.getDate(), "");
    EXPECT_EQ(entry.getMarketCount(), 0);
    EXPECT_EQ(entry.getExchangeId(), 0);
    EXPECT_EQ(entry.getMarketBaseRate(), 0);
    EXPECT_FALSE(entry.isBspMarket());
    EXPECT_FALSE(entry.isPersistenceEnabled());
    EXPECT_TRUE(entry.getSelections().empty());
    EXPECT_EQ(entry.getSortHint(), "sort_name");
    EXPECT_EQ(entry.getSortPriority(), 99);
}

TEST(Event, EventIdWithAndWithoutDot)
{
    const struct { const char* id; const char* afterDot; const char* plain; } cases[] = {
        {"1.234", "234", "1_234"},
        {"1234", "1234", "1234"},
        {"a.b.c", "b.c", "a_b_c"},
        {".", "", "_"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto entry = pelkEventTestAccess::make({.id = c.id, .parentEventId = c.id});
        EXPECT_EQ(entry->getEventId(true), c.afterDot) << c.id;
        EXPECT_EQ(entry->getEventId(false), c.plain) << c.id;
        EXPECT_EQ(entry->getParentEventId(), c.plain) << c.id;
    }
}

TEST(Event, SortPriorityTable)
{
    const struct { const char* type; int priority; } cases[] = {
        {"MATCH_ODDS", 0},        {"match_odds", 0},          {"Match_Odds", 0},
        {"OVER_UNDER_05", 1},     {"OVER_UNDER_25", 3},       {"OVER_UNDER_85", 9},
        {"CORRECT_SCORE", 10},    {"CORRECT_SCORE2", 11},     {"TOTAL_GOALS", 12},
        {"NEXT_GOAL", 13},        {"BOTH_TEAMS_TO_SCORE", 14}, {"HALF_TIME", 15},
        {"HALF_TIME_SCORE", 16},  {"DRAW_NO_BET", 17},        {"HALF_TIME_FULL_TIME", 18},
        {"FIRST_HALF_GOALS_05", 19}, {"TEAM_A_1", 20},        {"TEAM_B_1", 21},
        {"ASIAN_HANDICAP", 22},   {"WIN", 30},                {"", 30},
        {"OVER_UNDER_95", 30},    {"MATCH_ODDS ", 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pelkEvent::sortPriorityOf(c.type), c.priority) << c.type;
        auto entry = pelkEventTestAccess::make({.marketType = c.type});
        entry->determineSortPriority();
        EXPECT_EQ(entry->getSortPriority(), c.priority) << c.type;
    }
}

TEST(Event, CopyIsDeepAndNormalisesIds)
{
    auto source = pelkEventTestAccess::make(
        {.id = "1.5", .name = "Race", .date = "2026-01-02T03:04:05.000Z", .parentEventId = "2.7",
         .venue = "Downs", .timezone = "Europe/London", .marketType = "WIN", .exchangeId = 1,
         .sortPriority = 30});
    pelkEventTestAccess::addSelection(*source, 11, "First", 1, {{"CLOTH_NUMBER", "1"}});
    pelkEventTestAccess::addSelection(*source, 12, "Second", 2);

    pelkEvent assigned;
    pelkEventTestAccess::addSelection(assigned, 99, "Old", 1);
    assigned = *source;
    auto copy = std::make_unique<pelkEvent>(*source);
    source.reset();  // the copies must not share anything with the source

    for (const pelkEvent* entry : {copy.get(), &assigned}) {
        EXPECT_FALSE(entry->isEvent());
        EXPECT_EQ(entry->getEventId(true), "1_5");  // copied through the accessor
        EXPECT_EQ(entry->getParentEventId(), "2_7");
        EXPECT_EQ(entry->getEventName(), "Race");
        EXPECT_EQ(entry->getVenue(), "Downs");
        EXPECT_EQ(entry->getExchangeId(), 1);
        EXPECT_EQ(entry->getSortPriority(), 30);
        ASSERT_EQ(entry->getSelections().size(), 2u);
        EXPECT_EQ(entry->getSelections()[0]->selectionId, 11);
        EXPECT_EQ(entry->getSelections()[0]->runnerName, "First");
        EXPECT_EQ(entry->getSelections()[0]->metadata.at("CLOTH_NUMBER"), "1");
        EXPECT_EQ(entry->getSelections()[1]->runnerName, "Second");
    }
    EXPECT_NE(copy->getSelections()[0].get(), assigned.getSelections()[0].get());

    const pelkEvent& alias = assigned;
    assigned = alias;  // self-assignment keeps everything
    EXPECT_EQ(assigned.getSelections().size(), 2u);
}

TEST(Event, ResetDropsEverything)
{
    auto entry = pelkEventTestAccess::make({.id = "1.5", .name = "Race", .exchangeId = 2, .sortPriority = 3});
    pelkEventTestAccess::addSelection(*entry, 11, "First", 1);
    entry->reset();
    EXPECT_TRUE(entry->isEvent());
    EXPECT_EQ(entry->getEventId(), "");
    EXPECT_EQ(entry->getExchangeId(), 0);
    EXPECT_EQ(entry->getSortPriority(), 99);
    EXPECT_TRUE(entry->getSelections().empty());
}
