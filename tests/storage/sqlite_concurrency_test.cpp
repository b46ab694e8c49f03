/*
 * Makes threads compete for one SQLite file, c.db, to pin down when a writer holds the write lock
 * and when it lets go. SetUp creates the tables, then a test takes the lock on its own thread and
 * sends a rival update through writeInAnotherThread. The rival's future tells the result: no
 * answer within 200 ms means it is blocked, an answer within 30 s means the lock was released. The
 * last test instead runs many writers against open readers and counts what was stored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "storage/database.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;

class SqliteConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This connection dies with SetUp, so the fixture itself has none open while a test
        // contends for the file.
        pelkSqlite db;
        ASSERT_TRUE(db.openDatabase("c.db"));
        ASSERT_TRUE(db.execute(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'a');"
            "CREATE TABLE AppSettings (grp TEXT, key TEXT, value TEXT, UNIQUE (grp, key))"));
    }

    // Starts a direct update on a connection of its own in another thread;
    // the future is ready once it has run. The thread is detached so that a
    // writer blocked for ever fails the test instead of hanging it.
    static std::future<int> writeInAnotherThread(const std::string& sql)
    {
        // Shared between this function and the detached thread, which may outlive both the call
        // and the test; sql is captured by value for the same reason.
        auto result = std::make_shared<std::promise<int>>();
        std::future<int> future = result->get_future();
        std::thread([result, sql] {
            int changed = -1;
            {
                // The inner scope closes this connection before the future becomes ready, so a
                // caller that has waited meets no leftover rival connection.
                pelkSqlite db;
                db.openDatabase("c.db");
                changed = db.updateQuery(sql);
            }
            result->set_value(changed);
        }).detach();
        // A future taken from a promise does not block in its destructor, unlike one from
        // std::async, so a failed assertion can leave the test at once.
        return future;
    }

    static std::string nameOfRow1()
    {
        pelkDB db("c.db");
        return db.oneColumnSelectAsString("SELECT name FROM t WHERE id = ?", 1L);
    }

    TempHome home;
};

TEST_F(SqliteConcurrency, ASecondWriterWaitsUntilTheFirstEndsItsQuery)
{
    pelkSqlite first;
    ASSERT_TRUE(first.openDatabase("c.db"));
    // The placeholder is still unbound, so the update has not run; what blocks the rival is the
    // hold taken at the start.
    ASSERT_EQ(first.startUpdateQuery("UPDATE t SET name = ? WHERE id = 1"), 1);

    std::future<int> second = writeInAnotherThread("UPDATE t SET name = 'second' WHERE id = 1");
    // A slow machine can only make this wait time out more readily, so it causes no false failure.
    EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout)
        << "the second writer went ahead";

    first << "first";  // runs the update
    first.endQuery();
    ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(second.get(), 1);
    EXPECT_EQ(nameOfRow1(), "second") << "the waiting writer ran after the first";
}

TEST_F(SqliteConcurrency, AThreadNestsItsOwnWritesOnTwoObjects)
{
    pelkSqlite one;
    pelkSqlite two;
    ASSERT_TRUE(one.openDatabase("c.db"));
    ASSERT_TRUE(two.openDatabase("c.db"));
    ASSERT_EQ(one.startUpdateQuery("UPDATE t SET name = ? WHERE id = 1"), 1);
    // Both objects belong to this thread. A lock that was not re-entrant would leave the thread
    // waiting for itself here.
    ASSERT_EQ(two.startUpdateQuery("INSERT INTO t VALUES (?, 'b')"), 1)
        << "re-entrant for its own thread";
    two << 2;
    // Gives back the inner hold only; the rival must stay blocked until one ends its query too.
    two.endQuery();
    std::future<int> other = writeInAnotherThread("UPDATE t SET name = 'other' WHERE id = 1");
    EXPECT_EQ(other.wait_for(200ms), std::future_status::timeout) << "one still holds the lock";
    one << "one";
    one.endQuery();
    ASSERT_EQ(other.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(other.get(), 1);
}

TEST_F(SqliteConcurrency, TheWriteLockIsFreeAfterAFailedStartAndEndQuery)
{
    pelkSqlite db;
    ASSERT_TRUE(db.openDatabase("c.db"));
    {
        CaptureStdout quiet;
        db.startUpdateQuery("UPDATE missing SET x = ?");
        db.startUpdateQuery("UPDATE missing SET x = ?");  // a second failure stacks no second hold
        db << "UPDATE missing SET x = ?" << 1;
    }
    // One endQuery has to suffice after three failed starts; a hold left over would keep the other
    // thread's writer waiting past its 30 s.
    db.endQuery();
    std::future<int> writer = writeInAnotherThread("UPDATE t SET name = 'free' WHERE id = 1");
    ASSERT_EQ(writer.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(writer.get(), 1);
}

TEST_F(SqliteConcurrency, TheWriteLockIsFreeAfterClosingMidQuery)
{
    // Two ways to abandon an update with one of its two values bound: closing the object, then
    // destroying it.
    for (const bool destroy : {false, true}) {
        auto db = std::make_unique<pelkSqlite>();
        ASSERT_TRUE(db->openDatabase("c.db"));
        *db << "UPDATE t SET name = ? WHERE id = ?"
            << "never";
        {
            CaptureStdout quiet;
            if (destroy)
                db.reset();
            else
                db->closeDatabase();
        }
        std::future<int> writer = writeInAnotherThread("UPDATE t SET name = 'after' WHERE id = 1");
        ASSERT_EQ(writer.wait_for(30s), std::future_status::ready)
            << (destroy ? "destroyed" : "closed");
        // SQLite counts matched rows, so the second pass also reports 1 although the name is
        // already 'after'.
        EXPECT_EQ(writer.get(), 1);
    }
    EXPECT_EQ(nameOfRow1(), "after");
}

TEST_F(SqliteConcurrency, KeyGroupWritersLoseNothingAgainstOpenReaders)
{
    constexpr int kWriters = 8;
    constexpr int kCalls = 200;
    constexpr int kKeys = 50;  // each key is inserted once, then updated
    constexpr int kReaders = 4;

    // Threads record results in atomics that are checked after the joins; writersLeft also tells
    // the readers when to stop.
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> failedCalls{0};
    std::atomic<int> rowsRead{0};
    std::atomic<int> badRows{0};

    CaptureStdout quiet;  // inserts of existing pairs print their failed step
    std::vector<std::thread> threads;
    for (int reader = 0; reader < kReaders; ++reader)
        threads.emplace_back([&] {
            pelkSqlite db;
            db.openDatabase("c.db");
            while (writersLeft.load() > 0) {
                db << "SELECT grp, key, value FROM AppSettings";
                std::vector<std::string> row;
                for (int n = 0; db.nextQueryRow(row) && !row.empty(); ++n) {
                    ++rowsRead;
                    // Stored values look like "w3-17", so a row without the dash or with another
                    // column count was read wrongly.
                    if (row.size() != 3 || row[2].find('-') == std::string::npos)
                        ++badRows;
                    if (n % 64 == 0)
                        std::this_thread::sleep_for(1ms);  // keep the read statement open a while
                }
                db.endQuery();
            }
        });
    for (int writer = 0; writer < kWriters; ++writer)
        threads.emplace_back([&, writer] {
            pelkDB db("c.db");
            db.openDatabase();
            // Each writer has its own group, so no two writers share a row. The 200 calls pass
            // over 50 keys four times: k7 is written by calls 7, 57, 107 and 157.
            const std::string group = "w" + std::to_string(writer);
            for (int call = 0; call < kCalls; ++call)
                if (!db.setKeyGroupValue("k" + std::to_string(call % kKeys),
                                         group + "-" + std::to_string(call), group.c_str()))
                    ++failedCalls;
            --writersLeft;
        });
    for (std::thread& thread : threads)
        thread.join();
    quiet.finish();

    EXPECT_EQ(failedCalls.load(), 0);
    EXPECT_EQ(badRows.load(), 0);
    EXPECT_GT(rowsRead.load(), 0);

    pelkDB check("c.db");
    EXPECT_EQ(check.oneColumnSelectAsInt("SELECT count(*) FROM AppSettings"), kWriters * kKeys);
    check.openDatabase();
    for (int writer = 0; writer < kWriters; ++writer) {
        const std::string group = "w" + std::to_string(writer);
        // The last pass must win: for k7 of writer 3 that is 200 - 50 + 7, so "w3-157".
        for (int key = 0; key < kKeys; ++key)
            EXPECT_EQ(check.getKeyGroupValue("k" + std::to_string(key), group.c_str()),
                      group + "-" + std::to_string(kCalls - kKeys + key));
    }
}

}  // namespace
