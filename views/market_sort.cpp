// ovviews::sortMarkets: which catalogue entries of an event the event view
// lists, in what order, in which ladder column.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "views/market_views.h"
#include "views/market_sort.h"
#include "foundation/conversions.h"
#include "foundation/id_text.h"
#include "foundation/timetext.h"
#include "market/events.h"

namespace {

// A record waiting in the name map, and whether it has been placed.
struct Named {
    // Points into the result's `markets`, so that vector must not grow while the map is in use.
    bfMarket* market;
    bool placed = false;
};
using NameMap = std::map<std::string, Named, std::less<>>;

bool isRacingType(int type) { return type == 13 || type == 15 || type == 7 || type == 4339; }

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Step 2: the list's sport and, when the requested market is in it, its
// race (start and parent event).
struct RaceContext {
    int type = 0;
    time_t start = 0;
    int64_t parent = 0;
};

RaceContext raceContext(const pelkEvents& entries, long long marketId)
{
    RaceContext race;
    for (const pelkEvent* entry : entries.events()) {
        // A racing type always replaces the type found so far, another type only fills in a 0. The
        // types 1, 7 give 7, and so do 7, 1, while 1, 2 give 1.
        const std::string type = entry->getEventTypeId();
        if (type == "15" || type == "13" || type == "7" || type == "4339")
            race.type = AsInt(type);
        else if (race.type == 0)
            race.type = AsInt(type);
        // The scan ends at the requested market, so later entries have no say in the type. If it
        // is not in the list, start and parent stay 0.
        if (AsId(entry->getEventId(false)) == marketId) {
            race.start = AsTime_tFromRaceDate(entry->getDate());
            race.parent = AsId(entry->getParentEventId());
            break;
        }
    }
    return race;
}

bfMarket recordOf(const pelkEvent& entry, long long marketId)
{
    bfMarket record;
    record.marketId = AsId(entry.getEventId(false));
    record.marketName = entry.getEventName();
    record.startTime = AsTime_tFromRaceDate(entry.getDate());
    record.exchangeId = entry.getExchangeId();
    record.eventTypeId = AsInt(entry.getEventTypeId());
    record.parentEventId = AsId(entry.getParentEventId());
    record.selected = record.marketId == marketId;
    // The requested market starts out in column 1; the correct-score and total-goals tables can
    // still move it to theirs.
    record.ladderIndex = record.selected ? 1 : 0;
    return record;
}

// Step 4: a race's own markets and a greyhound race's other markets lead.
bool leadsTheList(const bfMarket& record)
{
    const std::string& name = record.marketName;
    if (record.eventTypeId == 4339)
        return !startsWith(name, "To Be Placed") && name != "Forecast";
    // A name passes by a positive number from AsInt or by an R with a digit after it, as in "R4".
    // The length is tested before the second character is read.
    if (record.eventTypeId == 7)
        return AsInt(name) > 0 || (name.size() >= 2 && name[0] == 'R' && isDigit(name[1]));
    return false;
}

void raise(bfMenuGetSportsMarketResult& result, int32_t next)
{
    // Only ever goes up, so the order in which the fixed columns are filled does not matter.
    result.nextLadder = std::max(result.nextLadder, next);
}

void place(bfMenuGetSportsMarketResult& result, Named& named)
{
    result.orderedMarkets.push_back(named.market);
    // Marks the record so that later tables and the final pass over the map do not list it a
    // second time.
    named.placed = true;
}

// Steps 5 to 8.
void placeMainMarkets(bfMenuGetSportsMarketResult& result, NameMap& names)
{
    for (size_t row = 0; row < orderBy.size(); ++row) {
        // The map is sorted, so names with this prefix stand together from lower_bound on. Each
        // row places at most one market, the first of them in byte order.
        const auto found = names.lower_bound(orderBy[row]);
        if (found == names.end() || found->second.placed || !startsWith(found->first, orderBy[row]))
            continue;
        bfMarket& market = *found->second.market;
        if (row < kMatchOddsRows) {
            // Match odds take column 1 and "to be placed" column 2, unless it is the requested
            // market, which keeps column 1. The rows after that fix only the display order and
            // leave the column to assignColumns.
            market.ladderIndex = 1;
            raise(result, 2);
        } else if (row == kToBePlacedRow && market.ladderIndex == 0) {
            market.ladderIndex = 2;
            raise(result, 3);
        }
        place(result, found->second);
    }

    // Only the first phrase with an unplaced match is used, and the break below leaves the other
    // phrases untried. Its markets join column 1 in name order.
    for (std::string_view phrase : overUnderPhrases) {
        const bool used = std::any_of(names.begin(), names.end(), [&](const auto& entry) {
            return !entry.second.placed && startsWith(entry.first, phrase);
        });
        if (!used)
            continue;
        for (auto at = names.lower_bound(phrase);
             at != names.end() && !at->second.placed && startsWith(at->first, phrase); ++at) {
            at->second.market->ladderIndex = 1;
            raise(result, 2);
            place(result, at->second);
        }
        break;
    }

    const auto placeExact = [&](const auto& table, int32_t column) {
        for (std::string_view name : table) {
            const auto found = names.find(name);
            if (found == names.end() || found->second.placed)
                continue;
            // Set without looking at the old column, unlike the "to be placed" row above.
            found->second.market->ladderIndex = column;
            raise(result, column + 1);
            place(result, found->second);
        }
    };
    // Total goals alone still take column 3 and raise nextLadder to 4, so column 2 is then passed
    // over.
    placeExact(csOrderBy, 2);
    placeExact(tgOrderBy, 3);
}

// Steps 10 to 12: the unassigned markets fill the free columns.
void assignColumns(bfMenuGetSportsMarketResult& result, int32_t placed)
{
    if (result.nextLadder == 0)
        result.nextLadder = 1;
    const int32_t rest = result.marketCount - placed;
    const int32_t free = result.ladderSlots - result.nextLadder;
    // The test keeps the division away from zero and negative counts: with one slot and nextLadder
    // at 2, free is -1 and the whole rest is taken instead.
    result.marketsPerLadder = rest > 0 && free > 0 ? rest / free : rest;

    // The highest fixed column, which stands if no market is left without one; the loop raises it
    // when it hands out a column.
    result.ladderCount = result.nextLadder - 1;
    int32_t assigned = 0;
    for (bfMarket* market : result.orderedMarkets) {
        if (market->ladderIndex != 0)
            continue;
        result.ladderCount = result.nextLadder;
        market->ladderIndex = result.nextLadder;
        if (++assigned == result.marketsPerLadder)
            ++result.nextLadder;
    }

    // In a narrow window the columns that do not fit are folded into the last one: with one slot,
    // columns 2 and 3 both become 1.
    if (result.ladderCount > result.ladderSlots) {
        result.ladderCount = result.ladderSlots;
        for (bfMarket& market : result.markets)
            market.ladderIndex = std::min(market.ladderIndex, result.ladderSlots);
    }
}

}  // namespace

void ovviews::sortMarkets(bfMenuGetSportsMarketResult& result, pelkEvents* entries,
                          long long marketId, int width, int /*height*/)
{
    result.marketCount = 0;
    result.ladderCount = 0;
    result.nextLadder = 0;
    result.markets.clear();
    result.orderedMarkets.clear();
    // 64 bits: the width is any int from the request. A window narrower
    // than one column still shows one.
    const int64_t slots = (static_cast<int64_t>(width) - kEventViewMargin) / kLadderColumnWidth;
    // A width of 1405 gives (1405 - 273) / 283 = 4 columns; a width of 100 gives 0, which is
    // raised to 1.
    result.ladderSlots = static_cast<int32_t>(std::max<int64_t>(slots, 1));
    // Without a catalogue the lists stay empty, but the column fields are still set: nextLadder
    // becomes 1 and ladderCount 0.
    if (!entries)
        return assignColumns(result, 0);

    // Needs a pass of its own, because the filter below also applies to entries that stand before
    // the requested market.
    const RaceContext race = raceContext(*entries, marketId);
    const bool racing = isRacingType(race.type);
    for (const pelkEvent* entry : entries->events()) {
        bfMarket record = recordOf(*entry, marketId);
        // For a race only markets with the same parent event and start are kept; other sports keep
        // every entry.
        if (racing && (record.parentEventId != race.parent || record.startTime != race.start))
            continue;
        result.markets.push_back(std::move(record));
    }
    result.marketCount = static_cast<int32_t>(result.markets.size());

    // `markets` is complete: pointers into it stay valid from here on.
    NameMap names;
    for (bfMarket& market : result.markets) {
        // Leading markets skip the map and keep the catalogue's order, even with equal names. In
        // the map a repeated name replaces the earlier record, so the last one is listed.
        if (leadsTheList(market))
            result.orderedMarkets.push_back(&market);
        else
            names.insert_or_assign(market.marketName, Named{&market});
    }
    placeMainMarkets(result, names);
    // Counted before the remaining markets are added, so it covers the leading and the main
    // markets only.
    const auto placed = static_cast<int32_t>(result.orderedMarkets.size());
    for (auto& [name, named] : names)
        if (!named.placed)
            result.orderedMarkets.push_back(named.market);
    // Comes last because columns are handed out in display order, which has to be complete by
    // then.
    assignColumns(result, placed);
}
