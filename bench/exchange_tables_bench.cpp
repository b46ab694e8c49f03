// The compiled-in menu tables: filling both maps, as every new exchange
// client does once per login, and the look-ups of one menu build (sorting a
// soccer match's markets by rank, the country of each horse-racing entry).
// No library a user would pick does this, so no peer runs and no ratio is
// printed; each row says so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/tables/soccer_order_table.h"
#include "exchange/tables/venue_tables.h"

namespace {

constexpr const char* kNoPeer = "no peer: no library holds these tables";

// Wall time per look-up, shown in seconds with an SI prefix ("52.3ns"):
// `count` look-ups in all, or in each iteration.
benchmark::Counter timeEach(double count, bool perIteration)
{
    using benchmark::Counter;
    return Counter(count,
                   Counter::kInvert
                       | (perIteration ? Counter::kIsIterationInvariantRate : Counter::kIsRate));
}

pelkSoccerSortMap soccerMap()
{
    pelkSoccerSortMap map;
    for (const pelkSoccerNames* language : kSoccerLanguages)
        StoreSoccerNames(map, *language);
    return map;
}

pelkRaceVenueMap venueMap()
{
    pelkRaceVenueMap map;
    for (const pelkRaceVenues* list : kRaceVenueLists)
        StoreRaceVenues(map, *list);
    return map;
}

void bothMapsBuilt(benchmark::State& state)
{
    for (auto _ : state) {
        pelkSoccerSortMap soccer = soccerMap();
        pelkRaceVenueMap venues = venueMap();
        benchmark::DoNotOptimize(soccer.size() + venues.size());
    }
    state.SetLabel(kNoPeer);
}

// The client's own fill, as its constructor runs it: ten soccer builders on
// an empty map, then a new venue map and thirteen builders.
void clientMapsBuilt(benchmark::State& state)
{
    setenv("HOME", "/nonexistent-ovsrv-bench", 1);  // no configuration: never logged in
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    for (auto _ : state) {
        client->soccerSortMap().clear();
        client->initSoccerLookup();
        client->initRaceTracks();
        benchmark::DoNotOptimize(client->soccerSortMap().size());
    }
    state.SetLabel(kNoPeer);
}

// A match of 60 markets as the menu lists them: the ranked types in a
// shuffled order, in several languages and cases, among unranked markets.
std::vector<std::string> soccerMatch()
{
    std::vector<std::string> names;
    for (size_t i = 0; names.size() < 60; ++i) {
        const pelkSoccerNames& language = *kSoccerLanguages[i % kSoccerLanguages.size()];
        names.emplace_back(language.names[(i * 7) % kSoccerMarketTypes]);
        if (i % 3 == 0)
            names.push_back("Player To Score " + std::to_string(i));
    }
    names.resize(60);
    return names;
}

void soccerMatchSorted(benchmark::State& state)
{
    const pelkSoccerSortMap map = soccerMap();
    const std::vector<std::string> match = soccerMatch();
    size_t lookups = 0;
    for (auto _ : state) {
        std::vector<std::string> names = match;
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            lookups += 2;
            return SoccerMarketRank(map, a) < SoccerMarketRank(map, b);
        });
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["lookups"] = static_cast<double>(lookups) / state.iterations();
    state.counters["time_per_lookup"] = timeEach(static_cast<double>(lookups), false);
    state.SetLabel(kNoPeer);
}

// 1,000 horse-racing entries of a menu build: known venues and short forms
// on both exchanges, with and without blanks around them, and unknown ones.
std::vector<std::pair<std::string, std::string>> menuEntries()
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; entries.size() < 1000; ++i) {
        const pelkRaceVenues& list = *kRaceVenueLists[i % kRaceVenueLists.size()];
        std::string venue = list.names[(i * 13) % list.names.size()];
        if (i % 4 == 1)
            venue = " " + venue + " ";
        if (i % 10 == 7)
            venue = "New Course " + std::to_string(i);
        entries.emplace_back(std::string(list.exchangeId), std::move(venue));
    }
    return entries;
}

void venueCountriesLookedUp(benchmark::State& state)
{
    const pelkRaceVenueMap map = venueMap();
    const auto entries = menuEntries();
    for (auto _ : state) {
        for (const auto& [exchangeId, venue] : entries) {
            std::string country = RaceVenueCountry(&map, exchangeId, venue);
            benchmark::DoNotOptimize(country.data());
        }
    }
    state.counters["time_per_lookup"] = timeEach(static_cast<double>(entries.size()), true);
    state.SetLabel(kNoPeer);
}

}  // namespace

BENCHMARK(bothMapsBuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(clientMapsBuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(soccerMatchSorted)->Unit(benchmark::kNanosecond);
BENCHMARK(venueCountriesLookedUp)->Unit(benchmark::kMicrosecond);
