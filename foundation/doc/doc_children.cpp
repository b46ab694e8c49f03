#include "foundation/doc/doc_children.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/doc/doc_pool.h"

namespace {
// Arrays of up to this many children are blocks of the document model's
// pool, whose memory goes back to the system once their documents are
// freed; larger ones come from the general allocator.
constexpr int32_t firstCapacity =
    static_cast<int32_t>(pelkDocPool::cellBlockSize / sizeof(pelkXMLNode*));
constexpr int32_t pooledCapacity = static_cast<int32_t>(
    pelkDocPool::blockSizes[pelkDocPool::kindCount - 1] / sizeof(pelkXMLNode*));

// The pool's kind for an array of `capacity` pointers (at most
// pooledCapacity).
pelkDocPool::Kind poolKind(int32_t capacity)
{
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(pelkXMLNode*);
    size_t kind = pelkDocPool::cellBlocks;
    while (pelkDocPool::blockSizes[kind] < bytes)
        ++kind;
    return static_cast<pelkDocPool::Kind>(kind);
}

pelkXMLNode** allocateItems(int32_t capacity) noexcept
{
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(pelkXMLNode*);
    void* block = capacity <= pooledCapacity ? pelkDocPool::allocate(poolKind(capacity), bytes)
                                             : std::malloc(bytes);
    return static_cast<pelkXMLNode**>(block);
}

void freeItems(pelkXMLNode** items, int32_t capacity) noexcept
{
    if (capacity <= pooledCapacity)
        pelkDocPool::release(poolKind(capacity), items);
    else
        std::free(items);
}
}  // namespace

bool pelkNodeChildren::reserve(int32_t wanted) noexcept
{
    if (wanted <= capacity)
        return true;
    if (wanted < firstCapacity)
        wanted = firstCapacity;
    else if (wanted < pooledCapacity)
        wanted = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(wanted)));
    pelkXMLNode** grown = nullptr;
    if (capacity > pooledCapacity) {
        grown = static_cast<pelkXMLNode**>(
            std::realloc(items, static_cast<size_t>(wanted) * sizeof(pelkXMLNode*)));
        if (!grown)
            return false;
    } else {
        grown = allocateItems(wanted);
        if (!grown)
            return false;
        if (count)
            std::memcpy(grown, items, static_cast<size_t>(count) * sizeof(pelkXMLNode*));
        if (items)
            freeItems(items, capacity);
    }
    items = grown;
    capacity = wanted;
    return true;
}

bool pelkNodeChildren::grow() noexcept
{
    if (capacity > INT32_MAX / 2)
        return false;
    return reserve(capacity ? capacity * 2 : firstCapacity);
}

bool pelkNodeChildren::insertAt(int position, pelkXMLNode* node) noexcept
{
    if (count == capacity && !grow())
        return false;
    const int32_t at = position <= 0 ? 0 : (position >= count ? count : position);
    std::memmove(items + at + 1, items + at,
                 static_cast<size_t>(count - at) * sizeof(pelkXMLNode*));
    items[at] = node;
    ++count;
    return true;
}

int pelkNodeChildren::indexOf(const pelkXMLNode* node) const
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == node)
            return i;
    return -1;
}

void pelkNodeChildren::eraseAt(int position) noexcept
{
    std::memmove(items + position, items + position + 1,
                 static_cast<size_t>(count - position - 1) * sizeof(pelkXMLNode*));
    --count;
}

bool pelkNodeChildren::erase(const pelkXMLNode* node) noexcept
{
    for (int32_t at = count - 1; at >= 0; --at)
        if (items[at] == node) {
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
    if (count > INT32_MAX - other.count || !reserve(count + other.count))
        return false;
    std::memcpy(items + count, other.items,
                static_cast<size_t>(other.count) * sizeof(pelkXMLNode*));
    count += other.count;
    other.reset();
    return true;
}

void pelkNodeChildren::moveTo(pelkNodeChildren& into) noexcept
{
    if (&into == this)
        return;
    into.reset();
    into.items = std::exchange(items, nullptr);
    into.count = std::exchange(count, 0);
    into.capacity = std::exchange(capacity, 0);
}

void pelkNodeChildren::reset() noexcept
{
    if (items)
        freeItems(items, capacity);
    items = nullptr;
    count = 0;
    capacity = 0;
}
