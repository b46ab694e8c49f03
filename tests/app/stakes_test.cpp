// The stake set record the request handler hands to the application.
#include "app/stakes.h"

#include <gtest/gtest.h>

// Covers the stake set record as a plain value: a new one reads back empty, indexes outside its
// buttons are ignored on write and read as empty, and a copy shares nothing with its source.
TEST(OVStakes, NewRecordIsEmpty)
{
    const OVStakes set;
    EXPECT_EQ(set.getName(), "");
    for (int i = 0; i < OVStakes::kButtons; ++i)
        EXPECT_EQ(set.at(i), "") << i;
}

TEST(OVStakes, OnlyButtonsZeroToSevenExist)
{
    OVStakes set;
    for (int i = 0; i < OVStakes::kButtons; ++i)
        set.setValue(i, "b" + std::to_string(i));
    // The neighbours of the valid range and both ends of int; the lowest is written as a
    // subtraction because 2147483648 does not fit an int.
    for (int outside : {-1, 8, 1000, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(outside);
        set.setValue(outside, "x");
        EXPECT_EQ(set.at(outside), "");
    }
    for (int i = 0; i < OVStakes::kButtons; ++i)
        EXPECT_EQ(set.at(i), "b" + std::to_string(i));
}

TEST(OVStakes, CopiesAreIndependent)
{
    OVStakes first;
    first.setName("A");
    first.setValue(0, "1");
    OVStakes copy = first;
    copy.setName("B");
    copy.setValue(0, "2");
    copy.setValue(7, "8");
    EXPECT_EQ(first.getName(), "A");
    EXPECT_EQ(first.at(0), "1");
    EXPECT_EQ(first.at(7), "");
    EXPECT_EQ(copy.getName(), "B");
    EXPECT_EQ(copy.at(0), "2");

    OVStakes assigned;
    assigned = copy;
    copy.setValue(7, "9");
    EXPECT_EQ(assigned.at(7), "8");
}
