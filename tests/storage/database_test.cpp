/*
 * Runs the SQLite layer, pelkSqlite and the pelkDB class above it, against real files in a
 * temporary home. A pelkDB keeps its file name from construction, while pelkSqlite is told the
 * file on each call that needs one. The schema version lives in the file itself, as the row of key
 * 0 in table pelkDBVersion. The tests pin down which calls leave a connection open and which close
 * it, since later steps depend on that.
 */
#include "storage/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <thread>

#include "platform/file_manager.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"

namespace {

class Database : public ::testing::Test {
protected:
    // Database names are relative; the files land in the Documents folder of the temporary home.
    std::string documents(const std::string& name) const { return home.file("Documents/" + name); }

    // Gives -1 when stat fails, so a missing file is told apart from an empty one, which gives 0.
    static off_t fileSize(const std::string& path)
    {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
    }

    TempHome home;
};

// The threading mode belongs to the whole process and SQLite accepts it only before it is
// initialised. The first pelkDB is therefore made on another thread and joined before the second.
// The suite has its own name because googletest does not let TEST and TEST_F share one.
TEST(DatabaseMode, FirstUseSwitchesSqliteToMultiThreadModeFromAnyThread)
{
    TempHome home;
    std::thread([] { pelkDB first(nullptr); }).join();
    pelkDB second("x.db");

    // In multi-thread mode connections carry no mutex of their own.
    sqlite3* raw = nullptr;
    // A plain sqlite3_open passes no threading flag, so this connection shows the mode set for the
    // process.
    ASSERT_EQ(sqlite3_open(home.file("raw.db").c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_db_mutex(raw), nullptr);
    sqlite3_close(raw);
}

TEST_F(Database, Names)
{
    EXPECT_EQ(pelkDB(nullptr).getDBName(), "pelk.db");
    pelkDB db("Orvello.db");
    EXPECT_EQ(db.getDBName(), "Orvello.db");
    EXPECT_FALSE(pelkFileExists(documents("Orvello.db"))) << "nothing is opened on construction";
    EXPECT_TRUE(db.openDatabase());
    EXPECT_TRUE(pelkFileExists(documents("Orvello.db")));
}

TEST_F(Database, VersionLifeCycle)
{
    pelkSqlite db;
    EXPECT_FALSE(db.databaseExists("v.db"));
    EXPECT_TRUE(pelkFileExists(documents("v.db"))) << "asking leaves an empty file behind";
    EXPECT_EQ(fileSize(documents("v.db")), 0);
    EXPECT_EQ(db.databaseVersion("v.db"), 0);

    db.setDatabaseVersion("v.db", 1);
    EXPECT_TRUE(db.isOpen()) << "a new table leaves the connection open";
    EXPECT_EQ(db.dumpTable("pelkDBVersion"),
              "\r\nTABLE: pelkDBVersion\r\npelkDBVersionKey (int), version (int)\r\n0, 1\r\n");
    EXPECT_TRUE(db.databaseExists("v.db"));
    EXPECT_EQ(db.databaseVersion("v.db"), 1);

    // Replacing an existing version closes the connection, unlike the first call that made the
    // table, so the dump below needs a reader of its own.
    db.setDatabaseVersion("v.db", 2);
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.databaseVersion("v.db"), 2);
    pelkSqlite reader;
    ASSERT_TRUE(reader.openDatabase("v.db"));
    EXPECT_EQ(reader.dumpTable("pelkDBVersion"),
              "\r\nTABLE: pelkDBVersion\r\npelkDBVersionKey (int), version (int)\r\n0, 2\r\n");

    // A table without the row of key 0 keeps reporting no version.
    reader.execute("DELETE FROM pelkDBVersion");
    reader.closeDatabase();
    db.setDatabaseVersion("v.db", 3);
    // Existence goes by the version table and not by its row, so the file exists while its version
    // reads 0 and the 3 is not kept.
    EXPECT_TRUE(db.databaseExists("v.db"));
    EXPECT_EQ(db.databaseVersion("v.db"), 0);
}

TEST_F(Database, AFileWithoutTheVersionTableDoesNotExist)
{
    pelkSqlite db;
    ASSERT_TRUE(db.openDatabase("other.db"));
    db.execute("CREATE TABLE settings (a)");
    db.closeDatabase();
    EXPECT_FALSE(db.databaseExists("other.db"));
    EXPECT_EQ(db.databaseVersion("other.db"), 0);
}

// The result of a list does not tell whether its statements ran: a failure shows in getLastError
// and in the closed connection.
TEST_F(Database, StatementListsReportTrueAndStopAtTheFirstFailure)
{
    std::vector<std::string> list{"CREATE TABLE a (x)", "CREATE TABLE a (x)", "CREATE TABLE b (x)"};
    pelkDB created("s.db");
    EXPECT_TRUE(created.execute(list)) << "creating the file";
    EXPECT_EQ(created.sqlite().getLastError(),
              "pelkSqlite::createDatabase:Exec:CREATE TABLE a (x)");
    EXPECT_FALSE(created.sqlite().isOpen());

    pelkDB open("s.db");
    ASSERT_TRUE(open.openDatabase());
    std::vector<std::string> more{"CREATE TABLE c (x)", "bogus", "CREATE TABLE d (x)"};
    EXPECT_TRUE(open.execute(more)) << "on the open connection";
    EXPECT_EQ(open.sqlite().getLastError(), "pelkSqlite::createDatabase:Exec:bogus");
    EXPECT_FALSE(open.sqlite().isOpen());

    // The failed list closed the connection. What ran before a failure stays: a and c are in the
    // file, while b and d, which came after one, are not.
    open.openDatabase();
    EXPECT_EQ(open.sqlite().dumpDatabase(), "\r\nTABLE: a\r\n\r\nTABLE: c\r\n");

    // The cast picks the text overload, which does report false when given null.
    EXPECT_FALSE(open.execute(static_cast<const char*>(nullptr)));
    EXPECT_EQ(open.sqlite().getLastError(), "pelkSqlite::createDatabase:No SQL provided.");
    EXPECT_TRUE(open.execute("INSERT INTO a VALUES (1)"));
    EXPECT_TRUE(open.sqlite().isOpen()) << "the text form neither opens nor closes";
}

// Step 1 fails at once because AppSettings is already there, yet execute returns true and version
// 1 is recorded, so Never is not created. Step 2 then adds Stakes and the version becomes 2.
TEST_F(Database, SchemaUpgradeOverAFileThatLacksTheVersionTable)
{
    pelkDB db("Orvello.db");
    ASSERT_TRUE(db.openDatabase());
    db.execute("CREATE TABLE AppSettings (grp TEXT, key TEXT, value TEXT, UNIQUE (grp, key))");
    db.closeDatabase();

    pelkSqlite versions;
    ASSERT_FALSE(versions.databaseExists(db.getDBName()));
    std::vector<std::string> step1{
        "CREATE TABLE AppSettings (grp TEXT, key TEXT, value TEXT, UNIQUE (grp, key))",
        "CREATE TABLE Never (x)"};
    if (db.execute(step1))
        versions.setDatabaseVersion(db.getDBName(), 1);
    std::vector<std::string> step2{"CREATE TABLE Stakes (x)"};
    db.openDatabase();
    if (db.execute(step2))
        versions.setDatabaseVersion(db.getDBName(), 2);

    EXPECT_EQ(versions.databaseVersion(db.getDBName()), 2);
    ASSERT_TRUE(db.openDatabase());
    EXPECT_EQ(db.oneColumnSelectAsInt("SELECT count(*) FROM sqlite_master WHERE name = 'Never'"),
              0);
    EXPECT_EQ(db.oneColumnSelectAsInt("SELECT count(*) FROM sqlite_master WHERE name = 'Stakes'"),
              1);
}

TEST_F(Database, OneColumnSelects)
{
    pelkDB db("o.db");
    ASSERT_TRUE(db.openDatabase());
    db.execute(
        "CREATE TABLE t (id INTEGER, name TEXT); INSERT INTO t VALUES (7, 'seven'), (8, 'eight')");
    // Closed on purpose: the selects below open the file themselves and leave it closed again.
    db.closeDatabase();

    EXPECT_EQ(db.oneColumnSelectAsInt("SELECT id FROM t ORDER BY id DESC"), 8);
    EXPECT_EQ(db.oneColumnSelectAsInt("SELECT id FROM t WHERE id > 100"), 0);
    EXPECT_EQ(db.oneColumnSelectAsString("SELECT name FROM t ORDER BY id"), "seven");
    EXPECT_EQ(db.oneColumnSelectAsString("SELECT name FROM t WHERE id > 100"), "");
    EXPECT_EQ(db.oneColumnSelectAsString("SELECT name FROM t WHERE id = ?", 8L), "eight");
    // 0x100000008 is 2^32 + 8, so its low 32 bits are 8 and the row of id 8 is found.
    EXPECT_EQ(db.oneColumnSelectAsString("SELECT name FROM t WHERE id = ?", 0x100000008L), "eight")
        << "the value travels as its low 32 bits";
    EXPECT_FALSE(db.sqlite().isOpen());

    CaptureStdout out;
    // The result is kept and checked only after the capture ends, so that a failure message of the
    // test itself is not captured. A failed select gives 0, the same as one without rows.
    const int missing = db.oneColumnSelectAsInt("SELECT x FROM nowhere");
    EXPECT_EQ(out.finish(), "pelkSqlite::startReadQuery:no such table: nowhere\n");
    EXPECT_EQ(missing, 0);
}

TEST_F(Database, DeleteRemovesTheFile)
{
    pelkDB db("gone.db");
    pelkSqlite versions;
    versions.setDatabaseVersion("gone.db", 4);
    // Closed before the delete, so this connection no longer holds the file being removed.
    versions.closeDatabase();
    EXPECT_TRUE(db.deleteDB());
    EXPECT_FALSE(pelkFileExists(documents("gone.db")));
    // Asking opens the file by name, which creates it anew with a size of 0.
    EXPECT_FALSE(versions.databaseExists("gone.db"));
    EXPECT_TRUE(pelkFileExists(documents("gone.db")));
    EXPECT_EQ(fileSize(documents("gone.db")), 0);
}

}  // namespace
