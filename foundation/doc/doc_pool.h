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
#include <cstdint>

namespace pelkDocPool {

enum Kind { nodeBlocks, cellBlocks };
constexpr size_t nodeBlockSize = 208;
constexpr size_t cellBlockSize = 32;

// Null when no memory is left.
void* allocate(Kind kind, size_t size) noexcept;
void release(Kind kind, void* block) noexcept;

// A block of `bytes` (freed with std::free) whose pages are faulted in
// at once, not one by one as they are first written: for a large text's
// copy and large slabs. Null when no memory is left.
void* allocatePrefaulted(size_t bytes) noexcept;

// A parse takes its nodes from the pool in creation order, and the pool
// hands out a slab's blocks in address order, so the nodes a walk or a
// search reaches next mostly lie a few blocks on: starts loading their
// first two lines. Only a hint; any address will do.
inline void prefetchNodesAhead(const void* node)
{
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(node) + 4 * nodeBlockSize;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
}

}  // namespace pelkDocPool
