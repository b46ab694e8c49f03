// The market filter's reload, which every menu build and next-race search
// runs: a cached settings read and an 18-flag parse, in a temporary HOME
// whose store holds the default filter document.
//
// Peer (when pugixml is present): the same cached read, the document parsed
// by pugixml and each flag read by its "//name" XPath query (compiled once),
// the same reply built.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/ksdb.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_filter.h"

#if OV_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

// Once per process: a temporary HOME (removed at exit) holding the default
// document, already cached.
void storeDefaultDocument()
{
    static const bool done = [] {
        useTemporaryHome();
        KSDB().saveSetting(pelkBetfairFilter::kSettingsKey, pelkBetfairFilter::defaultDocument());
        return true;
    }();
    (void)done;
}

void oursLoad(benchmark::State& state)
{
    storeDefaultDocument();
    pelkBetfairFilter filter;
    const std::size_t expected = kHead.size() + pelkBetfairFilter::defaultDocument().size() + 6;
    for (auto _ : state) {
        std::string reply = filter.load();
        benchmark::DoNotOptimize(reply);
        if (reply.size() != expected || !filter.includeUKExchange.load()) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

#if OV_HAVE_PUGIXML
void peerLoad(benchmark::State& state)
{
    storeDefaultDocument();
    std::vector<pugi::xpath_query> queries;  // compiled once, as a user would
    for (const auto& flag : pelkBetfairFilter::kFlags)
        queries.emplace_back(("//" + std::string(flag.name)).c_str());
    std::atomic<bool> flags[pelkBetfairFilter::kFlagCount];
    const std::size_t expected = kHead.size() + pelkBetfairFilter::defaultDocument().size() + 6;
    for (auto _ : state) {
        const std::string text = KSDB().getSetting(pelkBetfairFilter::kSettingsKey);
        pugi::xml_document document;
        if (document.load_buffer(text.data(), text.size()) && document.document_element()) {
            for (std::size_t i = 0; i < queries.size(); ++i) {
                const pugi::xml_node element = document.select_node(queries[i]).node();
                flags[i].store(
                    element
                    && (std::string_view(element.child_value()) == "true"
                        || std::string_view(element.attribute("value").value()) == "true"));
            }
        }
        std::string reply = kHead + text + "</OVR>";
        benchmark::DoNotOptimize(reply);
        if (reply.size() != expected || !flags[1].load()) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
#endif

}  // namespace

BENCHMARK(oursLoad)->Name("filter_load/ours")->Unit(benchmark::kMicrosecond);
#if OV_HAVE_PUGIXML
BENCHMARK(peerLoad)->Name("filter_load/peer")->Unit(benchmark::kMicrosecond);
#endif
