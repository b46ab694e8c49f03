#pragma once
// Byte blocks: the bytes of a blob value. A block travels as a unique
// pointer that the receiver owns; a null pointer means "no block", which is
// not the same as an empty block.
#include <cstddef>
#include <memory>
#include <vector>

using pelkByteBlock = std::vector<unsigned char>;
using pelkByteBlockPtr = std::unique_ptr<pelkByteBlock>;

// A new block holding a copy of `length` bytes at `bytes` (null bytes with a
// length of 0 give an empty block).
pelkByteBlockPtr pelkMakeByteBlock(const void* bytes, size_t length);
