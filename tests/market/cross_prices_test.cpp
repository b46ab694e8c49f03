/*
 * Checks how a market works out an offer for one runner from the prices of the others and merges
 * it into that runner's book. setBook keeps a runner's maps, lists and best prices in step, and
 * ThreeRunners wraps three such books in a market with one winner. The calls are tried singly on
 * small books first, then together through addCrossBets on deep, non-finite and random ones. The
 * rule behind the later tests is that polled levels come out of addCrossBets with the amounts they
 * had going in.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "market/ladder_prices.h"

#include "market/market.h"

namespace {

using Book = pelkRunners::PriceMap;

// Sets a runner's polled book: maps, lists best first, best prices.
void setBook(pelkRunners& runner, const Book& back, const Book& lay)
{
    runner.backPrices = back;
    runner.layPrices = lay;
    runner.backPriceList.clear();
    // The best back is the highest price and the best lay the lowest, so the back map is walked in
    // reverse and the lay map forwards. Backs of 3.0 and 3.5 give the list 3.5, 3.0.
    for (auto level = back.rbegin(); level != back.rend(); ++level)
        runner.backPriceList.push_back(level->first);
    runner.layPriceList.clear();
    for (const auto& level : lay)
        runner.layPriceList.push_back(level.first);
    // A best price of 0 stands for an empty side.
    runner.bestBackPrice = runner.backPriceList.empty() ? 0 : runner.backPriceList.front();
    runner.bestLayPrice = runner.layPriceList.empty() ? 0 : runner.layPriceList.front();
}

void expectBook(const Book& actual, const Book& expected, const char* label)
{
    // The size check has to come first and has to leave the function: the loop below moves both
    // iterators together and tests only one of them for its end.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (auto a = actual.begin(), e = expected.begin(); a != actual.end(); ++a, ++e) {
        EXPECT_EQ(a->first, e->first) << label;
        // Amounts get a tolerance because adding and taking back money can leave rounding; prices
        // are keys and must match exactly.
        EXPECT_NEAR(a->second, e->second, 1e-6) << label << " at " << a->first;
    }
}

struct ThreeRunners {
    pelkMarket market{1, 1};
    ThreeRunners(const Book& backA, const Book& layA, const Book& backB, const Book& layB,
                 const Book& backC, const Book& layC)
    {
        // With one winner the chances 1/price of all runners add up to 1, which is what lets two
        // prices determine the third.
        market.numberOfWinners = 1;
        setBook(market.runners["1-0"], backA, layA);
        setBook(market.runners["2-0"], backB, layB);
        setBook(market.runners["3-0"], backC, layC);
    }
};

}  // namespace

TEST(CrossPrices, BestOdds)
{
    pelkRunners runner;
    setBook(runner, {{3.0, 10}, {3.5, 20}}, {{3.6, 5}, {4.0, 7}});
    // Starting from -1 shows that the call really writes the amount, including the 0 for an empty
    // side at the end.
    double amount = -1;
    EXPECT_EQ(pelkMarket::getBestOdds(runner, false, amount), 3.5);
    EXPECT_EQ(amount, 20);
    EXPECT_EQ(pelkMarket::getBestOdds(runner, true, amount), 3.6);
    EXPECT_EQ(amount, 5);
    pelkRunners empty;
    EXPECT_EQ(pelkMarket::getBestOdds(empty, true, amount), 0);
    EXPECT_EQ(amount, 0);
}

TEST(CrossPrices, CrossOddsOfTheThirdRunner)
{
    const Book at4 = {{4.0, 100}};
    // Two runners at 4.0 take 1/4 + 1/4 of the chance, which leaves 1/2 and so a price of 2.0; 100
    // at 4.0 pays 400, and 400 / 2.0 is the amount of 200. At 3.0 and 5.0 the rest is 7/15, a
    // price of 2.142857 that drops to the tick 2.14, while the amount is the smaller payout over
    // the uncut price: 300 / 2.142857 = 140. Two runners at 2.0 leave no chance at all. The price
    // must also beat the runner's own, strictly; an empty own side passes for backs but not for
    // lays.
    const struct {
        const char* label;
        Book backA, backB, othersLay, ownBack, ownLay;
        bool laySide;
        bool found;
        double price, amount;
    } cases[] = {
        {"back side at 4.0 each: 2.0", at4, at4, {}, {}, {}, false, true, 2.0, 200},
        {"own back below the cross price", at4, at4, {}, {{1.9, 5}}, {}, false, true, 2.0, 200},
        {"own back at the cross price", at4, at4, {}, {{2.0, 5}}, {}, false, false, 0, 0},
        {"back side at 2.0 each: no price",
         {{2.0, 100}},
         {{2.0, 100}},
         {},
         {},
         {},
         false,
         false,
         0,
         0},
        {"off-tick price falls on the tick below",
         {{3.0, 100}},
         {{5.0, 100}},
         {},
         {},
         {},
         false,
         true,
         2.14,
         140},
        {"amount too small", {{4.0, 0.01}}, {{4.0, 0.01}}, {}, {}, {}, false, false, 0, 0},
        {"lay side, own lay above", {}, {}, at4, {}, {{2.5, 5}}, true, true, 2.0, 200},
        {"lay side, own lay at the price", {}, {}, at4, {}, {{2.0, 5}}, true, false, 0, 0},
        {"lay side, nothing of its own", {}, {}, at4, {}, {}, true, false, 0, 0},
        {"other runners with nothing on the side",
         {},
         {},
         {},
         {{3.0, 5}},
         {{3.5, 5}},
         false,
         false,
         0,
         0},
    };
    for (const auto& c : cases) {
        ThreeRunners three(c.backA, c.othersLay, c.backB, c.othersLay, c.ownBack, c.ownLay);
        double price = -1;
        double amount = -1;
        EXPECT_EQ(three.market.getCrossOdds("3-0", c.laySide, price, amount), c.found) << c.label;
        if (c.found) {
            EXPECT_DOUBLE_EQ(price, c.price) << c.label;
            EXPECT_NEAR(amount, c.amount, 1e-9) << c.label;
        }
    }
}

TEST(CrossPrices, AdjustMoneyWaitingGuards)
{
    pelkRunners runner;
    setBook(runner, {{3.0, 10}}, {{3.2, 10}});

    EXPECT_FALSE(pelkMarket::adjustMoneyWaiting(runner, true, 3.1, 5, false));   // below best lay
    EXPECT_FALSE(pelkMarket::adjustMoneyWaiting(runner, false, 3.1, 5, false));  // above best back
    expectBook(runner.layPrices, {{3.2, 10}}, "lay refused");
    expectBook(runner.backPrices, {{3.0, 10}}, "back refused");

    EXPECT_TRUE(pelkMarket::adjustMoneyWaiting(runner, true, 3.4, 5, false));
    expectBook(runner.layPrices, {{3.2, 10}, {3.4, 5}}, "lay added");
    // The best lay is 3.2, so 3.1 would be refused as above; the last argument lifts the guard.
    EXPECT_TRUE(pelkMarket::adjustMoneyWaiting(runner, true, 3.1, 5, true));  // forced
    EXPECT_EQ(runner.bestBackPrice, 3.0);

    // A level that comes to zero, up to rounding noise, goes.
    EXPECT_TRUE(pelkMarket::adjustMoneyWaiting(runner, false, 3.0, -10 + 1e-9, true));
    // 10 - 10 + 1e-9 leaves about 1e-9 on the level, which counts as nothing.
    EXPECT_TRUE(runner.backPrices.empty());
}

TEST(CrossPrices, AddCrossBetsAddsOnlyLargeOffersAndRestoresTheOthers)
{
    // For runner 1 the others stand at 4.0 and 1.5, so 1 - 1/4 - 1/1.5 = 1/12 gives the price 12,
    // and the smaller payout, 10 * 1.5 = 15, gives 15 / 12 = 1.25.
    ThreeRunners three({{4.0, 100}}, {}, {{4.0, 100}}, {}, {{1.5, 10}}, {{1.8, 10}});
    // Runners 1 and 2 get cross offers of 1.25 at 12 (not added); runner 3
    // one of 200 at 2.0 on its lay side.
    EXPECT_EQ(three.market.addCrossBets(), 3);
    expectBook(three.market.runners["1-0"].backPrices, {{4.0, 100}}, "runner 1 back");
    expectBook(three.market.runners["1-0"].layPrices, {}, "runner 1 lay");
    expectBook(three.market.runners["2-0"].backPrices, {{4.0, 100}}, "runner 2 back");
    expectBook(three.market.runners["2-0"].layPrices, {}, "runner 2 lay");
    expectBook(three.market.runners["3-0"].backPrices, {{1.5, 10}}, "runner 3 back");
    expectBook(three.market.runners["3-0"].layPrices, {{1.8, 10}, {2.0, 200}}, "runner 3 lay");
}

TEST(CrossPrices, AddCrossBetsRefusedByTheGuardLeavesTheBook)
{
    // Runner 3's best lay is now 2.2, so its cross price of 2.0 falls below it and the unforced
    // guard turns it down. The back amounts behind the offer must still be whole afterwards.
    ThreeRunners three({{4.0, 100}}, {}, {{4.0, 100}}, {}, {{1.5, 10}}, {{2.2, 10}});
    three.market.addCrossBets();
    expectBook(three.market.runners["3-0"].layPrices, {{2.2, 10}}, "runner 3 lay");
    expectBook(three.market.runners["1-0"].backPrices, {{4.0, 100}}, "runner 1 back");
}

TEST(CrossPrices, DeepBooksComeBackAsPolled)
{
    pelkMarket market(1, 1);
    market.numberOfWinners = 1;
    std::map<std::string, std::pair<Book, Book>> polled;
    for (int r = 0; r < 6; ++r) {
        Book back;
        Book lay;
        for (int level = 0; level < 5; ++level) {
            // Runner 1 has backs from 4.0 to 6.0 and lays from 7.0 to 9.0, and each further runner
            // lies 1.0 higher. The best lays of runners 2 to 6 are 8 to 12; their chances add up
            // to about 0.51, so runner 1's cross price is about 2.04, well under its own lay of
            // 7.0. That is why there are offers to find.
            back[4.0 + r + level * 0.5] = 10.0 + 3.3 * level + r;
            lay[4.0 + r + 3.0 + level * 0.5] = 7.7 + level;
        }
        const std::string key = std::to_string(r + 1) + "-0";
        setBook(market.runners[key], back, lay);
        polled[key] = {back, lay};
    }
    EXPECT_GT(market.addCrossBets(), 0);
    // Offers are added only at prices the runner did not have.
    for (const auto& [key, books] : polled) {
        const pelkRunners& runner = market.runners[key];
        for (const auto& [price, amount] : books.first)
            EXPECT_NEAR(runner.backPrices.at(price), amount, 1e-6) << key;
        for (const auto& [price, amount] : books.second)
            EXPECT_NEAR(runner.layPrices.at(price), amount, 1e-6) << key;
    }
}

// Amounts that are not finite numbers (an exchange text may carry "inf" or
// "nan") give no cross price, so the walk ends instead of spinning on a
// level it can never empty.
TEST(CrossPrices, NonFiniteAmountsMakeNoCrossPrice)
{
    const double kInfinity = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (const double bad : {kInfinity, kNaN}) {
        const Book back = {{4.0, bad}};
        const Book lay = {{4.2, bad}};
        ThreeRunners three(back, lay, back, lay, back, lay);
        double price = -1;
        double amount = -1;
        EXPECT_FALSE(three.market.getCrossOdds("3-0", false, price, amount)) << bad;
        // On the lay side 1 - 2/4.2 gives a price of about 1.91, better than the runner's own 4.2,
        // so here it is the amount alone that rules the offer out.
        EXPECT_EQ(three.market.addCrossBets(), 0) << bad;
        EXPECT_EQ(three.market.runners["3-0"].layPrices.size(), 1u) << bad;
    }
}

// A real offer comes back to the very amount polled, not to within
// rounding: the ladder writes whole units cut down, so 99.99999... of a
// polled 100 would show as 99. Books of eight runners priced so that both
// sides cross.
TEST(CrossPrices, PolledAmountsComeBackExactly)
{
    const ladderPrices& ladder = ladderPrices::shared();
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may draw differently in another one.
    std::mt19937 random(20261217);
    // With the offsets below, the ladder is asked for indexes from 60 - 1 - 2 = 57 to 150 + 2 =
    // 152. It must have a price for each, since the results are dereferenced.
    std::uniform_int_distribution<int> index(60, 150);
    std::uniform_int_distribution<int> cents(200, 60000);
    int passes = 0;
    std::vector<std::string> changed;
    for (int round = 0; round < 200; ++round) {
        pelkMarket market(1, 1);
        market.numberOfWinners = 1;
        std::map<std::string, std::pair<Book, Book>> polled;
        for (int r = 0; r < 8; ++r) {
            Book back;
            Book lay;
            const int best = index(random);
            for (int level = 0; level < 3; ++level) {
                // Backs go up from the drawn index and lays go down from just below it, so the
                // best back, at best + 2, lies above the best lay, at best - 3. Amounts run from
                // 2.00 to 600.00.
                back[*ladder.getOdds(best + level)] = cents(random) / 100.0;
                lay[*ladder.getOdds(best - 1 - level)] = cents(random) / 100.0;
            }
            const std::string key = std::to_string(r + 1) + "-0";
            setBook(market.runners[key], back, lay);
            polled[key] = {back, lay};
        }
        passes += market.addCrossBets();
        const auto compare = [&](const std::string& key, const Book& was, const Book& now) {
            for (const auto& [price, amount] : was) {
                // Plain equality on purpose: a tolerance would hide the rounding this test is
                // about. A level that has disappeared makes at() throw, which fails the test too.
                if (now.at(price) == amount)
                    continue;
                char text[96];
                // Seventeen significant digits are enough to tell any two different doubles apart.
                std::snprintf(text, sizeof text, " at %.2f: %.17g became %.17g", price, amount,
                              now.at(price));
                changed.push_back(key + text);
            }
        };
        for (const auto& [key, books] : polled) {
            compare(key, books.first, market.runners[key].backPrices);
            compare(key, books.second, market.runners[key].layPrices);
        }
    }
    EXPECT_GT(passes, 200);  // the books did cross
    // The message is built only when the check fails, so front() is not reached while the list is
    // empty.
    EXPECT_TRUE(changed.empty()) << changed.size() << " levels changed, first " << changed.front();
}
