/*
 * Puts OVPriceMap and a std::map through the same calls and compares them after each step.
 * sameLevels walks both in each direction, and position turns iterators of the two containers into
 * offsets that can be compared. PriceSource draws the prices, amounts and operations from a seed,
 * so the seed and step in a failure's trace lead back to the same run. Two smaller tests cover
 * building from lists and NaN prices.
 */
#include "market/price_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The price map against std::map<double, double>, the store it replaces:
// random runs of every operation the code uses must leave both holding the
// same levels (keys compared bit for bit, so -0 and 0 stay apart) and give
// the same answers and iterator positions.
namespace {

using Reference = std::map<double, double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool sameBits(double a, double b)
{
    // With == the two zeros would pass as equal and a NaN would differ from itself. Comparing bits
    // shows which zero was kept as the key and lets a NaN key match.
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

::testing::AssertionResult sameLevels(const OVPriceMap& map, const Reference& reference)
{
    // Sizes come first because the walk below is bounded by the reference alone and would run past
    // the end of a shorter map.
    if (map.size() != reference.size() || map.empty() != reference.empty())
        return ::testing::AssertionFailure()
               << "size " << map.size() << " against " << reference.size();
    auto level = map.begin();
    for (const auto& [price, amount] : reference) {
        if (!sameBits(level->first, price) || !sameBits(level->second, amount))
            return ::testing::AssertionFailure()
                   << "level " << std::distance(map.begin(), level) << ": " << level->first
                   << " -> " << level->second << " against " << price << " -> " << amount;
        ++level;
    }
    auto back = map.rbegin();
    for (auto expected = reference.rbegin(); expected != reference.rend(); ++expected, ++back)
        if (!sameBits(back->first, expected->first))
            return ::testing::AssertionFailure() << "reverse walk differs at " << expected->first;
    return ::testing::AssertionSuccess();
}

template <typename Map, typename It>
long position(const Map& map, It it)
{
    // Both arguments of distance need one type, and begin() of a const map gives a const_iterator.
    // The end iterator comes out as the size, so a price that was not found can be compared too.
    return static_cast<long>(std::distance(map.begin(), typename Map::const_iterator(it)));
}

// Prices that collide often, with the ladder's steps, both zeros and the
// infinities among them.
class PriceSource {
public:
    explicit PriceSource(unsigned seed)
        : mRandom(seed)
    {
    }

    double price()
    {
        static const double odd[] = {0.0, -0.0, kInf, -kInf, 1000.5, -5, 1e300};
        if (pick(20) == 0)
            return odd[pick(std::size(odd))];
        // 300 prices from 1.00 to 3.99; with 400 steps in a run, many draws hit a level that is
        // already there.
        return 1.0 + 0.01 * static_cast<double>(pick(300));
    }
    double amount() { return static_cast<double>(pick(10000)) / 100; }
    // n must not be 0. The standard fixes the sequence of mt19937, so a seed gives the same draws
    // with any library.
    unsigned pick(size_t n) { return static_cast<unsigned>(mRandom() % n); }

private:
    std::mt19937 mRandom;
};

}  // namespace

TEST(PriceMap, RandomRunsMatchTheMap)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        PriceSource source(seed);
        OVPriceMap map;
        Reference reference;
        for (int step = 0; step < 400; ++step) {
            const double price = source.price();
            const double amount = source.amount();
            const unsigned op = source.pick(14);
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op "
                         + std::to_string(op) + " price " + std::to_string(price));
            switch (op) {
            case 0:
                map[price] += amount;
                reference[price] += amount;
                break;
            case 1: {
                // For a price already present nothing is stored: made is false and the old amount
                // stays, which the comparison after the switch confirms.
                const auto [at, made] = map.try_emplace(price, amount);
                const auto [expectedAt, expectedMade] = reference.try_emplace(price, amount);
                EXPECT_EQ(made, expectedMade);
                EXPECT_EQ(position(map, at), position(reference, expectedAt));
                break;
            }
            case 2: {
                const auto [at, made] =
                    source.pick(2) ? map.emplace(price, amount) : map.insert({price, amount});
                const auto [expectedAt, expectedMade] = reference.emplace(price, amount);
                EXPECT_EQ(made, expectedMade);
                EXPECT_EQ(position(map, at), position(reference, expectedAt));
                break;
            }
            case 3: EXPECT_EQ(map.erase(price), reference.erase(price)); break;
            case 4: {
                const auto found = map.find(price);
                const auto expected = reference.find(price);
                // This has to stop the test on a mismatch, because erasing an end iterator is
                // undefined.
                ASSERT_EQ(position(map, found), position(reference, expected));
                if (expected != reference.end()) {
                    const auto next = map.erase(found);
                    const auto expectedNext = reference.erase(expected);
                    EXPECT_EQ(position(map, next), position(reference, expectedNext));
                }
                break;
            }
            case 5:
                EXPECT_EQ(position(map, map.lower_bound(price)),
                          position(reference, reference.lower_bound(price)));
                EXPECT_EQ(position(map, map.upper_bound(price)),
                          position(reference, reference.upper_bound(price)));
                break;
            case 6:
                EXPECT_EQ(map.count(price), reference.count(price));
                EXPECT_EQ(map.contains(price), reference.contains(price));
                if (reference.contains(price))
                    EXPECT_TRUE(sameBits(map.at(price), reference.at(price)));
                else
                    EXPECT_THROW(map.at(price), std::out_of_range);
                break;
            case 7:
                // Clears on about one step in 140, so a run has time to build up levels but also
                // starts again from empty.
                if (source.pick(10) == 0) {
                    map.clear();
                    reference.clear();
                }
                break;
            case 8: {
                // A book's levels in price order: each one above the last.
                const double next = (reference.empty() ? 1.0 : reference.rbegin()->first) + 0.01;
                // An empty book starts at 1.01. A top level of 1e300 or infinity swallows the
                // added 0.01, so the write then replaces the amount of that same level.
                map[next] = amount;
                reference[next] = amount;
                break;
            }
            case 9: {
                const double limit = source.amount();
                EXPECT_EQ(
                    erase_if(map, [limit](const auto& level) { return level.second < limit; }),
                    std::erase_if(reference,
                                  [limit](const auto& level) { return level.second < limit; }));
                break;
            }
            case 10: {
                // The copy has to be independent: if the change to it reached the original, the
                // comparison after the switch would fail.
                OVPriceMap copy = map;
                EXPECT_TRUE(copy == map);
                copy[price] += 1;
                Reference referenceCopy = reference;
                referenceCopy[price] += 1;
                EXPECT_EQ(copy == map, referenceCopy == reference);
                break;
            }
            // Operations 11 to 13 all land here, which makes plain assignment the most frequent
            // one.
            default:
                map[price] = amount;
                reference[price] = amount;
                break;
            }
            // Stops at the first difference, so the trace names the step that caused it and not a
            // later one.
            ASSERT_TRUE(sameLevels(map, reference));
        }
    }
}

// Building from a list keeps the first of equal prices and any order, as
// the map's list constructor does.
TEST(PriceMap, ListBuildsAsTheMap)
{
    // In the third list 2.0 keeps the amount 1, and -0.0, which came before 0.0, stays the key
    // with the amount 4. Four levels remain of the six pairs.
    const std::vector<std::vector<std::pair<double, double>>> lists = {
        {},
        {{3.0, 50}, {2.98, 1500}},
        {{2.0, 1}, {2.0, 2}, {1.5, 3}, {-0.0, 4}, {0.0, 5}, {kInf, 6}},
        {{1.01, 1}, {1.02, 2}, {1.03, 3}},
    };
    for (const auto& list : lists) {
        OVPriceMap map;
        Reference reference;
        for (const auto& level : list) {
            map.insert(level);
            reference.insert(level);
        }
        EXPECT_TRUE(sameLevels(map, reference));
    }
    EXPECT_TRUE(sameLevels(OVPriceMap{{3.0, 50}, {2.98, 1500}, {3.0, 7}},
                           Reference{{3.0, 50}, {2.98, 1500}, {3.0, 7}}));
}

// A NaN price is equivalent to every price under <: in an empty map it
// becomes the one key that takes every later price; in a map with levels it
// lands on the lowest. No input path makes one, but the store must not
// answer otherwise than the map did.
TEST(PriceMap, NaNPricesLandWhereTheMapPutsThem)
{
    // In the first run NaN stays the only key and gathers 1 + 2 + 4 + 8 = 15. In the second the
    // first NaN adds 4 to the level 2.0, then 1.5 becomes the lowest and takes the last NaN's 16
    // on top of its own 8.
    const std::vector<std::vector<double>> runs = {
        {kNaN, 2.0, 3.0, 1.5},
        {2.0, 3.0, kNaN, 1.5, kNaN},
        {kNaN},
    };
    for (const auto& run : runs) {
        OVPriceMap map;
        Reference reference;
        double amount = 1;
        for (const double price : run) {
            map[price] += amount;
            reference[price] += amount;
            // Doubling gives each price its own power of two, so a level's sum tells exactly which
            // prices landed on it.
            amount *= 2;
            ASSERT_TRUE(sameLevels(map, reference));
            EXPECT_EQ(map.count(kNaN), reference.count(kNaN));
            // 2.5 is in none of the runs, so it is found only where a NaN key answers for it.
            EXPECT_EQ(position(map, map.find(2.5)), position(reference, reference.find(2.5)));
        }
    }
}
