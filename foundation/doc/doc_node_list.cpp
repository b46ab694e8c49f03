/*
 * Keeps a document's nodes in the order they came, mostly as bitmaps per slab. `segments` gives
 * that order, while `index`, sorted by slab address, holds one Record per slab with the bits that
 * say which blocks are in. Appending extends the tail run, opens a new run or stores the node
 * alone; taking out clears a bit or nulls a lone node and leaves `compact` to drop what is empty.
 * Blocks added by `pushOwn` wait in `pending`, so operations that read or change runs settle them
 * first.
 */
#include "foundation/doc/doc_node_list.h"

#include "foundation/doc/doc_growth.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

bool pelkDocNodeList::grow(size_t wanted) noexcept
{
    return pelkDocGrowth::reserve(segments, capacity, wanted);
}

// Room in `segments` is enough: an append uses at most one new segment, and one that gets no
// memory for a Record stores the node alone instead of failing.
bool pelkDocNodeList::reserve(size_t more) noexcept { return grow(used + more); }

// Binary search for the first record not below `slab`. With slabs 0x1000 and 0x3000, looking for
// 0x2000 returns null with `at` 1, the place where inserting keeps the order.
pelkDocNodeList::Record* pelkDocNodeList::find(uintptr_t slab, size_t& at) const noexcept
{
    size_t low = 0;
    size_t high = records;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (index[middle]->slab < slab)
            low = middle + 1;
        else
            high = middle;
    }
    at = low;
    return low < records && index[low]->slab == slab ? index[low] : nullptr;
}

// Needs `pending` above zero, which implies that the last segment is a run and `tail` its record.
// `count`, `changes` and `tailNext` were already moved on by `pushOwn`, so they stay as they are
// here.
void pelkDocNodeList::settlePending() noexcept
{
#ifndef PELK_DOC_POOL_OFF
    Segment& last = segments[used - 1];
    // Bits [end, end + pending), a word at a time.
    const uint32_t to = last.run.end + pending;
    // With end 60 and 10 pending, the first step sets bits 60 to 63 of word 0, the second bits 0
    // to 5 of word 1.
    for (uint32_t at = last.run.end; at < to;) {
        const uint32_t inWord = at % 64;
        const uint32_t take = to - at < 64 - inWord ? to - at : 64 - inWord;
        // A full word is a case of its own because shifting a 64-bit value by 64 is undefined.
        const uint64_t ones = take == 64 ? ~uint64_t(0) : ((uint64_t(1) << take) - 1);
        tail->bits[at / 64] |= ones << inWord;
        at += take;
    }
    last.run.end = to;
    tail->covered = last.run.end;
    tail->listed += static_cast<int32_t>(pending);
#endif
    pending = 0;
}

void pelkDocNodeList::findTail() noexcept
{
    tail = used > 0 ? segments[used - 1].record : nullptr;
    tailNext = tail
                   ? static_cast<char*>(pelkDocPool::nodeAt(tail->slab, segments[used - 1].run.end))
                   : nullptr;
}

bool pelkDocNodeList::append(pelkXMLNode* node, bool own) noexcept
{
    // `covered` and the tail run's end must include the pending blocks before `at` is compared
    // with them.
    settle();
    // Grown before anything is written, so a failure leaves no half-made entry.
    if (!grow(used + 1))
        return false;
    Segment& added = segments[used];
#ifndef PELK_DOC_POOL_OFF
    if (own) {
        const uintptr_t slab = pelkDocPool::slabBaseOf(node);
        const uint32_t at = pelkDocPool::nodeIndexOf(node);
        size_t place = 0;
        Record* record = find(slab, place);
        if (!record && pelkDocGrowth::reserve(index, indexCapacity, records + 1)) {
            // Zeroed memory gives `covered` 0, so the block that caused a new record passes the
            // test below and the record never stays empty.
            record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
            if (record) {
                record->slab = slab;
                std::memmove(index + place + 1, index + place, (records - place) * sizeof(Record*));
                index[place] = record;
                ++records;
            }
        }
        // A run holds only blocks past every earlier run of its slab, so
        // each block is in one run, and in the order it came: a block of a
        // run made before (it left the list and came back) stands alone.
        if (record && at >= record->covered) {
            if (tail == record) {
                // The run may stretch over blocks that are not listed: [0, 3) extended by block 5
                // becomes [0, 6) with bits 3 and 4 clear, which walks skip. Should block 3 come
                // later, it is below `covered` and stands alone.
                segments[used - 1].run.end = at + 1;  // the tail run ends at `covered`
            } else {
                added.record = record;
                added.run = {at, at + 1};
                ++used;
                tail = record;
            }
            record->covered = at + 1;
            tailNext = static_cast<char*>(pelkDocPool::nodeAt(slab, at + 1));
        } else {
            record = nullptr;
        }
        if (record) {
            record->bits[at / 64] |= uint64_t(1) << (at % 64);
            ++record->listed;
            node->listed = true;
            ++count;
            ++changes;
            return true;
        }
    }
#else
    (void)own;
#endif
    added.record = nullptr;
    added.node = node;
    ++used;
    // With no tail run, the next `pushOwn` goes through `append` and opens a new run after this
    // node, which keeps the order.
    tail = nullptr;
    tailNext = nullptr;
    node->listed = true;
    ++count;
    ++changes;
    return true;
}

// Leaves run bounds and `covered` alone, so a block that comes back is not put in its old place.
// Segments are not moved either, so a walk under way keeps its position; callers run `tidy`
// afterwards.
void pelkDocNodeList::takeOut(pelkXMLNode* node, Segment& segment) noexcept
{
    if (Record* record = segment.record) {
        const uint32_t at = pelkDocPool::nodeIndexOf(node);
        record->bits[at / 64] &= ~(uint64_t(1) << (at % 64));
        if (--record->listed == 0)
            ++emptied;
    } else {
        segment.node = nullptr;
        ++holes;
    }
    node->listed = false;
    --count;
    ++changes;
}

bool pelkDocNodeList::erase(const pelkXMLNode* node) noexcept
{
    settle();
    auto* taken = const_cast<pelkXMLNode*>(node);
#ifndef PELK_DOC_POOL_OFF
    size_t place = 0;
    if (records > 0)
        if (Record* record = find(pelkDocPool::slabBaseOf(node), place)) {
            const uint32_t at = pelkDocPool::nodeIndexOf(node);
            // A clear bit does not mean the node is absent: it may stand alone though its slab has
            // a record, so the search goes on below.
            if (record->bits[at / 64] & (uint64_t(1) << (at % 64))) {
                Segment run{};
                // `takeOut` reads just the record of a run, so the real segment need not be looked
                // up.
                run.record = record;
                takeOut(taken, run);
                tidy();
                return true;
            }
        }
#endif
    // Alone: most often one of the last appended.
    for (size_t i = used; i-- > 0;)
        if (!segments[i].record && segments[i].node == node) {
            takeOut(taken, segments[i]);
            tidy();
            return true;
        }
    return false;
}

void pelkDocNodeList::compact() noexcept
{
    // Pending blocks are not yet in `listed`; unsettled, a record holding nothing else would be
    // freed.
    settle();
    size_t kept = 0;
    // Segments are filtered before records are freed, since the test reads `listed` through each
    // segment's record.
    for (size_t i = 0; i < used; ++i) {
        const Segment& segment = segments[i];
        if (segment.record ? segment.record->listed > 0 : segment.node != nullptr)
            segments[kept++] = segment;
    }
    used = kept;
    holes = 0;
    size_t live = 0;
    // Goes by `listed`, not by `emptied`, because a record emptied during a walk may have been
    // filled again since.
    for (size_t i = 0; i < records; ++i) {
        if (index[i]->listed > 0)
            index[live++] = index[i];
        else
            std::free(index[i]);
    }
    records = live;
    emptied = 0;
    // The last segment is the last run of its record, whose end is `covered`.
    findTail();
}

bool pelkDocNodeList::reserveSplice(pelkDocNodeList& other) noexcept
{
    if (&other == this || other.used == 0)
        return true;
    compact();
    other.compact();
    // Counts nodes of shared slabs, each of which needs its own segment. If `other` has 3 segments
    // and shares a slab with 5 listed nodes, room is made for 8 more, an upper bound as the shared
    // runs themselves are not copied.
    size_t alone = 0;
    size_t place = 0;
    for (size_t i = 0; i < other.records; ++i)
        if (find(other.index[i]->slab, place))
            alone += static_cast<size_t>(other.index[i]->listed);
    if (!grow(used + other.used + alone))
        return false;
    return pelkDocGrowth::reserve(index, indexCapacity, records + other.records);
}

bool pelkDocNodeList::splice(pelkDocNodeList& other) noexcept
{
    if (&other == this || other.used == 0)
        return true;
    // Runs of a slab both lists have records of could not keep their
    // order: the other's nodes there come over alone.
    if (!reserveSplice(other))
        return false;
    size_t place = 0;
    // Must run before the indexes are merged: once the other's records were in `index`, `find`
    // would take each of its runs for a shared one.
    for (size_t i = 0; i < other.used; ++i) {
        const Segment& segment = other.segments[i];
        if (!segment.record || !find(segment.record->slab, place)) {
            // An unshared run keeps its Record pointer; the record itself changes owner when it
            // joins `index` below.
            segments[used++] = segment;
            continue;
        }
#ifndef PELK_DOC_POOL_OFF
        for (uint32_t at = segment.run.first; at < segment.run.end; ++at)
            if (segment.record->bits[at / 64] & (uint64_t(1) << (at % 64))) {
                Segment single{};
                single.node =
                    static_cast<pelkXMLNode*>(pelkDocPool::nodeAt(segment.record->slab, at));
                segments[used++] = single;
            }
#endif
    }
    // The other's records join the index, in slab order; those of slabs
    // this list has records of are done with.
    size_t mine = records;
    size_t theirs = other.records;
    size_t joined = 0;
    for (size_t i = 0; i < theirs; ++i)
        if (!find(other.index[i]->slab, place))
            other.index[joined++] = other.index[i];
        else
            std::free(other.index[i]);
    theirs = joined;
    // Merges from the back, in place, so no unread entry is overwritten. Slabs {1, 4} joined by
    // {2}: 4 moves to slot 2, 2 goes to slot 1, and 1 is already where it belongs.
    for (size_t to = mine + theirs; theirs > 0;) {
        if (mine > 0 && index[mine - 1]->slab > other.index[theirs - 1]->slab)
            index[--to] = index[--mine];
        else
            index[--to] = other.index[--theirs];
    }
    records += joined;
    findTail();
    count += other.count;
    ++changes;
    // Just the two arrays are freed here; the records have been moved or freed above. `holes` and
    // `emptied` are already zero from `compact`.
    std::free(other.segments);
    std::free(other.index);
    other.segments = nullptr;
    other.index = nullptr;
    other.used = other.capacity = other.records = other.indexCapacity = 0;
    other.tail = nullptr;
    other.tailNext = nullptr;
    other.count = 0;
    ++other.changes;
    return true;
}

// Overwrites the fields without freeing them, hence the need for an empty list. `pending` is not
// moved, so it has to be settled first; `doc` and `changes` stay with their own lists.
void pelkDocNodeList::takeAll(pelkDocNodeList& other) noexcept
{
    other.settle();
    segments = std::exchange(other.segments, nullptr);
    used = std::exchange(other.used, 0);
    capacity = std::exchange(other.capacity, 0);
    index = std::exchange(other.index, nullptr);
    records = std::exchange(other.records, 0);
    indexCapacity = std::exchange(other.indexCapacity, 0);
    tail = std::exchange(other.tail, nullptr);
    tailNext = std::exchange(other.tailNext, nullptr);
    count = std::exchange(other.count, 0);
    holes = std::exchange(other.holes, 0);
    emptied = std::exchange(other.emptied, 0);
}

// Each record is in `index` once, however many runs point to it, so freeing through the index
// frees it once. Nodes are left untouched.
void pelkDocNodeList::freeAll() noexcept
{
    for (size_t i = 0; i < records; ++i)
        std::free(index[i]);
    std::free(index);
    std::free(segments);
}

void pelkDocNodeList::copyTo(pelkArray& into) const
{
    into.clear();
    forEach([&into](pelkXMLNode* node) {
        if (!into.push_back(node))
            throw std::bad_alloc();
    });
}
