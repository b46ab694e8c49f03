// The event view's order and ladder columns over catalogue entries built in
// code: windows, soccer, several languages, racing and greyhound races,
// requested markets that are missing, duplicate names.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "views/market_sort.h"
#include "foundation/doc/doc_document.h"
#include "market/event.h"
#include "market/events.h"
#include "views/market_views.h"

namespace {

// Each case writes a small catalogue as Entry rows, turns it into an event list through the JSON
// parser, runs ovviews::sortMarkets on it for one requested market and window width, and checks
// the result. Data goes from listOf through sorted to order, which flattens positions and columns
// into one string, so a single comparison pins both. Width, event type and market names decide the
// columns. The default date and parent keep rows in one event and start time, which matters for
// the horse race, where a row that differs in either is dropped.
constexpr const char* kT = "2026-12-12T14:30:00.000Z";

struct Entry {
    int id;
    std::string name;
    std::string type = "1";
    std::string parent = "500";
    std::string date = kT;
};

// The entries in list order, as the catalogue would give them.
std::unique_ptr<pelkEvents> listOf(const std::vector<Entry>& entries)
{
    auto list = std::make_unique<pelkEvents>();
    for (const Entry& e : entries) {
        // Names go into the JSON unescaped, so a quote or backslash in one would break the parse
        // and fail the check below. The id is written after "1." and only that part is requested
        // and reported: id 4 is sent as 1.4 and comes back as marketId 4.
        const std::string json = R"({"marketId":"1.)" + std::to_string(e.id) + R"(","marketName":")"
                                 + e.name + R"(","marketStartTime":")" + e.date
                                 + R"(","eventType":{"id":")" + e.type + R"("},"event":{"id":")"
                                 + e.parent + R"("}})";
        pelkXMLDoc document;
        EXPECT_TRUE(document.parseJSONFromCString(json.c_str(), static_cast<long>(json.size())));
        auto entry = std::make_unique<pelkEvent>();
        entry->fromJSON(document.getRootNode(), false);
        // release() gives up ownership, so nothing in this function frees the entry once the list
        // has it.
        list->addEvent(entry.release(), false);
    }
    return list;
}

// "name:column" of the display order, joined by "|".
std::string order(const bfMenuGetSportsMarketResult& result)
{
    // The bar is added only once there is text, so a result without markets gives "" and not a
    // lone separator.
    std::string text;
    for (const bfMarket* market : result.orderedMarkets)
        text += (text.empty() ? "" : "|") + market->marketName + ":"
                + std::to_string(market->ladderIndex);
    return text;
}

// The event list dies when this returns, so the result must not point into it. The tests follow
// the pointers in orderedMarkets after the result has been returned or assigned, so those must
// stay valid through both.
bfMenuGetSportsMarketResult sorted(const std::vector<Entry>& entries, int requested,
                                   int width = 1700)
{
    bfMenuGetSportsMarketResult result;
    const auto list = listOf(entries);
    ovviews::sortMarkets(result, list.get(), requested, width, 900);
    return result;
}

// This is 2537, the smallest width with eight slots: (2537 - 273) / 283 = 8, and one less would
// give 7.
constexpr int kEightColumns = 273 + 8 * 283;

TEST(SortMarkets, LadderSlotsFromTheWidth)
{
    // The slots are (width - 273) / 283 rounded down, but at least 1: 555 gives 282 / 283 = 0,
    // raised to 1, and 839 gives 566 / 283 = 2. INT_MIN - 273 does not fit in an int, so
    // sortMarkets cannot subtract in plain int before checking the range.
    const struct {
        int width;
        int slots;
    } cases[] = {
        {1700, 5},    {600, 1},
        {273, 1},     {555, 1},
        {556, 1},     {839, 2},
        {0, 1},       {-5000, 1},
        {INT_MIN, 1}, {INT_MAX, static_cast<int>((static_cast<long long>(INT_MAX) - 273) / 283)}};
    for (const auto& c : cases) {
        EXPECT_EQ(sorted({}, 1, c.width).ladderSlots, c.slots) << c.width;
        // With two slots or more, Other gets a column beside Match Odds; with one slot both share
        // column 1.
        EXPECT_EQ(sorted({{1, "Match Odds"}, {2, "Other"}}, 1, c.width).ladderCount,
                  c.slots >= 2 ? 2 : 1)
            << c.width;
    }
}

TEST(SortMarkets, SoccerEventInFiveColumns)
{
    // The list order plays no part in the display. The Over/Under markets join Match Odds in
    // column 1, Correct Score and Total Goals take columns 2 and 3, and the remaining three go to
    // column 4 by name. ladderCount is the four columns in use, ladderSlots the five that fit.
    const auto result = sorted({{1, "Half Time"},
                                {2, "Correct Score"},
                                {3, "Over/Under 2.5 Goals"},
                                {4, "Match Odds"},
                                {5, "Total Goals"},
                                {6, "Over/Under 1.5 Goals"},
                                {7, "Asian Handicap"},
                                {8, "Both Teams To Score"}},
                               4);
    EXPECT_EQ(order(result),
              "Match Odds:1|Over/Under 1.5 Goals:1|Over/Under 2.5 Goals:1|Correct Score:2|"
              "Total Goals:3|Asian Handicap:4|Both Teams To Score:4|Half Time:4");
    EXPECT_EQ(result.ladderCount, 4);
    EXPECT_EQ(result.marketCount, 8);
    EXPECT_EQ(result.ladderSlots, 5);
    EXPECT_TRUE(result.orderedMarkets.front()->selected);
    EXPECT_EQ(result.orderedMarkets.front()->marketId, 4);
}

TEST(SortMarkets, EightColumnsTwentyMoreMarkets)
{
    std::vector<Entry> entries = {{1, "Match Odds"}, {2, "Correct Score"}, {3, "Total Goals"}};
    for (int i = 1; i <= 20; ++i)
        entries.push_back({100 + i, (i < 10 ? "Other 0" : "Other ") + std::to_string(i)});
    const auto result = sorted(entries, 1, kEightColumns);
    EXPECT_EQ(result.ladderSlots, 8);
    EXPECT_EQ(result.marketsPerLadder, 5);
    EXPECT_EQ(result.ladderCount, 5);
    ASSERT_EQ(result.orderedMarkets.size(), 23u);
    // The three named markets hold columns 1 to 3. With five markets per ladder, indexes 3 to 7
    // fill column 4; the other fifteen all go into column 5, and columns 6 to 8 stay empty.
    for (size_t i = 3; i < 23; ++i)
        EXPECT_EQ(result.orderedMarkets[i]->ladderIndex, i < 8 ? 4 : 5) << i;
}

TEST(SortMarkets, NarrowWindowFoldsColumnsIntoOne)
{
    const auto result =
        sorted({{1, "Match Odds"}, {2, "Correct Score"}, {3, "Total Goals"}, {4, "Other"}}, 1, 600);
    EXPECT_EQ(order(result), "Match Odds:1|Correct Score:1|Total Goals:1|Other:1");
    EXPECT_EQ(result.ladderCount, 1);
}

TEST(SortMarkets, OtherLanguages)
{
    auto result = sorted({{1, "Sonstige"},
                          {2, "Mehr/Weniger als 2,5 Tore"},
                          {3, "Wettquoten"},
                          {4, "Endstand"},
                          {5, "Mehr/Weniger als 1,5 Tore"},
                          {6, "Summe der Tore"}},
                         3);
    EXPECT_EQ(order(result), "Wettquoten:1|Mehr/Weniger als 1,5 Tore:1|Mehr/Weniger als 2,5 "
                             "Tore:1|Endstand:2|Summe der Tore:3|Sonstige:4");

    // "Antal mål" stands in the table twice: placed once.
    result = sorted({{1, "Antal mål"}, {2, "Kampodds"}, {3, "Ciffertips"}}, 2);
    EXPECT_EQ(order(result), "Kampodds:1|Ciffertips:2|Antal mål:3");

    // The name ending in a space gets the fixed column 3, the one without it goes to column 4 with
    // the rest: names are matched whole, trailing space included.
    result = sorted({{1, "Σύνολο Γκολ "}, {2, "12Χ Τελ.Αποτέλεσμα"}, {3, "Σύνολο Γκολ"}}, 2);
    EXPECT_EQ(order(result), "12Χ Τελ.Αποτέλεσμα:1|Σύνολο Γκολ :3|Σύνολο Γκολ:4");
}

TEST(SortMarkets, HorseRaceOnlyTheRequestedRace)
{
    const std::string later = "2026-12-12T15:00:00.000Z";
    // Two of the nine rows are dropped: 15 starts later and 17 belongs to event 601, which leaves
    // seven. R is listed after Reverse FC, though it sorts before it by name, because the forecast
    // markets are placed ahead of the rest.
    const std::vector<Entry> race = {
        {10, "R1 1m Hcap", "7", "600"}, {11, "To Be Placed", "7", "600"},
        {12, "Forecast", "7", "600"},   {13, "Reverse FC", "7", "600"},
        {14, "5f Mdn", "7", "600"},     {15, "Next Race", "7", "600", later},
        {16, "Win Only", "7", "600"},   {17, "Other Meeting", "7", "601"},
        {18, "R", "7", "600"}};
    // Two markets were left after the fixed ones and two columns are free:
    // one per column, all later ones in the second.
    auto result = sorted(race, 10);
    EXPECT_EQ(order(result), "R1 1m Hcap:1|5f Mdn:3|To Be Placed:2|Forecast:4|Reverse FC:4|R:4|"
                             "Win Only:4");
    EXPECT_EQ(result.marketCount, 7);
    EXPECT_EQ(result.marketsPerLadder, 1);
    EXPECT_EQ(result.ladderCount, 4);

    // The place market asked for itself keeps column 1.
    result = sorted(race, 11);
    EXPECT_EQ(order(result), "R1 1m Hcap:1|5f Mdn:1|To Be Placed:1|Forecast:1|Reverse FC:1|R:1|"
                             "Win Only:1");

    // Not in the catalogue: nothing of a racing list.
    result = sorted(race, 999);
    EXPECT_EQ(order(result), "");
    EXPECT_EQ(result.marketCount, 0);
    EXPECT_EQ(result.ladderCount, 0);
}

TEST(SortMarkets, GreyhoundRace)
{
    // A1 has column 1 and To Be Placed column 2, so A2 and Forecast share column 3. Position and
    // column are separate: A2 is listed second although its column is further right than that of
    // To Be Placed.
    const auto result = sorted({{1, "A1 480m", "4339"},
                                {2, "To Be Placed", "4339"},
                                {3, "Forecast", "4339"},
                                {4, "A2 480m", "4339"}},
                               1);
    EXPECT_EQ(order(result), "A1 480m:1|A2 480m:3|To Be Placed:2|Forecast:3");
    EXPECT_EQ(result.ladderCount, 3);
}

TEST(SortMarkets, MissingRequestedMarketAndDuplicateNames)
{
    // Unlike the racing list above, which comes back empty, this event is still listed when the
    // requested market is missing; no market is selected.
    auto result = sorted({{1, "Match Odds"}, {2, "Half Time"}}, 999);
    EXPECT_EQ(order(result), "Match Odds:1|Half Time:2");
    for (const bfMarket& market : result.markets)
        EXPECT_FALSE(market.selected);

    // The later of one name is listed; both are counted.
    result = sorted({{1, "Match Odds"}, {2, "Half Time"}, {3, "Half Time"}}, 1);
    EXPECT_EQ(order(result), "Match Odds:1|Half Time:2");
    EXPECT_EQ(result.orderedMarkets.back()->marketId, 3);
    EXPECT_EQ(result.marketCount, 3);
}

}  // namespace
