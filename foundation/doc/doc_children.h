#pragma once
// A node's children: one array of pointers, in order. The array never owns
// the children (their document does); it owns only its own memory, so a
// node's child list depends on no other node's life. Grows by doubling
// from a block of the document model's pool; a parse appends to it as a
// caller's childAdd does. Not thread-safe: one thread at a time per node.
#include <cstdint>

class pelkXMLNode;

class pelkNodeChildren {
public:
    constexpr pelkNodeChildren() = default;
    ~pelkNodeChildren() { reset(); }
    pelkNodeChildren(const pelkNodeChildren&) = delete;
    pelkNodeChildren& operator=(const pelkNodeChildren&) = delete;

    int size() const { return count; }
    bool empty() const { return count == 0; }
    pelkXMLNode* operator[](int i) const { return items[i]; }
    pelkXMLNode* const* begin() const { return items; }
    pelkXMLNode* const* end() const { return items + count; }
    pelkXMLNode* back() const { return items[count - 1]; }

    // False when no memory is left (the list is unchanged).
    bool push_back(pelkXMLNode* node) noexcept
    {
        if (count == capacity && !grow())
            return false;
        items[count++] = node;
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
    void pop_back() noexcept { --count; }
    int indexOf(const pelkXMLNode* node) const;
    // Appends every child of `other`, which is left empty; false when no
    // memory is left (both unchanged).
    bool takeAll(pelkNodeChildren& other) noexcept;
    // Hands the whole list over to `into` (emptied first), leaving this one
    // empty: lets a caller walk children that may unlink themselves.
    void moveTo(pelkNodeChildren& into) noexcept;
    // Frees the array: the list is empty.
    void reset() noexcept;

private:
    bool grow() noexcept;
    bool reserve(int32_t wanted) noexcept;

    pelkXMLNode** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
