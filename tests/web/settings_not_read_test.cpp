// Settings that cannot be read (the database locked by another program past
// the busy wait, or damaged): every reader answers its default marked as not
// read and stores nothing, and once the file can be read again the user's
// own settings come back, untouched.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "platform/documents.h"
#include "storage/sqlite.h"
#include "tests/app/raw_sqlite.h"
#include "tests/web/stakes_filters_fixture.h"

namespace {

using namespace presettest;

const std::string kUserRows = "INSERT INTO UserSettings VALUES (0, 1, 'stakes', "
                              "'<globalStakes><stakeSet><name>Mine</name><button>3</button>"
                              "</stakeSet></globalStakes><soundStatus>false</soundStatus>');"
                              "INSERT INTO UserSettings VALUES (0, 1, 'filters', '<filters/>');"
                              "INSERT INTO UserSettings VALUES (0, 1, 'isUsingTwoStep', 'yes');"
                              "INSERT INTO UserSettings VALUES (0, 1, 'trainingWallet', '250.5');"
                              "INSERT INTO UserSettings VALUES (0, 1, 'marketHedgeLtpOffset', '4');"
                              "INSERT INTO UserSettings VALUES (0, 1, 'toolchaser', '<chaser/>');";

// Another program's exclusive transaction on the file, held while it lives.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& path)
    {
        sqlite3_open(path.c_str(), &mDb);
        EXPECT_EQ(sqlite3_exec(mDb, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ForeignLock()
    {
        sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(mDb);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

private:
    sqlite3* mDb = nullptr;
};

class SettingsNotRead : public SettingsCommandsTest {
protected:
    void SetUp() override
    {
        SettingsCommandsTest::SetUp();
        pelkSqlite::setBusyWaitMilliseconds(100);  // the default is 5 s
        // The user's database as an earlier run left it; this process has
        // not read it yet.
        raw::run(file(), raw::versionTable(2)
                             + "CREATE TABLE UserSettings (user_id INTEGER, product_id INTEGER, "
                               "name VARCHAR(50), value VARCHAR(1000));"
                             + kUserRows);
        before = rows();
    }
    void TearDown() override
    {
        pelkSqlite::setBusyWaitMilliseconds(0);
        SettingsCommandsTest::TearDown();
    }

    std::string file() const { return pelkDocumentsDirectory() + "/Orvello.db"; }
    std::string rows() const
    {
        std::string out;
        for (const auto& row :
             raw::run(file(), "SELECT name, value FROM UserSettings ORDER BY rowid"))
            out += row[0] + "=" + row[1] + "\n";
        return out;
    }

    // Every reader once; each answer must be its default marked as not read.
    void readEverything(const std::string& why)
    {
        const std::string head = "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Settings could not be "
                                 "read: "
                                 + why + "; nothing was changed</ErrorText>";
        const struct {
            const char* path;
            const char* shown;  // a piece of the default the reply must carry
        } commands[] = {
            {"/getGlobalStakes?Username=u", "<name>STAKESET-STAKE</name>"},
            {"/getFilters?Username=u", "<includeAusExchange>true</includeAusExchange>"},
            {"/isUsingTwoStep", "<isUsingTwoStep>no</isUsingTwoStep>"},
            {"/getTools", "</OVR>"},
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(c.path);
            const webtest::Reply reply = ask(c.path);
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.body.rfind(head, 0), 0u) << reply.body;
            EXPECT_NE(reply.body.find(c.shown), std::string::npos) << reply.body;
        }
        EXPECT_EQ(gApp.getTrainingWallet(), 100.0);
        gApp.loadHedgeMarketOffset();
        EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 1);
    }

    // After the failure: the user's settings, each read as stored.
    void readTheUsersOwn()
    {
        EXPECT_NE(ask("/getGlobalStakes?Username=u").body.find("<name>Mine</name>"),
                  std::string::npos);
        EXPECT_EQ(ask("/getFilters?Username=u").body, kHead + "<filters/></OVR>");
        EXPECT_EQ(ask("/isUsingTwoStep").body,
                  kHead + "<isUsingTwoStep>yes</isUsingTwoStep></OVR>");
        EXPECT_NE(ask("/getTools").body.find(kHead + "<chaser/>"), std::string::npos);
        EXPECT_EQ(gApp.getTrainingWallet(), 250.5);
        gApp.loadHedgeMarketOffset();
        EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 4);
        // The user's rows as they were; a read that worked seeds the
        // presets the file lacks, after them.
        EXPECT_EQ(rows().rfind(before, 0), 0u) << rows();
    }

    std::string before;
};

TEST_F(SettingsNotRead, ALockedDatabaseShowsDefaultsStoresNothingAndIsReadOnceFree)
{
    {
        const ForeignLock lock(file());
        readEverything("database is locked");
    }
    EXPECT_EQ(rows(), before) << "defaults were stored over the user's settings";
    readTheUsersOwn();
}

TEST_F(SettingsNotRead, ADamagedDatabaseShowsDefaultsAndIsNeverWrittenOver)
{
    std::string header;
    {
        std::ifstream in(file(), std::ios::binary);
        header.assign(16, '\0');
        in.read(header.data(), 16);
    }
    {
        std::fstream damage(file(), std::ios::binary | std::ios::in | std::ios::out);
        damage.write("not a database!!", 16);  // the file's magic header
    }
    readEverything("file is not a database");
    {
        std::ifstream in(file(), std::ios::binary);
        std::string now(16, '\0');
        in.read(now.data(), 16);
        EXPECT_EQ(now, "not a database!!") << "the damaged file was written";
    }
    {
        std::fstream mend(file(), std::ios::binary | std::ios::in | std::ios::out);
        mend.write(header.data(), 16);
    }
    readTheUsersOwn();
}

// A read that failed is never cached: the same KSDB reads the row once the
// file is free, and a name the file lacks is "" only after a read worked.
TEST_F(SettingsNotRead, AFailedReadIsNotCachedAsNothingStored)
{
    KSDB db;
    {
        const ForeignLock lock(file());
        EXPECT_FALSE(db.readSetting("stakes").has_value());
        EXPECT_FALSE(db.readSetting("never").has_value());
        EXPECT_EQ(KSDB::lastReadFailure(), "database is locked");
        EXPECT_EQ(db.getSetting("isUsingTwoStep"), "");
        // A save under the lock fails and says why; the file keeps the user's.
        EXPECT_FALSE(db.saveSetting("stakes", "<globalStakes/>"));
        EXPECT_EQ(KSDB::lastSaveFailure(), "database is locked");
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(db.readSetting("isUsingTwoStep"), std::optional<std::string>("yes"));
    EXPECT_EQ(KSDB::lastReadFailure(), "");
    EXPECT_EQ(db.readSetting("never"), std::optional<std::string>(""));
    {
        // Read and cached: a lock now changes nothing for those names.
        const ForeignLock lock(file());
        EXPECT_EQ(db.readSetting("isUsingTwoStep"), std::optional<std::string>("yes"));
        EXPECT_EQ(db.readSetting("never"), std::optional<std::string>(""));
    }
}

}  // namespace
