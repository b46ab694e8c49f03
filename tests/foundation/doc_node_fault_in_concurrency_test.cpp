// A fresh slab of nodes is faulted in ahead of carving, the blocks' cold
// parts with the blocks: the first nodes of a parse cost no page fault
// each. Pool only (the ThreadSanitizer build runs it).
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

// The process's first node takes a fresh slab: the cold parts of the
// blocks in its first part are resident before any is written.
TEST(DocNodeFaultIn, ColdPartsOfAFreshSlabsFirstBlocksAreFaultedIn)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
#ifndef MADV_POPULATE_WRITE
    GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
#endif
    // Small pages, so residence shows what was faulted in, not a huge
    // page around it.
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
        GTEST_SKIP() << "huge pages cannot be turned off here";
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

}  // namespace
