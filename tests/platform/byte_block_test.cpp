/*
 * Checks that a block made from raw memory keeps its own copy of the bytes, and that a zero length
 * gives an empty block instead of null.
 */
#include "platform/byte_block.h"

#include <gtest/gtest.h>

TEST(ByteBlock, CopiesTheBytes)
{
    unsigned char bytes[] = {0, 1, 0xFF, 0};
    pelkByteBlockPtr block = pelkMakeByteBlock(bytes, sizeof bytes);
    // Changed after the copy, so a block that merely pointed at the array would show 9.
    bytes[1] = 9;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*block, (pelkByteBlock{0, 1, 0xFF, 0}));
}

TEST(ByteBlock, NoBytesGiveAnEmptyBlockNotNoBlock)
{
    const pelkByteBlockPtr fromNull = pelkMakeByteBlock(nullptr, 0);
    const pelkByteBlockPtr fromZeroLength = pelkMakeByteBlock("x", 0);
    ASSERT_NE(fromNull, nullptr);
    ASSERT_NE(fromZeroLength, nullptr);
    EXPECT_TRUE(fromNull->empty());
    EXPECT_TRUE(fromZeroLength->empty());
}
