/*
 * Exercises the two key-value stores of pelkDB: tables made by createKVT, and the AppSettings
 * table, which keys a value by group and name. Both work on a connection the caller has opened.
 * Lookups answer a missing row, a refused table name and a closed connection alike with an empty
 * string, while the writes tried in those cases return false.
 */
#include <gtest/gtest.h>

#include "storage/database.h"
#include "tests/support/temp_home.h"

namespace {

class KeyValue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.openDatabase());
        ASSERT_TRUE(db.createKVT("names", 16, 32)) << db.sqlite().getLastError();
        // The UNIQUE pair allows one row for each group and key.
        ASSERT_TRUE(db.execute(
            "CREATE TABLE AppSettings (grp TEXT, key TEXT, value TEXT, UNIQUE (grp, key))"));
    }

    TempHome home;
    // Declared after home, so it is destroyed first and its file is let go before the temporary
    // home goes.
    pelkDB db{"kv.db"};
};

TEST_F(KeyValue, TableOperations)
{
    EXPECT_TRUE(db.insertKVT("names", "b", "bee"));
    EXPECT_TRUE(db.insertKVT("names", "a", "ant"));
    EXPECT_TRUE(db.insertKVT("names", "c", "cat"));
    EXPECT_TRUE(db.insertKVT("names", "7", "seven"));

    // Insert does not overwrite and update does not insert: "ant" survives the refused insert, and
    // updating the absent "zz" adds no row.
    EXPECT_FALSE(db.insertKVT("names", "a", "ape")) << "an existing key";
    EXPECT_EQ(db.getKVTValue("names", "a"), "ant");
    EXPECT_TRUE(db.updateKVT("names", "a", "ape"));
    EXPECT_EQ(db.getKVTValue("names", "a"), "ape");
    EXPECT_FALSE(db.updateKVT("names", "zz", "none"));
    EXPECT_EQ(db.getKVTKey("names", "none"), "");
    EXPECT_EQ(db.getKVTValue("names", "zz"), "");
    EXPECT_EQ(db.getKVTKey("names", "cat"), "c");

    // A numeric key meets the row stored under the text "7", in both directions.
    EXPECT_EQ(db.getKVTValue("names", 7L), "seven");
    EXPECT_TRUE(db.updateKVT("names", 7L, "SEVEN"));
    EXPECT_EQ(db.getKVTValue("names", "7"), "SEVEN");

    // The rows went in as b, a, c, 7, so the list is sorted and not in insertion order.
    EXPECT_EQ(db.getKVTValuesOrdered("names"),
              (std::vector<std::string>{"SEVEN", "ape", "bee", "cat"}));
    EXPECT_TRUE(db.deleteKVTRows("names"));
    EXPECT_TRUE(db.getKVTValuesOrdered("names").empty());
    EXPECT_TRUE(db.insertKVT("names", "a", "again")) << "the table stays";
}

// The setter takes key, value, group. Three writes leave two rows, because the second for stakes
// and user replaces the first, while tools keeps its own value.
TEST_F(KeyValue, KeyGroups)
{
    EXPECT_EQ(db.getKeyGroupValue("stakes", "user"), "");
    EXPECT_TRUE(db.setKeyGroupValue("stakes", "2,5,10", "user"));
    EXPECT_TRUE(db.setKeyGroupValue("stakes", "1,2", "user"));
    EXPECT_TRUE(db.setKeyGroupValue("stakes", "other", "tools"));
    EXPECT_EQ(db.getKeyGroupValue("stakes", "user"), "1,2");
    EXPECT_EQ(db.getKeyGroupValue("stakes", "tools"), "other");
    EXPECT_EQ(db.oneColumnSelectAsInt("SELECT count(*) FROM AppSettings"), 2);

    db.openDatabase();
    EXPECT_FALSE(db.setKeyGroupValue("stakes", "lost", nullptr));
    EXPECT_EQ(db.getKeyGroupValue("stakes", nullptr), "");
    EXPECT_EQ(db.getKeyGroupValue("stakes", "user"), "1,2");
    EXPECT_TRUE(db.sqlite().isOpen()) << "the key operations leave the connection as it is";
}

// SQL cannot bind a table name as a parameter, so names are checked before use; keys and values
// are plain data and may hold any of this text.
TEST_F(KeyValue, HostileNamesAndValuesChangeNothing)
{
    db.insertKVT("names", "k", "v");
    const std::vector<std::string> badNames{
        "names; DROP TABLE names", "names--",     "1names", "", "na\"mes",
        std::string(65, 'n'),      "n\xC3\xA4mes"};
    for (const std::string& name : badNames) {
        EXPECT_FALSE(db.createKVT(name, 1, 1)) << name;
        EXPECT_EQ(db.sqlite().getLastError(), "pelkDB::createKVT:Invalid table name " + name);
        EXPECT_FALSE(db.insertKVT(name, "x", "y")) << name;
        EXPECT_FALSE(db.updateKVT(name, "k", "y")) << name;
        EXPECT_FALSE(db.updateKVT(name, 1L, "y")) << name;
        EXPECT_FALSE(db.deleteKVTRows(name)) << name;
        EXPECT_EQ(db.getKVTValue(name, "k"), "") << name;
        EXPECT_EQ(db.getKVTValue(name, 1L), "") << name;
        EXPECT_EQ(db.getKVTKey(name, "v"), "") << name;
        EXPECT_TRUE(db.getKVTValuesOrdered(name).empty()) << name;
    }
    // The longest name tried that passes: 64 characters are accepted, 65 were refused above.
    EXPECT_TRUE(db.createKVT(std::string(64, 'n'), 1, 1));
    EXPECT_TRUE(db.createKVT("Order", 1, 1)) << "keywords are fine, being quoted";

    const std::string hostile = "x' OR '1'='1";
    EXPECT_TRUE(db.insertKVT("names", hostile, "'); DELETE FROM names; --"));
    // Spliced into the statement, this key would match every row; compared as text it matches
    // none.
    EXPECT_EQ(db.getKVTValue("names", "' OR '1'='1"), "");
    EXPECT_EQ(db.getKVTValue("names", hostile), "'); DELETE FROM names; --");
    EXPECT_TRUE(db.setKeyGroupValue("DELETE FROM AppSettings", "DROP TABLE names", "grp'--"));
    EXPECT_EQ(db.getKeyGroupValue("DELETE FROM AppSettings", "grp'--"), "DROP TABLE names");
    EXPECT_EQ(db.getKVTValue("names", "k"), "v");
}

// Unlike the one-column selects, these calls do not open the file themselves.
TEST_F(KeyValue, ClosedConnectionGivesEmptyResults)
{
    db.closeDatabase();
    EXPECT_EQ(db.getKVTValue("names", "k"), "");
    EXPECT_FALSE(db.insertKVT("names", "k", "v"));
    EXPECT_FALSE(db.setKeyGroupValue("k", "v", "g"));
    EXPECT_EQ(db.getKeyGroupValue("k", "g"), "");
    EXPECT_FALSE(db.createKVT("later", 1, 1));
}

}  // namespace
