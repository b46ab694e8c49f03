/*
 * Checks how the throttle table turns comma-separated text into rows of rates and group names,
 * from the built-in text, short hand-written ones and texts with other line ends. init() cuts the
 * version line off the caller's string and stores the rows under lower-case keys, where
 * getApiCall() finds them. The static `setting` is shared by all tables: the fixture puts it at 1
 * before each test, a load that takes rows leaves it at 0, and one that takes none does not change
 * it.
 */
#include "exchange/legacy_throttle.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Rates = std::array<int, 10>;

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on after the inserted text. Turning "\n" into "\r\n" would otherwise find
    // the new '\n' again and never end. `from` must not be empty.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class LegacyTable : public ::testing::Test {
protected:
    void SetUp() override { bfThrottle::setting = 1; }  // as at program start
    bfThrottle table;
};

TEST_F(LegacyTable, BuiltInTextLoadsNineteenRowsKeyedInLowerCase)
{
    EXPECT_TRUE(table.loadDefaultThrottle());
    EXPECT_TRUE(table.isLoaded());
    EXPECT_EQ(table.version(), 1);
    EXPECT_EQ(bfThrottle::setting.load(), 0);

    // "getbet " keeps its trailing blank: keys are put in lower case but not trimmed, so a lookup
    // has to include it.
    const std::vector<std::string> keys = {
        "market data",
        "market price",
        "market volume",
        "private data",
        "bet data",
        "getmarket",
        "getmarketinfo",
        "getmarketprices",
        "getmarketpricescompressed",
        "getcompletemarketpricescompressed",
        "getmarkettradedvolume",
        "getmarkettradedvolumecompressed",
        "getcurrentbets",
        "getmubets",
        "getbethistory",
        "getbet ",
        "getbetlite",
        "getbetmatcheslite",
        "getaccountfunds",
    };
    for (const std::string& key : keys)
        EXPECT_EQ(table.getApiCall(key)->rates[bfApiCall::kWeight], 1) << key;
    // Read after the lookups, so a lookup that added a row for an unknown key would make this more
    // than 19.
    EXPECT_EQ(table.size(), 19u) << "every key above was already there";

    struct Row {
        const char* key;
        Rates rates;
        std::vector<std::string> groups;
    };
    // A row lists only the groups its own line names: getmarketprices has "market price" but not
    // "market data", the group of that group.
    const std::vector<Row> rows = {
        {"market data", {19, 19, 19, 5, 6, 2, 0, 0, 1, 1}, {}},
        {"market price", {19, 19, 19, 5, 5, 2, 0, 0, 1, 1}, {"market data"}},
        {"getmarketprices", {19, 19, 19, 5, 0, 0, 0, 0, 1, 1}, {"market price"}},
        {"getcurrentbets", {19, 19, 19, 5, 0, 0, 0, 0, 1, 5}, {"bet data"}},
        {"getbet ", {19, 19, 19, 5, 0, 0, 0, 0, 1, 1}, {"bet data"}},
        {"getaccountfunds", {19, 19, 19, 5, 1, 1, 0, 0, 1, 1}, {}},
    };
    for (const Row& row : rows) {
        const bfApiCall* call = table.getApiCall(row.key);
        EXPECT_EQ(call->rates, row.rates) << row.key;
        EXPECT_EQ(call->groups, row.groups) << row.key;
        EXPECT_EQ(call->lastTime, 0);
        EXPECT_TRUE(call->marketTimes.empty());
    }
}

TEST_F(LegacyTable, GlobalHandleReachesOneTable)
{
    EXPECT_TRUE(gThrottle.loadDefaultThrottle());
    bfThrottle& table = gThrottle;
    EXPECT_EQ(table.size(), 19u);
    // Compares addresses: the handle and the reference must reach the very same row, not equal
    // copies.
    EXPECT_EQ(gThrottle.getApiCall("getmarket"), table.getApiCall("getmarket"));
    EXPECT_EQ(gThrottle.getApiCall("getmarket")->rates[bfApiCall::kMaxPerMarket], 1);
}

// Zeros and empty fields: weights and the first four rates become 1, empty
// group fields are skipped, a later row replaces an earlier one of its key.
TEST_F(LegacyTable, RowsFromAText)
{
    // Fields 1 to 6 fill rates 0 to 5 and fields 7 and 8 fill rates 8 and 9; rates 6 and 7 stay 0.
    // So the nines of the second alpha row give 9,9,9,9,9,9,0,0,9,9. Names from field 9 on are
    // groups.
    std::string text = "2\n"
                       "Alpha,3,0,,0,7,8,0,,One,,TWO\n"
                       "Beta,4,4,4,4,,,2,3\n"
                       "alpha,9,9,9,9,9,9,9,9\n"
                       "Gamma,5,5,5,5,5,5,5,5,Beta";
    EXPECT_TRUE(table.init(text));
    EXPECT_EQ(text.substr(0, 6), "Alpha,") << "the version line is removed from the caller's text";
    EXPECT_EQ(table.version(), 2);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.getApiCall("alpha")->rates, (Rates{9, 9, 9, 9, 9, 9, 0, 0, 9, 9}));
    // The later row replaces the earlier one whole, so the groups One and TWO are gone too.
    EXPECT_TRUE(table.getApiCall("alpha")->groups.empty());
    EXPECT_EQ(table.getApiCall("gamma")->groups, (std::vector<std::string>{"beta"}));

    // The first Alpha row by itself, to see its values before any replacement: 3,0,,0 becomes
    // 3,1,1,1, the 7 and 8 stay, and the last two fields, 0 and empty, become 1 each. This load
    // also drops the rows of the one before it.
    std::string first = "1\nAlpha,3,0,,0,7,8,0,,One,,TWO";
    EXPECT_TRUE(table.init(first));
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.getApiCall("alpha")->rates, (Rates{3, 1, 1, 1, 7, 8, 0, 0, 1, 1}));
    EXPECT_EQ(table.getApiCall("alpha")->groups, (std::vector<std::string>{"one", "two"}));
}

TEST_F(LegacyTable, TextWithoutDataLinesLoadsNothing)
{
    const std::vector<std::string> texts = {
        "",
        "5",
        "5\n",
        "5\nAPI / Group,Max Per Second,a,b,c,d,e,f,g,h\n\n",
        "5\nshort,1,2,3,4,5,6,7\n",   // eight fields
        "5\nzero,0,1,1,1,1,1,1,1,x",  // field 1 reads 0
    };
    for (const std::string& original : texts) {
        // A fresh copy, because init() changes the string it is given.
        std::string text = original;
        EXPECT_FALSE(table.init(text)) << original;
        EXPECT_EQ(table.size(), 0u) << original;
        EXPECT_FALSE(table.isLoaded());
        EXPECT_EQ(bfThrottle::setting.load(), 1) << original;
    }
}

TEST_F(LegacyTable, EmptyLoadAfterAFullOneEmptiesTheTable)
{
    ASSERT_TRUE(table.loadDefaultThrottle());
    std::string text = "3\n";
    EXPECT_FALSE(table.init(text));
    EXPECT_EQ(table.size(), 0u);
    // The version is taken from the first line even when no row follows, so a new version does not
    // mean that the table has rows.
    EXPECT_EQ(table.version(), 3);
    EXPECT_FALSE(table.isLoaded());
}

TEST_F(LegacyTable, LineEndsLoadAlike)
{
    ASSERT_TRUE(table.loadDefaultThrottle());
    const std::string lf = bfThrottle::kDefaultText;
    // Both endings must give the same rows as "\n". A '\r' left on a line would end up in its last
    // field, which may be a group name.
    for (const char* end : {"\r\n", "\r"}) {
        bfThrottle other;
        std::string text = replaceAll(lf, "\n", end);
        // end[1] is the terminating zero for "\r" and '\n' for "\r\n", which picks the name shown.
        EXPECT_TRUE(other.init(text)) << "line end " << (end[1] ? "CRLF" : "CR");
        EXPECT_EQ(text.substr(0, 11), "API / Group") << "the whole first line end goes";
        EXPECT_EQ(other.version(), 1);
        ASSERT_EQ(other.size(), 19u);
        for (const char* key : {"market data", "getbet ", "getaccountfunds", "getmubets"}) {
            EXPECT_EQ(other.getApiCall(key)->rates, table.getApiCall(key)->rates) << key;
            EXPECT_EQ(other.getApiCall(key)->groups, table.getApiCall(key)->groups) << key;
        }
    }
}

// Reads a leading number and ignores what follows it, so text that starts with no number is 0,
// like an empty field. The sign is kept.
TEST(LegacyGetInt, EmptyIsZeroElseTheLeadingNumber)
{
    EXPECT_EQ(getInt(""), 0);
    EXPECT_EQ(getInt("19"), 19);
    EXPECT_EQ(getInt("5 per second"), 5);
    EXPECT_EQ(getInt("Weight"), 0);
    EXPECT_EQ(getInt("-3"), -3);
}

}  // namespace
