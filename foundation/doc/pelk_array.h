#pragma once
// A singly linked list of untyped pointers whose first node is the list
// object itself, with a cached item count and last node. Documents keep
// their nodes in one (the cached `last` makes appending constant-time),
// and a node lists its children in one on request (getChildrenPtr).
//
// The list owns its further nodes, never its items. `count` and `last` are
// meaningful on the list object only; `count` is -1 when not known.
//
// A further node may also be lent by its item (push_back with a cell): a
// document node carries the cell that links it into its document's node
// list, so a parsed reply makes no block per value for that list. A lent cell is marked in its
// `count` (otherwise unused on further nodes); the list links it and, when it lets the item go,
// leaves it empty (null item and link) for its owner instead of freeing it.
// Not thread-safe: one thread at a time per list.
#include <cstddef>
#include <new>

class pelkArray {
public:
    pelkArray() = default;
    explicit pelkArray(void* item)
        : item(item)
    {
    }
    ~pelkArray()
    {
        if (next)
            freeTail();
    }
    pelkArray(const pelkArray&) = delete;
    pelkArray& operator=(const pelkArray&) = delete;

    // Cells come from the document model's block pool.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    pelkArray& clear();
    bool isEmpty() const { return item == nullptr; }
    void* getItem() const { return item; }
    pelkArray* getNext() const { return next; }
    pelkArray* lastElement() const { return last; }

    int length();
    void* push_back(void* p);
    // Appends `p` in `cell`, a cell its owner lends and keeps alive while
    // it is linked; `cell` must be empty. Cannot fail; returns `p`.
    void* push_back(void* p, pelkArray* cell);
    // An empty cell, one that no list holds: ready to be lent.
    bool isFreeCell() const { return item == nullptr && next == nullptr; }
    // Forgets every item without visiting the further nodes, which must be
    // lent cells whose owners no longer need them emptied (they die too).
    void forgetLentCells();
    // Replaces every lent cell of the list by one of its own, so the list
    // no longer depends on the lenders' lives; false when no memory is left
    // (the cells replaced so far stay replaced).
    bool ownCells();
    void* at(int i) const;
    pelkArray* insertAt(int i, void* p);
    void erase(void* p);
    void deleteItem(void* p) { erase(p); }
    void* pop_front();
    bool mergeAppend(pelkArray& other);
    bool mergeInsert(pelkArray* other);
    // Calls `use(item)` for every item in order while freeing the cells in
    // the same pass; the list is then empty (`count` 0).
    // A lent cell is let go before its item is used, as using the item may
    // free the cell with it.
    template <class Use>
    void drain(Use use)
    {
        pelkArray* cell = next;
        void* first = item;
        item = nullptr;
        next = nullptr;
        if (first)
            use(first);
        while (cell) {
            pelkArray* following = cell->next;
            if (following)
                __builtin_prefetch(following);
            void* held = cell->item;
            dropCell(cell);
            if (held)
                use(held);
            cell = following;
        }
        last = this;
        count = 0;
    }

private:
    static constexpr int lentCell = -2;  // `count` of a lent further node
    // Frees a further node, or empties a lent one for its owner.
    static void dropCell(pelkArray* cell)
    {
        if (cell->count == lentCell) {
            cell->item = nullptr;
            cell->next = nullptr;
            return;
        }
        cell->next = nullptr;
        delete cell;
    }

    void* item = nullptr;
    pelkArray* next = nullptr;
    int count = -1;
    pelkArray* last = this;

    void freeTail();  // frees every node after the first, iteratively
};
