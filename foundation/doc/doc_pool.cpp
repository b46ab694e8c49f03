#include "foundation/doc/doc_pool.h"

#include "foundation/doc/doc_growth.h"

#include <atomic>
#include <iterator>
#include <new>
#include <utility>
#include <cstdlib>
#include <mutex>
#include <climits>
#include <ctime>
#include <sys/mman.h>

#include "foundation/doc/doc_pool_batch.h"

namespace pelkDocPool {

// Names a document for the blocks carved under it. Held by the DocBlocks
// that made or adopted it and by each slab (or, without the pool, each
// block) carved under it; the last to let go frees it, on any thread.
struct OwnerCell {
    std::atomic<void*> doc;
    std::atomic<int64_t> holds;
};

namespace {
void dropHold(OwnerCell* cell) noexcept
{
    if (cell->holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete cell;
}
}  // namespace

bool DocBlocks::newCell(void* owner) noexcept
{
    cell = new (std::nothrow) OwnerCell;
    if (!cell)
        return false;
    cell->doc.store(owner, std::memory_order_relaxed);
    cell->holds.store(1, std::memory_order_relaxed);  // this holder's
    return true;
}

bool DocBlocks::reserve(int32_t count) noexcept
{
    return pelkDocGrowth::reserve(held, heldCapacity, static_cast<size_t>(count));
}

bool DocBlocks::adopt(DocBlocks& other, void* owner) noexcept
{
    if (&other == this)
        return true;
    // Room first, in one step: running out of memory half-way would lose a
    // cell, or leave empty slots that the destructor would read as cells.
    const int32_t adding = other.heldCount + (other.cell ? 1 : 0);
    if (!reserve(heldCount + adding))
        return false;
    auto take = [&](OwnerCell* taken) {
        taken->doc.store(owner, std::memory_order_release);
        held[heldCount++] = taken;
    };
    for (int32_t i = 0; i < other.heldCount; ++i)
        take(other.held[i]);
    other.heldCount = 0;
    if (other.cell) {
        take(other.cell);
        other.cell = nullptr;
    }
    other.putDown();  // its slab names the cell handed over
    return true;
}

void DocBlocks::dropIdleCells() noexcept
{
    // Only `cell` gains holds: a taken-over cell that this holder alone
    // holds names no block, and no block can come to name it.
    int32_t kept = 0;
    for (int32_t i = 0; i < heldCount; ++i) {
        if (held[i]->holds.load(std::memory_order_acquire) == 1)
            dropHold(held[i]);
        else
            held[kept++] = held[i];
    }
    heldCount = kept;
}

void DocBlocks::putDown() noexcept
{
#ifndef PELK_DOC_POOL_OFF
    carver.retire();
#endif
}

void DocBlocks::disown() noexcept
{
    putDown();
    auto let = [](OwnerCell* taken) {
        taken->doc.store(nullptr, std::memory_order_release);
        dropHold(taken);
    };
    for (int32_t i = 0; i < heldCount; ++i)
        let(held[i]);
    heldCount = 0;
    if (cell)
        let(std::exchange(cell, nullptr));
}

DocBlocks::~DocBlocks()
{
    disown();
    std::free(held);
}

#ifdef PELK_DOC_POOL_OFF

// Text copies come from malloc too, so reads after the free are reported.
void* mapText(size_t bytes, bool) noexcept { return std::malloc(bytes); }
void unmapText(void* block) noexcept { std::free(block); }
void trimText(void*, size_t) noexcept {}

// A node block carries the cell of its document (null for none) in front.
constexpr size_t cellPrefix = 16;

static void* prefixedNode(OwnerCell* cell) noexcept;

void* allocate(Kind kind, size_t size) noexcept
{
    if (size > blockSizes[kind])
        return nullptr;
    return kind == treeNodeBlocks ? prefixedNode(nullptr) : std::malloc(size);
}
void release(Kind kind, void* block) noexcept
{
    if (kind != treeNodeBlocks || !block) {
        std::free(block);
        return;
    }
    char* start = static_cast<char*>(block) - cellPrefix;
    OwnerCell* cell = *reinterpret_cast<OwnerCell**>(start);
    std::free(start);
    if (cell)
        dropHold(cell);
}
static void* prefixedNode(OwnerCell* cell) noexcept
{
    char* start =
        static_cast<char*>(std::malloc(cellPrefix + treeNodeBlockSize + treeNodeColdSize));
    if (!start)
        return nullptr;
    *reinterpret_cast<OwnerCell**>(start) = cell;
    if (cell)
        cell->holds.fetch_add(1, std::memory_order_relaxed);
    return start + cellPrefix;
}
void* DocBlocks::allocate(void* owner) noexcept
{
    if (!cell && !newCell(owner))
        return nullptr;
    return prefixedNode(cell);
}
void* documentOf(const void* block) noexcept
{
    const char* start = static_cast<const char*>(block) - cellPrefix;
    return (*reinterpret_cast<OwnerCell* const*>(start))->doc.load(std::memory_order_acquire);
}
void ReleaseBatch::release(void* block) noexcept { pelkDocPool::release(kind, block); }
void ReleaseBatch::startRun(void*) noexcept {}
void ReleaseBatch::flush() noexcept
{
    // Each block went back at release: only the pooled build's fields to
    // reset (which also keeps clang from calling them unused).
    slab = first = last = nullptr;
    count = 0;
}
void releaseNodeBlocks(uintptr_t, const uint64_t*, int64_t) noexcept {}  // no slabs: never called
void DocBlocks::expect(int64_t) noexcept {}
void expect(Kind, int64_t) noexcept {}
void giveBackEmptySlabs() noexcept {}
void giveBackUntakenSlabs() noexcept {}
bool enabled() noexcept { return false; }
size_t residentBytes() noexcept { return 0; }

#else

namespace {

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Empty memory stays for reuse this long before it goes back.
constexpr int64_t idleBeforeGiveBack = 1000000000;  // 1 s

// A text mapping starts with its length; the text follows.
constexpr size_t textHeader = 64;
constexpr size_t page = 4096;

// Memory mapped for the pool asks the system for huge pages: one fault
// then fills 2 MB, where 4 KB pages cost a fault each, which is most of a
// large first parse's time. Only a hint; where it is refused (or huge
// pages are off), pages fault in one by one as before.
constexpr size_t hugePage = 2u << 20;

// `bytes` (a multiple of the page size) mapped at an address aligned to
// `alignment` (a power of two), so that every aligned 2 MB of it can be a
// huge page; null when the system has no memory left.
char* mapAligned(size_t bytes, size_t alignment)
{
    // The system itself aligns a mapping of whole huge pages to a huge
    // page as a rule: one call then, where trimming a larger one costs
    // two or three.
    if (bytes % alignment == 0) {
        void* exact =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (exact == MAP_FAILED)
            return nullptr;
        if ((reinterpret_cast<uintptr_t>(exact) & (alignment - 1)) == 0)
            return static_cast<char*>(exact);
        munmap(exact, bytes);
    }
    void* mapped = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<char*>(mapped);
    auto* first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + alignment - 1)
                                          & ~(alignment - 1));
    if (first > start)
        munmap(start, static_cast<size_t>(first - start));
    char* end = first + bytes;
    if (char* mappedEnd = start + bytes + alignment; mappedEnd > end)
        munmap(end, static_cast<size_t>(mappedEnd - end));
    return first;
}

// Text mappings freed in the last second, for the next large copy: a
// reply parsed again and again does not fault its pages in each time.
class TextMappings {
public:
    // A kept mapping of `bytes` to twice that, or null.
    char* reuse(size_t bytes)
    {
        char* found = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (Kept& kept : keptMappings)
                if (kept.mapping && kept.bytes >= bytes && kept.bytes <= 2 * bytes) {
                    found = kept.mapping;
                    kept.mapping = nullptr;
                    break;
                }
        }
        giveBackIdle(monotonicNanoseconds());
        return found;
    }

    void keep(char* mapping, size_t bytes)
    {
        const int64_t now = monotonicNanoseconds();
        char* evicted = mapping;
        size_t evictedBytes = bytes;
        {
            std::lock_guard<std::mutex> guard(lock);
            Kept* oldest = &keptMappings[0];
            for (Kept& kept : keptMappings) {
                if (!kept.mapping) {
                    oldest = &kept;
                    break;
                }
                if (kept.at < oldest->at)
                    oldest = &kept;
            }
            std::swap(evicted, oldest->mapping);
            std::swap(evictedBytes, oldest->bytes);
            oldest->at = now;
        }
        if (evicted)
            munmap(evicted, evictedBytes);
        giveBackIdle(now);
    }

    // Unmaps what has been kept for longer than the idle time (all when
    // `now` is INT64_MAX).
    void giveBackIdle(int64_t now)
    {
        for (;;) {
            char* mapping = nullptr;
            size_t bytes = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                for (Kept& kept : keptMappings)
                    if (kept.mapping && (now == INT64_MAX || now - kept.at >= idleBeforeGiveBack)) {
                        mapping = std::exchange(kept.mapping, nullptr);
                        bytes = kept.bytes;
                        break;
                    }
            }
            if (!mapping)
                return;
            munmap(mapping, bytes);
        }
    }

private:
    struct Kept {
        char* mapping = nullptr;
        size_t bytes = 0;
        int64_t at = 0;
    };
    std::mutex lock;
    Kept keptMappings[2];
};

TextMappings& textMappings()
{
    // Created once and never destroyed: documents may be freed during exit.
    static TextMappings* const all = new TextMappings;
    return *all;
}

}  // namespace

void* mapText(size_t bytes, bool populate) noexcept
{
    if (bytes > SIZE_MAX - textHeader - page - hugePage)
        return nullptr;  // more than the address space: the rounding would wrap
    const size_t mapped = (bytes + textHeader + page - 1) & ~(page - 1);
    char* mapping = textMappings().reuse(mapped);
    if (!mapping) {
        mapping = mapAligned(mapped, hugePage);
        if (!mapping)
            return nullptr;
        madvise(mapping, mapped, MADV_HUGEPAGE);  // a tail short of 2 MB keeps small pages
#ifdef MADV_POPULATE_WRITE
        // A hint: where it fails, pages fault in as they are written.
        if (populate)
            madvise(mapping, mapped, MADV_POPULATE_WRITE);
#else
        (void)populate;
#endif
        *reinterpret_cast<size_t*>(mapping) = mapped;
    }
    return mapping + textHeader;
}

void unmapText(void* block) noexcept
{
    if (!block)
        return;
    char* mapping = static_cast<char*>(block) - textHeader;
    textMappings().keep(mapping, *reinterpret_cast<size_t*>(mapping));
}

void trimText(void* block, size_t bytesKept) noexcept
{
    if (!block)
        return;
    char* mapping = static_cast<char*>(block) - textHeader;
    const size_t mapped = *reinterpret_cast<size_t*>(mapping);
    const size_t from = (textHeader + bytesKept + page - 1) & ~(page - 1);
    if (from < mapped)
        madvise(mapping + from, mapped - from, MADV_DONTNEED);
}

namespace {

constexpr size_t kinds = kindCount;
constexpr size_t regionSlabs = 32;  // slabs mapped at once
constexpr size_t keptEmptySlabs = keptEmptyBytes / slabBytes;
constexpr int takeAhead = 4;  // blocks fetched ahead of their use

// A slab's live count starts this high while a thread carves from it, so
// frees cannot empty it before the thread says how many it carved.
constexpr int64_t carving = int64_t(1) << 40;

}  // namespace

struct Region;

struct alignas(64) Slab {
    std::atomic<int64_t> live;
    Region* region;  // the region it was mapped in
    // In the ready list: neighbours and when the slab was last emptied
    // (monotonic nanoseconds). In a kind's partial list: neighbours.
    Slab* newer;
    Slab* older;
    int64_t emptiedAt;
    // Blocks freed while others of the slab live, pushed by any thread and
    // taken all at once by the one thread carving the slab again.
    std::atomic<FreeBlock*> freed;
    std::atomic<bool> partial;  // in its kind's partial list (changed under the lock)
    std::atomic<uint8_t> kind;  // set when a thread starts carving it
    // Its pages went back to the system (or were never used) before its
    // current carving: faulted in by the carver as it goes.
    bool fresh;
    // A document's slab (kind treeNodeBlocks): the cell naming its
    // document, held until the slab goes back; else null.
    OwnerCell* owner;
};
static_assert(sizeof(Slab) == 64, "the header fills one line");

// Slabs mapped at once. Which of them have given their pages back is
// noted here, not in the slabs, so that no page of theirs is touched.
struct Region {
    char* first;
    uint32_t givenBack;  // a bit per slab
    Region* next;
    bool huge;        // asks for huge pages (see adviseHuge)
    bool smallPages;  // never asks for huge pages (see mapRegion)
};

namespace {
static_assert(regionSlabs <= 32, "a bit per slab");
constexpr size_t regionBytes = regionSlabs * slabBytes;
constexpr uint32_t allGivenBack = ~uint32_t(0) >> (32 - regionSlabs);
static_assert(regionBytes % hugePage == 0, "a region is whole huge pages");

// A region asks for huge pages while none of its slabs has gone back
// since it last was all given back: the system would otherwise fill the
// pages of a given-back slab in again to make a huge page of its region.
// Under the lock, so that two threads' advice cannot land in the wrong
// order.
void adviseHuge(Region* region, bool huge)
{
    if (region->huge == huge || region->smallPages)
        return;
    region->huge = huge;
    madvise(region->first, regionBytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    if (huge) {
        // Given back slab by slab, the region kept its table of small
        // pages, and a fault there fills in a small page, never a huge one:
        // advice over the whole region (none of it in use) frees the table.
        madvise(region->first, regionBytes, MADV_DONTNEED);
        return;
    }
    // A huge page filled in the slabs no thread has taken yet too: their
    // pages go back with the others. Under the lock, as takeGivenBack
    // could otherwise hand one out meanwhile. One call per run of them.
    for (uint64_t bits = region->givenBack; bits;) {
        const int first = __builtin_ctzll(bits);
        const int run = __builtin_ctzll(~(bits >> first));
        madvise(region->first + first * slabBytes, run * slabBytes, MADV_DONTNEED);
        bits &= ~(((uint64_t(1) << run) - 1) << first);
    }
}
constexpr size_t firstBlock = sizeof(Slab);
static_assert(firstBlock == slabHeaderBytes);
// Where carving a slab of `kind` ends: a node slab's cold parts follow
// its blocks (coldOf).
constexpr size_t carvedEnd(size_t kind)
{
    return kind == treeNodeBlocks ? coldPartsStart : slabBytes;
}
// A retired slab is offered for reuse once this few of its blocks live.
constexpr int64_t partialFrom(size_t kind)
{
    return static_cast<int64_t>((carvedEnd(kind) - firstBlock) / blockSizes[kind] / 2);
}

Slab* slabOf(void* block)
{
    return reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(slabBytes - 1));
}

// Empty slabs: those still in RAM ("ready", newest first) and those whose
// pages went back to the system. Ready slabs beyond the kept few go back
// once they have stayed empty for `idleBeforeGiveBack`: a document parsed
// and freed again and again keeps its memory (faulting pages in again
// costs more than the parse), while the memory of a document freed for
// good returns at the next slab taken or emptied after that time.
// Mapped in regions that are never unmapped (a block freed late in a
// thread's exit still finds its slab header).
class Slabs {
public:
    // An empty slab, and in `region` its region when its pages went back
    // (or were never used), else null. Nothing of such a slab is written
    // here, so its caller can fault in its first part with the header page
    // in one call; it notes `region` and `fresh` in the header.
    Slab* take(Region*& region)
    {
        Slab* slab = nullptr;
        region = nullptr;
        Slab* idle = nullptr;
        int64_t now = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (newest) {
                slab = newest;
                unlinkReady(slab);
            } else if (!(slab = takeGivenBack(region)) && mapRegion()) {
                slab = takeGivenBack(region);
            }
            now = monotonicNanoseconds();
            idle = takeIdle(now);
        }
        giveBack(idle);
        textMappings().giveBackIdle(now);
        if (!slab)
            return nullptr;
        if (region)
            held.fetch_add(slabBytes, std::memory_order_relaxed);
        return slab;
    }

    void put(Slab* slab)
    {
        Slab* idle = nullptr;
        const int64_t now = monotonicNanoseconds();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (slab->partial.load(std::memory_order_relaxed))
                unlinkPartial(slab);
            slab->emptiedAt = now;
            slab->older = newest;
            slab->newer = nullptr;
            (newest ? newest->newer : oldest) = slab;
            newest = slab;
            ++readyCount;
            idle = takeIdle(now);
        }
        // The slab may be another thread's again: not read past the lock.
        giveBack(idle);
        textMappings().giveBackIdle(now);
    }

    // Files a retired slab with free blocks for reuse, unless it emptied
    // (its last free gives it back) or a thread carves it again.
    void offer(Slab* slab, int64_t carving)
    {
        // A document's slab names it: no other carver may take it up.
        if (slab->kind.load(std::memory_order_relaxed) == treeNodeBlocks)
            return;
        std::lock_guard<std::mutex> guard(lock);
        const int64_t live = slab->live.load(std::memory_order_acquire);
        if (slab->partial.load(std::memory_order_relaxed) || live <= 0 || live >= carving)
            return;
        Slab*& head = partials[slab->kind.load(std::memory_order_relaxed)];
        slab->older = head;
        slab->newer = nullptr;
        if (head)
            head->newer = slab;
        head = slab;
        slab->partial.store(true, std::memory_order_relaxed);
    }

    // A partial slab of `kind`, its live count raised by `carving` so that
    // no free empties it while a thread carves it; null when there is none.
    Slab* adopt(size_t kind, int64_t carving)
    {
        std::lock_guard<std::mutex> guard(lock);
        while (Slab* slab = partials[kind]) {
            unlinkPartial(slab);
            int64_t live = slab->live.load(std::memory_order_acquire);
            // At zero its last free is on its way to put(): let it go.
            while (live > 0)
                if (slab->live.compare_exchange_weak(live, live + carving,
                                                     std::memory_order_acq_rel))
                    return slab;
        }
        return nullptr;
    }

    // Gives back every ready slab beyond the kept few, idle or not.
    void trim()
    {
        Slab* idle = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            idle = takeIdle(INT64_MAX);
        }
        giveBack(idle);
    }

    size_t residentBytes() const { return held.load(std::memory_order_relaxed); }

    // Gives back the slabs no thread has taken yet of every region that is
    // partly taken and asked for huge pages: its first write filled them
    // in with the rest of its huge page.
    void giveBackUntaken()
    {
        std::lock_guard<std::mutex> guard(lock);
        for (Region* region = regions; region; region = region->next)
            if (region->huge && region->givenBack && region->givenBack != allGivenBack)
                adviseHuge(region, false);
    }

private:
    void unlinkPartial(Slab* slab)
    {
        (slab->newer ? slab->newer->older : partials[slab->kind.load(std::memory_order_relaxed)]) =
            slab->older;
        if (slab->older)
            slab->older->newer = slab->newer;
        slab->partial.store(false, std::memory_order_relaxed);
    }

    void unlinkReady(Slab* slab)
    {
        (slab->newer ? slab->newer->older : newest) = slab->older;
        (slab->older ? slab->older->newer : oldest) = slab->newer;
        --readyCount;
    }

    // Unlinks the ready slabs beyond the kept few that have been empty for
    // long enough (all of them when `now` is INT64_MAX), oldest first, as
    // a list through `newer`. Under the lock.
    Slab* takeIdle(int64_t now)
    {
        Slab* idle = nullptr;
        while (readyCount > keptEmptySlabs
               && (now == INT64_MAX || now - oldest->emptiedAt >= idleBeforeGiveBack)) {
            Slab* slab = oldest;
            unlinkReady(slab);
            slab->newer = idle;
            idle = slab;
        }
        return idle;
    }

    // Hands the pages of the listed slabs back to the system, then files
    // them as given back. Outside the lock: the system calls take a while.
    void giveBack(Slab* idle)
    {
        if (!idle)
            return;
        // Headers are read before their pages go: the advice zeroes them.
        Slab* back[regionSlabs * 4];
        while (idle) {
            size_t count = 0;
            for (; idle && count < std::size(back); idle = idle->newer)
                back[count++] = idle;
            std::pair<Region*, uint32_t> bits[std::size(back)];
            for (size_t i = 0; i < count; ++i) {
                Region* region = back[i]->region;
                const auto index = static_cast<uint32_t>(
                    (reinterpret_cast<char*>(back[i]) - region->first) / slabBytes);
                bits[i] = {region, uint32_t(1) << index};
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                for (size_t i = 0; i < count; ++i)
                    adviseHuge(bits[i].first, false);
            }
            for (size_t i = 0; i < count; ++i)
                madvise(back[i], slabBytes, MADV_DONTNEED);
            held.fetch_sub(count * slabBytes, std::memory_order_relaxed);
            std::lock_guard<std::mutex> guard(lock);
            for (size_t i = 0; i < count; ++i) {
                Region* region = bits[i].first;
                region->givenBack |= bits[i].second;
                if (region->givenBack == allGivenBack)
                    adviseHuge(region, true);
            }
        }
    }

    // A slab whose pages went back (or were never used), and in `from` its
    // region, which the caller writes in its header outside the lock; null
    // when there is none. Under the lock.
    Slab* takeGivenBack(Region*& from)
    {
        for (Region* region = regions; region; region = region->next) {
            if (!region->givenBack)
                continue;
            const int index = __builtin_ctz(region->givenBack);
            region->givenBack &= region->givenBack - 1;
            from = region;
            return reinterpret_cast<Slab*>(region->first + index * slabBytes);
        }
        return nullptr;
    }

    // Maps a region aligned to its size (whole huge pages), every slab of
    // it counted as given back; false when the system has no memory left.
    // The process's first region keeps small pages: a huge page's first
    // write zeroes 2 MB, more than a small reply's whole first parse
    // costs, while a large parse has its other regions. Under the lock.
    bool mapRegion()
    {
        auto* region = new (std::nothrow) Region;
        if (!region)
            return false;
        char* first = mapAligned(regionBytes, regionBytes);
        if (!first) {
            delete region;
            return false;
        }
        const bool smallPages = !regions;
        *region = Region{first, allGivenBack, regions, false, smallPages};
        if (smallPages)
            madvise(first, regionBytes, MADV_NOHUGEPAGE);  // where huge pages are the default
        adviseHuge(region, true);
        regions = region;
        return true;
    }

    std::mutex lock;
    Slab* newest = nullptr;
    Slab* oldest = nullptr;
    size_t readyCount = 0;
    Region* regions = nullptr;   // newest first
    Slab* partials[kinds] = {};  // retired slabs with free blocks, by kind
    std::atomic<size_t> held{0};
};

Slabs& slabs()
{
    // Created once and never destroyed: threads may free blocks during exit.
    static Slabs* const all = new Slabs;
    return *all;
}

// Gives back a slab whose count has dropped to zero.
void emptied(Slab* slab)
{
    // Read before the slab goes: it may be carved again at once.
    OwnerCell* owner = std::exchange(slab->owner, nullptr);
    slabs().put(slab);
    if (owner)
        dropHold(owner);
}
// The free that drops a slab's count to zero gives the slab back; the
// count left after it.
int64_t dropLive(Slab* slab, int64_t n)
{
    const int64_t left = slab->live.fetch_sub(n, std::memory_order_acq_rel) - n;
    if (left == 0)
        emptied(slab);
    return left;
}

// Pushes freed blocks, `first` linked on to `last`, onto their slab's list
// (before its count drops, so an empty slab has no push to come).
void pushFreed(Slab* slab, FreeBlock* first, FreeBlock* last)
{
    FreeBlock* head = slab->freed.load(std::memory_order_relaxed);
    do
        last->next = head;
    while (!slab->freed.compare_exchange_weak(head, first, std::memory_order_release,
                                              std::memory_order_relaxed));
}
void pushFreed(Slab* slab, FreeBlock* block) { pushFreed(slab, block, block); }

// After a free left `left` blocks of `slab` alive: a retired slab half
// free is offered for reuse (once: the flag is cleared under the lock when
// a thread takes it up again).
void offerIfHalfFree(Slab* slab, int64_t left)
{
    if (left > 0 && left <= partialFrom(slab->kind.load(std::memory_order_relaxed))
        && !slab->partial.load(std::memory_order_relaxed))
        slabs().offer(slab, carving);
}

// A fresh slab is faulted in a part at a time as carving reaches it: a
// kind that needs a few blocks (a small reply's larger child arrays and
// attribute pairs) costs a page, not a slab's, and the last slab of a
// parse costs at most a part more than it holds. A node slab's part has
// its blocks' cold parts too, two and a half times as large.
constexpr size_t firstPart(size_t kind) { return kind == treeNodeBlocks ? 8 * 1024 : 4 * 1024; }
constexpr size_t laterPart = 8 * 1024;

// Faults in [from, to) of a fresh slab of `kind` at once, and for a node
// slab the cold parts of the blocks there: every block there is written
// soon, and one call costs far less than a fault per page (a slab's first
// part comes with its header page, before the header is written: reading
// the header here would cost a fault of its own). Only a hint; where it
// fails, pages fault in as they are written.
void faultIn(Slab* slab, size_t kind, char* from, char* to)
{
#ifdef MADV_POPULATE_WRITE
    if (to <= from)
        return;
    const auto populate = [](uintptr_t start, uintptr_t stop) {
        if (start < stop)
            madvise(reinterpret_cast<void*>(start), stop - start, MADV_POPULATE_WRITE);
    };
    const auto start = reinterpret_cast<uintptr_t>(from);
    if (kind != treeNodeBlocks) {
        populate(start, reinterpret_cast<uintptr_t>(to));
        return;
    }
    char* const blocks = reinterpret_cast<char*>(slab) + firstBlock;
    // madvise takes whole pages only (else it fails and nothing is faulted
    // in): the range widened to them, which stays in the slab; a page
    // already in changes nothing.
    const auto coldFrom =
        reinterpret_cast<uintptr_t>(coldOf(from > blocks ? from : blocks)) & ~(page - 1);
    const auto coldTo = (reinterpret_cast<uintptr_t>(coldOf(to)) + page - 1) & ~(page - 1);
    const auto hotTo = (reinterpret_cast<uintptr_t>(to) + page - 1) & ~(page - 1);
    // A call costs about what faulting in a page does: blocks and cold
    // parts a page apart at most are one range.
    if (coldFrom <= hotTo + page) {
        populate(start, coldTo);
        return;
    }
    populate(start, hotTo);
    populate(coldFrom, coldTo);
#else
    (void)slab, (void)kind, (void)from, (void)to;
#endif
}

// Where the part from `from` that a carver faults in next ends: `part`
// bytes on, or as far as its expected blocks of `size` reach, within the
// slab.
char* partEnd(const Carver& carver, char* from, size_t part, size_t size)
{
    const size_t left = static_cast<size_t>(carver.slabEnd - from);
    const size_t expected = static_cast<size_t>(carver.expected) * size;
    const size_t wanted = expected > part ? (expected + page - 1) & ~(page - 1) : part;
    return from + (wanted < left ? wanted : left);
}

// The blocks of `size` the part just faulted in, [from, to), holds no
// longer count as expected.
void noteFaultedIn(Carver& carver, const char* from, const char* to, size_t size)
{
    const auto blocks = static_cast<int64_t>(static_cast<size_t>(to - from) / size);
    carver.expected = carver.expected > blocks ? carver.expected - blocks : 0;
}

}  // namespace

// A document's slab is given back only when its last block is: it is never
// offered to another carver, which would name another document.
void Carver::retire()
{
    if (!slab)
        return;
    Slab* done = slab;
    slab = nullptr;
    next = end = slabEnd = nullptr;
    while (FreeBlock* block = spare) {  // only at a thread's exit, or a document's
        spare = block->next;
        pushFreed(done, block);
    }
    // A slab left with free blocks is offered to the next refill.
    if (dropLive(done, carving - carved) > 0 && (done->freed.load(std::memory_order_relaxed)))
        slabs().offer(done, carving);
}

bool Carver::refill(size_t kind, OwnerCell* owner)
{
    if (slab && (spare = slab->freed.exchange(nullptr, std::memory_order_acquire)))
        return true;
    retire();
    if (!owner) {
        if (Slab* reused = slabs().adopt(kind, carving)) {
            slab = reused;
            carved = 0;
            spare = reused->freed.exchange(nullptr, std::memory_order_acquire);
            if (spare)
                return true;
            retire();  // offered slabs hold freed blocks: not reached
        }
    }
    Region* region = nullptr;
    Slab* fresh = slabs().take(region);
    if (!fresh)
        return false;
    next = reinterpret_cast<char*>(fresh) + firstBlock;
    slabEnd = reinterpret_cast<char*>(fresh) + carvedEnd(kind);
    end = partEnd(*this, reinterpret_cast<char*>(fresh), firstPart(kind), blockSizes[kind]);
    if (region) {
        faultIn(fresh, kind, reinterpret_cast<char*>(fresh), end);
        fresh->region = region;
    }
    fresh->fresh = region != nullptr;
    fresh->live.store(carving, std::memory_order_relaxed);
    fresh->freed.store(nullptr, std::memory_order_relaxed);
    fresh->partial.store(false, std::memory_order_relaxed);
    fresh->kind.store(static_cast<uint8_t>(kind), std::memory_order_relaxed);
    fresh->owner = owner;
    if (owner)
        owner->holds.fetch_add(1, std::memory_order_relaxed);
    slab = fresh;
    noteFaultedIn(*this, next, end, blockSizes[kind]);
    carved = 0;
    return true;
}

void* Carver::takeSpare()
{
    FreeBlock* block = spare;
    spare = block->next;
    ++carved;
    return block;
}

// Carving reached the end of the part faulted in: the next part of the
// slab; false when there is no rest.
bool Carver::extend(size_t size)
{
    if (!slab || end == slabEnd)
        return false;
    char* const to = partEnd(*this, end, laterPart, size);
    if (slab->fresh)
        faultIn(slab, slab->kind.load(std::memory_order_relaxed), end, to);
    noteFaultedIn(*this, end, to, size);
    end = to;
    return true;
}

void* Carver::take(size_t size)
{
    char* block = next;
    next += size;
    ++carved;
    // The block handed out a few calls from now is written from its first
    // byte to its last: start fetching it for writing now.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(block) + takeAhead * size;
    if (ahead + size <= reinterpret_cast<uintptr_t>(end))
        for (size_t line = 0; line < size; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(ahead + line), 1);
    return block;
}

namespace {

// Plain data, constant-initialised: every allocation reads it straight
// from thread-local storage, without the guard and registration that a
// thread-local object with a destructor costs on each access. The
// retirement at thread exit lives in `CacheRetire`, touched once per thread.
struct Cache {
    Carver carvers[kinds];
    bool registered;
    bool alive;  // false once the thread's exit retired its slabs
};
constinit thread_local Cache cache = {{}, false, true};

struct CacheRetire {
    ~CacheRetire()
    {
        for (Carver& carver : cache.carvers)
            carver.retire();
        cache.alive = false;
    }
};

// Carves for threads whose own carvers are gone (blocks made during the
// thread's exit), under a lock.
struct Orphans {
    std::mutex lock;
    Carver carvers[kinds] = {};
};
Orphans& orphans()
{
    static Orphans* const all = new Orphans;
    return *all;
}

void* carve(Carver& carver, size_t kind)
{
    const size_t size = blockSizes[kind];
    if (carver.fits(size) || (carver.extend(size) && carver.fits(size)))
        return carver.take(size);
    if (!carver.spare && !carver.refill(kind, nullptr))
        return nullptr;
    return carver.spare ? carver.takeSpare() : carver.take(size);
}

[[gnu::noinline, gnu::cold]] void* allocateSlow(Kind kind) noexcept
{
    if (!cache.alive) {
        Orphans& shared = orphans();
        std::lock_guard<std::mutex> guard(shared.lock);
        return carve(shared.carvers[kind], kind);
    }
    if (!cache.registered) {
        static thread_local CacheRetire retireAtExit;
        (void)&retireAtExit;  // registers the retirement before the first slab
        cache.registered = true;
    }
    return carve(cache.carvers[kind], kind);
}

}  // namespace

void* allocate(Kind kind, size_t size) noexcept
{
    if (size > blockSizes[kind])
        return nullptr;
    Carver& carver = cache.carvers[kind];
    if (carver.fits(blockSizes[kind]))
        return carver.take(blockSizes[kind]);
    if (carver.spare)
        return carver.takeSpare();
    return allocateSlow(kind);
}

void* DocBlocks::allocate(void* owner) noexcept
{
    if (carver.fits(treeNodeBlockSize)) [[likely]]
        return carver.take(treeNodeBlockSize);
    if (carver.spare)
        return carver.takeSpare();
    if (!cell && !newCell(owner))
        return nullptr;
    if (carver.extend(treeNodeBlockSize) && carver.fits(treeNodeBlockSize))
        return carver.take(treeNodeBlockSize);
    if (!carver.spare && !carver.refill(treeNodeBlocks, cell))
        return nullptr;
    return carver.spare ? carver.takeSpare() : carver.take(treeNodeBlockSize);
}

void DocBlocks::expect(int64_t blocks) noexcept { carver.expected = blocks; }

void expect(Kind kind, int64_t blocks) noexcept
{
    if (cache.alive)
        cache.carvers[kind].expected = blocks;
}

void* documentOf(const void* block) noexcept
{
    const OwnerCell* cell = slabOf(const_cast<void*>(block))->owner;
    return cell->doc.load(std::memory_order_acquire);
}

void releaseNodeBlocks(uintptr_t base, const uint64_t* bits, int64_t count) noexcept
{
    if (count <= 0)
        return;
    auto* slab = reinterpret_cast<Slab*>(base);
    // No other live block and no carver's bias: none can be freed or
    // carved meanwhile, and the blocks need no link (a slab's freed list
    // is dropped when it is carved afresh).
    int64_t all = count;
    if (slab->live.compare_exchange_strong(all, 0, std::memory_order_acq_rel)) {
        emptied(slab);
        return;
    }
    ReleaseBatch batch(treeNodeBlocks);
    for (uint32_t word = 0; word < (nodesPerSlab + 63) / 64; ++word)
        for (uint64_t left = bits[word]; left; left &= left - 1)
            batch.release(nodeAt(base, word * 64 + static_cast<uint32_t>(__builtin_ctzll(left))));
}

void release(Kind, void* block) noexcept
{
    if (!block)
        return;
    Slab* slab = slabOf(block);
    pushFreed(slab, static_cast<FreeBlock*>(block));
    offerIfHalfFree(slab, dropLive(slab, 1));
}

void ReleaseBatch::startRun(void* owner) noexcept
{
    flush();
    slab = owner;
}

void ReleaseBatch::flush() noexcept
{
    if (count == 0)
        return;
    auto* owner = static_cast<Slab*>(slab);
    pushFreed(owner, static_cast<FreeBlock*>(first), static_cast<FreeBlock*>(last));
    const int64_t freed = count;
    slab = first = last = nullptr;
    count = 0;
    offerIfHalfFree(owner, dropLive(owner, freed));
}

void giveBackEmptySlabs() noexcept
{
    slabs().trim();
    textMappings().giveBackIdle(INT64_MAX);
}
void giveBackUntakenSlabs() noexcept { slabs().giveBackUntaken(); }
bool enabled() noexcept { return true; }
size_t residentBytes() noexcept { return slabs().residentBytes(); }

#endif

}  // namespace pelkDocPool
