#include "market/sim_price_array.h"

#include <gtest/gtest.h>

TEST(SimPriceArray, IndexAndPriceAddressTheSameSlot)
{
    simPriceArray amounts;
    for (int i = 0; i < kLadderSteps; ++i)
        EXPECT_EQ(amounts[i], 0.0);

    amounts[2.0] += 5;
    amounts[2.005] += 1;  // between 2.0 and 2.02, nearer 2.0: the same tick
    EXPECT_EQ(amounts[250], 6.0);
    amounts[1500.0] = 3;  // off the ladder: the lowest slot
    EXPECT_EQ(amounts[349], 3.0);
    EXPECT_EQ(simPriceArray::priceFromIndex(0), 1000.0);
    EXPECT_EQ(simPriceArray::priceFromIndex(250), 2.0);
    EXPECT_EQ(simPriceArray::priceFromIndex(349), 1.01);
}

TEST(SimPriceArray, AssignmentCopiesAndClearEmpties)
{
    simPriceArray source;
    source[0] = 1;
    source[349] = 2;
    simPriceArray copy;
    copy[100] = 9;
    copy = source;
    EXPECT_EQ(copy[0], 1.0);
    EXPECT_EQ(copy[349], 2.0);
    EXPECT_EQ(copy[100], 0.0);
    copy.clear();
    EXPECT_EQ(copy[0], 0.0);
    EXPECT_EQ(source[0], 1.0);
}
