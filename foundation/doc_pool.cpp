#include "foundation/doc_pool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PELK_DOC_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELK_DOC_POOL_OFF 1
#endif
#endif

namespace pelkDocPool {

#ifdef PELK_DOC_POOL_OFF

void* allocate(Kind, size_t size) noexcept { return std::malloc(size); }
void release(Kind, void* block) noexcept { std::free(block); }

#else

namespace {

constexpr size_t kinds = 2;
constexpr size_t blockSizes[kinds] = {nodeBlockSize, cellBlockSize};
constexpr int batch = 2048;           // blocks per slab and per trade
constexpr int localLimit = 4 * batch;  // a thread's cache holds at most this

// Free blocks as a stack of pointers: trades between a thread and the
// shared stack copy pointer arrays instead of chasing links through cold
// blocks.
struct Shared {
    std::mutex lock;
    std::vector<void*> blocks;
};

Shared& shared(Kind kind) {
    // Created once and never destroyed: threads may free blocks during exit.
    static Shared* const stacks = new Shared[kinds];
    return stacks[kind];
}

struct Cache {
    void* blocks[kinds][localLimit];
    int count[kinds] = {};
    bool alive = true;  // false once the thread's exit destroyed the cache

    ~Cache() {
        for (size_t k = 0; k < kinds; ++k) giveBack(static_cast<Kind>(k), count[k]);
        alive = false;
    }

    void giveBack(Kind kind, int n) {
        if (n <= 0) return;
        Shared& stack = shared(kind);
        std::lock_guard<std::mutex> guard(stack.lock);
        void** top = blocks[kind] + count[kind] - n;
        stack.blocks.insert(stack.blocks.end(), top, top + n);
        count[kind] -= n;
    }

    bool refill(Kind kind) {
        {
            Shared& stack = shared(kind);
            std::lock_guard<std::mutex> guard(stack.lock);
            const int n = static_cast<int>(std::min<size_t>(batch, stack.blocks.size()));
            if (n > 0) {
                std::memcpy(blocks[kind], stack.blocks.data() + stack.blocks.size() - n, n * sizeof(void*));
                stack.blocks.resize(stack.blocks.size() - n);
                count[kind] = n;
                return true;
            }
        }
        auto* slab = static_cast<char*>(std::malloc(blockSizes[kind] * batch));
        if (!slab) return false;
        for (int i = 0; i < batch; ++i) blocks[kind][i] = slab + blockSizes[kind] * (batch - 1 - i);
        count[kind] = batch;
        return true;
    }
};

thread_local Cache cache;

}  // namespace

void* allocate(Kind kind, size_t size) noexcept {
    if (size > blockSizes[kind]) return nullptr;
    if (!cache.alive) return std::malloc(blockSizes[kind]);  // thread exit: joins the pool when freed
    if (cache.count[kind] == 0 && !cache.refill(kind)) return nullptr;
    return cache.blocks[kind][--cache.count[kind]];
}

void release(Kind kind, void* block) noexcept {
    if (!block) return;
    if (!cache.alive) {
        Shared& stack = shared(kind);
        std::lock_guard<std::mutex> guard(stack.lock);
        stack.blocks.push_back(block);
        return;
    }
    if (cache.count[kind] == localLimit) cache.giveBack(kind, batch);
    cache.blocks[kind][cache.count[kind]++] = block;
}

#endif

}  // namespace pelkDocPool
