// The event screen's poll: an event of 30 markets of 15 runners each, every
// runner with 350 prices a side and 350 traded prices, the event ladder on
// the first runner of the first market with 20 rows and hedge figures. Per
// iteration: one full reply, then 5 prices move in the ladder market and
// one delta reply. No peer exists: the times are printed with the bytes
// written and as a share of the book poll interval at the default pacing
// (7 calls a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "market/bet_tools.h"
#include "bench/support/temporary_home.h"
#include "exchange/betfair_ng.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr double kPollIntervalUs = 1e6 / 7;
constexpr int kMarkets = 30;
constexpr int kRunners = 15;
constexpr int kFirstMarket = 456700000;

std::shared_ptr<pelkBetfairNg> benchClient()
{
    useTemporaryHome();
    return pelkBetfairNg::instance();
}

double priceAt(int index) { return *ladderPrices::shared().getOdds(index); }

void fillRunner(pelkRunners& runner, int seed)
{
    for (int i = 0; i < kLadderSteps; ++i) {
        const double size = 2 + (i * 37 + seed) % 900 + 0.17;
        (i < 200 ? runner.backPrices : runner.layPrices)[priceAt(i)] = size;
        runner.tradedVolume[priceAt(i)] = 10 * size;
    }
    runner.set_mLastPriceMatched(priceAt(200));
    runner.set_mTotalAmountMatched(100000 + seed * 13.5);
}

// An open, described market in play with `runners` runners keyed from
// `firstSelection`, their books filled from `seed` on.
void describeMarket(pelkMarket& market, const std::string& name, int runners,
                    long long firstSelection, const std::string& runnerName, int seed)
{
    market.set_mName(name);
    market.set_mMarketStatusString("open");
    market.eventTypeId = 7;
    market.numberOfWinners = 1;
    market.inPlayText = "true";
    market.catalogueLoaded = true;
    market.eventShown = true;
    for (int r = 0; r < runners; ++r) {
        const std::string key = std::to_string(firstSelection + r) + "-0";
        pelkRunners& runner = market.runners[key];
        runner.selectionId.store(key);
        runner.name.store(runnerName + std::to_string(r));
        market.catalogueOrder[r] = key;
        market.displayOrder[r] = key;
        fillRunner(runner, seed + r);
    }
}

struct Event {
    Event()
        : client(benchClient())
    {
        for (int m = 0; m < kMarkets; ++m) {
            pelkMarket* market = client->marketFind("bench", kFirstMarket + m, 1, true);
            markets.push_back(market->keepAlive());
            describeMarket(*market, "Market " + std::to_string(m), kRunners, 10000000, "Runner ",
                           m * kRunners);
            for (int r = 0; r < 3; ++r) {
                const std::string key = std::to_string(10000000 + r) + "-0";
                pelkBet& bet = *market->betCreate(m * 100 + r + 1);
                bet.apiCalls = pelkBet::kOwnBetMark;
                bet.selectionId = key;
                bet.betType = r % 2;
                bet.price = priceAt(190 + r * 4);
                bet.unmatchedSize = 5;
                bet.matchedSize = 3;
                bet.averagePriceMatched = bet.price;
                bet.status = 5;
            }
            market->rebuildRunnerBooks();
            if (!list.empty())
                list += ",";
            list += std::to_string(kFirstMarket + m);
            market->unlock();
        }
        pelkMarket* first = markets.front().get();
        first->lock();
        auto stop = std::make_shared<pelkBetTools>();
        stop->mSelectionId = "10000000-0";
        stop->mStopLoss = true;
        stop->mStopLossPrice = priceAt(210);
        stop->mStopLossStake = 5;
        first->addTool(stop);
        first->unlock();
    }

    // Five sizes and the last traded price of the ladder market move.
    void move(int round)
    {
        pelkMarket& market = *markets.front();
        market.lock();
        for (int r = 0; r < 5; ++r) {
            pelkRunners& runner = market.runners[std::to_string(10000000 + r) + "-0"];
            runner.backPrices[priceAt(195 + r)] += 1 + round % 3;
        }
        market.runners["10000000-0"].set_mLastPriceMatched(priceAt(200 + round % 3));
        market.rebuildRunnerBooks();
        market.unlock();
    }

    std::string poll(bool delta, double& us)
    {
        const auto start = std::chrono::steady_clock::now();
        std::string reply = gApp.getEventMarketData(delta, 20, "H", 1000, kFirstMarket, 1, 10000000,
                                                    0, list, 0, "B");
        us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
        return reply;
    }

    std::shared_ptr<pelkBetfairNg> client;
    std::vector<std::shared_ptr<pelkMarket>> markets;
    std::string list;
};

void BM_EventPoll(benchmark::State& state)
{
    Event event;
    double full = 0, delta = 0;
    double fullBytes = 0, deltaBytes = 0;
    int round = 0;
    for (auto _ : state) {
        fullBytes = static_cast<double>(event.poll(false, full).size());
        event.move(++round);
        deltaBytes = static_cast<double>(event.poll(true, delta).size());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["full_us"] = full / n;
    state.counters["delta_us"] = delta / n;
    state.counters["full_bytes"] = fullBytes;
    state.counters["delta_bytes"] = deltaBytes;
    state.counters["full_of_poll_pct"] = 100 * full / n / kPollIntervalUs;
    state.counters["delta_of_poll_pct"] = 100 * delta / n / kPollIntervalUs;
}
BENCHMARK(BM_EventPoll)->Unit(benchmark::kMicrosecond);

// The web poll rows' case without the socket: one market of 20 or 40 runners
// listed, its first runner on the event ladder, a full reply every poll and
// a book move every tenth (books come far less often than polls).
void BM_EventPollOneMarket(benchmark::State& state)
{
    const int runners = static_cast<int>(state.range(0));
    const std::shared_ptr<pelkBetfairNg> client = benchClient();
    constexpr int kNumber = kFirstMarket + 1000;
    pelkMarket* market = client->marketFind("bench", kNumber + runners, 1, true);
    const std::shared_ptr<pelkMarket> kept = market->keepAlive();
    describeMarket(*market, "One market", runners, 20000000, "Runner number ", 0);
    market->rebuildRunnerBooks();
    market->unlock();
    const std::string list = std::to_string(kNumber + runners);
    double bytes = 0;
    int round = 0;
    for (auto _ : state) {
        if (++round % 10 == 0) {
            kept->lock();
            pelkRunners& runner = kept->runners["20000000-0"];
            runner.backPrices[priceAt(195)] += 1;
            runner.set_mLastPriceMatched(priceAt(200 + round % 3));
            kept->rebuildRunnerBooks();
            kept->unlock();
        }
        const std::string reply = gApp.getEventMarketData(false, 20, "H", 1000, kNumber + runners,
                                                          1, 20000000, 0, list, 0, "B");
        bytes = static_cast<double>(reply.size());
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_EventPollOneMarket)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
