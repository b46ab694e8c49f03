/*
 * Runs KSDB from many threads at once on one database file in a temporary home, then inspects the
 * file with plain SQL that goes round the class. The worker threads assert nothing themselves:
 * they count what goes wrong in atomics, and the main thread judges the totals once it has joined
 * them. The home has to stand, and the Documents directory has to answer, before the first KSDB is
 * built, because the file is opened below it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/ksdb.h"
#include "platform/documents.h"
#include "tests/app/raw_sqlite.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int kThreads = 8;

void consume(const std::string& value)
{
    static std::atomic<size_t> sink{0};
    sink += value.size();
}

TEST(ProductDatabaseConcurrency, FirstConstructionsRunTheSchemaStepsOnce)
{
    TempHome home;
    ASSERT_FALSE(pelkDocumentsDirectory().empty());
    std::atomic<int> ready{0};
    std::atomic<int> ranSteps{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            ++ready;
            // Spins until all eight threads have arrived, so the constructions overlap. Without it
            // an early thread could finish the schema check before the others start.
            while (ready.load() < kThreads) {
            }
            KSDB db;
            if (!db.isPopulated())
                ++ranSteps;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ranSteps.load(), 1);
    const std::string file = home.file("Documents/Orvello.db");
    EXPECT_EQ(raw::one(file, "SELECT version FROM pelkDBVersion"), "2");
    EXPECT_EQ(raw::one(file, "SELECT count(*) FROM pelkDBVersion"), "1");
}

TEST(ProductDatabaseConcurrency, ParallelSavesAndReadsLeaveOneRowPerKeyWithItsLastValue)
{
    TempHome home;
    ASSERT_FALSE(pelkDocumentsDirectory().empty());
    constexpr int kSaves = 20;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            const std::string key = "key" + std::to_string(i);
            for (int n = 0; n < kSaves; ++n) {
                KSDB db;
                db.saveSetting(key, std::to_string(n));
                // No other thread writes this key, so a different value read back means a save was
                // lost or mixed up.
                if (db.getSetting(key) != std::to_string(n))
                    ++mismatches;
                db.getSetting("shared");
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    const raw::Rows rows =
        raw::run(home.file("Documents/Orvello.db"),
                 "SELECT name, value, count(*) FROM UserSettings GROUP BY name ORDER BY name");
    // The read of "shared" must not add a row. Sorting by name matches the loop index because key0
    // to key7 have one digit; with more than ten threads, key10 would sort before key2.
    ASSERT_EQ(rows.size(), static_cast<size_t>(kThreads));
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(rows[i], (std::vector<std::string>{"key" + std::to_string(i),
                                                     std::to_string(kSaves - 1), "1"}));
}

// Polls read settings all the time; a save must still get its turn.
TEST(ProductDatabaseConcurrency, SavesGetInWhileReadsKeepComing)
{
    TempHome home;
    ASSERT_FALSE(pelkDocumentsDirectory().empty());
    KSDB().saveSetting("stakes", "start");
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kThreads; ++i)
        readers.emplace_back([&] {
            KSDB db;
            while (!stop.load()) {
                consume(db.getSetting("stakes"));
                ++reads;
            }
        });
    for (int n = 0; n < 20; ++n)
        KSDB().saveSetting("stakes", std::to_string(n));
    // Set only after all twenty saves return. If the readers kept a save waiting for ever, the
    // test would hang here and not fail.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(KSDB().getSetting("stakes"), "19");
}

// The user deletes the file while saves run: each open that finds it gone
// makes it again, and never wider than the owner's, whatever the umask.
TEST(ProductDatabaseConcurrency, AFileDeletedUnderSavesComesBackPrivate)
{
    TempHome home;
    ASSERT_FALSE(pelkDocumentsDirectory().empty());
    const std::string file = home.file("Documents/Orvello.db");
    // The umask belongs to the whole process, so it is put back only after every thread is joined.
    // Under 022 a file created with mode 0666 ends up 0644, which the 077 mask below reports as
    // wide.
    const mode_t previous = umask(022);
    KSDB().saveSetting("stakes", "kept");
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::atomic<int> wide{0};
    std::thread deleter([&] {
        while (!stop.load()) {
            struct stat info {};
            if (stat(file.c_str(), &info) == 0) {
                ++seen;
                if ((info.st_mode & 077) != 0)
                    ++wide;
            }
            unlink(file.c_str());
            std::this_thread::yield();
        }
    });
    std::atomic<int> mismatches{0};
    std::vector<std::thread> savers;
    for (int i = 0; i < kThreads; ++i)
        savers.emplace_back([&, i] {
            const std::string key = "key" + std::to_string(i);
            for (int n = 0; n < 100; ++n) {
                KSDB db;
                // A save the deletion defeats says so and leaves the value
                // stored before; one that lands is what is read back.
                const bool saved = db.saveSetting(key, std::to_string(n));
                // Only a save that reported success must read back. "stakes" must stay "kept" even
                // though the row went with the first deleted file.
                if ((saved && db.getSetting(key) != std::to_string(n))
                    || db.getSetting("stakes") != "kept")
                    ++mismatches;
            }
        });
    for (auto& t : savers)
        t.join();
    stop = true;
    deleter.join();
    umask(previous);
    // Without one sighting of the file, the count of wide modes would be zero for no reason.
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(wide.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
