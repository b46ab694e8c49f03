// The grid's and the bets tail's runner texts kept between polls against
// none kept: two markets built and changed alike, one of which loses its
// kept texts before every poll, must get the same replies (but for the
// market number) through book and position moves, a runner taken off the
// display and put back at another place under its key, renames, withdrawals,
// currency, training and hedge offset switches.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/views/views_services.h"
#include "trading/trading_state.h"
#include "views/bets_cache.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// The kept number is swapped for the fresh one wherever its digits stand in a reply, so no other
// figure there may contain 7421.
constexpr long long kGridKept = 7421;
constexpr long long kGridFresh = 7422;
const char* const kGridKeys[] = {"11-0", "22-0", "33-0", "44-0"};

// The index must be one the ladder has, as the result is dereferenced at once; the replay asks for
// 19 to 320.
double gridPriceAt(int index) { return *ladderPrices::shared().getOdds(index); }

// Holds one market on each side: markets[0] keeps its texts and markets[1] loses them before each
// poll. The grid and the bets replies are compared separately.
class GridBetsMemoTwin : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::setTrainingFlag(false);
        gBetSimulator = false;
        std::string window = "w1";
        ViewsApp::setActiveWindow(window);
        for (long long number : {kGridKept, kGridFresh}) {
            pelkMarket* market = follow(number);
            ASSERT_NE(market, nullptr);
            openRace(*market, kGridKeys);
            markets.push_back(market);
        }
    }
    void TearDown() override
    {
        gBetSimulator = false;
        ovtrading::state().mHedgeLtpOffset = 1;
        for (pelkMarket* market : markets) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    template <typename Change>
    void change(Change&& apply)
    {
        // Both markets get the very same call, so whatever is random must be drawn before it, and
        // a switch shared by both must not be flipped inside it.
        for (pelkMarket* market : markets)
            apply(*market);
    }

    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    // Both markets' grid and bets replies; the second loses its kept
    // texts first.
    void poll(bool delta, int step)
    {
        markets[1]->gridTextMemo.reset();
        // Only the tail of the bet lists is dropped; the rest of that cache stays in both markets,
        // so a difference in the bets reply points to the tail's kept texts.
        OVBetListsCache::of(*markets[1]).tail.clear();
        std::string grid[2];
        std::string bets[2];
        const long long numbers[] = {kGridKept, kGridFresh};
        for (int m = 0; m < 2; ++m) {
            const std::string number = std::to_string(numbers[m]);
            grid[m] = ovviews::getMarketPrices(number, "1", delta, "w1");
            bets[m] = ovviews::getBets(number, "1", nullptr);
        }
        for (std::string* text : {&grid[0], &bets[0]})
            replaceAll(*text, std::to_string(kGridKept), std::to_string(kGridFresh));
        ASSERT_EQ(grid[0], grid[1]) << "step " << step;
        ASSERT_EQ(bets[0], bets[1]) << "step " << step;
        withRunners += grid[0].find("<runner>") != std::string::npos;
    }

    std::vector<pelkMarket*> markets;
    int withRunners = 0;
};

TEST_F(GridBetsMemoTwin, KeptTextsEqualFreshOnesThroughEveryChange)
{
    std::mt19937 random(107);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> hidden;  // keys taken off the display
    for (int step = 0; step < 200; ++step) {
        const int what = pick(11);
        const std::string key = kGridKeys[pick(4)];
        if (what <= 3) {  // the book and the positions move
            const int centre = 20 + pick(300);
            const double amount = 1 + pick(500);
            const double profit = pick(2000) - 1000;
            const double traded = gridPriceAt(centre + pick(3) - 1);
            change([&](pelkMarket& market) {
                // Hiding a runner only takes it out of the display order, so it is still moved,
                // renamed and withdrawn while hidden. Its kept text must be up to date when it is
                // shown again.
                pelkRunners& runner = market.runners[key];
                runner.backPrices[gridPriceAt(centre)] = amount;
                runner.layPrices[gridPriceAt(centre - 1)] = amount + 1;
                runner.bestBackPrice = gridPriceAt(centre);
                runner.bestLayPrice = gridPriceAt(centre - 1);
                runner.set_mLastPriceMatched(traded);
                runner.set_mTotalAmountMatched(runner.mTotalAmountMatched.peek() + amount);
                runner.runnerProfitIfWin = profit;
                // The three profits are different shares of one draw: 900 gives 900 on a win, -450
                // on a loss and 300 for the market, so a mixed-up field would show.
                runner.runnerProfitIfLose = -profit / 2;
                runner.marketProfitIfWin = profit / 3;
                runner.backStakeMatched = amount;
                runner.layStakeMatched = what == 0 ? amount : 0;
                runner.spBackStakeTaken = amount / 4;
                runner.set_mFarSPPrice(gridPriceAt(centre));
            });
        } else if (what == 4 && hidden.size() < 3) {  // off the display
            change([&](pelkMarket& market) {
                for (auto it = market.displayOrder.begin(); it != market.displayOrder.end(); ++it)
                    if (it->second == key) {
                        // The erase makes the iterator invalid, so the loop must end here.
                        market.displayOrder.erase(it);
                        break;
                    }
            });
            hidden.push_back(key);
        } else if (what == 5 && !hidden.empty()) {  // back, at the end
            const std::string back = hidden.back();
            hidden.pop_back();
            change([&](pelkMarket& market) {
                // A key can be in hidden twice, since a hidden runner may be drawn again. The
                // first return puts it back; the second finds it shown and must not add it once
                // more. The place 100 + step rises with each step, so step 57 puts a runner at
                // 157, behind those returned before.
                bool shown = false;
                for (const auto& [place, shownKey] : market.displayOrder)
                    shown = shown || shownKey == back;
                if (!shown)
                    market.displayOrder[100 + step] = back;
            });
        } else if (what == 6) {
            const std::string name = "Renamed " + std::to_string(step);
            change([&](pelkMarket& market) { market.runners[key].name.store(name); });
        } else if (what == 7) {
            const char* currency = pick(2) == 0 ? "" : "EUR";
            change([&](pelkMarket& market) { market.set_mCurrencyCode(currency); });
        } else if (what == 8) {
            // Flipped once, outside change: inside it the two calls would cancel each other.
            gBetSimulator = !gBetSimulator;
        } else if (what == 9) {
            ovtrading::state().mHedgeLtpOffset = pick(4);
        } else {
            const bool removed = pick(2) == 0;
            change([&](pelkMarket& market) { market.runners[key].removed = removed; });
        }
        poll(pick(3) != 0, step);
        if (HasFatalFailure())
            return;
    }
    // Of 200 polls more than half must show a runner in the grid, so the test cannot pass on
    // replies that are equal but have none.
    EXPECT_GT(withRunners, 100);
}

}  // namespace
