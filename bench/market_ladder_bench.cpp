// Price-ladder look-ups and one ladder refresh, against the way a user would
// write them: std::lower_bound over the price table, and a std::map keyed by
// price holding the rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "market/ladder.h"
#include "market/ladder_prices.h"

namespace {

// On-tick and off-tick prices in a scattered order, each asked twice in a
// row the way the ladder view asks (so the cache has something to serve).
std::vector<double> lookUpPrices()
{
    std::vector<double> prices;
    for (int k = 0; k < kLadderSteps; ++k) {
        const int i = (k * 97) % kLadderSteps;
        const double off = (k % 3 == 0) ? 0.0 : (k % 3 == 1 ? -0.004 : 0.003);
        prices.push_back(lPrices[i] + off);
        prices.push_back(lPrices[i] + off);
    }
    return prices;
}

int peerIndex(double price)
{
    const double* begin = lPrices;
    const double* end = lPrices + kLadderSteps;
    // Descending table: the last price that is >= price.
    const double* above = std::upper_bound(begin, end, price, std::greater<double>());
    if (above == begin)
        return kLadderLowestIndex;
    int index = static_cast<int>(above - begin) - 1;
    if (lPrices[index] != price && lPrices[index] - price > 0.005 && index < kLadderLowestIndex)
        ++index;
    return index;
}

void lookUps(benchmark::State& state, bool useCache)
{
    const std::vector<double> prices = lookUpPrices();
    const ladderPrices& ladder = ladderPrices::shared();
    for (auto _ : state)
        for (const double price : prices)
            benchmark::DoNotOptimize(ladder.getIndex(price, useCache));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(prices.size()));
}

void peerLookUps(benchmark::State& state)
{
    const std::vector<double> prices = lookUpPrices();
    for (auto _ : state)
        for (const double price : prices)
            benchmark::DoNotOptimize(peerIndex(price));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(prices.size()));
}

void BM_GetIndexCached(benchmark::State& state) { lookUps(state, true); }
void BM_GetIndexUncached(benchmark::State& state) { lookUps(state, false); }

BENCHMARK(BM_GetIndexCached)->Name("getIndex_cached_1t/ours")->Threads(1);
BENCHMARK(peerLookUps)->Name("getIndex_cached_1t/peer")->Threads(1);
BENCHMARK(BM_GetIndexCached)->Name("getIndex_cached_4t/ours")->Threads(4);
BENCHMARK(peerLookUps)->Name("getIndex_cached_4t/peer")->Threads(4);
BENCHMARK(BM_GetIndexUncached)->Name("getIndex_uncached_1t/ours")->Threads(1);
BENCHMARK(peerLookUps)->Name("getIndex_uncached_1t/peer")->Threads(1);
BENCHMARK(BM_GetIndexUncached)->Name("getIndex_uncached_4t/ours")->Threads(4);
BENCHMARK(peerLookUps)->Name("getIndex_uncached_4t/peer")->Threads(4);

// One ladder refresh: clear the pad, gather an amount for every ladder
// price by price, then compare each row with the ladder's and copy the
// changed values across.
int refreshLadder(pelkLadderScratchPad& pad, pelkLadder& ladder, double shift)
{
    pad.clear();
    for (int i = 0; i < kLadderSteps; ++i) {
        pelkLadderRow& row = pad[lPrices[i]];
        row.backMoney = i + shift;
        row.layMoney = i * 2 + shift;
    }
    int written = 0;
    for (int i = 0; i < kLadderSteps; ++i) {
        pelkLadderRow& last = ladder.rows[i];
        const pelkLadderRow& now = pad[i];
        if (now.backMoney != last.backMoney) {
            last.backMoney = now.backMoney;
            ++written;
        }
        if (now.layMoney != last.layMoney) {
            last.layMoney = now.layMoney;
            ++written;
        }
    }
    return written;
}

void BM_LadderRefresh(benchmark::State& state)
{
    static pelkLadderScratchPad pad;
    pelkLadder ladder;
    double shift = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(refreshLadder(pad, ladder, shift));
        shift = shift == 0 ? 1 : 0;
    }
}

void BM_LadderRefreshPeer(benchmark::State& state)
{
    std::map<double, pelkLadderRow> pad;
    std::map<double, pelkLadderRow> ladder;
    double shift = 0;
    for (auto _ : state) {
        pad.clear();
        for (int i = 0; i < kLadderSteps; ++i) {
            pelkLadderRow& row = pad[lPrices[peerIndex(lPrices[i])]];
            row.backMoney = i + shift;
            row.layMoney = i * 2 + shift;
        }
        int written = 0;
        for (const auto& [price, now] : pad) {
            pelkLadderRow& last = ladder[price];
            if (now.backMoney != last.backMoney) {
                last.backMoney = now.backMoney;
                ++written;
            }
            if (now.layMoney != last.layMoney) {
                last.layMoney = now.layMoney;
                ++written;
            }
        }
        benchmark::DoNotOptimize(written);
        shift = shift == 0 ? 1 : 0;
    }
}

BENCHMARK(BM_LadderRefresh)->Name("ladder_refresh/ours");
BENCHMARK(BM_LadderRefreshPeer)->Name("ladder_refresh/peer");

}  // namespace
