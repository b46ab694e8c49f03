#pragma once
// Frees of many pool blocks at once (see doc_pool.h).
#include <cstdint>

#include "foundation/doc/doc_pool.h"

namespace pelkDocPool {

// A freed block waiting in its slab for reuse.
struct FreeBlock {
    FreeBlock* next;
};

// Frees many blocks, as a document's clear does, with one update of a
// slab's counts per run of blocks from one slab instead of two atomic
// operations per block. The blocks go back when the run ends (a block of
// another slab), at flush(), or when the batch ends. One thread per batch.
class ReleaseBatch {
public:
    // Blocks of `kind` (told apart only without the pool, where a
    // document's node blocks are not plain malloc blocks).
    explicit ReleaseBatch(Kind blocks = smallBlocks)
        : kind(blocks)
    {
    }
    ~ReleaseBatch() { flush(); }
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

#ifdef PELK_DOC_POOL_OFF
    void release(void* block) noexcept;  // frees at once
#else
    void release(void* block) noexcept
    {
        if (!block)
            return;
        void* owner =
            reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) & ~(slabBytes - 1));
        if (owner != slab)
            startRun(owner);
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = static_cast<FreeBlock*>(first);
        if (!first)
            last = freed;
        first = freed;
        ++count;
    }
#endif
    void flush() noexcept;

private:
    // Ends the current run and starts one in `owner`'s slab.
    void startRun(void* owner) noexcept;

    [[maybe_unused]] Kind kind;
    void* slab = nullptr;
    void* first = nullptr;  // the run, linked through the freed blocks
    void* last = nullptr;
    int64_t count = 0;
};

}  // namespace pelkDocPool
