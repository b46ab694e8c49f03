// The ladder texts kept between polls against none kept: two markets built
// and changed alike, one of which loses its kept texts before every poll,
// must get the same replies byte for byte through moving windows, two slots
// on one runner, a slot moved to another runner, off-tick and out-of-range
// prices, renames, currency and training switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/ladder_twin_fixture.h"

namespace {

class LadderMemoTwin : public LadderTwinTest {
protected:
    LadderMemoTwin()
        : LadderTwinTest(7411, 7412)
    {
    }

    void poll(int rows, std::string* tops, bool delta, const std::string& hedge, int step)
    {
        const std::string body = LadderTwinTest::poll(rows, tops, delta, hedge, step);
        withRows += body.find("<row>") != std::string::npos;
    }

    int withRows = 0;  // replies that wrote rows
};

TEST_F(LadderMemoTwin, KeptTextsEqualFreshOnesThroughEveryChange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> odd = {0.5,  1.0,    1.005,     1.0149, 2.013,
                                     3.33, 999.99, 1000.0001, 1500,   inf};
    std::mt19937 random(107);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string tops[6] = {"1000", "120", "200", "1000", "1000", "1000"};
    int rows = 20;
    for (int step = 0; step < 160; ++step) {
        const int what = pick(10);
        const std::string key = kLadderTwinKeys[pick(3)];
        if (what <= 3) {  // the book moves
            const int centre = 20 + pick(300);
            const double amount = 1 + pick(500);
            const double price = pick(4) == 0 ? odd[static_cast<size_t>(pick(10))]
                                              : ladderTwinPriceAt(centre + pick(9) - 4);
            const int side = pick(3);
            change([&](pelkMarket& market) {
                pelkRunners& runner = market.runners[key];
                (side == 0   ? runner.layPrices
                 : side == 1 ? runner.backPrices
                             : runner.tradedVolume)[price] = amount;
                runner.bestBackPrice = ladderTwinPriceAt(centre);
                runner.set_mLastPriceMatched(ladderTwinPriceAt(centre + 1));
                runner.set_mTotalAmountMatched(runner.mTotalAmountMatched.peek() + amount);
            });
        } else if (what == 4) {  // a window moves
            tops[pick(3)] = std::to_string(pick(360) - 5);
            rows = 10 + pick(30);
        } else if (what == 5) {  // a slot moves to another runner
            const int slot = pick(3);
            for (long long number : numbers)
                put(number, slot, key);
        } else if (what == 6) {
            const std::string name = "Renamed " + std::to_string(step);
            change([&](pelkMarket& market) { market.runners[key].name.store(name); });
        } else if (what == 7) {
            const char* currency = pick(2) == 0 ? "" : "EUR";
            change([&](pelkMarket& market) { market.set_mCurrencyCode(currency); });
        } else if (what == 8) {
            gBetSimulator = !gBetSimulator;
        } else {  // the book is cleared
            change([&](pelkMarket& market) {
                pelkRunners& runner = market.runners[key];
                runner.layPrices.clear();
                runner.backPrices.clear();
                runner.tradedVolume.clear();
            });
        }
        const bool delta = pick(4) != 0;
        const char* hedges[] = {"", "1", "2"};
        poll(rows, tops, delta, hedges[pick(3)], step);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(withRows, 80);
}

}  // namespace
