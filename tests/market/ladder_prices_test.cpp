/*
 * Checks the table of ladder prices and what is built on it: price to index and back, tick size,
 * and moving a price by ticks. Indexes run against price, from 0 at 1000 to 349 at 1.01. The first
 * test pins the table; the others compare rows of inputs with exact results. Look-ups go through
 * one shared instance, which nothing here resets between tests.
 */
#include "market/ladder_prices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const ladderPrices& ladder() { return ladderPrices::shared(); }

// Both ends are inclusive, and highIndex is the smaller number because higher prices come first.
// The band 1.01 to 2.00 holds 349 - 250 + 1 = 100 prices.
struct Band {
    double from;
    double to;
    double step;
    int highIndex;  // index of `to`
    int lowIndex;   // index of `from`
};

const Band kBands[] = {
    {1.01, 2.00, 0.01, 250, 349}, {2.02, 3.00, 0.02, 200, 249}, {3.05, 4.00, 0.05, 180, 199},
    {4.1, 6.0, 0.1, 160, 179},    {6.2, 10.0, 0.2, 140, 159},   {10.5, 20.0, 0.5, 120, 139},
    {21, 30, 1, 110, 119},        {32, 50, 2, 100, 109},        {55, 100, 5, 90, 99},
    {110, 1000, 10, 0, 89},
};

}  // namespace

TEST(LadderPrices, TableHoldsTheExchangeBands)
{
    EXPECT_EQ(lPrices[kLadderSteps], 0.0);
    for (int i = 1; i < kLadderSteps; ++i)
        EXPECT_LT(lPrices[i], lPrices[i - 1]) << "index " << i;

    for (const Band& band : kBands) {
        EXPECT_EQ(lPrices[band.highIndex], band.to);
        EXPECT_EQ(lPrices[band.lowIndex], band.from);
        for (int i = band.highIndex; i < band.lowIndex; ++i)
            EXPECT_NEAR(lPrices[i] - lPrices[i + 1], band.step, 1e-9) << "index " << i;
    }

    // Each price is the double nearest its two-decimal text.
    for (int i = 0; i < kLadderSteps; ++i) {
        // A table built by adding 0.01 repeatedly could drift in its last bits, pass the 1e-9
        // check above and still fail here.
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", lPrices[i]);
        EXPECT_EQ(lPrices[i], std::strtod(text, nullptr)) << text;
    }

    const struct {
        double price;
        int index;
    } anchors[] = {
        {1000, 0}, {100, 90}, {50, 100}, {30, 110}, {20, 120},  {10, 140},
        {6, 160},  {4, 180},  {3, 200},  {2, 250},  {1.5, 300}, {1.01, 349},
    };
    for (const auto& anchor : anchors) {
        EXPECT_EQ(*ladder().getOdds(anchor.index), anchor.price);
        EXPECT_EQ(ladder().getIndex(anchor.price, false), anchor.index);
    }
}

TEST(LadderPrices, GetIndexEdgeCases)
{
    // A price less than half a cent under a step counts as that step, as 2.016 does for 2.02;
    // otherwise it falls to the step below, so 6.39 gives 6.2 at 159. Prices off either end, NaN
    // and infinity give 349, the same answer as 1.01.
    const struct {
        double price;
        int index;
    } cases[] = {
        {1000, 0},
        {999.996, 0},
        {999.99, 1},
        {2.0, 250},
        {2.01, 250},
        {1.999, 250},
        {2.005, 250},
        {1.994, 251},
        {2.016, 249},
        {1.01, 349},
        {1.005, 349},
        {1.0, 349},
        {0, 349},
        {-3, 349},
        {1000.5, 349},
        {6.3, 159},
        {6.39, 159},
        {std::numeric_limits<double>::quiet_NaN(), 349},
        {std::numeric_limits<double>::infinity(), 349},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ladder().getIndex(c.price, false), c.index) << c.price;
        EXPECT_EQ(ladder().getIndex(c.price, true), c.index) << c.price;
    }
}

TEST(LadderPrices, CacheStartsEmptyAndFollowsTheLastLookUp)
{
    EXPECT_EQ(ladder().getIndex(0.0, true), 349);  // a zeroed cache would say 0
    EXPECT_EQ(ladder().getIndex(2.0, true), 250);
    EXPECT_EQ(ladder().getIndex(2.0, true), 250);
    EXPECT_EQ(ladder().getIndex(1000, true), 0);
    EXPECT_EQ(ladder().getIndex(1000.5, true), 349);  // not cached
    EXPECT_EQ(ladder().getIndex(1000, true), 0);
    EXPECT_EQ(ladder().getIndex(0.0, true), 349);
}

TEST(LadderPrices, IsValidPriceEdgeCases)
{
    // The result is an index, and 349 means either 1.01 or a refusal. A price may lie a little
    // above its step: 6.35 still passes as 6.2, but 6.36 is refused.
    const struct {
        double price;
        int index;
    } cases[] = {
        {1000, 0},     {1.01, 349}, {6.3, 159},
        {6.35, 159},   {6.36, 349}, {10.1, 140},
        {10.2, 349},   {20.4, 349}, {101, 349},
        {1000.1, 349}, {105, 349},  {4.16, 179},
        {0, 349},      {2.0, 250},  {std::numeric_limits<double>::quiet_NaN(), 349},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ladder().isValidPrice(c.price), c.index) << c.price;
}

TEST(LadderPrices, TickSizeEdgeCases)
{
    // A price on the edge of two bands takes the lower band's step: 100 gives 5, while 100.5 gives
    // 10.
    const struct {
        double price;
        double tick;
    } cases[] = {
        {100, 5}, {100.5, 10}, {2, 0.01}, {2.01, 0.02}, {1000, 10}, {0, 0.01}, {50, 2},
        {30, 1},  {20, 0.5},   {10, 0.2}, {6, 0.1},     {4, 0.05},  {3, 0.02}, {1.5, 0.01},
    };
    for (const auto& c : cases) {
        const double price = c.price;
        EXPECT_EQ(ladder().tickSize(price), c.tick) << c.price;
        EXPECT_EQ(price, c.price);
    }
}

TEST(LadderPrices, BetNudgeEdgeCases)
{
    // A move past an end stops there, but 0.0 comes back when the price can't move at all or ticks
    // is 0. Negative ticks reverse the direction, and the extreme int values must not overflow the
    // index arithmetic: the minimum int can't even be negated as an int.
    const struct {
        double price;
        int up;
        int ticks;
        double result;
    } cases[] = {
        {2.0, 1, 1, 2.02},
        {2.0, 0, 1, 1.99},
        {1.01, 0, 1, 0.0},
        {1000, 1, 1, 0.0},
        {1000, 0, 3, 970},
        {2.0, 1, 400, 1000},
        {2.0, 5, 0, 0.0},
        {2.0, 0, -1, 2.02},
        {2.0, 1, std::numeric_limits<int>::max(), 1000},
        {2.0, 0, std::numeric_limits<int>::max(), 1.01},
        {2.0, 1, std::numeric_limits<int>::min(), 1.01},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ladder().betNudge(c.price, c.up, c.ticks), c.result)
            << c.price << " up " << c.up << " ticks " << c.ticks;
}
