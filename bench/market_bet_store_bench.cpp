// One full pass linking 50 bets in progress to their exchange bets among
// 2,000 (the walk the views and the tools tick make), against the same
// rules written the way a user would: the bets in a vector, each entry
// looked for with std::find_if and std::min_element.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "market/market_bets.h"
#include "market/market_services.h"

namespace {

// The registered names at the end spell out 2000x50, so they have to change together with these
// two sizes.
constexpr int kBets = 2000;
constexpr int kEntries = 50;

// Bet i: runner i % 20, side i % 2, price from the ladder's middle, stakes
// that make most bets non-candidates for most entries.
void describeBet(int i, pelkBet& bet)
{
    // Bet 25 becomes id 1025, runner "5-0", side 1, price 2.50 and size 5. Runner, price and size
    // together repeat only after 20 * 37 * 11 = 8,140 bets, so no two of the 2,000 agree in all
    // three.
    bet.betId = 1000 + i;
    bet.selectionId = std::to_string(i % 20) + "-0";
    bet.betType = i % 2;
    bet.price = 2.0 + (i % 37) * 0.02;
    bet.size = 2 + (i % 11);
    bet.status = 4;
}

// The price cycle is 31 here against 37 for the bets. Entries 0 to 30 therefore have a bet equal
// in runner, side, size and price, while entries 31 to 49 have none and exercise the search for a
// better price.
void describeEntry(int k, pelkBetsInProgress& entry)
{
    entry.active = true;
    entry.selectionId = std::to_string(k % 20) + "-0";
    entry.betType = k % 2;
    entry.price = 2.0 + (k % 31) * 0.02;
    entry.size = 2 + (k % 11);
    entry.requestedSize = entry.size;
}

void unlink(std::vector<pelkBetsInProgress>& entries)
{
    for (pelkBetsInProgress& entry : entries)
        entry.betId = entry.linkedBetId = 0;
}

void BM_StorePass(benchmark::State& state)
{
    pelkMarketServices::installExchange(nullptr, nullptr, [] { return 2.0; });
    // The store is given pointers into this vector, so it must not grow after the entries are
    // added. Being declared before the store, it also outlives it.
    std::vector<pelkBetsInProgress> entries(kEntries, pelkBetsInProgress(false));
    marketBets store(1, 1);
    for (int i = 0; i < kBets; ++i)
        describeBet(i, *store.betCreate(1000 + i));
    for (int k = 0; k < kEntries; ++k) {
        describeEntry(k, entries[k]);
        store.addInProgress(&entries[k]);
    }
    for (auto _ : state) {
        // Links left by the previous pass would change the work of the next one, so they are
        // undone on both sides while the clock is stopped.
        state.PauseTiming();
        unlink(entries);
        for (auto& [id, bet] : store.betsById)
            bet->toolLink = 0;
        state.ResumeTiming();

        int linked = 0;
        // Both locks are taken once per pass, not once per entry, and their cost is part of the
        // measured time.
        store.lock();
        store.progressLock.lock();
        for (pelkBetsInProgress* entry : store.inProgress)
            linked += store.betFind(entry) != nullptr;
        store.progressLock.unlock();
        store.unlock();
        benchmark::DoNotOptimize(linked);
    }
    store.clear();
}

pelkBet* peerFind(std::vector<pelkBet>& bets, pelkBetsInProgress& entry)
{
    // A bet that already carries a toolLink is out, so one bet cannot serve two entries in a pass.
    const auto candidate = [&](const pelkBet& bet) {
        return bet.status != 1 && bet.status != 2 && bet.toolLink == 0
               && bet.selectionId == entry.selectionId && bet.locked == entry.locked
               && bet.betType == entry.betType
               && (looseCompare(bet.size, entry.size)
                   || looseCompare(bet.size, entry.requestedSize));
    };
    auto found = std::find_if(bets.begin(), bets.end(), [&](const pelkBet& bet) {
        return candidate(bet) && bet.price == entry.price;
    });
    if (found == bets.end()) {
        // Bets that do not qualify get 1e9. Entry 32, side 0 at 2.02, has no equal price; of the
        // bets with its exact size the nearest higher one is bet 1792 at 2.32.
        const auto distance = [&](const pelkBet& bet) {
            const bool better = bet.betType == 0 ? bet.price > entry.price && bet.price != 1000
                                                 : bet.price < entry.price && bet.price != 1.01;
            return candidate(bet) && better ? std::abs(bet.price - entry.price) : 1e9;
        };
        found = std::min_element(bets.begin(), bets.end(), [&](const pelkBet& a, const pelkBet& b) {
            return distance(a) < distance(b);
        });
        // std::min_element returns some element even when none qualifies, so the 1e9 mark has to
        // be checked too.
        if (found == bets.end() || distance(*found) >= 1e9)
            return nullptr;
    }
    found->toolLink = entry.inProgressId;
    entry.betId = entry.linkedBetId = found->betId;
    return &*found;
}

void BM_PeerPass(benchmark::State& state)
{
    std::vector<pelkBet> bets(kBets);
    for (int i = 0; i < kBets; ++i)
        describeBet(i, bets[i]);
    std::vector<pelkBetsInProgress> entries(kEntries, pelkBetsInProgress(false));
    for (int k = 0; k < kEntries; ++k)
        describeEntry(k, entries[k]);
    for (auto _ : state) {
        state.PauseTiming();
        unlink(entries);
        for (pelkBet& bet : bets)
            bet.toolLink = 0;
        state.ResumeTiming();

        int linked = 0;
        for (pelkBetsInProgress& entry : entries)
            linked += peerFind(bets, entry) != nullptr;
        benchmark::DoNotOptimize(linked);
    }
}

BENCHMARK(BM_StorePass)->Name("bet_store_pass_2000x50/ours");
BENCHMARK(BM_PeerPass)->Name("bet_store_pass_2000x50/peer");

}  // namespace
