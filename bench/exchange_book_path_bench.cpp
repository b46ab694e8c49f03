// The book poll path from reply bytes to an updated market: the reply parsed
// into the document model, read into book records and published by the
// poller, then copied into a followed market of 40 runners with the user's
// bets (four runners list an order and two fills each). Ours against
// RapidJSON's DOM parse of the same bytes, the floor of any alternative.
// The parts are timed apart: parse, records (with the publish), and the
// copy, which holds the market lock for its whole length (the bet status
// included), so its time is the lock hold.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/book_reply.h"
#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "market/market.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

constexpr int kRunners = 40;
constexpr int kMarketNumber = 234567890;
constexpr int kRunnersWithBets = 4;

std::string bets(int runner, double price)
{
    const std::string id = std::to_string(300000000000LL + runner);
    const std::string fill = R"({"betId":")" + id + R"(","side":"BACK","price":)"
                             + twoDecimals(price)
                             + R"(,"size":2.0,"matchDate":"2026-12-14T15:30:01.000Z"})";
    return R"(,"orders":[{"betId":")" + id
           + R"(","orderType":"LIMIT","status":"EXECUTABLE","persistenceType":"LAPSE","side":"BACK","price":)"
           + twoDecimals(price)
           + R"(,"size":10.0,"bspLiability":0.0,"placedDate":"2026-12-14T15:29:58.000Z","avgPriceMatched":)"
           + twoDecimals(price)
           + R"(,"sizeMatched":4.0,"sizeRemaining":6.0,"sizeLapsed":0.0,"sizeCancelled":0.0,)"
           + R"("sizeVoided":0.0}],"matches":[)" + fill + "," + fill + "]";
}

// The REST reply: a JSON array holding one market book; the first runners
// list the user's bets.
std::string makeReply(int levels)
{
    return bookReply(levels, true, [](int runner, double best) {
        return runner < kRunnersWithBets ? bets(runner, best) : std::string();
    });
}

const std::string& threeLevels()
{
    static const std::string text = makeReply(3);
    return text;
}

const std::string& fullLadders()
{
    static const std::string text = makeReply(100);
    return text;
}

// A client (never logged in, no network), its poller and the followed
// market with the reply's runners.
struct Path {
    Path()
    {
        for (int r = 0; r < kRunners; ++r) {
            const std::string key = std::to_string(10000000 + r) + "-0";
            market->runners[key].set_selectionId(key);
        }
    }

    // Parse, records and publish: the poll's work after the network.
    bool publish(const std::string& text)
    {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        ngMarket::Claim claim;
        return poller->claimSlot(claim) == 0 && poller->publishReply(claim, doc) == 0;
    }

    std::shared_ptr<const ngMarketBook> newest() const
    {
        int slot = -1;
        return poller->getCurrentMarketBook(slot);
    }

    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    std::shared_ptr<ngMarket> poller = client->bookPoller(kMarketNumber, 1, true);
    std::shared_ptr<pelkMarket> market = std::make_shared<pelkMarket>(kMarketNumber, 1);
};

Path& path()
{
    static Path* shared = new Path;  // never destroyed, like the client's other holders
    return *shared;
}

void ours(benchmark::State& state, const std::string& text)
{
    Path& p = path();
    for (auto _ : state) {
        if (!p.publish(text)) {
            state.SkipWithError("reply not published");
            return;
        }
        const auto book = p.newest();
        pelkBetfairNg::copyMarketBook(*p.market, *book, true);
    }
    if (p.market->bets->betsById.size() != kRunnersWithBets)
        state.SkipWithError("bets not copied");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void partParse(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        pelkXMLDoc doc;
        benchmark::DoNotOptimize(
            doc.parseJSONFromCString(text.data(), static_cast<long>(text.size())));
    }
}

void partRecords(benchmark::State& state, const std::string& text)
{
    pelkXMLDoc doc;
    doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    for (auto _ : state) {
        pelkXMLNodeIterator members(doc.getRootNode()->find("anon", false));
        auto book = std::make_shared<ngMarketBook>();
        benchmark::DoNotOptimize(book->fromJson(members));
    }
}

// The copy holds the market lock from its first step to its last.
void partCopyLockHeld(benchmark::State& state, const std::string& text)
{
    Path& p = path();
    if (!p.publish(text)) {
        state.SkipWithError("reply not published");
        return;
    }
    const auto book = p.newest();
    for (auto _ : state)
        pelkBetfairNg::copyMarketBook(*p.market, *book, true);
}

#ifdef OV_HAVE_RAPIDJSON
void peer(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.HasParseError());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#endif

}  // namespace

BENCHMARK_CAPTURE(ours, three, threeLevels())->Name("book_path_40_runners_3_levels/ours");
BENCHMARK_CAPTURE(ours, full, fullLadders())->Name("book_path_40_runners_full_ladders/ours");
#ifdef OV_HAVE_RAPIDJSON
BENCHMARK_CAPTURE(peer, three, threeLevels())->Name("book_path_40_runners_3_levels/peer");
BENCHMARK_CAPTURE(peer, full, fullLadders())->Name("book_path_40_runners_full_ladders/peer");
#endif
BENCHMARK_CAPTURE(partParse, three, threeLevels())->Name("book_path_part_parse_3_levels");
BENCHMARK_CAPTURE(partRecords, three, threeLevels())->Name("book_path_part_records_3_levels");
BENCHMARK_CAPTURE(partCopyLockHeld, three, threeLevels())
    ->Name("book_path_part_copy_lock_held_3_levels");
BENCHMARK_CAPTURE(partParse, full, fullLadders())->Name("book_path_part_parse_full_ladders");
BENCHMARK_CAPTURE(partRecords, full, fullLadders())->Name("book_path_part_records_full_ladders");
BENCHMARK_CAPTURE(partCopyLockHeld, full, fullLadders())
    ->Name("book_path_part_copy_lock_held_full_ladders");
