// A fresh slab of nodes is faulted in ahead of carving, the blocks' cold
// parts with the blocks: the first nodes of a parse cost no page fault
// each. Carving past a part faults in the next, not the slab's rest: the
// last slab of a small parse costs the pages it uses. Pool only (the
// ThreadSanitizer build runs it).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"

namespace {

bool resident(const char* at)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char in = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
    return mincore(start, 1, &in) == 0 && (in & 1) != 0;
}

// Why residence cannot show what the pool faulted in (null when it can):
// the pool is off, cannot fault pages in, or huge pages may hold them.
// Small pages from here on.
const char* faultInHidden()
{
    if (!pelkDocPool::enabled())
        return "blocks come from malloc in this build";
#ifndef MADV_POPULATE_WRITE
    return "no MADV_POPULATE_WRITE here";
#endif
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
        return "huge pages cannot be turned off here";
    return nullptr;
}

// The process's first node takes a fresh slab: the cold parts of the
// blocks in its first part are resident before any is written.
TEST(DocNodeFaultIn, ColdPartsOfAFreshSlabsFirstBlocksAreFaultedIn)
{
    if (const char* why = faultInHidden())
        GTEST_SKIP() << why;
    const std::unique_ptr<pelkXMLNode> first(new pelkXMLNode("first"));
    const auto at = reinterpret_cast<uintptr_t>(first.get());
    const uintptr_t slab = at & ~(pelkDocPool::slabBytes - 1);
    ASSERT_EQ(at - slab, pelkDocPool::slabHeaderBytes) << "not the first block of a slab";
    // Carving's first part: 8 KB of blocks, whose cold parts span 16 KB
    // from the first block's.
    const auto* block =
        reinterpret_cast<const char*>(slab + 8 * 1024 - pelkDocPool::treeNodeBlockSize);
    ASSERT_TRUE(resident(block));
    const auto* firstCold = static_cast<const char*>(pelkDocPool::coldOf(first.get()));
    const auto* lastCold = static_cast<const char*>(pelkDocPool::coldOf(block));
    for (const char* cold = firstCold; cold <= lastCold; cold += 4096)
        EXPECT_TRUE(resident(cold))
            << "cold part at slab offset " << (cold - reinterpret_cast<const char*>(slab));
    EXPECT_TRUE(resident(lastCold));
}

// Carving one block past a fresh slab's first part faults in the next 8 KB
// of blocks (and their cold parts), and no page past the one their last
// byte lies in: for nodes (first part 8 KB) and for small blocks (4 KB).
TEST(DocNodeFaultIn, CarvingPastAPartFaultsInOnlyTheNext)
{
    if (const char* why = faultInHidden())
        GTEST_SKIP() << why;
    const auto pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        pelkDocPool::Kind kind;
        size_t firstPart;
    };
    for (const Case& c :
         {Case{pelkDocPool::treeNodeBlocks, 8 * 1024}, Case{pelkDocPool::smallBlocks, 4 * 1024}}) {
        SCOPED_TRACE(c.kind);
        const size_t size = pelkDocPool::blockSizes[c.kind];
        std::vector<void*> blocks{pelkDocPool::allocate(c.kind, size)};
        const auto slab = reinterpret_cast<uintptr_t>(blocks[0]) & ~(pelkDocPool::slabBytes - 1);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) - slab, pelkDocPool::slabHeaderBytes)
            << "not the first block of a fresh slab";
        const size_t reached = c.firstPart + 1;  // a block past the first part
        while (reinterpret_cast<uintptr_t>(blocks.back()) + size - slab < reached)
            blocks.push_back(pelkDocPool::allocate(c.kind, size));
        const auto at = [slab](size_t offset) {
            return reinterpret_cast<const char*>(slab + offset);
        };
        const size_t partEnd = c.firstPart + 8 * 1024;
        // A node slab's hot parts end on the page its cold parts start:
        // the node's last byte is its cold part's.
        const char* lastByte = at(partEnd - 1);
        if (c.kind == pelkDocPool::treeNodeBlocks)
            lastByte = static_cast<const char*>(pelkDocPool::coldOf(at(partEnd - size)))
                       + pelkDocPool::treeNodeColdSize - 1;
        EXPECT_TRUE(resident(lastByte));
        EXPECT_FALSE(resident(lastByte + pageBytes)) << "past the next part";
        for (void* block : blocks)
            pelkDocPool::release(c.kind, block);
    }
}

// Blocks expected (a parse's estimate) are faulted in with the fresh slab
// that takes the first of them, as far as they reach (to a whole page),
// and no page past the one their last byte lies in: a document's nodes
// (their cold parts last) and a thread's small blocks.
TEST(DocNodeFaultIn, ExpectedBlocksAreFaultedInWithTheirSlab)
{
    if (const char* why = faultInHidden())
        GTEST_SKIP() << why;
    const auto pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // 700 nodes, 11,200 bytes: their first page past them ends at 12 KB.
    constexpr int64_t expected = 700;
    const auto reachedEnd = [pageBytes](size_t size) {
        return (pelkDocPool::slabHeaderBytes + expected * size + pageBytes - 1) & ~(pageBytes - 1);
    };
    int owner = 0;
    pelkDocPool::DocBlocks nodes;
    nodes.expect(expected);
    void* node = nodes.allocate(&owner);
    const auto nodeSlab = reinterpret_cast<uintptr_t>(node) & ~(pelkDocPool::slabBytes - 1);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(node) - nodeSlab, pelkDocPool::slabHeaderBytes);
    const size_t nodeSize = pelkDocPool::treeNodeBlockSize;
    const auto* lastNode =
        reinterpret_cast<const char*>(nodeSlab + reachedEnd(nodeSize) - nodeSize);
    const auto* lastNodeByte =
        static_cast<const char*>(pelkDocPool::coldOf(lastNode)) + pelkDocPool::treeNodeColdSize - 1;

    pelkDocPool::expect(pelkDocPool::smallBlocks, expected);
    const size_t smallSize = pelkDocPool::smallBlockSize;
    void* small = pelkDocPool::allocate(pelkDocPool::smallBlocks, smallSize);
    pelkDocPool::expect(pelkDocPool::smallBlocks, 0);
    const auto smallSlab = reinterpret_cast<uintptr_t>(small) & ~(pelkDocPool::slabBytes - 1);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(small) - smallSlab, pelkDocPool::slabHeaderBytes);
    const auto* lastSmallByte =
        reinterpret_cast<const char*>(smallSlab + reachedEnd(smallSize) - 1);

    for (const char* lastByte : {lastNodeByte, lastSmallByte}) {
        EXPECT_TRUE(resident(lastByte));
        EXPECT_FALSE(resident(lastByte + pageBytes)) << "past the expected blocks";
    }
    pelkDocPool::release(pelkDocPool::smallBlocks, small);
    pelkDocPool::release(pelkDocPool::treeNodeBlocks, node);
}

}  // namespace
