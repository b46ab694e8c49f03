#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"

namespace {

// Documents parsed on one thread and destroyed on another: node blocks
// travel between the threads' caches through the shared pool.
TEST(DocPoolConcurrency, DocumentsFreedOnOtherThreads)
{
    std::string text = "{\"a\":[";
    for (int i = 0; i < 3000; ++i)
        text += (i ? ",{\"x\":" : "{\"x\":") + std::to_string(i) + "}";
    text += "]}";
    constexpr int threads = 4;
    std::vector<std::unique_ptr<pelkXMLDoc>> made(threads * 4);
    std::vector<std::thread> makers;
    for (int t = 0; t < threads; ++t)
        makers.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                auto doc = std::make_unique<pelkXMLDoc>();
                EXPECT_TRUE(doc->parseJSONFromCString(text.c_str(), 0));
                made[t * 4 + i] = std::move(doc);
            }
        });
    for (auto& thread : makers)
        thread.join();
    std::vector<std::thread> breakers;
    for (int t = 0; t < threads; ++t)
        breakers.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                auto& doc = made[((t + 1) % threads) * 4 + i];
                EXPECT_EQ(doc->getRootNode()->childCount(), 3000);
                doc.reset();
                pelkXMLDoc again;
                EXPECT_TRUE(again.parseJSONFromCString(text.c_str(), 0));
            }
        });
    for (auto& thread : breakers)
        thread.join();
}

// Every size up to a kind's block size gets a block of its own,
// written end to end; a larger size is refused.
TEST(DocPoolBlocks, EverySizeUpToTheBlock)
{
    // Every kind, over several slabs (each faulted in as carving reaches
    // its parts).
    for (size_t k = 0; k < pelkDocPool::kindCount; ++k) {
        const auto kind = static_cast<pelkDocPool::Kind>(k);
        const size_t blockSize = pelkDocPool::blockSizes[k];
        std::vector<void*> blocks;
        std::set<void*> distinct;
        const size_t rounds = 3 * 64 * 1024 / blockSize;  // about 3 slabs' worth
        for (size_t round = 0; round < rounds; ++round)
            for (size_t size : {size_t(1), blockSize / 2, blockSize - 1, blockSize}) {
                void* block = pelkDocPool::allocate(kind, size);
                ASSERT_NE(block, nullptr);
                std::memset(block, 0x5a, size);
                blocks.push_back(block);
                distinct.insert(block);
            }
        EXPECT_EQ(distinct.size(), blocks.size());
        EXPECT_EQ(pelkDocPool::allocate(kind, blockSize + 1), nullptr);
        for (void* block : blocks)
            pelkDocPool::release(kind, block);
    }
}

// A node's block: its hot and cold parts.
constexpr size_t nodeBytes = pelkDocPool::treeNodeBlockSize + pelkDocPool::treeNodeColdSize;

std::string wideReply(int items)
{
    std::string text = "{\"a\":[";
    for (int i = 0; i < items; ++i)
        text += (i ? ",{\"x\":" : "{\"x\":") + std::to_string(i) + "}";
    return text + "]}";
}

// A freed document's memory goes back: at once when asked, else once its
// slabs have stayed empty a while and the pool is used again. Only a few
// empty slabs and the ones threads carve from stay.
TEST(DocPoolMemory, FreedDocumentsGiveTheirMemoryBack)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    const std::string text = wideReply(60000);  // about 120,000 nodes
    constexpr size_t slack = pelkDocPool::keptEmptyBytes + (1u << 20);
    pelkDocPool::giveBackEmptySlabs();
    const size_t before = pelkDocPool::residentBytes();
    {
        auto first = std::make_unique<pelkXMLDoc>();
        ASSERT_TRUE(first->parseJSONFromCString(text.c_str(), 0));
        EXPECT_GT(pelkDocPool::residentBytes(), before + 120000 * nodeBytes);
        // A refresh: the new document is made before the old one goes.
        pelkXMLDoc second;
        ASSERT_TRUE(second.parseJSONFromCString(text.c_str(), 0));
        first.reset();
        pelkDocPool::giveBackEmptySlabs();
        EXPECT_LT(pelkDocPool::residentBytes(), before + 35 * (1u << 20));
    }
    pelkDocPool::giveBackEmptySlabs();
    EXPECT_LE(pelkDocPool::residentBytes(), before + slack);

    // Without being asked: a later use of the pool gives back what stayed
    // empty for a second, and a parse in the meantime reuses it.
    {
        pelkXMLDoc doc;
        ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
    }
    const size_t afterFree = pelkDocPool::residentBytes();
    {
        pelkXMLDoc again;
        ASSERT_TRUE(again.parseJSONFromCString(text.c_str(), 0));
    }
    EXPECT_LE(pelkDocPool::residentBytes(), afterFree + slack);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    pelkXMLDoc small;
    ASSERT_TRUE(small.parseJSONFromCString(wideReply(1000).c_str(), 0));
    EXPECT_LE(pelkDocPool::residentBytes(), before + slack);
}

// Blocks carved by threads that have ended, freed on another thread: the
// ended threads' slabs are given back with the last of their blocks.
TEST(DocPoolMemory, BlocksOfEndedThreadsFreedElsewhere)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    const std::string text = wideReply(30000);
    pelkDocPool::giveBackEmptySlabs();
    const size_t before = pelkDocPool::residentBytes();
    std::vector<std::unique_ptr<pelkXMLDoc>> made(4);
    std::vector<std::thread> makers;
    for (auto& doc : made)
        makers.emplace_back([&doc, &text] {
            doc = std::make_unique<pelkXMLDoc>();
            EXPECT_TRUE(doc->parseJSONFromCString(text.c_str(), 0));
        });
    for (auto& thread : makers)
        thread.join();
    EXPECT_GT(pelkDocPool::residentBytes(), before + 4 * 60000 * nodeBytes);
    std::thread([&made] { made.clear(); }).join();
    pelkDocPool::giveBackEmptySlabs();
    EXPECT_LE(pelkDocPool::residentBytes(), before + pelkDocPool::keptEmptyBytes + (1u << 20));
}

// Threads carve blocks and free each other's while another gives empty
// slabs back over and over: every block stays whole until freed (its
// pattern is checked), and no slab is handed out twice.
TEST(DocPoolMemory, GivingBackWhileThreadsCarveAndFree)
{
    constexpr int threads = 4;
    constexpr int rounds = 30;
    constexpr int perRound = 3000;
    std::vector<std::vector<unsigned char*>> handed(threads);
    std::atomic<bool> done{false};
    std::thread trimmer([&done] {
        while (!done.load())
            pelkDocPool::giveBackEmptySlabs();
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&handed, t] {
            std::vector<unsigned char*> mine;
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < perRound; ++i) {
                    auto* block = static_cast<unsigned char*>(pelkDocPool::allocate(
                        pelkDocPool::smallBlocks, pelkDocPool::smallBlockSize));
                    ASSERT_NE(block, nullptr);
                    std::memset(block, t + 1, pelkDocPool::smallBlockSize);
                    mine.push_back(block);
                }
                // Keep one block in a hundred for the end: it holds its
                // slab while the rest of the slab is freed.
                for (size_t i = 0; i < mine.size(); ++i) {
                    unsigned char* block = mine[i];
                    if (block[0] != t + 1 || block[pelkDocPool::smallBlockSize - 1] != t + 1) {
                        ADD_FAILURE() << "a live block was overwritten";
                        return;
                    }
                    if (i % 100 == 0)
                        handed[t].push_back(block);
                    else
                        pelkDocPool::release(pelkDocPool::smallBlocks, block);
                }
                mine.clear();
            }
        });
    for (auto& worker : workers)
        worker.join();
    // The kept blocks are freed by other threads than their makers'.
    std::vector<std::thread> freers;
    for (int t = 0; t < threads; ++t)
        freers.emplace_back([&handed, t] {
            for (unsigned char* block : handed[(t + 1) % threads]) {
                EXPECT_EQ(block[0], (t + 1) % threads + 1);
                pelkDocPool::release(pelkDocPool::smallBlocks, block);
            }
        });
    for (auto& freer : freers)
        freer.join();
    done = true;
    trimmer.join();
}

}  // namespace

// A lasting document gains a node between parses of short-lived replies
// on the same thread: the kept nodes lie scattered over the replies'
// slabs, and the freed blocks around them must be used again, or each
// kept node holds a whole slab and memory grows with every reply.
TEST(DocPoolMemory, FewKeptBlocksDoNotHoldTheirSlabs)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    const std::string text = wideReply(300);  // about 600 nodes
    pelkDocPool::giveBackEmptySlabs();
    const size_t before = pelkDocPool::residentBytes();
    pelkXMLDoc lasting;
    ASSERT_TRUE(lasting.parseJSONFromCString("{\"kept\":[]}", 0));
    constexpr int rounds = 600;
    for (int round = 0; round < rounds; ++round) {
        pelkXMLDoc reply;
        ASSERT_TRUE(reply.parseJSONFromCString(text.c_str(), 0));
        ASSERT_NE(lasting.getRootNode()->createChildNode("k", std::to_string(round)), nullptr);
    }
    pelkDocPool::giveBackEmptySlabs();
    // 600 kept nodes fill one slab; one slab each would be 37 MB.
    EXPECT_LE(pelkDocPool::residentBytes(), before + pelkDocPool::keptEmptyBytes + (4u << 20));
    EXPECT_EQ(lasting.getRootNode()->childCount(), rounds + 1);  // and "kept"
    EXPECT_EQ(lasting.getRootNode()->childAt(rounds)->getValue(), std::to_string(rounds - 1));
}

// Where blocks come from malloc (AddressSanitizer builds), so does a
// large text's copy: a read of it after its document is gone is reported,
// not served from a mapping kept for the next copy.
TEST(DocPoolBlocks, FreedLargeTextIsReportedWithoutThePool)
{
    if (pelkDocPool::enabled())
        GTEST_SKIP() << "only AddressSanitizer builds check freed memory";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* text = static_cast<volatile char*>(pelkDocPool::mapText(2u << 20));
            text[100] = 'x';
            pelkDocPool::unmapText(const_cast<char*>(text));
            std::fprintf(stderr, "read %c\n", text[100]);
        },
        "use-after-free");
}
