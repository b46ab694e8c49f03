#pragma once
// A node's children: one array of pointers, in order. The array never owns
// the children (their document does); it owns only its own memory, so a
// node's child list depends on no other node's life. Grows by doubling
// from a block of the document model's pool; a parse appends to it as a
// caller's childAdd does. Not thread-safe: one thread at a time per node.
//
// The node keeps one word for its children and its slot (pelkNodeSlot):
// a leaf's word is the slot, a node with an array's is the array, whose
// block then carries the slot in a prefix word before its head (a
// prefixed array, flagged in the head) when the node has one to keep. The
// count and capacity head the array, so a walk finds a small array's
// count and first items in one cache line. The node says which its word
// holds; a list that holds no array reads as the shared empty one.
#include <cstdint>
#include <cstdlib>

#include "foundation/doc/doc_pool_batch.h"

class pelkXMLNode;

// The node's slot: at most one of a cached number, an element text span's
// length or the extra record (the node's marks say which). The number is
// kept as its bits: a caller's store to a double then cannot be the slot's
// (nor, through the union, the child array's), so a walk that reads numbers
// into doubles keeps its child list in registers.
union pelkNodeSlot {
    uint64_t numberBits;
    int64_t spanLength;
    void* record;
};
static_assert(sizeof(pelkNodeSlot) == sizeof(void*));

// An array's block: the prefix word when prefixed, this head, then
// `capacity` pointers.
struct pelkChildBlock {
    int32_t count;
    int32_t capacity : 31;
    uint32_t prefixed : 1;
};
static_assert(sizeof(pelkChildBlock) == sizeof(pelkXMLNode*));

// The head of every list that holds no array: count and capacity 0, so
// the first append grows the list. Shared by all threads; constant, so a
// stray write to it faults at once.
inline constexpr pelkChildBlock pelkNoChildBlock{0, 0, 0};

// A read-only view of a child list, by value: what a node hands out, so a
// walk's loads of it are plain values the compiler may keep.
class pelkChildList {
public:
    constexpr explicit pelkChildList(const pelkChildBlock* head)
        : block(head)
    {
    }
    int size() const { return block->count; }
    bool empty() const { return size() == 0; }
    pelkXMLNode* operator[](int i) const { return items()[i]; }
    pelkXMLNode* const* begin() const { return items(); }
    pelkXMLNode* const* end() const { return items() + block->count; }
    pelkXMLNode* back() const { return items()[block->count - 1]; }
    int indexOf(const pelkXMLNode* node) const;

private:
    pelkXMLNode* const* items() const { return reinterpret_cast<pelkXMLNode* const*>(block + 1); }
    const pelkChildBlock* block;
};

class pelkNodeChildren {
public:
    constexpr pelkNodeChildren() = default;
    // Trivially destroyed: the owner frees the array (reset).
    pelkNodeChildren(const pelkNodeChildren&) = delete;
    pelkNodeChildren& operator=(const pelkNodeChildren&) = delete;

    pelkChildList list() const { return pelkChildList(block); }
    int size() const { return block->count; }
    bool empty() const { return size() == 0; }
    // False while the list holds no array (it owns no memory).
    bool allocated() const { return block != none(); }
    pelkXMLNode* operator[](int i) const { return items()[i]; }
    pelkXMLNode* const* begin() const { return items(); }
    pelkXMLNode* const* end() const { return items() + block->count; }
    pelkXMLNode* back() const { return items()[block->count - 1]; }

    // False when no memory is left (the list is unchanged). A prefixed
    // array stays prefixed, with its prefix word, as it grows.
    bool push_back(pelkXMLNode* node) noexcept
    {
        if (block->count == block->capacity && !grow())
            return false;
        items()[block->count++] = node;
        return true;
    }
    // Before `position`: at the front for 0 or less, at the end past it.
    bool insertAt(int position, pelkXMLNode* node) noexcept;
    // Takes out `node`, searched from the back (a subtree's erase empties
    // its parent from the back); false when the list does not hold it. For
    // a child that may sit in the list more than once (a root mounted
    // twice), indexOf and eraseAt take the first.
    bool erase(const pelkXMLNode* node) noexcept;
    void eraseAt(int position) noexcept;
    void pop_back() noexcept { --block->count; }
    int indexOf(const pelkXMLNode* node) const { return list().indexOf(node); }

    // A list that holds no array gets an empty one, prefixed when asked
    // (its prefix word zero); false when no memory is left.
    bool start(bool prefixed) noexcept;
    bool prefixed() const { return block->prefixed; }
    // The prefix word of a prefixed array.
    pelkNodeSlot& prefix() const { return reinterpret_cast<pelkNodeSlot*>(block)[-1]; }
    const pelkChildBlock* head() const { return block; }
    // Re-makes the array with a prefix word (zero), the children kept;
    // false when no memory is left (the list is unchanged).
    bool addPrefix() noexcept;
    // Hands the array over to `into` (freed first), prefix and all, leaving
    // this list without one.
    void moveTo(pelkNodeChildren& into) noexcept
    {
        if (&into == this)
            return;
        into.reset();
        into.block = block;
        block = none();
    }
    // Frees the array: the list holds none.
    void reset() noexcept
    {
        if (allocated())
            freeArray();
        block = none();
    }
    // The same, a pooled array going back through a batch (a document's
    // clear frees its nodes and their arrays in runs): a first array (the
    // pool's small kind) through `small`, a larger one through `larger`.
    void reset(pelkDocPool::ReleaseBatch& small, pelkDocPool::ReleaseBatch& larger) noexcept
    {
        if (allocated())
            release(block, small, larger);
        block = none();
    }
    // reset()'s free of the array whose head is `head` (not the shared
    // empty one), which no list holds any more. Inline: a clear frees one
    // per branch.
    static void release(const pelkChildBlock* head, pelkDocPool::ReleaseBatch& small,
                        pelkDocPool::ReleaseBatch& larger) noexcept
    {
        const bool withPrefix = head->prefixed;
        const size_t bytes = (static_cast<size_t>(head->capacity) + 1 + withPrefix) * sizeof(void*);
        void* start = const_cast<char*>(reinterpret_cast<const char*>(head))
                      - (withPrefix ? sizeof(void*) : 0);
        if (bytes <= pelkDocPool::cellBlockSize)
            small.release(start);
        else if (bytes <= pelkDocPool::blockSizes[pelkDocPool::array512Blocks])
            larger.release(start);
        else
            std::free(start);
    }

private:
    using Block = pelkChildBlock;

    pelkXMLNode** items() const { return reinterpret_cast<pelkXMLNode**>(block + 1); }
    int32_t capacity() const { return block->capacity; }
    bool grow() noexcept;
    void freeArray() noexcept;
    bool reserve(int32_t wanted) noexcept;

    static constexpr Block* none() { return const_cast<Block*>(&pelkNoChildBlock); }

    Block* block = none();

public:
    // A list without an array: empty, constant.
    static const pelkNodeChildren noList;
};

inline constexpr pelkNodeChildren pelkNodeChildren::noList{};
