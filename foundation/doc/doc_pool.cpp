#include "foundation/doc/doc_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PELK_DOC_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELK_DOC_POOL_OFF 1
#endif
#endif

namespace pelkDocPool {

void* allocatePrefaulted(size_t bytes) noexcept
{
    constexpr uintptr_t page = 4096;
    const size_t rounded = (bytes + page - 1) & ~(page - 1);
    void* block = std::aligned_alloc(page, rounded);
#ifdef MADV_POPULATE_WRITE
    if (block)  // a hint: where it fails, pages fault in as they are written
        madvise(block, rounded, MADV_POPULATE_WRITE);
#endif
    return block;
}

#ifdef PELK_DOC_POOL_OFF

void* allocate(Kind, size_t size) noexcept { return std::malloc(size); }
void release(Kind, void* block) noexcept { std::free(block); }

#else

namespace {

constexpr size_t kinds = 2;
constexpr size_t blockSizes[kinds] = {nodeBlockSize, cellBlockSize};
constexpr int batch = 2048;             // blocks per trade with the shared stack
constexpr int localLimit = 32 * batch;  // a thread's cache holds at most this (a power of 2)
// A thread's first slabs of nodes are small; one that has made this many
// is parsing large texts, and its further slabs of nodes are large.
constexpr size_t slabBytes = 64 * 1024;
constexpr int smallSlabsBeforeLarge = 16;
constexpr size_t largeSlabBytes = 2 * 1024 * 1024;
static_assert(largeSlabBytes / nodeBlockSize <= localLimit, "a slab fits in a cache");
constexpr int takeAhead = 4;  // blocks fetched ahead of their use

// Free blocks as a stack of pointers: trades between a thread and the
// shared stack copy pointer arrays instead of chasing links through cold
// blocks.
struct Shared {
    std::mutex lock;
    std::vector<void*> blocks;
};

Shared& shared(Kind kind)
{
    // Created once and never destroyed: threads may free blocks during exit.
    static Shared* const stacks = new Shared[kinds];
    return stacks[kind];
}

// A thread's free blocks, reused first in first out: a document freed in
// creation order gives the next one the same memory in the same order, so
// a reply is laid out as sequentially as a fresh heap would lay it out.
//
// Plain data, constant-initialised: every allocation and release reads it
// straight from thread-local storage, without the guard and registration
// that a thread-local object with a destructor costs on each access. The
// destructor lives in `CacheFlush`, touched once per thread.
struct Cache {
    // Allocated on first use: threads that never touch a document keep
    // their thread-local storage small.
    void** ring[kinds];
    int head[kinds];  // the next block to hand out
    int count[kinds];
    int slabsMade;  // slabs of nodes this thread made
    bool alive;     // false once the thread's exit flushed the cache

    bool ready(Kind kind);

    // Hands the `n` oldest blocks to the shared stack.
    void giveBack(Kind kind, int n)
    {
        if (n <= 0)
            return;
        Shared& stack = shared(kind);
        std::lock_guard<std::mutex> guard(stack.lock);
        for (int i = 0; i < n; ++i)
            stack.blocks.push_back(ring[kind][(head[kind] + i) & (localLimit - 1)]);
        head[kind] = (head[kind] + n) & (localLimit - 1);
        count[kind] -= n;
    }

    bool refill(Kind kind)
    {
        head[kind] = 0;
        {
            Shared& stack = shared(kind);
            std::lock_guard<std::mutex> guard(stack.lock);
            const int n = static_cast<int>(std::min<size_t>(batch, stack.blocks.size()));
            if (n > 0) {
                std::memcpy(ring[kind], stack.blocks.data() + stack.blocks.size() - n,
                            n * sizeof(void*));
                stack.blocks.resize(stack.blocks.size() - n);
                count[kind] = n;
                return true;
            }
        }
        const bool large = kind == nodeBlocks && slabsMade >= smallSlabsBeforeLarge;
        const size_t bytes = large ? largeSlabBytes : slabBytes;
        // Page-aligned, faulted in at once: every block is handed out.
        auto* slab = static_cast<char*>(allocatePrefaulted(bytes));
        if (!slab)
            return false;
        if (kind == nodeBlocks)
            ++slabsMade;
        const int slabBlocks = static_cast<int>(bytes / blockSizes[kind]);
        for (int i = 0; i < slabBlocks; ++i)
            ring[kind][i] = slab + blockSizes[kind] * i;
        count[kind] = slabBlocks;
        return true;
    }

    void* take(Kind kind)
    {
        void* block = ring[kind][head[kind]];
        head[kind] = (head[kind] + 1) & (localLimit - 1);
        --count[kind];
        // The block handed out a few calls from now is written from its
        // first byte to its last: start fetching it for writing now, so
        // building a node does not wait for its lines one by one.
        if (count[kind] > takeAhead) {
            const auto ahead = reinterpret_cast<uintptr_t>(
                ring[kind][(head[kind] + takeAhead) & (localLimit - 1)]);
            for (size_t line = 0; line < blockSizes[kind]; line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(ahead + line), 1);
        }
        return block;
    }

    void put(Kind kind, void* block)
    {
        if (count[kind] == localLimit)
            giveBack(kind, batch);
        ring[kind][(head[kind] + count[kind]) & (localLimit - 1)] = block;
        ++count[kind];
    }

    void flush()
    {
        for (size_t k = 0; k < kinds; ++k) {
            giveBack(static_cast<Kind>(k), count[k]);
            std::free(ring[k]);
            ring[k] = nullptr;
        }
        alive = false;
    }
};

constinit thread_local Cache cache = {{}, {}, {}, 0, true};

// Flushes the thread's cache to the shared stacks when the thread ends.
struct CacheFlush {
    ~CacheFlush() { cache.flush(); }
};

bool Cache::ready(Kind kind)
{
    if (ring[kind])
        return true;
    static thread_local CacheFlush flushAtExit;
    (void)&flushAtExit;  // registers the flush before the first block is cached
    ring[kind] = static_cast<void**>(std::malloc(localLimit * sizeof(void*)));
    return ring[kind] != nullptr;
}

[[gnu::noinline, gnu::cold]] void* allocateSlow(Kind kind, size_t size) noexcept
{
    if (size > blockSizes[kind])
        return nullptr;
    if (!cache.alive || !cache.ready(kind))
        return std::malloc(blockSizes[kind]);  // joins the pool when freed
    if (cache.count[kind] == 0 && !cache.refill(kind))
        return nullptr;
    return cache.take(kind);
}

[[gnu::noinline, gnu::cold]] void releaseSlow(Kind kind, void* block) noexcept
{
    if (!block)
        return;
    if (!cache.alive || !cache.ready(kind)) {
        Shared& stack = shared(kind);
        std::lock_guard<std::mutex> guard(stack.lock);
        stack.blocks.push_back(block);
        return;
    }
    cache.put(kind, block);
}

}  // namespace

// The common cases inline: a block in the cache to hand out, room in the
// cache for a freed one (a flushed cache has no ring and holds nothing).
void* allocate(Kind kind, size_t size) noexcept
{
    if (size <= blockSizes[kind] && cache.count[kind] > 0)
        return cache.take(kind);
    return allocateSlow(kind, size);
}

void release(Kind kind, void* block) noexcept
{
    if (block && cache.ring[kind] && cache.count[kind] != localLimit) {
        cache.ring[kind][(cache.head[kind] + cache.count[kind]) & (localLimit - 1)] = block;
        ++cache.count[kind];
        return;
    }
    releaseSlow(kind, block);
}

#endif

}  // namespace pelkDocPool
