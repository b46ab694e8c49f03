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
// pointer-sized slot is its head (count and capacity).
constexpr size_t slot = sizeof(pelkXMLNode*);
constexpr int32_t capacityOf(size_t blockBytes)
{
    return static_cast<int32_t>(blockBytes / slot - 1);
}
constexpr int32_t firstCapacity = capacityOf(pelkDocPool::cellBlockSize);
constexpr int32_t pooledCapacity = capacityOf(pelkDocPool::blockSizes[pelkDocPool::array512Blocks]);

size_t bytesFor(int32_t capacity) { return (static_cast<size_t>(capacity) + 1) * slot; }

// The pool's kind for an array of `capacity` pointers (at most
// pooledCapacity).
pelkDocPool::Kind poolKind(int32_t capacity)
{
    const size_t bytes = bytesFor(capacity);
    size_t kind = pelkDocPool::cellBlocks;
    while (pelkDocPool::blockSizes[kind] < bytes)
        ++kind;
    return static_cast<pelkDocPool::Kind>(kind);
}

void* allocateBlock(int32_t capacity) noexcept
{
    return capacity <= pooledCapacity
               ? pelkDocPool::allocate(poolKind(capacity), bytesFor(capacity))
               : std::malloc(bytesFor(capacity));
}

void freeBlock(void* block, int32_t capacity) noexcept
{
    if (capacity <= pooledCapacity)
        pelkDocPool::release(poolKind(capacity), block);
    else
        std::free(block);
}

// The capacity a list grows to when it must hold `wanted` children: the
// whole of a pool block, or doubling past them.
int32_t roundedCapacity(int32_t wanted)
{
    if (wanted <= firstCapacity)
        return firstCapacity;
    if (wanted <= pooledCapacity)
        return capacityOf(std::bit_ceil(bytesFor(wanted)));
    return wanted;
}
}  // namespace

bool pelkNodeChildren::reserve(int32_t wanted) noexcept
{
    const int32_t had = capacity();
    if (wanted <= had)
        return true;
    wanted = roundedCapacity(wanted);
    Block* grown = nullptr;
    if (had > pooledCapacity) {
        grown = static_cast<Block*>(std::realloc(block, bytesFor(wanted)));
        if (!grown)
            return false;
    } else {
        grown = static_cast<Block*>(allocateBlock(wanted));
        if (!grown)
            return false;
        grown->count = block->count;
        if (allocated()) {  // the shared empty head has nothing to copy
            std::memcpy(grown + 1, items(), static_cast<size_t>(block->count) * slot);
            freeBlock(block, had);
        }
    }
    block = grown;
    block->capacity = wanted;
    return true;
}

bool pelkNodeChildren::grow() noexcept
{
    const int32_t had = capacity();
    if (had > INT32_MAX / 2)
        return false;
    return reserve(had ? had * 2 + 1 : firstCapacity);
}

bool pelkNodeChildren::insertAt(int position, pelkXMLNode* node) noexcept
{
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

int pelkNodeChildren::indexOf(const pelkXMLNode* node) const
{
    const int32_t count = size();
    for (int32_t i = 0; i < count; ++i)
        if (items()[i] == node)
            return i;
    return -1;
}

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

bool pelkNodeChildren::takeAll(pelkNodeChildren& other) noexcept
{
    if (&other == this || other.empty())
        return true;
    if (empty()) {
        other.moveTo(*this);
        return true;
    }
    const int32_t count = size(), more = other.size();
    if (count > INT32_MAX - more || !reserve(count + more))
        return false;
    std::memcpy(items() + count, other.items(), static_cast<size_t>(more) * slot);
    block->count += more;
    other.reset();
    return true;
}

void pelkNodeChildren::moveTo(pelkNodeChildren& into) noexcept
{
    if (&into == this)
        return;
    into.reset();
    into.block = std::exchange(block, none());
}

void pelkNodeChildren::reset(pelkDocPool::ReleaseBatch& nodeKind,
                             pelkDocPool::ReleaseBatch& larger) noexcept
{
    if (!allocated())
        return;
    Block* const had = std::exchange(block, none());
    if (had->capacity > pooledCapacity)
        freeBlock(had, had->capacity);
    else
        (had->capacity == firstCapacity ? nodeKind : larger).release(had);
}

void pelkNodeChildren::reset() noexcept
{
    if (allocated())
        freeBlock(block, block->capacity);
    block = none();
}
