#pragma once
// Frees of many pool blocks at once (see doc_pool.h).
#include <cstdint>

namespace pelkDocPool {

// Frees many blocks, as a document's clear does, with one update of a
// slab's counts per run of blocks from one slab instead of two atomic
// operations per block. The blocks go back when the run ends (a block of
// another slab), at flush(), or when the batch ends. One thread per batch.
class ReleaseBatch {
public:
    ReleaseBatch() = default;
    ~ReleaseBatch() { flush(); }
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

    void release(void* block) noexcept;
    void flush() noexcept;

private:
    void* slab = nullptr;
    void* first = nullptr;  // the run, linked through the freed blocks
    void* last = nullptr;
    int64_t count = 0;
};

}  // namespace pelkDocPool
