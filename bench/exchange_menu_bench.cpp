// The navigation menu: a 10 MB synthetic file parsed and installed (walk,
// index, list of sports) against RapidJSON's DOM parse of the same bytes
// alone (no peer builds the menu: the rows are named "vs_bare_parse", the
// ratio is the whole install's cost over a parse's),
// and how long an install holds the menu lock (the swap and the greyhound
// rebuild; logged out, so the rebuild sends no request). Also the listing:
// the same file parsed, installed and listed for every sport, "13" and
// 1,000 events, against the same RapidJSON parse; and "13" alone on a card
// of 600 races of 6 markets, timed per call with the menu lock held.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/navigation_menu.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/doc/doc_document.h"
#include "tests/exchange/menu_access.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

using MenuAccess = pelkBetfairNgMenuAccess;

const std::string& menu()
{
    static const std::string text = makeNavigationMenu(10u << 20);
    return text;
}

pelkBetfairNg& client()
{
    static const std::shared_ptr<pelkBetfairNg> instance = [] {
        setenv("HOME", "/nonexistent-ovsrv-bench", 1);  // no configuration: never logged in
        return pelkBetfairNg::instance();
    }();
    return *instance;
}

std::unique_ptr<pelkXMLDoc> parse(const std::string& text)
{
    auto document = std::make_unique<pelkXMLDoc>();
    document->parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    return document;
}

void menuInstallOurs(benchmark::State& state)
{
    const std::string& text = menu();
    for (auto _ : state) {
        if (!client().createMenuMap(parse(text))) {
            state.SkipWithError("the menu was refused");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["entries"] = static_cast<double>(MenuAccess::entries(client()));
}
BENCHMARK(menuInstallOurs)
    ->Name("menu_install_vs_bare_parse_10MB/ours")
    ->Unit(benchmark::kMillisecond);

#ifdef OV_HAVE_RAPIDJSON
void menuInstallPeer(benchmark::State& state)
{
    const std::string& text = menu();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) {
            state.SkipWithError("RapidJSON refused the menu");
            return;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(menuInstallPeer)
    ->Name("menu_install_vs_bare_parse_10MB/peer")
    ->Unit(benchmark::kMillisecond);
#endif

// Each iteration builds a menu off the clock and times only the install's
// hold of the menu lock.
void menuLockHold(benchmark::State& state)
{
    const std::string& text = menu();
    for (auto _ : state) {
        const double microseconds = MenuAccess::timedInstall(client(), parse(text));
        if (microseconds < 0) {
            state.SkipWithError("the menu was refused");
            return;
        }
        state.SetIterationTime(microseconds / 1e6);
    }
}
BENCHMARK(menuLockHold)
    ->Name("menu_lock_hold_10MB")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// The ids the listing asks for: every sport, "13" and the first 1,000
// events of the installed menu.
std::vector<std::string> listedIds()
{
    std::vector<std::string> ids;
    client().lockMenu();
    for (const auto& sport : client().eventTypes(1))
        ids.push_back(sport->getEventId());
    client().unlockMenu();
    ids.push_back("13");
    std::vector<std::string> events;
    MenuAccess::forEachEntry(client(), [&](const std::string& key, pelkXMLNode* node) {
        if (events.size() < 1000 && node->find("type")->getValue() == "EVENT")
            events.push_back(key);
    });
    ids.insert(ids.end(), events.begin(), events.end());
    return ids;
}

size_t listAll(const std::vector<std::string>& ids)
{
    size_t bytes = 0;
    for (const std::string& id : ids) {
        int result = 0, code = 0;
        std::string text;
        bytes += client().getMenuAsXML(1, id, result, code, text).size();
    }
    return bytes;
}

void menuListOurs(benchmark::State& state)
{
    const std::string& text = menu();
    if (!client().createMenuMap(parse(text))) {
        state.SkipWithError("the menu was refused");
        return;
    }
    const std::vector<std::string> ids = listedIds();  // the same keys in every install
    size_t bytes = 0;
    for (auto _ : state) {
        if (!client().createMenuMap(parse(text))) {
            state.SkipWithError("the menu was refused");
            return;
        }
        bytes = listAll(ids);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["listings"] = static_cast<double>(ids.size());
    state.counters["items_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(menuListOurs)
    ->Name("menu_install_and_list_vs_bare_parse_10MB/ours")
    ->Unit(benchmark::kMillisecond);

#ifdef OV_HAVE_RAPIDJSON
BENCHMARK(menuInstallPeer)
    ->Name("menu_install_and_list_vs_bare_parse_10MB/peer")
    ->Unit(benchmark::kMillisecond);
#endif

// Horse racing only: 600 races of 6 markets, starting a minute apart from
// an hour ahead, at venues of both exchanges.
std::string raceCard()
{
    const char* venues[] = {"Ascot", "Galway", "Flemington", "Riverside", "Sandown", "Te Aroha"};
    std::string text = R"({"id":0,"name":"ROOT","type":"GROUP","children":[)"
                       R"({"id":7,"name":"Horse Racing","type":"EVENT_TYPE","children":[)";
    for (int race = 0; race < 600; ++race) {
        const time_t moment = pelkClock::now() + 3600 + race * 60;
        tm parts{};
        gmtime_r(&moment, &parts);
        char start[40];
        std::strftime(start, sizeof start, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
        const std::string exchange = race % 3 == 2 ? "2" : "1";
        text += std::string(race ? "," : "") + R"({"id":"50)" + std::to_string(race)
                + R"(.1","name":"R)" + std::to_string(race) + R"(","type":"RACE","startTime":")"
                + start + R"(","venue":")" + venues[race % 6] + R"(","children":[)";
        for (int market = 0; market < 6; ++market)
            text += std::string(market ? "," : "") + R"({"id":")" + exchange + "."
                    + std::to_string(100000 + race * 6 + market) + R"(","name":")"
                    + (market ? "To Be Placed" : "Win") + R"(","type":"MARKET","exchangeId":")"
                    + exchange + "\"}";
        text += "]}";
    }
    return text + "]}]}";
}

void cardListedWithLockHeld(benchmark::State& state)
{
    if (!client().createMenuMap(parse(raceCard()))) {
        state.SkipWithError("the card was refused");
        return;
    }
    size_t bytes = 0;
    client().lockMenu();
    for (auto _ : state) {
        int result = 0, code = 0;
        std::string text;
        bytes = client().getMenuAsXML(1, "13", result, code, text).size();
        benchmark::DoNotOptimize(bytes);
    }
    client().unlockMenu();
    state.counters["items_bytes"] = static_cast<double>(bytes);
    state.SetLabel("no peer: the lock is ours");
}
BENCHMARK(cardListedWithLockHeld)->Name("menu_list_card_600x6")->Unit(benchmark::kMicrosecond);

}  // namespace
