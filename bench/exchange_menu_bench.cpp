// The navigation menu: a 10 MB synthetic file parsed and installed (walk,
// index, list of sports) against RapidJSON's DOM parse of the same bytes,
// and how long an install holds the menu lock (the swap and the greyhound
// rebuild; logged out, so the rebuild sends no request).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/navigation_menu.h"
#include "exchange/betfair_ng.h"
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
        setenv("HOME", "/nonexistent-ovsrv-bench", 1);   // no configuration: never logged in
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
BENCHMARK(menuInstallOurs)->Name("menu_install_10MB/ours")->Unit(benchmark::kMillisecond);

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
BENCHMARK(menuInstallPeer)->Name("menu_install_10MB/peer")->Unit(benchmark::kMillisecond);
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

}  // namespace
