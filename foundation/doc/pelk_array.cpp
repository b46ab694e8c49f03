/*
 * Keeps a singly linked list whose first node is the list object itself, so an empty list is a
 * null item with a null link, and the first item added needs no node. Appends go through the
 * cached last node, which every relinking step here must keep right. The count is adjusted while
 * it is known, set to -1 by the merges, and worked out again when the length is asked for. Further
 * nodes come from the document pool or are lent by their owners, and dropCell tells the two apart
 * whenever one leaves the list.
 */
#include "foundation/doc/pelk_array.h"

#include <new>

#include "foundation/doc/doc_pool.h"

// Cells are taken from the pool's cellBlocks class, so a field added to pelkArray must not make it
// outgrow that block size.
static_assert(sizeof(pelkArray) <= pelkDocPool::cellBlockSize);

void* pelkArray::operator new(size_t size)
{
    if (void* p = pelkDocPool::allocate(pelkDocPool::cellBlocks, size))
        return p;
    throw std::bad_alloc();
}

void* pelkArray::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return pelkDocPool::allocate(pelkDocPool::cellBlocks, size);
}

void pelkArray::operator delete(void* p) noexcept
{
    pelkDocPool::release(pelkDocPool::cellBlocks, p);
}

void pelkArray::operator delete(void* p, const std::nothrow_t&) noexcept
{
    pelkDocPool::release(pelkDocPool::cellBlocks, p);
}

void pelkArray::freeTail()
{
    pelkArray* node = next;
    next = nullptr;
    while (node) {
        pelkArray* following = node->next;
        dropCell(node);  // its link cleared first: its destructor frees nothing more
        node = following;
    }
    last = this;
}

// The cells keep their old item and link, so isFreeCell() stays false for them and they cannot be
// lent again as they are.
void pelkArray::forgetLentCells()
{
    item = nullptr;
    next = nullptr;
    last = this;
    count = 0;
}

bool pelkArray::ownCells()
{
    for (pelkArray* before = this; before->next; before = before->next) {
        pelkArray* cell = before->next;
        if (cell->count != lentCell)
            continue;
        // The replacement takes the lent cell's place before the loop steps on, so the walk
        // continues from the new node. Running out of memory here leaves a whole list with its
        // order and count unchanged.
        auto* own = new (std::nothrow) pelkArray(cell->item);
        if (!own)
            return false;
        own->next = cell->next;
        before->next = own;
        if (last == cell)
            last = own;
        // Emptied so that isFreeCell() holds again and the owner may lend the cell elsewhere.
        cell->item = nullptr;
        cell->next = nullptr;
    }
    return true;
}

pelkArray& pelkArray::clear()
{
    freeTail();
    item = nullptr;
    count = 0;
    return *this;
}

int pelkArray::length()
{
    // Counts once and caches the result. The first node counts only when it holds an item, while
    // further nodes count whatever they hold.
    if (count == -1) {
        int n = item ? 1 : 0;
        for (pelkArray* node = next; node; node = node->next)
            ++n;
        count = n;
    }
    return count;
}

void* pelkArray::push_back(void* p, pelkArray* cell)
{
    // An empty list stores the item in its own first node and leaves `cell` untouched, so the cell
    // stays free and its owner must not assume it was linked.
    if (isEmpty() && !next) {
        item = p;
        count = 1;
        return p;
    }
    cell->item = p;
    cell->next = nullptr;
    // Without this mark dropCell would delete a cell that is part of another object.
    cell->count = lentCell;
    last->next = cell;
    last = cell;
    if (count != -1)
        ++count;
    return p;
}

void* pelkArray::push_back(void* p)
{
    if (isEmpty() && !next) {
        item = p;
        count = 1;
        return p;
    }
    auto* node = new (std::nothrow) pelkArray(p);
    if (!node)
        return nullptr;
    last->next = node;
    last = node;
    if (count != -1)
        ++count;
    return p;
}

// An index past the end gives null, and a negative one gives the first item.
void* pelkArray::at(int i) const
{
    const pelkArray* node = this;
    for (; node && i > 0; --i)
        node = node->next;
    return node ? node->item : nullptr;
}

pelkArray* pelkArray::insertAt(int i, void* p)
{
    if (isEmpty() && !next)
        return push_back(p) ? this : nullptr;
    // The list object cannot move, so the old first item goes into a new node behind it and `p`
    // takes its place. Inserting X at 0 into A, B gives X in the list object, then a new node with
    // A, then B.
    if (i <= 0) {
        auto* node = new (std::nothrow) pelkArray(item);
        if (!node)
            return nullptr;
        node->next = next;
        next = node;
        item = p;
        if (last == this)
            last = node;
        if (count != -1)
            ++count;
        return this;
    }
    // Stops at the node before position i, or at the last node when i is too large. In A, B, C an
    // insert at 2 steps once to B and links in front of C; at 9 it stops at C and becomes an
    // append.
    pelkArray* before = this;
    for (int k = 1; k < i && before->next; ++k)
        before = before->next;
    if (!before->next)
        return push_back(p) ? last : nullptr;
    auto* node = new (std::nothrow) pelkArray(p);
    if (!node)
        return nullptr;
    node->next = before->next;
    before->next = node;
    if (count != -1)
        ++count;
    return node;
}

// Removes the first match only, and the item itself is not freed.
void pelkArray::erase(void* p)
{
    if (isEmpty() && !next)
        return;
    if (item == p) {
        pelkArray* second = next;
        // The first node cannot be unlinked, so the second item moves up into it and the second
        // node is dropped. A pointer held to that second node is no longer usable afterwards.
        if (second) {
            item = second->item;
            next = second->next;
            if (last == second)
                last = this;
            dropCell(second);
        } else {
            item = nullptr;
        }
        if (count != -1)
            --count;
        return;
    }
    for (pelkArray* before = this; before->next; before = before->next) {
        pelkArray* node = before->next;
        if (node->item != p)
            continue;
        before->next = node->next;
        if (last == node)
            last = before;
        dropCell(node);
        if (count != -1)
            --count;
        return;
    }
}

void* pelkArray::pop_front()
{
    if (isEmpty() && !next)
        return nullptr;
    void* first = item;
    // The item is the first one, so erase matches at once and does no walk.
    erase(first);
    return first;
}

bool pelkArray::mergeAppend(pelkArray& other)
{
    if (&other == this || (other.isEmpty() && !other.next))
        return true;
    // A list of one node has `last` pointing at itself. That address must not be carried over,
    // since `other` stays a separate object.
    pelkArray* otherLast = other.last == &other ? nullptr : other.last;
    if (isEmpty() && !next) {
        item = other.item;
        next = other.next;
        last = otherLast ? otherLast : this;
    } else {
        // The first item of `other` sits in the caller's object and needs a node of its own. This
        // is the only step that can fail, and it comes before either list is changed.
        auto* node = new (std::nothrow) pelkArray(other.item);
        if (!node)
            return false;
        node->next = other.next;
        last->next = node;
        last = otherLast ? otherLast : node;
    }
    // The nodes now belong to this list, so `other` is emptied without freeing them. Lent cells
    // keep their mark and still depend on their lenders.
    other.item = nullptr;
    other.next = nullptr;
    other.last = &other;
    other.count = 0;
    count = -1;
    return true;
}

// On success with a different list, takes over `other` itself, which must come from new: it is
// either deleted or linked in as a node. Merging X, Y into A, B gives X, Y, A, B, with `other` now
// holding A, so no allocation is needed.
bool pelkArray::mergeInsert(pelkArray* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (other->isEmpty() && !other->next) {
        delete other;
        return true;
    }
    pelkArray* otherLast = other->last == other ? nullptr : other->last;
    if (isEmpty() && !next) {
        item = other->item;
        next = other->next;
        last = otherLast ? otherLast : this;
        other->item = nullptr;
        // The link is cleared before the delete, or the destructor would free the nodes just taken
        // over.
        other->next = nullptr;
        delete other;
    } else {
        // `other` becomes the node that holds our old first item, linked
        // after other's last item.
        void* oldItem = item;
        pelkArray* oldNext = next;
        item = other->item;
        next = other->next;
        (otherLast ? otherLast : this)->next = other;
        other->item = oldItem;
        other->next = oldNext;
        other->count = -1;
        other->last = other;
        // If this list had one node, the relinked `other` now ends it; otherwise the old last node
        // is still at the end.
        if (last == this)
            last = other;
    }
    count = -1;
    return true;
}
