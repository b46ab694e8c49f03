/*
 * Drives OVRunnerOrder and a std::map side by side through the same writes, erases, lookups,
 * copies and list assignments, with the map's behaviour as the expected result. A seeded generator
 * supplies the positions, the keys and the choice of operation, so a failing run can be repeated
 * from its seed. sameOrder compares the two stores after each random step and after each fill of
 * the fixed cases. orderIndex turns iterators into counts, because iterators of different
 * containers cannot be compared with each other. An operation added for one store must be applied
 * to the other in the same step.
 */
#include "market/runner_order.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The runner order against std::map<int, std::string>, the store it
// replaces: random runs of every operation the code uses must leave both
// holding the same entries and give the same answers and iterator positions.
namespace {

using OrderMap = std::map<int, std::string>;

::testing::AssertionResult sameOrder(const OVRunnerOrder& order, const OrderMap& reference)
{
    // The sizes must agree before the walk below, which advances the order's iterator once per map
    // entry and would otherwise run past its end.
    if (order.size() != reference.size() || order.empty() != reference.empty())
        return ::testing::AssertionFailure()
               << "size " << order.size() << " against " << reference.size();
    auto entry = order.begin();
    for (const auto& [position, key] : reference) {
        if (entry->first != position || entry->second != key)
            return ::testing::AssertionFailure()
                   << "entry " << std::distance(order.begin(), entry) << ": " << entry->first
                   << " -> '" << entry->second << "' against " << position << " -> '" << key << "'";
        ++entry;
    }
    return ::testing::AssertionSuccess();
}

template <typename Map, typename It>
long orderIndex(const Map& map, It it)
{
    // Building a const_iterator first lets both iterator kinds in, and an end iterator comes out
    // as the number of entries.
    return static_cast<long>(std::distance(map.begin(), typename Map::const_iterator(it)));
}

// Positions that collide often, negative ones and the int limits among
// them; runner keys with the empty one.
class OrderSource {
public:
    explicit OrderSource(unsigned seed)
        : mRandom(seed)
    {
    }

    int position()
    {
        // About one draw in twenty comes from this list; the rest fall in -10 to 49, few enough
        // that 400 steps hit the same positions again and again.
        static const int odd[] = {INT_MIN, INT_MAX, -1, 0, 1000};
        if (pick(20) == 0)
            return odd[pick(std::size(odd))];
        // The cast comes before the subtraction: a draw of 3 gives -7, where unsigned arithmetic
        // would wrap.
        return static_cast<int>(pick(60)) - 10;
    }
    std::string key()
    {
        if (pick(15) == 0)
            return "";
        // Keys run from "10-0" to "59-2".
        return std::to_string(pick(50) + 10) + "-" + std::to_string(pick(3));
    }
    unsigned pick(size_t n) { return static_cast<unsigned>(mRandom() % n); }

private:
    std::mt19937 mRandom;
};

}  // namespace

TEST(RunnerOrder, RandomRunsMatchTheMap)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        OrderSource source(seed);
        OVRunnerOrder order;
        OrderMap reference;
        for (int step = 0; step < 400; ++step) {
            const int at = source.position();
            const std::string key = source.key();
            // Values 0 to 7 pick a case below and 8 to 11 fall to the default, so about a third of
            // the steps are plain writes.
            const unsigned op = source.pick(12);
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op "
                         + std::to_string(op) + " position " + std::to_string(at));
            switch (op) {
            // Reading an absent position adds an empty key to both stores, which the size check at
            // the end of the step then sees.
            case 0: EXPECT_EQ(order[at], reference[at]); break;  // a read that makes an entry
            case 1: EXPECT_EQ(order.erase(at), reference.erase(at)); break;
            case 2: {
                const auto found = order.find(at);
                const auto expected = reference.find(at);
                // A fatal check, because the lines below dereference and erase through found,
                // which must not be the end when the map's iterator is not.
                ASSERT_EQ(orderIndex(order, found), orderIndex(reference, expected));
                if (expected != reference.end()) {
                    EXPECT_EQ(found->second, expected->second);
                    const auto next = order.erase(found);
                    const auto expectedNext = reference.erase(expected);
                    EXPECT_EQ(orderIndex(order, next), orderIndex(reference, expectedNext));
                }
                break;
            }
            case 3:
                if (reference.contains(at))
                    EXPECT_EQ(order.at(at), reference.at(at));
                else
                    EXPECT_THROW(order.at(at), std::out_of_range);
                break;
            case 4:
                // Clearing happens in about one step in 120, so the stores have time to grow
                // between clears.
                if (source.pick(10) == 0) {
                    order.clear();
                    reference.clear();
                }
                break;
            case 5: {
                // A book's order: each position after the last.
                const int last = reference.empty() ? -1 : reference.rbegin()->first;
                // INT_MAX + 1 would overflow, so no entry is appended after that position. An
                // empty store starts at position 0.
                if (last != INT_MAX) {
                    order[last + 1] = key;
                    reference[last + 1] = key;
                }
                break;
            }
            case 6: {
                OVRunnerOrder copy = order;
                EXPECT_TRUE(copy == order);
                // Alters or creates an entry in the copy only. If the copy shared storage with the
                // order, the comparison after the switch would fail.
                copy[at] += "x";
                OrderMap referenceCopy = reference;
                referenceCopy[at] += "x";
                EXPECT_EQ(copy == order, referenceCopy == reference);
                EXPECT_EQ(copy != order, referenceCopy != reference);
                break;
            }
            case 7:
                if (source.pick(20) == 0) {
                    const int other = source.position();
                    const std::string otherKey = source.key();
                    // The list replaces all earlier entries and names one position twice: the
                    // first key stays, unlike repeated writes through [].
                    order = {{at, key}, {other, otherKey}, {at, otherKey}};
                    reference = {{at, key}, {other, otherKey}, {at, otherKey}};
                }
                break;
            default:
                order[at] = key;
                reference[at] = key;
                break;
            }
            // Stops the whole test at the first difference, as later steps would only repeat it.
            ASSERT_TRUE(sameOrder(order, reference));
        }
    }
}

// The cases the readers of orders meet: positions out of order, negative,
// repeated (the last key written stays), empty keys, a list with repeated
// positions (the first stays), and an order cleared then filled again.
TEST(RunnerOrder, EdgeCasesAsTheMap)
{
    // Held as vectors of pairs so that the repeats and the order of writing survive; a map here
    // would drop them.
    const std::vector<std::vector<std::pair<int, std::string>>> fills = {
        {},
        {{2, "12-0"}, {0, "10-0"}, {1, "11-0"}},
        {{-3, "13-0"}, {-7, "17-0"}, {0, "10-0"}, {-3, "23-0"}},
        {{0, ""}, {1, ""}, {0, "10-0"}, {5, ""}},
        {{INT_MAX, "1-0"}, {INT_MIN, "2-0"}, {0, "3-0"}},
    };
    for (const auto& fill : fills) {
        OVRunnerOrder order;
        OrderMap reference;
        // The second round refills an order that has already held the same entries and been
        // cleared.
        for (int round = 0; round < 2; ++round) {
            order.clear();
            reference.clear();
            EXPECT_TRUE(order.empty());
            for (const auto& [at, key] : fill) {
                order[at] = key;
                reference[at] = key;
            }
            EXPECT_TRUE(sameOrder(order, reference));
        }
    }
    // Position 3 keeps "a" here, while in the fills above the second write to -3 leaves "23-0".
    EXPECT_TRUE(sameOrder(OVRunnerOrder{{3, "a"}, {-1, "b"}, {3, "c"}, {0, ""}},
                          OrderMap{{3, "a"}, {-1, "b"}, {3, "c"}, {0, ""}}));

    OVRunnerOrder order = {{1, "11-0"}, {0, "10-0"}};
    OrderMap reference = {{1, "11-0"}, {0, "10-0"}};
    // Assigning a list drops positions 0 and 1 instead of merging with them.
    order = {{4, "14-0"}};
    reference = {{4, "14-0"}};
    EXPECT_TRUE(sameOrder(order, reference));
    EXPECT_EQ(order.begin()->second, "14-0");
    const auto& [first, firstKey] = *order.begin();
    EXPECT_EQ(first, 4);
    EXPECT_EQ(firstKey, "14-0");
}
