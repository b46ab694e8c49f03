#pragma once
// A singly linked list of untyped pointers whose first node is the list
// object itself, with a cached item count and last node. Documents keep
// their nodes in one and nodes their children: the embedded first node
// means a node's first child costs no allocation, and the cached `last`
// makes appending constant-time.
//
// The list owns its further nodes, never its items. `count` and `last` are
// meaningful on the list object only; `count` is -1 when not known.
// Not thread-safe: one thread at a time per list.
#include <cstddef>
#include <new>

class pelkArray {
public:
    pelkArray() = default;
    explicit pelkArray(void* item) : item(item) {}
    ~pelkArray() {
        if (next) freeTail();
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
    void* at(int i) const;
    pelkArray* insertAt(int i, void* p);
    void erase(void* p);
    void deleteItem(void* p) { erase(p); }
    void* pop_front();
    bool mergeAppend(pelkArray& other);
    bool mergeInsert(pelkArray* other);
    // Calls `use(item)` for every item in order while freeing the cells in
    // the same pass; the list is then empty (`count` 0).
    template <class Use>
    void drain(Use use) {
        pelkArray* cell = next;
        if (item) use(item);
        item = nullptr;
        next = nullptr;
        while (cell) {
            pelkArray* following = cell->next;
            if (following) __builtin_prefetch(following);
            if (cell->item) use(cell->item);
            cell->next = nullptr;
            delete cell;
            cell = following;
        }
        last = this;
        count = 0;
    }

private:
    void* item = nullptr;
    pelkArray* next = nullptr;
    int count = -1;
    pelkArray* last = this;

    void freeTail();  // frees every node after the first, iteratively
};
