// The ladder slots' kept header texts against none kept: two markets built
// and changed alike, one of which loses its kept texts before every poll,
// must get the same replies byte for byte while the header's figures change
// one at a time: silk, race card (cloth, stall, jockey, form, racing or
// not), last traded price, weight of money, hedge, position, matched amount
// and net stake.
#include <gtest/gtest.h>

#include <cmath>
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

class LadderHeaderTwin : public LadderTwinTest {
protected:
    LadderHeaderTwin()
        : LadderTwinTest(7415, 7416)
    {
    }

    void poll(int rows, std::string* tops, bool delta, const std::string& hedge, int step)
    {
        const std::string body = LadderTwinTest::poll(rows, tops, delta, hedge, step);
        withHeader += body.find("<hedgedBetValue>") != std::string::npos;
    }

    int withHeader = 0;  // replies that wrote a hedge
};

TEST_F(LadderHeaderTwin, KeptHeadersEqualFreshOnesAsEachFigureChanges)
{
    std::mt19937 random(109);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
    const char* silks[] = {"", "c1.png", "]]>x.png", "c2.png"};
    const char* texts[] = {"", "J. Rider", "A <b> ]]> &", "1-2-3"};
    for (int step = 0; step < 300; ++step) {
        const int what = pick(13);
        const std::string key = kLadderTwinKeys[pick(3)];
        const int value = pick(4);
        const double amount = pick(5) == 0 ? 0 : (pick(2000) - 1000) / 7.0;
        change([&](pelkMarket& market) {
            pelkRunners& runner = market.runners[key];
            switch (what) {
            case 0: runner.silksURL.store(silks[value]); break;
            case 1:
                market.eventTypeId = value == 0 ? 1 : value == 1 ? 7 : value == 2 ? 13 : 4339;
                break;
            case 2:
                runner.saddleCloth.store(value * 3);
                runner.stallDraw.store(value - 1);
                break;
            case 3: runner.jockeyName.store(texts[value]); break;
            case 4: runner.form.store(texts[3 - value]); break;
            case 5:
                runner.set_mLastPriceMatched(value == 0 ? 0 : ladderTwinPriceAt(40 + value * 50));
                break;
            case 6:
                runner.backAmountTop10 = value == 0 ? 0 : amount;
                runner.layAmountTop10 = value == 1 ? 0 : amount * 2;
                break;
            case 7:  // the hedge follows the position
                runner.runnerProfitIfWin = amount;
                runner.runnerProfitIfLose = value == 0 ? amount : -amount / 3;
                break;
            case 8:
                runner.marketProfitIfWin = amount;
                market.numberOfWinners = value == 0 ? 2 : 1;
                break;
            case 9: runner.set_mTotalAmountMatched(value == 0 ? 0 : std::fabs(amount) * 1e4); break;
            case 10:
                runner.backStakeMatched = value == 0 ? 0 : std::fabs(amount);
                runner.layStakeMatched = value == 1 ? 0 : std::fabs(amount) * 1.5;
                break;
            case 11: market.set_mCurrencyCode(value < 2 ? "" : "EUR"); break;
            default: runner.name.store("Renamed " + std::to_string(value)); break;
            }
        });
        if (what == 12) {  // a slot put again takes the new name
            const int slot = pick(3);
            for (long long number : numbers)
                put(number, slot, key);
        }
        const char* hedges[] = {"", "1", "2"};
        poll(20, tops, pick(4) != 0, hedges[pick(3)], step);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(withHeader, 60);
}

}  // namespace
