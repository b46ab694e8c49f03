/*
 * Checks a single catalogue entry, a pelkEvent that holds either an event or a market: its reset
 * state, its ids, its rank by market type, its copies and its reading from exchange JSON. Entries
 * are built field by field through pelkEventTestAccess or read from a node of a ParsedReply, which
 * owns the document and so must live as long as its nodes are used. The second argument of
 * fromJSON selects the reading, true for an event and false for a market. Only a market gets
 * runners and a rank here.
 */
#include "market/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/market/event_test_access.h"
#include "tests/market/event_test_replies.h"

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
    // 99 is the rank of an entry that has not been ranked; it sorts behind the 30 given to types
    // outside the table.
    EXPECT_EQ(entry.getSortPriority(), 99);
}

TEST(Event, EventIdWithAndWithoutDot)
{
    // With true the id is cut after its first dot and the rest is left alone, so "a.b.c" gives
    // "b.c"; an id without a dot comes back whole. With false each dot becomes an underscore. The
    // parent id has the underscore form only.
    const struct {
        const char* id;
        const char* afterDot;
        const char* plain;
    } cases[] = {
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
    // Case does not matter, but otherwise the whole type must match: a trailing blank is enough to
    // land on 30. The OVER_UNDER types rank by their goal digit plus one, so 25 gives 3 and 85
    // gives 9, and the row ends there: 95 is outside the table.
    const struct {
        const char* type;
        int priority;
    } cases[] = {
        {"MATCH_ODDS", 0},
        {"match_odds", 0},
        {"Match_Odds", 0},
        {"OVER_UNDER_05", 1},
        {"OVER_UNDER_25", 3},
        {"OVER_UNDER_85", 9},
        {"CORRECT_SCORE", 10},
        {"CORRECT_SCORE2", 11},
        {"TOTAL_GOALS", 12},
        {"NEXT_GOAL", 13},
        {"BOTH_TEAMS_TO_SCORE", 14},
        {"HALF_TIME", 15},
        {"HALF_TIME_SCORE", 16},
        {"DRAW_NO_BET", 17},
        {"HALF_TIME_FULL_TIME", 18},
        {"FIRST_HALF_GOALS_05", 19},
        {"TEAM_A_1", 20},
        {"TEAM_B_1", 21},
        {"ASIAN_HANDICAP", 22},
        {"WIN", 30},
        {"", 30},
        {"OVER_UNDER_95", 30},
        {"MATCH_ODDS ", 30},
    };
    for (const auto& c : cases) {
        // The rank is checked twice, once from the bare text and once through the entry, which has
        // to read its own market type and store the result.
        EXPECT_EQ(pelkEvent::sortPriorityOf(c.type), c.priority) << c.type;
        auto entry = pelkEventTestAccess::make({.marketType = c.type});
        entry->determineSortPriority();
        EXPECT_EQ(entry->getSortPriority(), c.priority) << c.type;
    }
}

TEST(Event, CopyIsDeepAndNormalisesIds)
{
    auto source = pelkEventTestAccess::make({.id = "1.5",
                                             .name = "Race",
                                             .date = "2026-01-02T03:04:05.000Z",
                                             .parentEventId = "2.7",
                                             .venue = "Downs",
                                             .timezone = "Europe/London",
                                             .marketType = "WIN",
                                             .exchangeId = 1,
                                             .sortPriority = 30});
    pelkEventTestAccess::addSelection(*source, 11, "First", 1, {{"CLOTH_NUMBER", "1"}});
    pelkEventTestAccess::addSelection(*source, 12, "Second", 2);

    pelkEvent assigned;
    // The target already has a runner, so the assignment must drop it: two runners are expected
    // below, not three.
    pelkEventTestAccess::addSelection(assigned, 99, "Old", 1);
    assigned = *source;
    auto copy = std::make_unique<pelkEvent>(*source);
    source.reset();  // the copies must not share anything with the source

    for (const pelkEvent* entry : {copy.get(), &assigned}) {
        EXPECT_FALSE(entry->isEvent());
        // The source's "1.5" arrives as "1_5". With no dot left there is nothing to cut, so even
        // the call with true returns the whole text instead of "5".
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
    // Each copy owns its own runner objects; sharing one pointer would mean deleting it twice.
    EXPECT_NE(copy->getSelections()[0].get(), assigned.getSelections()[0].get());

    // The reference leads back to the same object. An assignment that cleared its target before
    // reading the source would lose both runners here.
    const pelkEvent& alias = assigned;
    assigned = alias;  // self-assignment keeps everything
    EXPECT_EQ(assigned.getSelections().size(), 2u);
}

TEST(Event, ResetDropsEverything)
{
    auto entry = pelkEventTestAccess::make(
        {.id = "1.5", .name = "Race", .exchangeId = 2, .sortPriority = 3});
    pelkEventTestAccess::addSelection(*entry, 11, "First", 1);
    // The entry was a market on exchange 2 with rank 3 and a runner, so the defaults below can
    // only come from this call.
    entry->reset();
    EXPECT_TRUE(entry->isEvent());
    EXPECT_EQ(entry->getEventId(), "");
    EXPECT_EQ(entry->getExchangeId(), 0);
    EXPECT_EQ(entry->getSortPriority(), 99);
    EXPECT_TRUE(entry->getSelections().empty());
}

TEST(EventFromJSON, EventFromListEvents)
{
    ParsedReply reply(exchangeFixture("list_events.json"));
    pelkEvent entry;
    // Read as an event, the entry keeps exchange 0, rank 99 and no runners.
    ASSERT_TRUE(entry.fromJSON(reply.element(0), true));
    EXPECT_TRUE(entry.isEvent());
    EXPECT_EQ(entry.getEventId(), "27867922");
    EXPECT_EQ(entry.getEventName(), "Thirsk 29th Jul");
    EXPECT_EQ(entry.getCountryCode(), "GB");
    EXPECT_EQ(entry.getTimezone(), "Europe/London");
    EXPECT_EQ(entry.getVenue(), "Thirsk");
    EXPECT_EQ(entry.getDate(), "2016-07-29T12:50:00.000Z");
    EXPECT_EQ(entry.getMarketCount(), 6);
    EXPECT_EQ(entry.getExchangeId(), 0);
    EXPECT_EQ(entry.getSortPriority(), 99);
    EXPECT_TRUE(entry.getSelections().empty());

    ASSERT_TRUE(entry.fromJSON(reply.element(4), true));  // discards the first
    EXPECT_EQ(entry.getEventId(), "27868138");
    EXPECT_EQ(entry.getMarketCount(), 28);
}

TEST(EventFromJSON, MarketFromCatalogueSample)
{
    ParsedReply reply(exchangeFixture("list_market_catalogue.json"));
    pelkEvent entry;
    ASSERT_TRUE(entry.fromJSON(reply.element(0), false));
    EXPECT_FALSE(entry.isEvent());
    EXPECT_EQ(entry.getExchangeId(), 1);
    EXPECT_EQ(entry.getEventId(), "125818641");
    EXPECT_EQ(entry.getEventName(), "Winner 2016/17");
    EXPECT_EQ(entry.getDate(), "2005-03-07T14:30:00.000Z");
    EXPECT_TRUE(entry.isPersistenceEnabled());
    EXPECT_FALSE(entry.isBspMarket());
    EXPECT_TRUE(entry.isTurnInPlayEnabled());
    EXPECT_TRUE(entry.isDiscountAllowed());
    EXPECT_FALSE(entry.isRulesHasDate());
    EXPECT_EQ(entry.getSuspendTime(), "2005-03-07T14:30:00.000Z");
    EXPECT_EQ(entry.getBettingType(), "ODDS");
    EXPECT_EQ(entry.getMarketType(), "WINNER");
    EXPECT_EQ(entry.getRegulator(), "GIBRALTAR REGULATOR");
    EXPECT_DOUBLE_EQ(entry.getMarketBaseRate(), 5.0);
    // rfind with position 0 tries only the very start of the text, so this is a test for a prefix.
    EXPECT_EQ(entry.getRules().rfind("<b>Market Information</b><br>", 0), 0u);
    EXPECT_EQ(entry.getEventTypeId(), "1");
    EXPECT_EQ(entry.getEventType(), "Soccer");
    EXPECT_EQ(entry.getParentEventId(), "606287");
    EXPECT_EQ(entry.getParentEventName(), "Austrian Bundesliga");
    EXPECT_EQ(entry.getCountryCode(), "AT");
    EXPECT_EQ(entry.getVenue(), "");
    EXPECT_EQ(entry.getSortPriority(), 30);  // WINNER is outside the table

    const auto& runners = entry.getSelections();
    ASSERT_EQ(runners.size(), 10u);
    EXPECT_EQ(runners[0]->selectionId, 3158851);
    EXPECT_EQ(runners[0]->runnerName, "Red Bull Salzburg");
    EXPECT_EQ(runners[0]->metadata.at("runnerId"), "3158851");
    // Runners are stored in the order of their sortPriority, which runs from 1 to 10 without gaps
    // here.
    for (size_t i = 0; i < runners.size(); ++i)
        EXPECT_EQ(runners[i]->sortPriority, static_cast<int>(i) + 1);
}

TEST(EventFromJSON, CatalogueEdgeCases)
{
    ParsedReply reply(exchangeFixture("list_market_catalogue_edges.json"));
    // The priorities follow the rank table: 0 is MATCH_ODDS, 3 is OVER_UNDER_25 and 30 a type
    // outside it. The rows with one runner or none keep 99 because a market is ranked only from
    // two runners on.
    const struct {
        int exchangeId;
        const char* id;
        const char* date;
        std::vector<int64_t> runners;
        int priority;
    } cases[] = {
        // start time after the event's open date: the start time wins
        {2, "1234", "2026-05-01T15:00:00.000Z", {10, 20, 30}, 0},
        // start time first: the open date is ignored; one runner: no rank
        {0, "1234", "2026-05-02T15:00:00.000Z", {5}, 99},
        // no start time: the open date; an id too short for the cut
        {0, "", "2026-05-03T14:00:00.000Z", {}, 99},
        {1, "", "", {8, 7}, 3},
        {1, "9999", "", {7, 8}, 30},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& c = cases[i];
        // A fresh entry for each element, so a value missing in one reply cannot be filled by the
        // element before it.
        pelkEvent entry;
        ASSERT_TRUE(entry.fromJSON(reply.element(i), false)) << i;
        EXPECT_EQ(entry.getExchangeId(), c.exchangeId) << i;
        EXPECT_EQ(entry.getEventId(), c.id) << i;
        EXPECT_EQ(entry.getDate(), c.date) << i;
        EXPECT_EQ(entry.getSortPriority(), c.priority) << i;
        // The ids are compared as a sequence, so the order of the runners is checked along with
        // their number.
        std::vector<int64_t> ids;
        for (const auto& runner : entry.getSelections())
            ids.push_back(runner->selectionId);
        EXPECT_EQ(ids, c.runners) << i;
    }

    pelkEvent first;
    first.fromJSON(reply.element(0), false);
    EXPECT_EQ(first.getParentEventId(), "30101");  // not the competition's id
    EXPECT_EQ(first.getVenue(), "Ground");
    EXPECT_EQ(first.getRules(), "<b>Rules</b> & more");
    EXPECT_TRUE(first.isRulesHasDate());
    EXPECT_EQ(first.getSettleTime(), "2026-05-01T17:00:00.000Z");
    EXPECT_EQ(first.getClarifications(), "None");
    const pelkEventSelection& home = *first.getSelections()[0];
    // C3 A9 is the UTF-8 form of one accented letter. The blank after it also ends the hex escape,
    // which would otherwise take in further hex digits.
    EXPECT_EQ(home.runnerName, "Caf\xc3\xa9 Home");
    EXPECT_DOUBLE_EQ(home.handicap, -1.5);
    EXPECT_EQ(home.metadata.size(), 2u);
    EXPECT_EQ(home.metadata.at("COLOUR"), "blue");  // a later member replaces
    EXPECT_TRUE(first.getSelections()[1]->metadata.empty());
}

TEST(EventFromJSON, NullNodeLeavesTheEntryReset)
{
    ParsedReply reply(exchangeFixture("list_market_catalogue.json"));
    pelkEvent entry;
    ASSERT_TRUE(entry.fromJSON(reply.element(0), false));
    // The entry is cleared before the node is looked at: the call fails, and the market read just
    // before is gone as well.
    EXPECT_FALSE(entry.fromJSON(nullptr, false));
    EXPECT_TRUE(entry.isEvent());
    EXPECT_EQ(entry.getEventId(), "");
    EXPECT_EQ(entry.getExchangeId(), 0);
    EXPECT_TRUE(entry.getSelections().empty());
}

TEST(EventFromJSON, MatchOddsRankNeedsTwoRunners)
{
    // Below two runners the rank stays undetermined at 99, even for a type that would get 0. A
    // runner with selectionId 0 does not count towards the two, as the fourth row shows.
    const struct {
        const char* type;
        const char* runners;
        int priority;
    } cases[] = {
        {"MATCH_ODDS", R"([{"selectionId":1},{"selectionId":2}])", 0},
        {"match_odds", R"([{"selectionId":1},{"selectionId":2}])", 0},
        {"Match_Odds", R"([{"selectionId":1}])", 99},
        {"Match_Odds", R"([{"selectionId":1},{"selectionId":0}])", 99},
        {"OVER_UNDER_45", R"([{"selectionId":1},{"selectionId":2}])", 5},
        {"LINE", R"([{"selectionId":1},{"selectionId":2},{"selectionId":3}])", 30},
    };
    for (const auto& c : cases) {
        ParsedReply reply(std::string(R"([{"marketId":"1.5","description":{"marketType":")")
                          + c.type + R"("},"runners":)" + c.runners + "}]");
        pelkEvent entry;
        ASSERT_TRUE(entry.fromJSON(reply.element(0), false));
        EXPECT_EQ(entry.getSortPriority(), c.priority) << c.type << c.runners;
    }
}

TEST(EventFromJSON, EscapedTextsAreDecoded)
{
    ParsedReply reply(R"([{"marketId":"1.5","marketName":"Over \"2.5\" Goals",)"
                      R"("runners":[{"selectionId":1,"runnerName":"Caf\u00e9 Racer\/2"}]}])");
    pelkEvent entry;
    ASSERT_TRUE(entry.fromJSON(reply.element(0), false));
    EXPECT_EQ(entry.getEventName(), "Over \"2.5\" Goals");
    ASSERT_EQ(entry.getSelections().size(), 1u);
    EXPECT_EQ(entry.getSelections()[0]->runnerName, "Caf\xC3\xA9 Racer/2");
}
