/*
 * Manages the memory behind a node's child list: one block with a head, then the child pointers,
 * and a prefix word before the head if the node needs one. Appends and inserts reach reserve
 * through grow, which moves a full list into a larger block; start and addPrefix make blocks
 * directly. The capacity stored in the head also tells where the block came from, so it must stay
 * the one the block was allocated with. When memory runs out, the old block and its children stay
 * in place.
 */
#include "foundation/doc/doc_children.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/doc/doc_pool.h"
#include "foundation/doc/doc_pool_batch.h"

namespace {
// Arrays of up to pooledCapacity children are blocks of the document
// model's pool, whose memory goes back to the system once their documents
// are freed; larger ones come from the general allocator. A block's first
// pointer-sized slot is its head (count and capacity), after the prefix
// word of a prefixed array.
constexpr size_t slot = sizeof(pelkXMLNode*);
// With 8-byte slots, a 32-byte block holds 3 children, or 2 when prefixed.
constexpr int32_t capacityOf(size_t blockBytes, bool prefixed)
{
    return static_cast<int32_t>(blockBytes / slot - 1 - (prefixed ? 1 : 0));
}
constexpr int32_t firstCapacity(bool prefixed)
{
    return capacityOf(pelkDocPool::cellBlockSize, prefixed);
}
constexpr int32_t pooledCapacity(bool prefixed)
{
    return capacityOf(pelkDocPool::blockSizes[pelkDocPool::array512Blocks], prefixed);
}

size_t bytesFor(int32_t capacity, bool prefixed)
{
    return (static_cast<size_t>(capacity) + 1 + (prefixed ? 1 : 0)) * slot;
}

// The pool's kind for a block of `bytes` (at most the largest pooled).
pelkDocPool::Kind poolKind(size_t bytes)
{
    size_t kind = pelkDocPool::cellBlocks;
    // The loop has no bound of its own, so callers compare the capacity with pooledCapacity first.
    while (pelkDocPool::blockSizes[kind] < bytes)
        ++kind;
    return static_cast<pelkDocPool::Kind>(kind);
}

// The block's memory starts at the prefix word, if any.
void* startOf(void* head, bool prefixed)
{
    return static_cast<char*>(head) - (prefixed ? slot : 0);
}

// Returns the head, not the start of the memory, and leaves count, capacity and the prefixed flag
// for the caller to write.
void* allocateBlock(int32_t capacity, bool prefixed) noexcept
{
    const size_t bytes = bytesFor(capacity, prefixed);
    void* start = capacity <= pooledCapacity(prefixed)
                      ? pelkDocPool::allocate(poolKind(bytes), bytes)
                      : std::malloc(bytes);
    return start ? static_cast<char*>(start) + (prefixed ? slot : 0) : nullptr;
}

// Works out the allocator and pool kind again from `capacity` and `prefixed`, so both must match
// the allocation. pelkNodeChildren::release makes the same split by bytes; keep the two in step.
void freeBlock(void* head, int32_t capacity, bool prefixed) noexcept
{
    void* start = startOf(head, prefixed);
    if (capacity <= pooledCapacity(prefixed))
        pelkDocPool::release(poolKind(bytesFor(capacity, prefixed)), start);
    else
        std::free(start);
}

// The capacity a list grows to when it must hold `wanted` children: the
// whole of a pool block, or doubling past them.
int32_t roundedCapacity(int32_t wanted, bool prefixed)
{
    if (wanted <= firstCapacity(prefixed))
        return firstCapacity(prefixed);
    // For 4 children without a prefix, 40 bytes round up to 64, which gives a capacity of 7.
    if (wanted <= pooledCapacity(prefixed))
        return capacityOf(std::bit_ceil(bytesFor(wanted, prefixed)), prefixed);
    return wanted;
}
}  // namespace

bool pelkNodeChildren::reserve(int32_t wanted) noexcept
{
    const int32_t had = capacity();
    if (wanted <= had)
        return true;
    const bool withPrefix = prefixed();
    wanted = roundedCapacity(wanted, withPrefix);
    Block* grown = nullptr;
    // Above the pooled size the block came from malloc, so realloc may move it, carrying head,
    // prefix and children along. If it fails, the old block is still valid.
    if (had > pooledCapacity(withPrefix)) {
        void* start = std::realloc(startOf(block, withPrefix), bytesFor(wanted, withPrefix));
        if (!start)
            return false;
        grown = reinterpret_cast<Block*>(static_cast<char*>(start) + (withPrefix ? slot : 0));
    } else {
        grown = static_cast<Block*>(allocateBlock(wanted, withPrefix));
        if (!grown)
            return false;
        grown->count = block->count;
        grown->prefixed = withPrefix;
        if (allocated()) {  // the shared empty head has nothing to copy
            if (withPrefix)
                reinterpret_cast<pelkNodeSlot*>(grown)[-1] = prefix();
            std::memcpy(grown + 1, items(), static_cast<size_t>(block->count) * slot);
            freeBlock(block, had, withPrefix);
        }
    }
    block = grown;
    // Set last for both branches: a realloc brought the old capacity along, and a new block has
    // none yet.
    block->capacity = wanted;
    return true;
}

bool pelkNodeChildren::grow() noexcept
{
    const int32_t had = capacity();
    // The head keeps capacity in a signed 31-bit field, at most 1073741823. The largest `had` let
    // through, 536870911, gives exactly that after doubling plus one.
    if (had > INT32_MAX / 4)
        return false;
    return reserve(had ? had * 2 + 1 : firstCapacity(false));
}

bool pelkNodeChildren::start(bool withPrefix) noexcept
{
    // An array that is already there stays as it is, prefixed or not; addPrefix is what adds the
    // word to it.
    if (allocated())
        return true;
    const int32_t capacity = firstCapacity(withPrefix);
    auto* made = static_cast<Block*>(allocateBlock(capacity, withPrefix));
    if (!made)
        return false;
    made->count = 0;
    made->capacity = capacity;
    made->prefixed = withPrefix;
    block = made;
    if (withPrefix)
        prefix() = pelkNodeSlot{};
    return true;
}

bool pelkNodeChildren::addPrefix() noexcept
{
    if (prefixed())
        return true;
    if (!allocated())
        return start(true);
    const int32_t count = block->count;
    // Sized by the children held, not by the old capacity: 2 still fit a 32-byte block beside the
    // prefix, while 3 need 40 bytes and move to 64.
    const int32_t capacity = roundedCapacity(count > 0 ? count : 1, true);
    auto* made = static_cast<Block*>(allocateBlock(capacity, true));
    if (!made)
        return false;
    made->count = count;
    made->capacity = capacity;
    made->prefixed = true;
    reinterpret_cast<pelkNodeSlot*>(made)[-1] = pelkNodeSlot{};
    std::memcpy(made + 1, items(), static_cast<size_t>(count) * slot);
    freeBlock(block, block->capacity, false);
    block = made;
    return true;
}

bool pelkNodeChildren::insertAt(int position, pelkXMLNode* node) noexcept
{
    // Room is made before items() is read, because growing can move the array.
    if (size() == capacity() && !grow())
        return false;
    const int32_t count = block->count;
    const int32_t at = position <= 0 ? 0 : (position >= count ? count : position);
    pelkXMLNode** first = items();
    std::memmove(first + at + 1, first + at, static_cast<size_t>(count - at) * slot);
    first[at] = node;
    ++block->count;
    return true;
}

int pelkChildList::indexOf(const pelkXMLNode* node) const
{
    const int32_t count = size();
    for (int32_t i = 0; i < count; ++i)
        if (items()[i] == node)
            return i;
    return -1;
}

// `position` must be from 0 to count - 1; it is not checked. The array keeps its capacity even
// when its last child goes.
void pelkNodeChildren::eraseAt(int position) noexcept
{
    pelkXMLNode** first = items();
    std::memmove(first + position, first + position + 1,
                 static_cast<size_t>(block->count - position - 1) * slot);
    --block->count;
}

bool pelkNodeChildren::erase(const pelkXMLNode* node) noexcept
{
    for (int32_t at = size() - 1; at >= 0; --at)
        if (items()[at] == node) {
            eraseAt(at);
            return true;
        }
    return false;
}

// Only for a list that holds an array, since the shared empty head was never allocated. `block` is
// left dangling, and reset points it back at that head.
void pelkNodeChildren::freeArray() noexcept { freeBlock(block, block->capacity, block->prefixed); }
