#pragma once
// A node's children: one array of pointers, in order. The array never owns
// the children (their document does); it owns only its own memory, so a
// node's child list depends on no other node's life. Grows by doubling
// from a block of the document model's pool; a parse appends to it as a
// caller's childAdd does. Not thread-safe: one thread at a time per node.
//
// One pointer in the node: the count and capacity head the array's block,
// so a leaf spends 8 bytes on its (absent) children and a walk finds a
// small array's count and first items in one cache line. A list that has
// never held a child points at a shared empty head, so reading its count
// needs no test for a missing block.
#include <cstdint>

class pelkXMLNode;
namespace pelkDocPool {
class ReleaseBatch;
}

class pelkNodeChildren {
public:
    constexpr pelkNodeChildren() = default;
    ~pelkNodeChildren() { reset(); }
    pelkNodeChildren(const pelkNodeChildren&) = delete;
    pelkNodeChildren& operator=(const pelkNodeChildren&) = delete;

    int size() const { return block->count; }
    bool empty() const { return size() == 0; }
    // False while the list has never held a child (it owns no memory).
    bool allocated() const { return block != none(); }
    pelkXMLNode* operator[](int i) const { return items()[i]; }
    pelkXMLNode* const* begin() const { return items(); }
    pelkXMLNode* const* end() const { return items() + block->count; }
    pelkXMLNode* back() const { return items()[block->count - 1]; }

    // False when no memory is left (the list is unchanged).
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
    int indexOf(const pelkXMLNode* node) const;
    // Appends every child of `other`, which is left empty; false when no
    // memory is left (both unchanged).
    bool takeAll(pelkNodeChildren& other) noexcept;
    // Hands the whole list over to `into` (emptied first), leaving this one
    // empty: lets a caller walk children that may unlink themselves.
    void moveTo(pelkNodeChildren& into) noexcept;
    // Frees the array: the list is empty.
    void reset() noexcept;
    // The same, a pooled array going back through a batch (a document's
    // clear frees its nodes and their arrays in runs): a first array, of
    // the nodes' kind, through `nodeKind`, a larger one through `larger`.
    void reset(pelkDocPool::ReleaseBatch& nodeKind, pelkDocPool::ReleaseBatch& larger) noexcept;

private:
    // The array's block: this head, then `capacity` pointers.
    struct Block {
        int32_t count;
        int32_t capacity;
    };
    static_assert(sizeof(Block) == sizeof(pelkXMLNode*));

    pelkXMLNode** items() const { return reinterpret_cast<pelkXMLNode**>(block + 1); }
    int32_t capacity() const { return block->capacity; }
    bool grow() noexcept;
    bool reserve(int32_t wanted) noexcept;

    // The head of every list that has never held a child: count and
    // capacity 0, so the first append grows the list. Shared by all
    // threads; constant, so a stray write to it faults at once.
    static const Block noBlock;
    static constexpr Block* none() { return const_cast<Block*>(&noBlock); }

    Block* block = none();
};

inline constexpr pelkNodeChildren::Block pelkNodeChildren::noBlock{0, 0};
