// From a book to a ladder reply: a market of N runners (10, 20, 40, 80),
// 350 prices a side with money and 350 traded prices per runner, six
// slots on six runners with bets and stop losses. Per book: the reply
// parsed, the client's copy of the book into the market, the ladder body
// in full, and a delta after a book that moves 5 prices and the last traded
// price. No peer exists: each total is printed as a share of the 18 ms
// wait step, the 54 ms tools tick and the book poll interval at the
// default pacing (7 calls a second), with the bytes written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/app_globals.h"
#include "market/bet_tools.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr double kWaitStepUs = 18000;
constexpr double kTickUs = 54000;
constexpr double kPollIntervalUs = 1e6 / 7;
constexpr int kBase = 345600000;

std::string decimals(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string side(const char* name, int seed, int shift)
{
    std::string text = std::string("\"") + name + "\":[";
    for (int i = 0; i < kLadderSteps; ++i) {
        if (i)
            text += ',';
        text += "{\"price\":" + decimals(*ladderPrices::shared().getOdds(i))
                + ",\"size\":" + decimals(2 + (i * 37 + seed + shift) % 900 + 0.17) + "}";
    }
    return text + "]";
}

// One listMarketBook reply; `round` moves five sizes and the last price.
std::string bookReply(int runners, int round)
{
    std::string text =
        R"([{"marketId":"1.)" + std::to_string(kBase + runners)
        + R"(","isMarketDataDelayed":false,"status":"OPEN","betDelay":0,)"
          R"("bspReconciled":false,"complete":true,"inplay":false,"numberOfWinners":1,)"
          R"("numberOfRunners":)"
        + std::to_string(runners) + R"(,"numberOfActiveRunners":)" + std::to_string(runners)
        + R"(,"totalMatched":123456.78,"totalAvailable":98765.43,)"
          R"("crossMatching":false,"runnersVoidable":false,"version":)"
        + std::to_string(4567890123LL + round) + R"(,"runners":[)";
    for (int r = 0; r < runners; ++r) {
        if (r)
            text += ',';
        const int shift = r < 5 ? round : 0;
        text += R"({"selectionId":)" + std::to_string(10000000 + r)
                + R"(,"handicap":0.0,"status":"ACTIVE","lastPriceTraded":)"
                + decimals(*ladderPrices::shared().getOdds(200 + (r == 0 ? round % 5 : 0)))
                + R"(,"totalMatched":)" + decimals(100000 + r * 13.5) + R"(,"ex":{)"
                + side("availableToBack", r, shift) + "," + side("availableToLay", r + 7, shift)
                + ",";
        text += side("tradedVolume", r + 3, 0);
        text += "}}";
    }
    return text + "]}]";
}

std::shared_ptr<pelkBetfairNg> benchClient()
{
    useTemporaryHome();
    return pelkBetfairNg::instance();
}

struct Rig {
    explicit Rig(int runnerCount)
        : runners(runnerCount),
          client(benchClient()),
          poller(client->bookPoller(kBase + runnerCount, 1, true))
    {
        pelkMarket* m = client->marketFind("bench", kBase + runnerCount, 1, true);
        market = m->keepAlive();
        m->set_mName("Bench race");
        m->eventTypeId = 7;
        m->numberOfWinners = 1;
        m->inPlayText = "true";
        for (int r = 0; r < runners; ++r) {
            const std::string key = std::to_string(10000000 + r) + "-0";
            m->runners[key].set_selectionId(key);
            m->runners[key].name.store("Runner " + std::to_string(r));
            m->catalogueOrder[r] = key;
            m->displayOrder[r] = key;
            if (r < 6) {
                m->ladders[static_cast<size_t>(r)].putRunner(key, "Runner", "");
                for (int b = 0; b < 5; ++b) {
                    pelkBet& bet = *m->betCreate(r * 10 + b + 1);
                    bet.apiCalls = pelkBet::kOwnBetMark;
                    bet.selectionId = key;
                    bet.betType = b % 2;
                    bet.price = *ladderPrices::shared().getOdds(190 + b * 4);
                    bet.unmatchedSize = 5;
                    bet.matchedSize = 3;
                    bet.averagePriceMatched = bet.price;
                    bet.status = 5;
                }
                auto stop = std::make_shared<pelkBetTools>();
                stop->mSelectionId = key;
                stop->mStopLoss = true;
                stop->mStopLossPrice = *ladderPrices::shared().getOdds(210);
                stop->mStopLossStake = 5;
                m->addTool(stop);
            }
        }
        m->unlock();
    }

    // Parse and publish, then the copy into the market; microseconds each.
    void book(const std::string& text, double& parseUs, double& copyUs)
    {
        const auto start = std::chrono::steady_clock::now();
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        ngMarket::Claim claim;
        poller->claimSlot(claim);
        poller->publishReply(claim, doc);
        const auto parsed = std::chrono::steady_clock::now();
        int slot = -1;
        const auto newest = poller->getCurrentMarketBook(slot);
        if (newest)
            pelkBetfairNg::copyMarketBook(*market, *newest, true);
        parseUs += std::chrono::duration<double, std::micro>(parsed - start).count();
        copyUs +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - parsed)
                .count();
    }

    std::string ladder(bool delta, double& us)
    {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string status;
        const auto start = std::chrono::steady_clock::now();
        std::string body = gApp.getLadderPricesXML(market.get(), 20, "H", tops, status, delta);
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
        return body;
    }

    int runners;
    std::shared_ptr<pelkBetfairNg> client;
    std::shared_ptr<ngMarket> poller;
    std::shared_ptr<pelkMarket> market;
};

void BM_BookToLadder(benchmark::State& state)
{
    const int runners = static_cast<int>(state.range(0));
    Rig rig(runners);
    const std::string first = bookReply(runners, 0);
    double parse = 0, copy = 0, full = 0, delta = 0;
    double fullBytes = 0, deltaBytes = 0;
    int round = 1;
    for (auto _ : state) {
        const std::string moved = bookReply(runners, round++);
        rig.book(first, parse, copy);
        fullBytes = static_cast<double>(rig.ladder(false, full).size());
        rig.book(moved, parse, copy);
        deltaBytes = static_cast<double>(rig.ladder(true, delta).size());
    }
    const double n = static_cast<double>(state.iterations());
    const double total = (parse + copy) / 2 / n + full / n + delta / n;
    state.counters["parse_us"] = parse / 2 / n;
    state.counters["copy_us"] = copy / 2 / n;
    state.counters["full_us"] = full / n;
    state.counters["delta_us"] = delta / n;
    state.counters["full_bytes"] = fullBytes;
    state.counters["delta_bytes"] = deltaBytes;
    state.counters["total_us"] = total;
    state.counters["of_18ms_pct"] = 100 * total / kWaitStepUs;
    state.counters["of_54ms_pct"] = 100 * total / kTickUs;
    state.counters["of_poll_pct"] = 100 * total / kPollIntervalUs;
}
BENCHMARK(BM_BookToLadder)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMicrosecond);

// Ladder polls alone, as the poll benchmark's clients send them: the book
// moves every 200th poll (outside the timing; about 20 books a second
// against thousands of polls), each poll builds the full or the delta body
// of a market of N runners.
void BM_LadderPolls(benchmark::State& state)
{
    const int runners = static_cast<int>(state.range(0));
    const bool delta = state.range(1) != 0;
    Rig rig(runners);
    double unused = 0;
    rig.book(bookReply(runners, 0), unused, unused);
    rig.ladder(false, unused);
    int polls = 0;
    int round = 1;
    double bytes = 0;
    for (auto _ : state) {
        if (++polls % 200 == 0) {
            state.PauseTiming();
            rig.book(bookReply(runners, round++), unused, unused);
            state.ResumeTiming();
        }
        bytes += static_cast<double>(rig.ladder(delta, unused).size());
    }
    state.counters["bytes"] = bytes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LadderPolls)
    ->ArgNames({"runners", "delta"})
    ->Args({20, 0})
    ->Args({40, 0})
    ->Args({20, 1})
    ->Args({40, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
