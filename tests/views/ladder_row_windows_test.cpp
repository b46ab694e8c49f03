// A ladder window shows each of its rows as the whole ladder shows that row:
// books with prices on, between and just off every tick, below the lowest
// and above the highest, read through windows of every size and place,
// including ones that end on the ladder's two edges, in each hedge mode.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "market/ladder_prices.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

constexpr int kWindowsMarket = 7263;
constexpr const char* kWindowsKeys[] = {"11-0", "22-0"};

class LadderRowWindows : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ovviews::ladderSleep = [](int) {};
        market = follow(kWindowsMarket);
        ASSERT_NE(market, nullptr);
        openRace(*market, kWindowsKeys);
        std::string number = std::to_string(kWindowsMarket);
        std::string exchangeId = "1";
        std::string selection = kWindowsKeys[0];
        ovviews::addLadder(number, exchangeId, selection, 0);
    }
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        if (market != nullptr)
            market->unlock();
        ViewsTest::TearDown();
    }

    // Slot 0's rows of a full reply, by row index; its top row into `top`.
    std::map<int, std::string> rows(int count, int centre, const std::string& hedge,
                                    int* top = nullptr)
    {
        std::string tops[6] = {std::to_string(centre)};
        std::string status;
        const std::string reply =
            ovviews::getLadderPricesXML(market, count, hedge, tops, status, false);
        std::map<int, std::string> out;
        const std::string kTop = "<topRowIndex>";
        if (top != nullptr && reply.find(kTop) != std::string::npos)
            *top = std::stoi(reply.substr(reply.find(kTop) + kTop.size()));
        const std::string kIndex = "<rowIndex>";
        for (std::size_t at = reply.find("<row>"); at != std::string::npos;
             at = reply.find("<row>", at + 1)) {
            const std::size_t end = reply.find("</row>", at);
            const std::string row = reply.substr(at, end - at);
            const std::size_t index = row.find(kIndex);
            if (index == std::string::npos)
                continue;
            out[std::stoi(row.substr(index + kIndex.size()))] = row;
        }
        return out;
    }

    pelkMarket* market = nullptr;
};

TEST_F(LadderRowWindows, EachRowAsTheWholeLadderShowsIt)
{
    const ladderPrices& ladder = ladderPrices::shared();
    std::mt19937 random(107);
    pelkRunners& runner = market->runners[kWindowsKeys[0]];
    const auto amount = [&] { return static_cast<double>(random() % 100000) / 100 + 0.01; };
    for (int i = 0; i < kLadderSteps; ++i) {
        const double tick = *ladder.getOdds(i);
        const double offsets[] = {0, 0.004, -0.004, 0.005, -0.005, 0.0051, -0.0051};
        const double price = tick + offsets[random() % std::size(offsets)];
        if (random() % 3 != 0)
            runner.backPrices[price] = amount();
        if (random() % 3 != 0)
            runner.layPrices[price + 0.001] = amount();
        if (random() % 2 != 0)
            runner.tradedVolume[price] = amount() * 1000;
    }
    for (double off : {1000.5, 1001.0, 5000.0, 1e9, 1.0, 0.5, 1.009})
        runner.tradedVolume[off] = amount() * 1000;
    runner.backPrices[1000.0] = 3;
    runner.layPrices[1.01] = 4;
    runner.bestBackPrice = 2.5;
    runner.bestLayPrice = 2.52;
    // No last traded price: its row's marks follow the polls before.
    runner.mLastPriceMatched.store(0);
    runner.set_mTotalAmountMatched(1e7);
    runner.runnerProfitIfWin = 12.5;
    runner.runnerProfitIfLose = -3;
    runner.marketProfitIfWin = 7;
    runner.backStakeMatched = 10;

    for (const char* hedge : {"", "H", "P"}) {
        // The whole ladder: two windows of all its rows, one from each edge.
        std::map<int, std::string> whole = rows(kLadderSteps, 0, hedge);
        for (const auto& [index, row] : rows(kLadderSteps, kLadderSteps - 1, hedge)) {
            const auto [at, added] = whole.emplace(index, row);
            ASSERT_TRUE(added || at->second == row) << at->second << "\n" << row;
        }
        ASSERT_GT(whole.size(), 300U) << hedge;
        const int centres[] = {0, 1, 2, 9, 10, 11, 174, 175, 338, 339, 340, 347, 348, 349};
        for (int count : {1, 2, 3, 19, 20, 21, 99, 349}) {
            for (int centre : centres) {
                SCOPED_TRACE(std::string("hedge '") + hedge + "' rows " + std::to_string(count)
                             + " centre " + std::to_string(centre));
                int top = -1;
                const std::map<int, std::string> window = rows(count, centre, hedge, &top);
                ASSERT_GE(top, 0);
                ASSERT_FALSE(window.empty());
                for (const auto& [index, row] : window) {
                    const auto same = whole.find(index);
                    ASSERT_NE(same, whole.end()) << index;
                    EXPECT_EQ(row, same->second);
                }
                // No row of the whole ladder missing from the window's rows.
                for (auto it = whole.lower_bound(top); it != whole.end() && it->first < top + count;
                     ++it)
                    EXPECT_TRUE(window.count(it->first)) << it->first;
            }
        }
    }
}

}  // namespace
