// The market filter's reloads and the flags' readers while browser threads
// store filter documents, and first reads that race on an empty store.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/ksdb.h"
#include "exchange/betfair_filter.h"
#include "exchange/betfair_ng.h"
#include "tests/support/temp_home.h"

namespace {

// Races the app's filter settings calls and the client's filter reloads against each other. One
// test keeps loader threads and a flag reader running while the main thread stores two complete
// documents in turn. The other two release several first reads at once on an empty store, one of
// them together with a store. A latch lets the threads of a test go at the same moment, and
// replies are compared with whole documents, so a mixture of two texts would be noticed.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
const std::string kTail = "</OVR>";

// Gives every entry of the flag table the same value, in table order, so the two possible
// documents differ in each flag and a reply put together from both equals neither.
std::string document(bool value)
{
    std::string out = "<filters>";
    for (const auto& flag : pelkBetfairFilter::kFlags) {
        const std::string name(flag.name);
        out += "<" + name + ">" + (value ? "true" : "false") + "</" + name + ">";
    }
    return out + "</filters>";
}

class FilterSettingsThreads : public ::testing::Test {
protected:
    // Declared before the app because members are built in this order and destroyed in reverse:
    // the temporary home is there before the app starts and outlasts it.
    TempHome home;
    std::unique_ptr<OVApp> app = std::make_unique<OVApp>();
};

}  // namespace

TEST_F(FilterSettingsThreads, ReloadsWhileDocumentsAreStored)
{
    std::string user = "u";
    const std::string allTrue = document(true);
    const std::string allFalse = document(false);
    // Stored before the threads start, so that no loader meets an empty store; a default document
    // would count as unexpected.
    app->setFilterSettings(user, allTrue);
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkBetfairFilter* filter = client->filters();

    constexpr int kLoaders = 4;
    constexpr int kWrites = 100;
    // The loaders, the flag reader and this thread: 4 + 2 = 6 arrivals. With a larger count than
    // there are arrivals, everyone would wait forever.
    std::latch start(kLoaders + 2);
    std::atomic<bool> writing{true};
    std::atomic<int> unexpected{0};
    std::atomic<long> loads{0};
    std::atomic<long> flagsRead{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLoaders; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // The body runs once before the flag is looked at, so each loader loads at least once
            // even if the writes are already over; the check of loads against kLoaders rests on
            // this.
            do {
                const std::string reply = filter->load();
                if (reply != kHead + allTrue + kTail && reply != kHead + allFalse + kTail)
                    ++unexpected;
                ++loads;
            } while (writing.load());
        });
    threads.emplace_back([&] {  // a menu build reading the flags
        start.arrive_and_wait();
        long included = 0;
        while (writing.load())
            for (const auto& flag : pelkBetfairFilter::kFlags)
                included += (filter->*flag.member).load() ? 1 : 0;
        flagsRead.store(included);
    });
    start.arrive_and_wait();
    for (int i = 0; i < kWrites; ++i)
        app->setFilterSettings(user, i % 2 == 0 ? allFalse : allTrue);
    // The loop's last round is i = 99, which is odd and stores allTrue. This extra store settles
    // the final document as allFalse, the one expected below.
    app->setFilterSettings(user, allFalse);
    writing.store(false);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GE(loads.load(), kLoaders);
    // With the threads joined, this load also brings the flags in line with the last document, so
    // it has to come before they are checked.
    EXPECT_EQ(filter->load(), kHead + allFalse + kTail);
    for (const auto& flag : pelkBetfairFilter::kFlags)
        EXPECT_FALSE((filter->*flag.member).load()) << flag.name;
}

TEST_F(FilterSettingsThreads, FirstReadsOnAnEmptyStoreAgree)
{
    constexpr int kReaders = 4;
    std::latch start(kReaders);
    std::vector<std::string> replies(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&, i] {
            std::string user = "u" + std::to_string(i);
            start.arrive_and_wait();
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed; i is captured by value because the loop goes on changing it.
            replies[i] = app->getFilterSettings(user);
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string expected = kHead + pelkBetfairFilter::defaultDocument() + kTail;
    for (const std::string& reply : replies)
        EXPECT_EQ(reply, expected);
    EXPECT_EQ(KSDB().getSetting("filters"), pelkBetfairFilter::defaultDocument());
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), 1);
}

TEST_F(FilterSettingsThreads, AFirstReadDoesNotOverwriteAStoreMadeMeanwhile)
{
    constexpr int kReaders = 4;
    const std::string mine = document(false);
    std::latch start(kReaders + 1);
    std::vector<std::string> replies(kReaders);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&, i] {
            std::string user = "u";
            start.arrive_and_wait();
            replies[i] = app->getFilterSettings(user);
        });
    std::string user = "u";
    start.arrive_and_wait();
    app->setFilterSettings(user, mine);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(KSDB().getSetting("filters"), mine);
    // A read may run before or after the store, so either whole document is a valid answer. Only
    // the text left in the store must be the same in every order.
    for (const std::string& reply : replies)
        EXPECT_TRUE(reply == kHead + mine + kTail
                    || reply == kHead + pelkBetfairFilter::defaultDocument() + kTail)
            << reply;
}
