#pragma once
// Fixed-size block pools for the document model's nodes and list cells.
// A parsed reply makes one node per value (the node carries its own list
// cells; separate cells are for the rare lists that cannot borrow one); the
// general allocator would spend more time freeing them than the parser
// takes to build them. Each thread keeps a small cache of free blocks and trades
// batches with one shared list under a lock, so blocks may be freed on any
// thread. Slabs are never returned to the system: the pool keeps the
// high-water mark of live nodes.
//
// Under AddressSanitizer the pools hand every request to malloc and free,
// so use-after-free and leaks of nodes stay visible.
#include <cstddef>

namespace pelkDocPool {

enum Kind { nodeBlocks, cellBlocks };
constexpr size_t nodeBlockSize = 208;
constexpr size_t cellBlockSize = 32;

// Null when no memory is left.
void* allocate(Kind kind, size_t size) noexcept;
void release(Kind kind, void* block) noexcept;

}  // namespace pelkDocPool
