// A book's levels reach the runner's ladders as assigning them one by one
// into a std::map<double, double> leaves them, whatever order the book
// lists them in: the back side best first as the exchange sends it,
// ascending, shuffled, with equal prices (0 and -0 among them, each level
// keeping the first one's key and the last one's size), huge and infinite
// prices; through books that shrink to nothing and fill again, and in
// training with the simulated amounts added and taken back.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "market/market.h"
#include "market/market_services.h"
#include "market/sim_price_array.h"

namespace {

using Reference = std::map<double, double>;
using Levels = std::vector<std::pair<double, double>>;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The map the levels leave when assigned in the book's order.
Reference assigned(const Levels& levels)
{
    Reference map;
    for (const auto& [price, size] : levels)
        map[price] = size;
    return map;
}

// Keys and amounts compared bit for bit, so 0 and -0 stay apart.
::testing::AssertionResult sameLevels(const pelkRunners::PriceMap& map, const Reference& expected)
{
    const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
    if (map.size() != expected.size())
        return ::testing::AssertionFailure() << map.size() << " levels against " << expected.size();
    auto level = map.begin();
    for (const auto& [price, size] : expected) {
        if (bits(level->first) != bits(price) || bits(level->second) != bits(size))
            return ::testing::AssertionFailure() << level->first << " -> " << level->second
                                                 << " against " << price << " -> " << size;
        ++level;
    }
    return ::testing::AssertionSuccess();
}

std::vector<ngPriceSize> entries(const Levels& levels)
{
    std::vector<ngPriceSize> out;
    for (const auto& [price, size] : levels)
        out.push_back({true, price, size});
    return out;
}

ngMarketBook bookOf(const Levels& back, const Levels& lay)
{
    ngMarketBook book;
    book.marketId = "1.777002";
    book.status = "OPEN";
    book.numberOfWinners = 1;
    ngRunner runner;
    runner.selectionId = 11;
    runner.status = "ACTIVE";
    runner.ex.availableToBack = entries(back);
    runner.ex.availableToLay = entries(lay);
    book.runners.push_back(std::move(runner));
    return book;
}

class PricesCopyOrder : public ::testing::Test {
protected:
    void SetUp() override { market.runners["11-0"].set_selectionId("11-0"); }
    void TearDown() override
    {
        gBetSimulator = false;
        pelkMarketServices::installSimulator(nullptr, nullptr, nullptr);
    }

    // Copies the book and checks both sides against the maps assigned in
    // its order, plus `added` (training amounts) on each side.
    void copyAndCheck(const Levels& back, const Levels& lay, const Reference& addedBack = {},
                      const Reference& addedLay = {})
    {
        pelkBetfairNg::copyMarketBook(market, bookOf(back, lay), true);
        Reference expectedBack = assigned(back);
        Reference expectedLay = assigned(lay);
        for (const auto& [price, amount] : addedBack)
            expectedBack[price] += amount;
        for (const auto& [price, amount] : addedLay)
            expectedLay[price] += amount;
        const pelkRunners& runner = market.runners.at("11-0");
        EXPECT_TRUE(sameLevels(runner.backPrices, expectedBack));
        EXPECT_TRUE(sameLevels(runner.layPrices, expectedLay));
        std::vector<double> backList;
        for (const auto& level : back)
            backList.push_back(level.first);
        EXPECT_EQ(runner.backPriceList, backList);  // as the book listed them
    }

    pelkMarket market{777002, 1};
};

TEST_F(PricesCopyOrder, LevelsInAnyOrderLandAsAssignedInOrder)
{
    const std::vector<Levels> sides = {
        {},
        {{2.0, 10}, {1.99, 20}, {1.98, 30}},            // best first, as sent
        {{1.98, 30}, {1.99, 20}, {2.0, 10}},            // ascending
        {{1.99, 20}, {2.0, 10}, {1.5, 7}, {1000, 3}},   // shuffled
        {{2.0, 10}, {2.0, 11}, {1.99, 20}, {2.0, 12}},  // one price thrice
        {{0.0, 1}, {-0.0, 2}, {1.01, 3}},               // both zeros: the first key
        {{-0.0, 1}, {0.0, 2}, {-0.0, 3}},               //   and the last size
        {{1e300, 5}, {kInf, 6}, {-kInf, 7}, {-3, 8}, {kInf, 9}},
    };
    for (const Levels& back : sides)
        for (const Levels& lay : {sides[1], sides[2], sides[5]}) {
            SCOPED_TRACE(::testing::PrintToString(back) + " / " + ::testing::PrintToString(lay));
            copyAndCheck(back, lay);
        }
}

TEST_F(PricesCopyOrder, RandomBooksShrinkingAndFillingAgain)
{
    std::mt19937 random(107);
    const auto price = [&] {
        static const double odd[] = {0.0, -0.0, kInf, 1e300, 1000, 1.01};
        return random() % 16 == 0 ? odd[random() % std::size(odd)]
                                  : 1.0 + 0.01 * static_cast<double>(random() % 200);
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Levels back;
        Levels lay;
        // Every fifth book is empty; the rest hold up to 40 levels a side,
        // mostly best first (the back side descending), some in any order.
        const size_t count = round % 5 == 0 ? 0 : random() % 41;
        for (size_t i = 0; i < count; ++i) {
            back.emplace_back(price(), static_cast<double>(random() % 1000) / 10);
            lay.emplace_back(price(), static_cast<double>(random() % 1000) / 10);
        }
        if (round % 3 != 0) {
            std::sort(back.begin(), back.end(), [](auto& a, auto& b) { return a.first > b.first; });
            std::sort(lay.begin(), lay.end(), [](auto& a, auto& b) { return a.first < b.first; });
        }
        copyAndCheck(back, lay);
    }
}

TEST_F(PricesCopyOrder, TrainingAmountsJoinEachBookOnce)
{
    pelkMarketServices::installSimulator(nullptr, nullptr, [](marketBets&) {});
    gBetSimulator = true;
    pelkRunners& runner = market.runners.at("11-0");
    const Levels back = {{2.0, 10}, {1.99, 20}};
    const Levels lay = {{2.02, 5}, {2.04, 6}};
    // Own amounts at a level of the book, beside it, and none.
    const int atBook = simPriceArray::getIndex(2.0);
    const int beside = simPriceArray::getIndex(1.5);
    const int atLay = simPriceArray::getIndex(2.04);
    for (int copy = 0; copy < 3; ++copy) {
        SCOPED_TRACE(copy);
        runner.simBackPrices.clear();
        runner.simLayPrices.clear();
        runner.simBackPrices[atBook] = 4 + copy;
        runner.simBackPrices[beside] = 3;
        if (copy != 1)
            runner.simLayPrices[atLay] = 2;
        Reference addedBack{{simPriceArray::priceFromIndex(atBook), 4.0 + copy},
                            {simPriceArray::priceFromIndex(beside), 3}};
        Reference addedLay;
        if (copy != 1)
            addedLay[simPriceArray::priceFromIndex(atLay)] = 2;
        copyAndCheck(back, lay, addedBack, addedLay);
        EXPECT_TRUE(sameLevels(runner.simBackAdded, addedBack));
        EXPECT_TRUE(sameLevels(runner.simLayAdded, addedLay));
    }
    // A suspended book copies no runner: the ladders, amounts included, stay.
    const OVPriceMap before = runner.backPrices;
    ngMarketBook suspended = bookOf(back, lay);
    suspended.status = "SUSPENDED";
    pelkBetfairNg::copyMarketBook(market, suspended, true);
    EXPECT_EQ(runner.backPrices, before);
}

}  // namespace
