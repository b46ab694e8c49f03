#pragma once
// Fixed-size block pools for the document model's nodes, list cells,
// child arrays and attribute pairs (these in the 64-byte blocks). A parsed
// reply makes a node per value; the general allocator would spend more time freeing them than the
// parser takes to build them.
//
// Blocks are carved in order from 64 KB slabs: each thread carves from a
// slab of its own, so a document's nodes lie in creation order. A slab
// counts its live blocks; a block may be freed on any thread, and the free
// that empties a slab (once its thread has moved on) gives the whole slab
// back. A few empty slabs stay ready for the next parse; the pages of the
// others go back to the system once they have stayed empty for a second
// (a document parsed and freed in a loop keeps its memory), so freeing a
// large document returns its memory at the pool's next use after that.
// Blocks freed while others of their slab live wait in the slab; once half
// of a slab is free, the next thread out of blocks carves it again, so a
// few long-lived blocks do not each hold a slab (a document's node slabs
// excepted: see DocBlocks).
//
// Slabs are mapped 32 at a time, and large text copies, asking for huge
// pages: a large first parse then costs a fault per 2 MB, not per 4 KB.
// The first 32 slabs keep small pages, so a small first parse costs the
// pages it writes, not the zeroing of 2 MB.
//
// Under AddressSanitizer the pools and mapText hand every request to
// malloc and free, so use-after-free and leaks of nodes and texts stay
// visible.
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define PELK_DOC_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELK_DOC_POOL_OFF 1
#endif
#endif

namespace pelkDocPool {

// Blocks are carved from slabs of this size, aligned to it.
constexpr size_t slabBytes = 64 * 1024;

// List cells and the first child array of a node (a head and 3 pointers)
// are 32 bytes and one kind (smallBlocks); larger child arrays (by
// doubling, up to 63 children) have kinds of their own. The nodes have a
// kind apart (treeNodeBlocks): a document's are carved from slabs of its
// own (see DocBlocks), so a parse lays them side by side; others from the
// pool's.
enum Kind {
    smallBlocks,
    cellBlocks = smallBlocks,
    array64Blocks,
    array128Blocks,
    array256Blocks,
    array512Blocks,
    treeNodeBlocks,
};
constexpr size_t smallBlockSize = 32;
constexpr size_t cellBlockSize = smallBlockSize;
// A node block is two parts at a fixed distance: the part a walk or a
// search reads of every node (what the pool hands out), and its cold part
// (coldOf), which they seldom read. In a slab the hot parts lie side by
// side and the cold parts after them, so a walk reads only hot lines.
constexpr size_t treeNodeBlockSize = 16;
constexpr size_t treeNodeColdSize = 40;
constexpr size_t kindCount = 6;
constexpr size_t blockSizes[kindCount] = {smallBlockSize, 64, 128, 256, 512, treeNodeBlockSize};

// A slab's header, before its first block.
constexpr size_t slabHeaderBytes = 64;
// Node blocks per slab, and where their cold parts start.
constexpr size_t nodesPerSlab =
    (slabBytes - slabHeaderBytes) / (treeNodeBlockSize + treeNodeColdSize);
constexpr size_t coldPartsStart = slabHeaderBytes + nodesPerSlab * treeNodeBlockSize;

// The slab a block lies in (pooled builds), where a node block lies in
// its slab (0 to nodesPerSlab - 1), and the node block at an index.
inline uintptr_t slabBaseOf(const void* block)
{
    return reinterpret_cast<uintptr_t>(block) & ~(slabBytes - 1);
}
// In 32 bits: a division by the block size is then one multiply.
inline uint32_t nodeIndexOf(const void* node)
{
    const auto offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node) & (slabBytes - 1));
    return (offset - uint32_t{slabHeaderBytes}) / uint32_t{treeNodeBlockSize};
}
inline void* nodeAt(uintptr_t slab, uint32_t index)
{
    return reinterpret_cast<void*>(slab + slabHeaderBytes + index * treeNodeBlockSize);
}

// A hot part's offset (past the header) times treeNodeColdSize /
// treeNodeBlockSize is its cold part's: in words, times the cold part's
// words and a shift for the hot part's (a power of two), so one address
// computation and a shift, exact for every block of a slab.
constexpr uint32_t coldScale = treeNodeColdSize / 8;
constexpr uint32_t coldShift = static_cast<uint32_t>(__builtin_ctz(treeNodeBlockSize / 8));
constexpr bool coldScaleExact()
{
    if (treeNodeColdSize % 8 != 0 || treeNodeBlockSize != (size_t{8} << coldShift))
        return false;
    for (uint32_t index = 0; index <= nodesPerSlab; ++index)
        if (((index * treeNodeBlockSize * coldScale) >> coldShift) != index * treeNodeColdSize)
            return false;
    return true;
}
static_assert(coldScaleExact(), "every block's cold part is found exactly");

// The cold part of the node block `node` (of treeNodeBlocks or
// DocBlocks::allocate).
[[gnu::always_inline]] inline void* coldOf(const void* node)
{
#ifdef PELK_DOC_POOL_OFF
    return const_cast<char*>(static_cast<const char*>(node)) + treeNodeBlockSize;  // malloc'd whole
#else
    const auto offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node) & (slabBytes - 1));
    const uint32_t cold = ((offset - uint32_t{slabHeaderBytes}) * coldScale) >> coldShift;
    return reinterpret_cast<void*>(slabBaseOf(node) + coldPartsStart + cold);
#endif
}

struct OwnerCell;
struct Slab;
struct FreeBlock;

// The slab a thread (or a document) carves blocks of one kind from: first
// its unused end, then the blocks freed back to it. Plain data, so a
// thread's carvers are constant-initialised; the work is in doc_pool.cpp.
struct Carver {
    Slab* slab;
    char* next;
    char* end;  // of the part faulted in so far
    char* slabEnd;
    int64_t carved;
    FreeBlock* spare;  // taken from the slab's freed list, not handed out yet
    // Blocks a parse expects to carve yet (see expect), beyond the part
    // faulted in: the next part reaches that far at once.
    int64_t expected;

    bool fits(size_t size) const { return static_cast<size_t>(end - next) >= size; }
    void* take(size_t size);
    void* takeSpare();
    // Faults in the next part of the slab for blocks of `size`; false
    // when the slab has no rest.
    bool extend(size_t size);
    // Takes a slab to carve, of the pool's (`owner` null) or of a
    // document's, whose header names `owner`; false when no memory is left.
    bool refill(size_t kind, OwnerCell* owner);
    // Says how many blocks the slab gave, so its last free can return it.
    void retire();
};

// The node blocks of one document, carved from slabs of its own whose
// header names the document (through a cell that a move of all the
// document's nodes re-points at once), so a node needs no field for its
// document. The document's thread carves; a block may be freed on any
// thread (release(treeNodeBlocks, ...), or a batch). A slab's blocks are
// carved in address order, then those freed back to the slab it carves
// are handed out again: a document that makes and frees nodes in a loop,
// keeping one now and then, stays in few slabs (its node list takes such a
// block alone). A slab it has moved on from goes back once its last block
// is freed. Without
// the pool (the sanitizer builds) each block comes from malloc with the
// cell in front.
class DocBlocks {
public:
    constexpr DocBlocks() = default;
    ~DocBlocks();
    DocBlocks(const DocBlocks&) = delete;
    DocBlocks& operator=(const DocBlocks&) = delete;

    // A node block of the document `owner` (always the same one); null
    // when no memory is left.
    void* allocate(void* owner) noexcept;
    // About `blocks` more are coming (a parse's estimate; 0 when it ends):
    // each fresh slab is faulted in as far as they reach at once, not a
    // part at a time.
    void expect(int64_t blocks) noexcept;
    // Every block carved so far under `other` now names `owner`, and this
    // holder answers for them; `other` carves anew. False when no memory
    // is left (nothing changes).
    bool adopt(DocBlocks& other, void* owner) noexcept;
    // The blocks carved so far stop naming their document (it is being
    // destroyed): they name none.
    void disown() noexcept;
    // Stops carving the current slab (the document was cleared), which
    // goes back once its blocks are freed: an idle document holds none.
    void putDown() noexcept;
    // Lets go of the cells taken over (adopt) that no block names any
    // more, so a document that takes over others' nodes again and again
    // (an assignment of parsed text per parse) does not pile them up.
    void dropIdleCells() noexcept;

private:
    bool newCell(void* owner) noexcept;
    // Room for `count` held cells; false, with nothing changed, when no
    // memory is left.
    bool reserve(int32_t count) noexcept;

    [[maybe_unused]] Carver carver = {};  // untouched where the pool is off
    OwnerCell* cell = nullptr;            // names the document for new blocks
    // Cells taken over from other documents (adopt), each held once.
    OwnerCell** held = nullptr;
    int32_t heldCount = 0;
    int32_t heldCapacity = 0;
};

// The document named by the cell of a block from DocBlocks::allocate
// (null once it is disowned).
void* documentOf(const void* block) noexcept;

// Frees the `count` node blocks of the document slab at `slab` whose bits
// are set in `bits` (one per block, as nodeIndexOf numbers them), none of
// them read or written: when they are all the slab has live, its count
// drops to zero in one step and the slab goes back whole; else they go
// back as a ReleaseBatch would. Only for the pooled build's slabs.
void releaseNodeBlocks(uintptr_t slab, const uint64_t* bits, int64_t count) noexcept;

// Null when no memory is left or `size` is above the kind's block size.
void* allocate(Kind kind, size_t size) noexcept;
// About `blocks` more of `kind` are coming on this thread (a parse's
// estimate; 0 when it ends): DocBlocks::expect for the thread's blocks.
void expect(Kind kind, int64_t blocks) noexcept;
void release(Kind kind, void* block) noexcept;
// A block of `bytes` for a large text's copy, mapped from the system with
// its pages faulted in at once (not one by one as they are first
// written) when `populate`, and given back with unmapText: its memory goes
// back to the system (the general allocator may keep it), unless another
// copy reuses it within the second. Null when no memory is left.
void* mapText(size_t bytes, bool populate = true) noexcept;
void unmapText(void* block) noexcept;
// Gives back to the system the whole pages of a mapText block past its
// first `bytesKept` bytes, which stay; the block keeps its size (a later
// write there faults in a zeroed page). Nothing where blocks come from
// malloc.
void trimText(void* block, size_t bytesKept) noexcept;

// False when blocks come from malloc (AddressSanitizer builds).
bool enabled() noexcept;
// Bytes of slab memory the pool holds in RAM: slabs with live blocks,
// slabs threads carve from, and the empty ones kept for reuse. Not
// counted: the slabs no thread has taken yet that a region's huge page
// filled in (under 2 MB per region in use).
size_t residentBytes() noexcept;
// Gives back now the pages of every empty slab beyond the kept few.
void giveBackEmptySlabs() noexcept;
// Gives back now the pages of the slabs no thread has taken yet that a
// region's huge page filled in (up to 2 MB less 64 KB a region in use):
// for the end of a large parse, which has taken what it needs. The
// region's taken slabs keep small pages from then on, until all of it is
// given back again.
void giveBackUntakenSlabs() noexcept;
// At most this many bytes of empty slabs stay in RAM once idle.
constexpr size_t keptEmptyBytes = 4u << 20;

// A parse takes its nodes from the pool in creation order, and the pool
// hands out a slab's blocks in address order, so the nodes a walk or a
// search reaches next mostly lie some blocks on: starts loading the two
// lines from the node 16 blocks on (nearer, the load lands too late).
// Only a hint; any address will do.
inline void prefetchNodesAhead(const void* node)
{
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(node) + 16 * treeNodeBlockSize;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
}

}  // namespace pelkDocPool
