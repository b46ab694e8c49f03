/*
 * Copies raw bytes into a newly allocated block; null bytes give an empty block whatever the
 * length.
 */
#include "platform/byte_block.h"

pelkByteBlockPtr pelkMakeByteBlock(const void* bytes, size_t length)
{
    auto block = std::make_unique<pelkByteBlock>();
    if (bytes != nullptr && length > 0) {
        const auto* first = static_cast<const unsigned char*>(bytes);
        block->assign(first, first + length);
    }
    return block;
}
