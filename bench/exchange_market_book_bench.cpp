// Bytes to a published book: a listMarketBook reply parsed into the document
// model and read into the book records (as a poll does, up to the shared
// book it publishes), against RapidJSON's DOM parse of the same bytes. Two
// replies of 40 runners: three price levels a side, and full ladders (100
// levels a side and 100 of traded volume). Each side also reports its
// allocations per book.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/book_reply.h"
#include "bench/support/malloc_count.h"
#include "exchange/market_book.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

constexpr int kRunners = 40;

// The REST reply: a JSON array holding one market book.
std::string makeReply(int levels, bool traded) { return bookReply(levels, traded); }

const std::string& threeLevels()
{
    static const std::string text = makeReply(3, false);
    return text;
}

const std::string& fullLadders()
{
    static const std::string text = makeReply(100, true);
    return text;
}

std::shared_ptr<const ngMarketBook> bytesToBook(const std::string& text)
{
    pelkXMLDoc doc;
    if (!doc.parseJSONFromCString(text.data(), static_cast<long>(text.size())))
        return nullptr;
    pelkXMLNode* root = doc.getRootNode();
    if (!root)
        return nullptr;
    pelkXMLNodeIterator members(root->find("anon", false));
    auto book = std::make_shared<ngMarketBook>();
    if (!book->fromJson(members))
        return nullptr;
    return book;
}

void reportAllocations(benchmark::State& state, long calls)
{
    state.counters["allocs_per_book"] =
        calls ? static_cast<double>(allocations) / static_cast<double>(calls) : 0;
}

void ours(benchmark::State& state, const std::string& text)
{
    {
        const auto book = bytesToBook(text);
        if (!book || book->runners.size() != kRunners) {
            state.SkipWithError("reply not read");
            return;
        }
    }
    long calls = 0;
    allocations = 0;
    countAllocations = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytesToBook(text));
        ++calls;
    }
    countAllocations = false;
    reportAllocations(state, calls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifdef OV_HAVE_RAPIDJSON
void peer(benchmark::State& state, const std::string& text)
{
    long calls = 0;
    allocations = 0;
    countAllocations = true;
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
        ++calls;
    }
    countAllocations = false;
    reportAllocations(state, calls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#endif

}  // namespace

BENCHMARK_CAPTURE(ours, three_levels, threeLevels())
    ->Name("bytes_to_book_40_runners_3_levels/ours");
BENCHMARK_CAPTURE(ours, full, fullLadders())->Name("bytes_to_book_40_runners_full_ladders/ours");
#ifdef OV_HAVE_RAPIDJSON
BENCHMARK_CAPTURE(peer, three_levels, threeLevels())
    ->Name("bytes_to_book_40_runners_3_levels/peer");
BENCHMARK_CAPTURE(peer, full, fullLadders())->Name("bytes_to_book_40_runners_full_ladders/peer");
#endif
