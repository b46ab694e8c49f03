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

#include "app/app.h"
#include "app/app_globals.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/views_fixture.h"

namespace {

constexpr long long kHeaderKept = 7415;
constexpr long long kHeaderFresh = 7416;
const char* const kHeaderKeys[] = {"11-0", "22-0", "33-0"};

double headerPriceAt(int index) { return *ladderPrices::shared().getOdds(index); }

class LadderHeaderTwin : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        OVApp::mLadderSleep = [](int) {};
        OVApp::mLadderBuildThrows = false;
        gApp.mTrainingMode = false;
        for (long long number : {kHeaderKept, kHeaderFresh}) {
            pelkMarket* market = follow(number);
            ASSERT_NE(market, nullptr);
            market->set_mName("Race");
            market->set_mCurrencyCode("");
            market->set_mMarketStatusString("open");
            market->inPlayText = "true";
            market->numberOfWinners = 1;
            market->eventTypeId = 1;
            for (int r = 0; r < 3; ++r) {
                market->catalogueOrder[r] = kHeaderKeys[r];
                market->displayOrder[r] = kHeaderKeys[r];
                pelkRunners& runner = market->runners[kHeaderKeys[r]];
                runner.selectionId.store(kHeaderKeys[r]);
                runner.name.store("Runner " + std::to_string(r));
            }
            markets.push_back(market);
            put(number, 0, kHeaderKeys[0]);
            put(number, 1, kHeaderKeys[0]);  // a second window on the same runner
            put(number, 2, kHeaderKeys[1]);
        }
    }
    void TearDown() override
    {
        OVApp::mLadderSleep = nullptr;
        gBetSimulator = false;
        for (pelkMarket* market : markets) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    static void put(long long number, int slot, const std::string& key)
    {
        std::string market = std::to_string(number);
        std::string exchangeId = "1";
        std::string selection = key;
        gApp.addLadder(market, exchangeId, selection, slot);
    }

    // One change, the same on both markets.
    template <typename Change>
    void change(Change&& apply)
    {
        for (pelkMarket* market : markets)
            apply(*market);
    }

    // The reply of each market; the second loses its kept texts first.
    void poll(int rows, std::string* tops, bool delta, const std::string& hedge, int step)
    {
        markets[1]->ladderTextMemo.reset();
        std::string status[2];
        std::string body[2];
        for (int m = 0; m < 2; ++m) {
            std::string copy[6];
            for (int s = 0; s < 6; ++s)
                copy[s] = tops[s];
            body[m] = gApp.getLadderPricesXML(markets[static_cast<size_t>(m)], rows, hedge, copy,
                                              status[m], delta);
        }
        ASSERT_EQ(body[0], body[1]) << "step " << step;
        withHeader += body[0].find("<hedgedBetValue>") != std::string::npos;
    }

    std::vector<pelkMarket*> markets;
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
        const std::string key = kHeaderKeys[pick(3)];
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
                runner.set_mLastPriceMatched(value == 0 ? 0 : headerPriceAt(40 + value * 50));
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
            for (long long number : {kHeaderKept, kHeaderFresh})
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
