// The pool's memory in huge pages: blocks stay whole while regions flip
// between huge and small pages, given-back memory leaves the process, text
// mappings are exactly their size, and nothing but speed changes where
// huge pages are off.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_pool.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool threadSanitizer = true;
#else
constexpr bool threadSanitizer = false;
#endif
#else
constexpr bool threadSanitizer = false;
#endif

constexpr size_t MB = size_t(1) << 20;
constexpr size_t pageBytes = 4096;

// The process's mapped and resident bytes, as the system counts them.
struct Statm {
    long long mapped = 0;
    long long resident = 0;
};
Statm statm()
{
    Statm now;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%lld %lld", &now.mapped, &now.resident) != 2)
            now = {};
        std::fclose(file);
    }
    now.mapped *= pageBytes;
    now.resident *= pageBytes;
    return now;
}
long long residentBytes() { return statm().resident; }

// Bytes of the process's anonymous memory mapped as huge pages.
long long anonHugeBytes()
{
    long long kb = 0;
    if (FILE* file = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file))
            if (std::sscanf(line, "AnonHugePages: %lld kB", &kb) == 1)
                break;
        std::fclose(file);
    }
    return kb * 1024;
}

// Whether every page of [from, from + bytes) is mapped.
bool allMapped(const char* from, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += pageBytes)
        if (msync(const_cast<char*>(from) + at, pageBytes, MS_ASYNC) != 0)
            return false;
    return true;
}
// Whether no page of [from, from + bytes) is mapped.
bool noneMapped(const char* from, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += pageBytes)
        if (msync(const_cast<char*>(from) + at, pageBytes, MS_ASYNC) == 0 || errno != ENOMEM)
            return false;
    return true;
}

std::string wideReply(int items)
{
    std::string text = "{\"a\":[";
    for (int i = 0; i < items; ++i)
        text += (i ? ",{\"x\":" : "{\"x\":") + std::to_string(i) + "}";
    return text + "]}";
}

// Runs `scenario` in a child process (it changes what the whole process
// may do); the child's message says what failed.
template <typename Scenario>
void inChild(Scenario scenario)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failure = scenario();
            if (!failure.empty()) {
                std::fprintf(stderr, "FAILED: %s\n", failure.c_str());
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Blocks of every kind carved, patterned, checked and freed by threads
// that each keep going for `rounds` (a few blocks outlive a round and are
// freed by the next thread), while another thread gives empty slabs back
// in a loop: a little more than the kept empty slabs goes back each round,
// so regions flip between huge and small pages while threads carve from
// them. Then new threads do the same, so the ended threads' slabs are
// retired too. Empty when every block stayed whole.
std::string carveFreeAndGiveBack(int threads, int rounds)
{
    std::atomic<bool> done{false};
    std::atomic<long> overwritten{0};
    std::thread trimmer([&done] {
        while (!done.load())
            pelkDocPool::giveBackEmptySlabs();
    });
    struct Lasting {
        unsigned char* block = nullptr;
        unsigned char mark = 0;
    };
    // Each thread's long-lived blocks, handed to the next thread to free.
    std::vector<std::vector<Lasting>> handed(threads);
    std::vector<std::mutex> handedLocks(threads);
    auto work = [&](int t, int generation) {
        std::vector<std::pair<size_t, unsigned char*>> mine;
        for (int round = 0; round < rounds; ++round) {
            const auto mark = static_cast<unsigned char>(1 + t + 8 * ((round + generation) % 16));
            // About 1.2 MB per round (20 slabs), and in every third round
            // 12 times that, at different rounds on different threads: whole
            // regions go back and are taken again while others carve.
            const size_t perKind = (round % 3 == t % 3 ? 12 : 1) * 200 * 1024;
            for (size_t k = 0; k < pelkDocPool::kindCount; ++k) {
                const size_t size = pelkDocPool::blockSizes[k];
                for (size_t i = 0; i < perKind / size; ++i) {
                    auto* block = static_cast<unsigned char*>(
                        pelkDocPool::allocate(static_cast<pelkDocPool::Kind>(k), size));
                    if (!block) {
                        ++overwritten;
                        return;
                    }
                    std::memset(block, mark, size);
                    mine.emplace_back(k, block);
                }
            }
            std::this_thread::yield();
            std::vector<Lasting> lasting;
            for (size_t i = 0; i < mine.size(); ++i) {
                const auto [k, block] = mine[i];
                const size_t size = pelkDocPool::blockSizes[k];
                if (block[0] != mark || block[size / 2] != mark || block[size - 1] != mark)
                    ++overwritten;
                if (i % 1499 == 0)
                    lasting.push_back({block, mark});
                else
                    pelkDocPool::release(static_cast<pelkDocPool::Kind>(k), block);
            }
            mine.clear();
            // Free what the previous thread kept; keep ours for the next.
            std::vector<Lasting> theirs;
            {
                std::lock_guard<std::mutex> guard(handedLocks[t]);
                theirs.swap(handed[t]);
            }
            for (const Lasting& kept : theirs) {
                if (kept.block[0] != kept.mark)
                    ++overwritten;
                // Every block is at least 32 bytes, and release ignores the kind.
                pelkDocPool::release(pelkDocPool::smallBlocks, kept.block);
            }
            const int next = (t + 1) % threads;
            std::lock_guard<std::mutex> guard(handedLocks[next]);
            handed[next].insert(handed[next].end(), lasting.begin(), lasting.end());
        }
    };
    for (int generation = 0; generation < 2; ++generation) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(work, t, generation);
        for (auto& worker : workers)
            worker.join();
    }
    for (auto& blocks : handed)
        for (const Lasting& kept : blocks) {
            if (kept.block[0] != kept.mark)
                ++overwritten;
            pelkDocPool::release(pelkDocPool::smallBlocks, kept.block);
        }
    done = true;
    trimmer.join();
    if (overwritten.load())
        return std::to_string(overwritten.load()) + " blocks overwritten or refused";
    return {};
}

// Documents parsed, freed and trimmed; empty when what went back left the
// process's resident memory.
std::string documentsGiveTheirPagesBack()
{
    const std::string text = wideReply(60000);
    pelkDocPool::giveBackEmptySlabs();
    const long long before = residentBytes();
    for (int round = 0; round < 3; ++round) {
        {
            pelkXMLDoc doc;
            if (!doc.parseJSONFromCString(text.c_str(), 0))
                return "parse failed";
            if (!doc.getRootNode())
                return "no root";
        }
        pelkDocPool::giveBackEmptySlabs();
    }
    const long long after = residentBytes();
    if (after > before + static_cast<long long>(pelkDocPool::keptEmptyBytes + 3 * MB))
        return "resident memory grew by " + std::to_string((after - before) >> 10) + " KB";
    return {};
}

}  // namespace

// The core race: no block a thread holds or carves is zeroed or handed out
// again while regions flip between huge and small pages.
TEST(DocPoolHugePages, BlocksStayWholeWhileRegionsFlip)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    const std::string failure = carveFreeAndGiveBack(4, threadSanitizer ? 6 : 40);
    EXPECT_EQ(failure, "");
}

// A freed document's pages leave the process, round after round.
TEST(DocPoolHugePages, FreedDocumentsLeaveTheProcess)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    if (threadSanitizer)
        GTEST_SKIP() << "the sanitizer's shadow of freed memory stays resident";
    EXPECT_EQ(documentsGiveTheirPagesBack(), "");
}

// A region all given back asks for huge pages again, and gets them: a
// parse after a refresh's give-back faults 2 MB at a time like the first
// (slabs given back one by one leave the region's page table of small
// pages behind, which no later fault replaces by a huge page).
// Whether a range split into small pages and then dropped whole gets a
// huge page again at its next fault: a kernel that keeps the emptied page
// table fills in small pages there until its background collapse runs.
bool droppedRangesGetHugePagesAgain()
{
    void* own = mmap(nullptr, 4 * MB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (own == MAP_FAILED)
        return false;
    auto* range = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(own) + 2 * MB - 1)
                                          & ~uintptr_t(2 * MB - 1));
    madvise(range, 2 * MB, MADV_HUGEPAGE);
    range[0] = 1;
    madvise(range, pelkDocPool::slabBytes, MADV_DONTNEED);  // splits the huge page
    madvise(range, 2 * MB, MADV_DONTNEED);
    const long long before = anonHugeBytes();
    range[0] = 1;
    const bool huge = anonHugeBytes() > before;
    munmap(own, 4 * MB);
    return huge;
}

TEST(DocPoolHugePages, LaterParsesGetHugePagesToo)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    if (!droppedRangesGetHugePagesAgain())
        GTEST_SKIP() << "this system gives a dropped range no huge page at once";
    const std::string text = wideReply(150000);  // about 30 MB of nodes
    long long hugeAtParse[2] = {};
    for (long long& huge : hugeAtParse) {
        const long long before = anonHugeBytes();
        {
            pelkXMLDoc doc;
            ASSERT_TRUE(doc.parseJSONFromCString(text.c_str(), 0));
            huge = anonHugeBytes() - before;
        }
        pelkDocPool::giveBackEmptySlabs();
    }
    if (hugeAtParse[0] < static_cast<long long>(4 * MB))
        GTEST_SKIP() << "no huge pages here (" << (hugeAtParse[0] >> 10) << " KB)";
    // Less the kept empty slabs, reused first, and their regions.
    EXPECT_GE(hugeAtParse[1], hugeAtParse[0] / 2)
        << "first parse " << (hugeAtParse[0] >> 10) << " KB in huge pages, second "
        << (hugeAtParse[1] >> 10) << " KB";
}

// MADV_COLLAPSE (Linux 6.1), which the C library may not name yet: makes
// huge pages of a range at once, as the system's background thread would.
constexpr int collapseNow = 25;

// Pages of [from, from + bytes) resident in RAM.
size_t residentPages(char* from, size_t bytes)
{
    std::vector<unsigned char> pages(bytes / pageBytes);
    if (mincore(from, bytes, pages.data()) != 0)
        return bytes / pageBytes;
    size_t resident = 0;
    for (unsigned char page : pages)
        resident += page & 1;
    return resident;
}

// A region one of whose slabs went back asks for small pages: the system
// cannot fill its given-back slabs in again to make a huge page (as its
// background collapse would; collapseNow does it at once), and only the
// slab of the long-lived block stays resident.
TEST(DocPoolHugePages, GivenBackSlabsAreNotFilledInAgain)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    // Whether the system collapses a region of our own at all.
    {
        void* own =
            mmap(nullptr, 4 * MB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(own, MAP_FAILED);
        auto* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(own) + 2 * MB - 1)
                                                & ~uintptr_t(2 * MB - 1));
        aligned[0] = 1;
        const bool collapses = madvise(aligned, 2 * MB, collapseNow) == 0;
        munmap(own, 4 * MB);
        if (!collapses)
            GTEST_SKIP() << "the system does not collapse pages into huge pages here";
    }
    pelkDocPool::giveBackEmptySlabs();
    std::vector<void*> blocks;
    for (size_t i = 0; i < (16 * MB) / 512; ++i) {
        void* block = pelkDocPool::allocate(pelkDocPool::array512Blocks, 512);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x44, 512);
        blocks.push_back(block);
    }
    // One block of an early region lives on; the rest is freed in order,
    // so the empty slabs kept ready are the last ones, in other regions.
    void* lasting = blocks[(3 * MB) / 512];
    char* region =
        reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(lasting) & ~uintptr_t(2 * MB - 1));
    for (void* block : blocks)
        if (block != lasting)
            pelkDocPool::release(pelkDocPool::array512Blocks, block);
    pelkDocPool::giveBackEmptySlabs();
    const size_t slabPages = pelkDocPool::slabBytes / pageBytes;
    EXPECT_LE(residentPages(region, 2 * MB), slabPages);
    madvise(region, 2 * MB, collapseNow);  // refused, if the region asks for small pages
    EXPECT_LE(residentPages(region, 2 * MB), slabPages);
    EXPECT_EQ(static_cast<unsigned char*>(lasting)[511], 0x44);
    pelkDocPool::release(pelkDocPool::array512Blocks, lasting);
}

// Large text copies are mapped exactly their pages, 2 MB-aligned, reused
// within the second and unmapped whole: every trimmed part and every
// mapping goes, for sizes on and around the huge page's.
TEST(DocPoolHugePages, TextMappingsAreExactAndGoWhole)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "texts come from malloc in this build";
    // The header the pool puts before the text (see mapText).
    constexpr size_t header = 64;
    struct Case {
        size_t bytes;
        const char* what;
    };
    const Case cases[] = {
        {1 * MB, "1 MB"},
        {2 * MB - header, "exactly 2 MB mapped"},
        {2 * MB, "2 MB (2 MB + 1 page mapped)"},
        {2 * MB + pageBytes, "2 MB + 1 page"},
        {4 * MB - header, "exactly 4 MB mapped"},
        {5 * MB + 1, "5 MB + 1"},
    };
    // The pool's own bookkeeping made before measuring.
    pelkDocPool::unmapText(pelkDocPool::mapText(MB));
    pelkDocPool::giveBackEmptySlabs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mapped = (c.bytes + header + pageBytes - 1) & ~(pageBytes - 1);
        const Statm before = statm();
        auto* text = static_cast<char*>(pelkDocPool::mapText(c.bytes));
        ASSERT_NE(text, nullptr);
        const Statm during = statm();
        char* mapping = text - header;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mapping) % (2 * MB), 0u);
        EXPECT_EQ(during.mapped - before.mapped, static_cast<long long>(mapped));
        EXPECT_TRUE(allMapped(mapping, mapped));
        std::memset(text, 'a', c.bytes);
        // Reused within the second by a copy up to half as large.
        pelkDocPool::unmapText(text);
        auto* again = static_cast<char*>(pelkDocPool::mapText(c.bytes / 2 + 1));
        EXPECT_EQ(again, text);
        if (again) {
            std::memset(again, 'b', c.bytes / 2 + 1);
            pelkDocPool::unmapText(again);
        }
        pelkDocPool::giveBackEmptySlabs();
        EXPECT_TRUE(noneMapped(mapping, mapped));
        EXPECT_EQ(statm().mapped, before.mapped);
    }
}

// The pages of [from, from + bytes) (page-aligned) in RAM; -1 on failure.
long residentPages(const char* from, size_t bytes)
{
    std::vector<unsigned char> pages((bytes + pageBytes - 1) / pageBytes);
    if (mincore(const_cast<char*>(from), bytes, pages.data()) != 0)
        return -1;
    long resident = 0;
    for (unsigned char page : pages)
        resident += page & 1;
    return resident;
}

size_t pagesOf(size_t bytes) { return (bytes + pageBytes - 1) & ~(pageBytes - 1); }

// A trimmed text keeps its first bytes and gives back the whole pages past
// them.
TEST(DocPoolHugePages, TrimmedTextsKeepOnlyTheirHead)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "texts come from malloc in this build";
    constexpr size_t header = 64;
    const size_t bytes = 12 * MB;
    const size_t mapped = pagesOf(bytes + header);
    auto* text = static_cast<char*>(pelkDocPool::mapText(bytes));
    ASSERT_NE(text, nullptr);
    std::memset(text, 'a', bytes);
    const size_t kept = 2 * MB + 100;
    pelkDocPool::trimText(text, kept);
    char* mapping = text - header;
    const size_t keptPages = pagesOf(header + kept);
    EXPECT_EQ(residentPages(mapping, keptPages), static_cast<long>(keptPages / pageBytes));
    EXPECT_EQ(residentPages(mapping + keptPages, mapped - keptPages), 0);
    EXPECT_EQ(text[kept - 1], 'a');
    EXPECT_EQ(text[keptPages - header], 0);  // a page given back reads as zeros
    pelkDocPool::unmapText(text);
}

// A large JSON document keeps pages only for the texts its store holds,
// also where the store reuses a copy's mapping whose pages were all
// written.
TEST(DocPoolHugePages, JSONStoresKeepPagesOnlyForTheirTexts)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "texts come from malloc in this build";
    constexpr size_t header = 64;
    std::string json = "{\"list\":[";
    for (int i = 0; json.size() < 5 * MB; ++i)
        json += std::string(i ? "," : "")
                + R"({"a_rather_long_key":1,"another_long_key":"v","@some_attribute":"w"})";
    json += "]}";
    auto* copy = static_cast<char*>(pelkDocPool::mapText(json.size() + 1));
    ASSERT_NE(copy, nullptr);
    std::memset(copy, 'c', json.size() + 1);
    pelkDocPool::unmapText(copy);
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(json.data(), static_cast<long>(json.size())));
    ASSERT_EQ(doc.getSource(), copy);  // the same mapping
    const size_t store = static_cast<size_t>(doc.getSourceLength()) + 1;
    EXPECT_LT(store, json.size() / 10);
    const size_t storePages = pagesOf(header + store);
    const size_t storeMapped = pagesOf(header + json.size() + 1);
    EXPECT_EQ(residentPages(copy - header + storePages, storeMapped - storePages), 0);
    EXPECT_EQ(doc.find("list")->childCount(), 2);
    EXPECT_EQ(doc.find("list/another_long_key")->getXMLValue()->AsString(), "v");
}

// A large parse's end gives back the slabs no thread has taken yet of the
// region its nodes lie in, which the huge page its first slab faulted in
// filled in too (each test runs in a process of its own: the parse takes
// the region's first slabs); the nodes there stay whole, and later ones
// come from the rest.
TEST(DocPoolHugePages, LargeParsesLeaveNoUntakenSlabResident)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    const std::string json = "{\"a\":\"" + std::string(2 * MB, 'v') + "\",\"b\":[1,2]}";
    pelkXMLDoc doc;
    ASSERT_TRUE(doc.parseJSONFromCString(json.data(), static_cast<long>(json.size())));
    auto* region = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(doc.getRootNode())
                                           & ~uintptr_t(2 * MB - 1));
    const size_t slabPages = pelkDocPool::slabBytes / pageBytes;
    EXPECT_LE(residentPages(region, 2 * MB), 8 * slabPages);
    const std::string reply = wideReply(2000);
    pelkXMLDoc more;
    ASSERT_TRUE(more.parseJSONFromCString(reply.c_str(), 0));
    EXPECT_EQ(doc.find("a")->getXMLValue()->length, static_cast<int32_t>(2 * MB));
    EXPECT_EQ(doc.AsJSON(), json);
    EXPECT_EQ(more.find("a")->childCount(), 1);
}

// A size the system cannot map is refused, whatever the rounding up to
// pages and the room for alignment would wrap to (in a child: a wrapped
// size may unmap what lies next to the mapping).
TEST(DocPoolHugePages, SizesPastTheAddressSpaceAreRefused)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "texts come from malloc in this build";
    if (threadSanitizer)
        GTEST_SKIP() << "the child's fork under the sanitizer is too slow";
    inChild([]() -> std::string {
        for (size_t bytes :
             {SIZE_MAX, SIZE_MAX - 64, SIZE_MAX - MB, SIZE_MAX - 2 * MB - pageBytes, SIZE_MAX / 2})
            if (void* text = pelkDocPool::mapText(bytes))
                return "mapText(SIZE_MAX - " + std::to_string(SIZE_MAX - bytes) + ") gave "
                       + std::to_string(reinterpret_cast<uintptr_t>(text));
        return {};
    });
}

// Where the system has huge pages off for the process, the pool works as
// before and its memory still goes back.
TEST(DocPoolHugePages, HugePagesOffChangeNothingButSpeed)
{
    if (!pelkDocPool::enabled())
        GTEST_SKIP() << "blocks come from malloc in this build";
    if (threadSanitizer)
        GTEST_SKIP() << "the child's fork under the sanitizer is too slow";
    inChild([]() -> std::string {
        if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
            return {};  // not supported: nothing to check
        std::string failure = carveFreeAndGiveBack(4, 12);
        if (failure.empty())
            failure = documentsGiveTheirPagesBack();
        if (failure.empty() && anonHugeBytes() != 0)
            failure = "huge pages used though disabled";
        return failure;
    });
}
