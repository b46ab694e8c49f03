/*
 * Checks KSDB through its public calls while a raw SQL helper prepares and inspects the same file
 * from outside. Settings are also held in memory for the process, so many tests change a row
 * behind the class to tell an answer from memory from one loaded from disk. Where one test needs
 * several fresh starts, each case builds its KSDB in a forked child that reports through its exit
 * code, while the file it leaves on disk is seen by the parent.
 */
#include "app/ksdb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "platform/documents.h"
#include "platform/file_manager.h"
#include "tests/app/raw_sqlite.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/scoped_tz.h"
#include "tests/support/temp_home.h"

namespace {

// Each test runs in its own process, so the schema check and the settings
// cache start afresh in each.
class ProductDatabase : public ::testing::Test {
protected:
    // The tests put files under Documents with raw SQL, often before a KSDB exists, so the
    // directory has to be there first.
    void SetUp() override { ASSERT_FALSE(pelkDocumentsDirectory().empty()); }

    std::string file() const { return home.file("Documents/Orvello.db"); }
    // Gives one line per row, as in "0|1|stakes|one", in rowid order, so an updated row keeps its
    // place and a new one comes last. The condition is pasted into the SQL as it stands; the
    // default "1" is true for every row.
    std::string rows(const std::string& where = "1") const
    {
        std::string out;
        for (const auto& row :
             raw::run(file(), "SELECT user_id, product_id, name, value FROM UserSettings WHERE "
                                  + where + " ORDER BY rowid"))
            out += row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "\n";
        return out;
    }
    // Reads in binary so that two results can be compared byte for byte. A file that can't be
    // opened gives an empty string.
    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempHome home;
};

TEST_F(ProductDatabase, FromNothingCreatesVersionTwoWithEveryTablePrivately)
{
    // With 022 a file created at the usual 0666 would come out as 0644, so the 0600 expected below
    // has to be the work of KSDB and not of the umask.
    const mode_t previous = umask(022);
    KSDB first;
    umask(previous);
    EXPECT_FALSE(first.isPopulated());  // ran the steps
    EXPECT_EQ(raw::one(file(), "SELECT version FROM pelkDBVersion"), "2");
    for (const char* table : {"UserSettings", "Installation", "Analytics"})
        EXPECT_TRUE(raw::hasTable(file(), table)) << table;
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Comparing all the bytes also catches a second construction that rewrites the file yet leaves
    // the same tables behind.
    const std::string before = bytes(file());
    KSDB second;
    EXPECT_TRUE(second.isPopulated());  // the check ran once for the process
    EXPECT_EQ(bytes(file()), before);
    EXPECT_TRUE(first.lastError().empty());
}

TEST_F(ProductDatabase, AnExistingFileKeepsItsMode)
{
    // Builds a current database by hand, so KSDB finds a file and has none to create. The mode is
    // then set outright, as the one it got at creation depends on the umask.
    raw::run(file(), raw::versionTable(2) + raw::kSettingsTable);
    ASSERT_EQ(chmod(file().c_str(), 0644), 0);
    KSDB db;
    db.saveSetting("k", "v");
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ProductDatabase, OlderSchemasAreUpgradedAndCurrentOnesLeftAlone)
{
    // stepRuns says whether constructing a KSDB on this setup must run the schema steps, which
    // shows as isPopulated() being false.
    struct Case {
        const char* name;
        std::string setup;
        bool stepRuns;
    };
    // The version 1 file has no settings table and must gain one along with version 2. The version
    // 2 file already holds a row and must not change by a single byte.
    const Case cases[] = {
        {"version 1", raw::versionTable(1) + raw::kStepOneTables, true},
        {"version 2",
         raw::versionTable(2) + raw::kStepOneTables + raw::kSettingsTable
             + "INSERT INTO UserSettings VALUES (0, 1, 'kept', 'yes');",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One process per schema check: each case in a forked child, from a
        // parent that never built a KSDB.
        EXPECT_EXIT(
            {
                raw::run(file(), c.setup);
                const std::string before = bytes(file());
                KSDB db;
                const bool ok = raw::one(file(), "SELECT version FROM pelkDBVersion") == "2"
                                && raw::hasTable(file(), "UserSettings")
                                && db.isPopulated() == !c.stepRuns
                                && (c.stepRuns || bytes(file()) == before);
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        // The child's file outlives the child. It has to go before the next case, whose setup
        // creates the same tables again; the check also shows that the child did write it.
        ASSERT_EQ(std::remove(file().c_str()), 0);
    }
}

// A file that says it is current but has no settings table (an old one,
// or one whose table went while the server runs) gets the table once, at
// the schema check or at the save that finds it gone, and keeps its rows.
TEST_F(ProductDatabase, AFileWithoutTheSettingsTableGetsItOnceAndSaves)
{
    // The Installation row is a marker: if the missing table were cured by building the file anew,
    // the "then" read back below would be lost.
    raw::run(file(), raw::versionTable(2) + raw::kStepOneTables
                         + "INSERT INTO Installation VALUES (1, 1, 2, 0, 'then');");
    KSDB db;
    EXPECT_TRUE(raw::hasTable(file(), "UserSettings"));  // before any save
    EXPECT_EQ(raw::one(file(), "SELECT install_date FROM Installation"), "then");
    EXPECT_TRUE(db.saveSetting("stakes", "one"));
    EXPECT_EQ(rows(), "0|1|stakes|one\n");

    // The schema check of this process is already over, so only the save itself can notice that
    // the table is gone. The row holding "one" went with the table, which is why just "two" is
    // left.
    raw::run(file(), "DROP TABLE UserSettings");
    EXPECT_TRUE(db.saveSetting("stakes", "two"));
    EXPECT_EQ(rows(), "0|1|stakes|two\n");
    EXPECT_EQ(db.getSetting("stakes"), "two");
    EXPECT_EQ(raw::one(file(), "SELECT version FROM pelkDBVersion"), "2");
}

TEST_F(ProductDatabase, SavingANameTwiceLeavesOneRowWithTheSecondValue)
{
    KSDB db;
    EXPECT_TRUE(db.saveSetting("stakes", "first"));
    EXPECT_TRUE(db.saveSetting("stakes", "second"));
    EXPECT_EQ(rows(), "0|1|stakes|second\n");
    EXPECT_EQ(KSDB().getSetting("stakes"), "second");
}

TEST_F(ProductDatabase, AJustSavedValueIsReadFromMemory)
{
    KSDB db;
    db.saveSetting("filters", "<f/>");
    EXPECT_EQ(rows(), "0|1|filters|<f/>\n");
    // A read that went to the file would now return "behind", so getting "<f/>" back proves that
    // memory answered.
    raw::run(file(), "UPDATE UserSettings SET value = 'behind' WHERE name = 'filters'");
    EXPECT_EQ(db.getSetting("filters"), "<f/>");
}

TEST_F(ProductDatabase, AMissingNameIsEmptyAndReloadsOnlyOnce)
{
    KSDB db;
    // Not finding the name loads the file once, and the empty result is then remembered like a
    // value. That is why the row inserted next stays unseen.
    EXPECT_EQ(db.getSetting("never"), "");
    raw::run(file(), "INSERT INTO UserSettings VALUES (0, 1, 'never', 'late')");
    EXPECT_EQ(db.getSetting("never"), "");  // cached as empty: no second reload
    // Another name not cached reloads, and finds rows added behind the cache.
    raw::run(file(), "INSERT INTO UserSettings VALUES (0, 1, 'other', 'found')");
    EXPECT_EQ(db.getSetting("other"), "found");
}

// The quick read answers only from memory, and then what readSetting gives.
TEST_F(ProductDatabase, TheQuickReadAnswersWhatAReadFromMemoryWould)
{
    // An empty optional means that memory can't answer and readSetting must be asked. It differs
    // from an empty string, which is the remembered answer for a name the file lacks.
    EXPECT_EQ(KSDB::cachedSetting("stakes"), std::nullopt);  // nothing loaded yet
    KSDB db;
    EXPECT_TRUE(db.saveSetting("stakes", "saved"));
    EXPECT_EQ(KSDB::cachedSetting("stakes"), "saved");
    raw::run(file(), "UPDATE UserSettings SET value = 'behind' WHERE name = 'stakes'");
    // Both must say "saved" although the file now says "behind"; a caller may use either and get
    // the same answer.
    EXPECT_EQ(KSDB::cachedSetting("stakes"), db.readSetting("stakes"));
    // A name not cached is left to readSetting, which loads the file again.
    raw::run(file(), "INSERT INTO UserSettings VALUES (0, 1, 'other', 'found')");
    // The row is in the file, yet the quick read doesn't go and look. Only after readSetting has
    // loaded it does the quick read return "found".
    EXPECT_EQ(KSDB::cachedSetting("other"), std::nullopt);
    EXPECT_EQ(db.readSetting("other"), "found");
    EXPECT_EQ(KSDB::cachedSetting("other"), "found");
    // A name the file lacks is cached empty once read.
    EXPECT_EQ(db.readSetting("never"), "");
    EXPECT_EQ(KSDB::cachedSetting("never"), "");
    // A name without a row is an ordinary answer and must not be recorded as a failed read.
    EXPECT_EQ(KSDB::lastReadFailure(), "");
}

TEST_F(ProductDatabase, RowsOfOtherUsersAndProductsAreNeverReadOrChanged)
{
    KSDB().getSetting("warm");  // creates the schema
    raw::run(file(), "INSERT INTO UserSettings VALUES (5, 1, 'stakes', 'user five');"
                     "INSERT INTO UserSettings VALUES (0, 2, 'stakes', 'product two');");
    KSDB db;
    EXPECT_EQ(db.getSetting("stakes"), "");
    db.saveSetting("stakes", "mine");
    db.saveSetting("stakes", "mine again");
    // The first save had to insert although two rows named "stakes" existed, and the second had to
    // update only its own row. Matching by name alone would have overwritten the rows of user 5 or
    // product 2.
    EXPECT_EQ(rows(), "5|1|stakes|user five\n0|2|stakes|product two\n0|1|stakes|mine again\n");
}

TEST_F(ProductDatabase, ASaveThatCannotReachTheFileFailsAndSaysWhy)
{
    // block puts the obstacle in place and returns whether that worked; reason is a piece of the
    // text that lastSaveFailure() must then contain.
    struct Case {
        const char* name;
        std::function<bool()> block;
        const char* reason;
    };
    const std::string documents = home.file("Documents");
    const Case cases[] = {
        {"the database is a folder", [&] { return pelkCreateDirectory(file(), false); },
         "does not name a file inside the Documents folder"},
        {"Documents is a file",
         [&] { return pelkRemoveItem(documents) && std::ofstream(documents).good(); },
         "Failed to open database"},
        {"the database is corrupt",
         [&] { return bool(std::ofstream(file()) << std::string(4096, 'x')); },
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs in the parent before the fork, so the child meets the obstacle from its very first
        // open.
        ASSERT_TRUE(c.block());
        // Each case in a forked child, whose cache starts empty.
        EXPECT_EXIT(
            {
                KSDB db;
                const bool ok = !db.saveSetting("trainingWallet", "100.000000")
                                && KSDB::lastSaveFailure().find(c.reason) != std::string::npos
                                && KSDB::notSavedReply()
                                       == "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Settings not "
                                          "saved: "
                                              + KSDB::lastSaveFailure() + "</ErrorText></OVR>"
                                && db.getSetting("trainingWallet").empty();
                if (!ok)
                    std::fprintf(stderr, "%s\n", KSDB::lastSaveFailure().c_str());
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        // Clears whatever the case left, be it a folder, a plain file or a corrupt database. The
        // results go unchecked because in the second case Documents is itself a file and nothing
        // can lie below it. The directory must then be usable again for the next case.
        pelkRemoveItem(file());
        pelkRemoveItem(documents);
        ASSERT_FALSE(pelkDocumentsDirectory().empty());
    }
}

TEST_F(ProductDatabase, AFailedWriteIsReportedAndTheLastStoredValueKept)
{
    ASSERT_TRUE(KSDB().saveSetting("stakes", "old"));
    EXPECT_EQ(KSDB::lastSaveFailure(), "");
    // Both kinds of write are refused, so the save fails whether it tries to update a row or to
    // insert one. The text given to RAISE is what SQLite reports as the error, hence "locked"
    // below.
    raw::run(file(), "CREATE TRIGGER noUpdate BEFORE UPDATE ON UserSettings BEGIN SELECT "
                     "RAISE(ABORT, 'locked'); END;"
                     "CREATE TRIGGER noInsert BEFORE INSERT ON UserSettings BEGIN SELECT "
                     "RAISE(ABORT, 'locked'); END;");
    KSDB db;
    EXPECT_FALSE(db.saveSetting("stakes", "new"));
    EXPECT_FALSE(db.saveSetting("other", "new"));  // an insert as well
    EXPECT_EQ(KSDB::lastSaveFailure(), "locked");
    EXPECT_EQ(KSDB::notSavedReply(), "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Settings not saved: "
                                     "locked</ErrorText></OVR>");
    EXPECT_EQ(rows(), "0|1|stakes|old\n");
    // Memory must not run ahead of the file: had "new" been kept there, it would be read back now
    // and be gone after a restart.
    EXPECT_EQ(db.getSetting("stakes"), "old");  // what a restart finds
    EXPECT_EQ(db.getSetting("other"), "");
}

TEST_F(ProductDatabase, NamesAndValuesNeverBecomeStatementText)
{
    // Pasted into an INSERT, the quote and bracket would close the value and let the DROP run.
    // Saving twice takes the text through the insert and then the update, both as name and as
    // value.
    const std::string hostile = "x'); DROP TABLE UserSettings;--";
    KSDB db;
    db.saveSetting(hostile, hostile);
    db.saveSetting(hostile, hostile + "2");
    EXPECT_EQ(db.getSetting(hostile), hostile + "2");
    EXPECT_TRUE(raw::hasTable(file(), "UserSettings"));
    EXPECT_EQ(rows(), "0|1|" + hostile + "|" + hostile + "2\n");
    // And the other way: a hostile row read from the file.
    raw::run(file(), "INSERT INTO UserSettings VALUES (0, 1, 'quote''d', '\"; DROP TABLE x; --')");
    // The doubled quote in the SQL above is stored as a single one, so the name to ask for is
    // quote'd.
    EXPECT_EQ(db.getSetting("quote'd"), "\"; DROP TABLE x; --");
}

TEST_F(ProductDatabase, InstallationKeepsOneRowPerVersion)
{
    KSDB db;
    db.setProductVersion(1, 2, 3);
    db.setProductVersion(1, 2, 3);
    // Joins all rows into one string of id:product.major.minor, so a second row would show up
    // after a comma and one comparison covers both count and content.
    EXPECT_EQ(raw::one(file(),
                       "SELECT group_concat(id || ':' || product || '.' || version_major || '.' || "
                       "version_minor) FROM Installation"),
              "1:1.2.3");
    // Another minor version takes over the row already there: the id stays 1 and no second entry
    // appears.
    db.setProductVersion(1, 2, 4);
    EXPECT_EQ(raw::one(file(),
                       "SELECT group_concat(id || ':' || product || '.' || version_major || '.' || "
                       "version_minor) FROM Installation"),
              "1:1.2.4");
}

TEST_F(ProductDatabase, AnalyticsIdsFollowOnFromTheHighestStored)
{
    // A fixed zone and a stopped clock make the stored time exact, so it can be compared as text.
    ScopedTZ zone("UTC0");
    FrozenClock clock(1'600'000'000);  // 2020-09-13 12:26:40 UTC
    KSDB db;
    // Planted before initAnalytics(), which has to find 41 as the highest id; the two pushes then
    // get 42 and 43.
    raw::run(file(), "INSERT INTO Analytics (id, product) VALUES (41, 9)");
    db.setProductVersion(9, 1, 0);
    db.initAnalytics();
    db.pushAnalytics(1, 2, 3, 4, 5, 6);
    db.pushAnalytics(7, 8, 9, 10, 11, 12);
    const raw::Rows rows =
        raw::run(file(), "SELECT id, ts, product, version_major, a_id, tec FROM Analytics "
                         "ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    // Product 9 and major version 1 come from setProductVersion(), while a_id 1 and tec 6 are the
    // first and last arguments of the first push.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"42", "2020-09-13 12:26:40", "9", "1", "1", "6"}));
    EXPECT_EQ(rows[2][0], "43");
    EXPECT_EQ(rows[2][4], "7");
}

TEST_F(ProductDatabase, AnalyticsWithoutAServiceAddressSendNothing)
{
    KSDB db;
    EXPECT_EQ(db.getBaseUrl(), "");
    db.initAnalytics();
    db.pushAnalytics(1, 1, 1, 1, 1, 1);
    // With no base URL set, both forms of the call must refuse. The count of one below shows that
    // the refused record stays queued.
    EXPECT_FALSE(db.syncAnalytics());
    Analytics record;
    EXPECT_FALSE(db.syncAnalytics(record));
    EXPECT_EQ(raw::one(file(), "SELECT count(*) FROM Analytics"), "1");
}

}  // namespace
