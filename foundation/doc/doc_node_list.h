#pragma once
// The nodes a document holds, in order of creation, without a link in
// every node. The list is a row of segments: a run of blocks of one of the
// document's own slabs, or a node alone (one moved in from elsewhere, or
// made outside the document's blocks, or a block handed out again). A run
// holds only blocks past every earlier run of its slab (Record::covered),
// so within a run address order is creation order, and a block carved
// again (it lies before that end) stands alone; which blocks a
// run holds is a bitmap the list keeps per slab (a Record), in its own
// memory: the list reads no slab header and no block it does not hold, so
// a node it let go may be freed, or changed, on any thread meanwhile.
//
// The list never owns a node: the document deletes them, and a node is
// taken out before it is deleted or joins another list. It holds no slab
// either: a slab it has a run in lives while a node it lists lives there.
// Not thread-safe: one thread at a time per document.
#include <cstddef>
#include <cstdint>

#include "foundation/doc/doc_node.h"
#include "foundation/doc/doc_pool.h"

class pelkDocNodeList {
public:
    // `document` names the document whose own blocks (DocBlocks) may form
    // runs; null for none.
    explicit pelkDocNodeList(const void* document = nullptr)
        : doc(document)
    {
    }
    ~pelkDocNodeList() { freeAll(); }
    pelkDocNodeList(const pelkDocNodeList&) = delete;
    pelkDocNodeList& operator=(const pelkDocNodeList&) = delete;

    bool empty() const { return count == 0; }
    int32_t size() const { return count; }
    // Grows with every change of the list (a node in, out or moved along):
    // equal counts mean the same nodes in the same order.
    uint64_t changeCount() const { return changes; }

    // Room for `more` appends that cannot fail; false when no memory is
    // left (nothing changes).
    bool reserve(size_t more) noexcept;

    // Appends `node`, which no list holds; false when no memory is left
    // (the list is unchanged), never after reserve() made room.
    bool push_back(pelkXMLNode* node) noexcept { return append(node, ownBlock(node)); }
    // push_back for a node just carved from the document's own blocks: a
    // parse appends every node it makes, so the common case (the next
    // block of the slab the last run is in) is a few instructions.
    bool pushOwn(pelkXMLNode* node) noexcept
    {
        // The run's end, bits and counts are settled at the next other use.
        if (reinterpret_cast<char*>(node) == tailNext) [[likely]] {
            tailNext += pelkDocPool::treeNodeBlockSize;
            ++pending;
            node->listed = true;
            ++count;
            ++changes;
            return true;
        }
        return append(node, true);
    }
    // Takes `node` out; false when the list does not hold it.
    bool erase(const pelkXMLNode* node) noexcept;
    // Appends every node of `other`, which is left empty; false when no
    // memory is left (neither list changes).
    bool splice(pelkDocNodeList& other) noexcept;
    // Room for splice(other), which then cannot fail; false when no memory
    // is left (neither list changes what it holds).
    bool reserveSplice(pelkDocNodeList& other) noexcept;
    // Takes out the `marked` nodes that `leaves(node)` names, in one walk
    // that ends at the last of them, and calls `use(node)` for each once it
    // is out (`use` may delete it, or take other nodes out of this list).
    // Only listed nodes may be counted in `marked` (pelkXMLNode::listed).
    template <class Leaves, class Use>
    void eraseMarked(int32_t marked, Leaves leaves, Use use)
    {
        if (marked <= 0)
            return;
        ++walking;
        walk([&](pelkXMLNode* node, Segment& segment) {
            if (!leaves(node))
                return true;
            takeOut(node, segment);
            use(node);
            return --marked > 0;
        });
        --walking;
        tidy();
    }

    // Calls `use(node)` for every node in order; `use` may delete the node
    // it is given, but no other, and may not change the list.
    template <class Use>
    void forEach(Use use) const
    {
        auto* list = const_cast<pelkDocNodeList*>(this);  // tidies only what a step left
        ++list->walking;
        list->walk([&](pelkXMLNode* node, Segment&) {
            use(node);
            return true;
        });
        --list->walking;
        list->tidy();
    }
    // Empties the list, then calls `use(node)` for every node it held, in
    // order, as forEach does, but for the nodes of runs that `plain(node)`
    // takes (they need only their blocks freed, and have let go of all
    // else they held): once every node is walked, each slab's taken blocks
    // go to `freeBlocks(slab, bits, count)`, bits as a Record's.
    template <class Plain, class Use, class FreeBlocks>
    void drainBySlab(Plain plain, Use use, FreeBlocks freeBlocks)
    {
        pelkDocNodeList held(doc);
        held.takeAll(*this);
        ++changes;
        held.walk([&](pelkXMLNode* node, Segment& segment) {
            if (Record* record = segment.record) {
                if (plain(node))
                    return true;
                const uint32_t at = pelkDocPool::nodeIndexOf(node);
                record->bits[at / 64] &= ~(uint64_t(1) << (at % 64));
                --record->listed;
            }
            node->listed = false;
            use(node);
            return true;
        });
        for (size_t i = 0; i < held.records; ++i)
            if (held.index[i]->listed > 0)
                freeBlocks(held.index[i]->slab, held.index[i]->bits, held.index[i]->listed);
    }

    // The nodes as a pelkArray (the document's getNodes()): `into` is
    // emptied and filled; std::bad_alloc when no memory is left.
    void copyTo(pelkArray& into) const;

private:
    // Which blocks of one slab the list holds. Outside a walk every record
    // lists some node; one emptied in a walk stays until the walk ends.
    struct Record {
        uintptr_t slab;
        int32_t listed;
        uint32_t covered;  // where its last run ends
        uint64_t bits[(pelkDocPool::nodesPerSlab + 63) / 64];
    };
    // A run of `record`'s blocks [first, end), or `node` alone (record
    // null; node null once taken out in a walk).
    struct Segment {
        Record* record;
        struct Run {
            uint32_t first;
            uint32_t end;
        };
        union {
            pelkXMLNode* node;
            Run run;
        };
    };

    // A block of this document's own slabs: one that may join a run.
    bool ownBlock(const pelkXMLNode* node) const noexcept
    {
#ifdef PELK_DOC_POOL_OFF
        (void)node;
        return false;
#else
        return doc && node->inDocSlab && pelkDocPool::documentOf(node) == doc;
#endif
    }
    bool append(pelkXMLNode* node, bool own) noexcept;
    // Writes pushOwn's pending blocks into the tail run; every use of the
    // list but pushOwn starts here.
    void settle() noexcept
    {
        if (pending > 0)
            settlePending();
    }
    void settlePending() noexcept;
    // Sets `tail` and `tailNext` from the last segment.
    void findTail() noexcept;
    bool grow(size_t capacity) noexcept;
    // The record of `slab`'s blocks, or null; `at` is where it is (or
    // would go) in `index`.
    Record* find(uintptr_t slab, size_t& at) const noexcept;
    // Takes `node`, which `segment` holds, out.
    void takeOut(pelkXMLNode* node, Segment& segment) noexcept;
    // Drops what walks left behind (nodes alone taken out, emptied
    // records) once no walk is under way and enough of it has piled up.
    void tidy() noexcept
    {
        if (walking == 0 && (emptied > 0 || 2 * holes > used))
            compact();
    }
    void compact() noexcept;
    // Moves all of `other` here; this list is empty.
    void takeAll(pelkDocNodeList& other) noexcept;
    void freeAll() noexcept;

    // Calls `step(node, segment)` for every node in order until it returns
    // false. Reads the segments afresh after each step, which may take
    // nodes out or append (never compacts: `walking` is raised by the
    // callers that let steps change the list).
    template <class Step>
    void walk(Step step)
    {
        settle();
        for (size_t i = 0; i < used; ++i) {
            if (!segments[i].record) {
                if (pelkXMLNode* node = segments[i].node)
                    if (!step(node, segments[i]))
                        return;
                continue;
            }
#ifndef PELK_DOC_POOL_OFF
            if (!eachOfRun(segments[i].record, segments[i].run,
                           [&](pelkXMLNode* node) { return step(node, segments[i]); }))
                return;
#endif
        }
    }
    // Calls `step(node)` for the nodes of `run` that `record` lists, in
    // order, until it returns false (then false). A node a step takes out
    // is not reached (the bits are read again after each step); one it
    // appends is past the run.
    template <class Step>
    static bool eachOfRun(const Record* record, Segment::Run run, Step step)
    {
        if (run.first >= run.end)
            return true;
        const uint32_t lastWord = (run.end - 1) / 64;
        for (uint32_t word = run.first / 64; word <= lastWord; ++word) {
            uint64_t bits = record->bits[word];
            if (word == run.first / 64)
                bits &= ~uint64_t(0) << (run.first % 64);
            if (word == lastWord && run.end % 64 != 0)
                bits &= ~(~uint64_t(0) << (run.end % 64));
            while (bits) {
                const uint32_t at = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
                if (!step(static_cast<pelkXMLNode*>(pelkDocPool::nodeAt(record->slab, at))))
                    return false;
                bits &= (bits - 1) & record->bits[word];
            }
        }
        return true;
    }

    const void* doc;
    Segment* segments = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    // The records, by slab address.
    Record** index = nullptr;
    size_t records = 0;
    size_t indexCapacity = 0;
    // The record of the last segment when it is a run, else null.
    Record* tail = nullptr;
    // The block that extends the tail run (null without one), and how many
    // blocks pushOwn added to it that its end, bits and counts do not show
    // yet (settle()).
    char* tailNext = nullptr;
    uint32_t pending = 0;
    int32_t count = 0;
    uint64_t changes = 0;
    int32_t walking = 0;  // walks under way that let their steps change the list
    size_t holes = 0;     // nodes alone taken out in a walk
    size_t emptied = 0;   // records emptied in a walk
};
