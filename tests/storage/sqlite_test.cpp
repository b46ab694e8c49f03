/*
 * Drives pelkSqlite against real files below a temporary home and pins its return values, error
 * texts and printed lines word for word. Most tests follow one path: open a file, start a
 * statement by streaming its text, bind values with <<, step with nextQueryRow, read with >> or
 * getColumn, and finish with endQuery or pelkDBEndl. The point at which a statement runs depends
 * on its kind and its placeholders, and several tests use a second connection to see it. Others
 * cover which file a name leads to and what a delete removes. The last test changes process-wide
 * settings and puts them back.
 */
#include "storage/sqlite.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/file_manager.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_home.h"

namespace {

// googletest builds a new fixture for each test, so each starts with a home of its own and no
// databases from the test before.
class Sqlite : public ::testing::Test {
protected:
    // A file "t.db" with table t (id, name) holding (1, a), (2, b), (3, c).
    void makeTable(pelkSqlite& db)
    {
        // An ASSERT in a helper leaves the helper only; the calling test goes on, so the last
        // error is added to the message here.
        ASSERT_TRUE(db.openDatabase("t.db")) << db.getLastError();
        ASSERT_TRUE(db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);"
                               "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');"))
            << db.getLastError();
    }

    std::string documents(const std::string& name = "") const
    {
        return home.file("Documents/" + name);
    }

    TempHome home;
};

TEST_F(Sqlite, ConstructionPreparesTheDocumentsFolder)
{
    // Construction alone must create the folders; nothing has been opened yet when they are
    // checked.
    pelkSqlite db;
    bool isDirectory = false;
    EXPECT_TRUE(pelkFileExists(documents("sqlite3"), isDirectory));
    EXPECT_TRUE(isDirectory);
    struct stat info {};
    ASSERT_EQ(::stat(documents("sqlite3").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions, here full access for the owner
    // and none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // private, as Documents is
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.openDatabase("x.db"));
    EXPECT_TRUE(pelkFileExists(documents("x.db"))) << "the database lies directly in Documents";
}

// One row of the table in ErrorTexts: run gets a newly built object, and the error text it leaves
// must equal expected in full.
struct ErrorCase {
    const char* what;
    std::function<void(pelkSqlite&)> run;
    std::string expected;  // "$D" stands for the Documents folder
};

TEST_F(Sqlite, ErrorTexts)
{
    // The prefix in a text need not be the method called: execute("") and a failing statement in a
    // list are both recorded under createDatabase.
    const std::vector<ErrorCase> cases = {
        {"open without name", [](pelkSqlite& db) { db.openDatabase(""); },
         "pelkSqlite::openDatabase:No database name provided."},
        {"open a second name",
         [](pelkSqlite& db) {
             db.openDatabase("a.db");
             db.openDatabase("b.db");
         },
         "pelkSqlite::openDatabase:This object is already associated with database $D/a.db and "
         "cannot be "
         "associated with b.db"},
        {"open in a missing folder", [](pelkSqlite& db) { db.openDatabase("no/x.db"); },
         "pelkSqlite::openDatabase:Failed to open database no/x.db"},
        {"reopen without association", [](pelkSqlite& db) { db.openDatabase(); },
         "pelkSqlite::openDatabase:This object has no associated database."},
        {"reopen after a failed create",
         [](pelkSqlite& db) {
             // A create that fails for a missing folder still associates the object with the path.
             // The open without a name therefore fails on that path instead of reporting that
             // there is no association.
             db.createDatabase("no/x.db");
             db.openDatabase();
         },
         "pelkSqlite::openDatabase:Failed to open database $D/no/x.db"},
        {"create in a missing folder", [](pelkSqlite& db) { db.createDatabase("no/x.db"); },
         "pelkSqlite::createDatabase:Failed to create database no/x.db"},
        {"create while open",
         [](pelkSqlite& db) {
             db.openDatabase("a.db");
             db.createDatabase("b.db");
         },
         "pelkSqlite::createDatabase:This object is already mapped to $D/a.db"},
        {"create without name", [](pelkSqlite& db) { db.createDatabase(""); },
         "pelkSqlite::createDatabase:No database name provided."},
        {"create without statements",
         [](pelkSqlite& db) {
             std::vector<std::string> none;
             db.createDatabase("a.db", none);
         },
         "pelkSqlite::createDatabase:No creation SQL provided."},
        {"create with a failing statement",
         [](pelkSqlite& db) {
             // The text names the statement that failed, not its position in the list.
             std::vector<std::string> list{"CREATE TABLE a (x)", "bogus", "CREATE TABLE b (x)"};
             db.createDatabase("a.db", list);
         },
         "pelkSqlite::createDatabase:Exec:bogus"},
        {"execute an empty list",
         [](pelkSqlite& db) {
             std::vector<std::string> none;
             db.openDatabase("a.db");
             db.execute(none);
         },
         "pelkSqlite::execute:No creation SQL provided."},
        {"execute empty text", [](pelkSqlite& db) { db.execute(""); },
         "pelkSqlite::createDatabase:No SQL provided."},
        {"execute bad text",
         [](pelkSqlite& db) {
             db.openDatabase("a.db");
             db.execute("bogus");
         },
         "pelkSqlite::execute:Failed near \"bogus\": syntax error"},
        {"delete without association", [](pelkSqlite& db) { db.deleteDatabase(); },
         "pelkSqlite::deleteDatabase:This object is not mapped to a database."},
        {"bind without query", [](pelkSqlite& db) { db.bind(1); },
         "pelkSqlite::bind:No query active."},
        {"next row without query", [](pelkSqlite& db) { db.nextQueryRow(); },
         "pelkSqlite::nextQueryRow:No query active."},
        {"end without query", [](pelkSqlite& db) { db.endQuery(); },
         "pelkSqlite::endQuery:No query active."},
        {"column without row",
         [](pelkSqlite& db) {
             int v;
             db.getColumn(v, 0);
         },
         "pelkSqlite::getColumn:Index 0 out of range."},
    };
    for (const ErrorCase& c : cases) {
        // A home per case keeps an a.db made by one case away from the next, and "$D" is filled in
        // from this home, not the fixture's.
        TempHome caseHome;
        std::string expected = c.expected;
        if (const auto at = expected.find("$D"); at != std::string::npos)
            expected.replace(at, 2, caseHome.file("Documents"));
        pelkSqlite db;
        CaptureStdout quiet;
        c.run(db);
        EXPECT_EQ(db.getLastError(), expected) << c.what;
    }
}

TEST_F(Sqlite, QueryStartErrorsAreRecordedAndPrinted)
{
    // The three ways to start a statement must refuse the same four misuses with the same texts,
    // differing only in the method name within the prefix.
    for (const std::string operation : {"startReadQuery", "startUpdateQuery", "updateQuery"}) {
        pelkSqlite db;
        const auto start = [&](const std::string& sql) {
            if (operation == "startReadQuery")
                return db.startReadQuery(sql);
            if (operation == "startUpdateQuery")
                return db.startUpdateQuery(sql);
            return db.updateQuery(sql);
        };
        const std::string prefix = "pelkSqlite::" + operation + ":";
        std::vector<std::pair<int, std::string>> seen;
        // Notes the result together with the error text straight away, because the next call may
        // replace that text.
        const auto attempt = [&](const std::string& sql) {
            const int result = start(sql);
            seen.emplace_back(result, db.getLastError());
        };
        // The order sets up each refusal: a start before the open, an empty text, a syntax error,
        // and a start while "SELECT 1" is active. The capture covers the endQuery calls too, so
        // these must print nothing for the four lines to match.
        CaptureStdout out;
        attempt("SELECT 1");
        db.openDatabase("q.db");
        attempt("");
        attempt("SELECT FROM WHERE");
        // Ends the failed start, so that the next one is not affected by it.
        db.endQuery();
        db.startReadQuery("SELECT 1");
        attempt("SELECT 2");
        db.endQuery();
        const std::string printed = out.finish();

        const std::vector<std::pair<int, std::string>> expected{
            {-1, prefix + "Database not open."},
            {-1, prefix + "No query provided."},
            {-1, prefix + "near \"FROM\": syntax error"},
            {-1, prefix + "Another query is already in progress."}};
        EXPECT_EQ(seen, expected);
        std::string lines;
        for (const auto& [result, text] : expected)
            lines += text + "\n";
        EXPECT_EQ(printed, lines) << operation;
    }
}

TEST_F(Sqlite, StreamStartsQueriesByTheirFirstWord)
{
    pelkSqlite db;
    makeTable(db);
    std::vector<std::string> row;

    // Leading spaces and lower case do not hide the first word.
    db << "  select name FROM t WHERE id = ?" << 2;
    EXPECT_TRUE(db.nextQueryRow(row));
    EXPECT_EQ(row, std::vector<std::string>{"b"});
    db.endQuery();

    for (const char* text : {"\nSELECT name FROM t WHERE id = ?",
                             "\tSELECT name FROM t WHERE id = ?", "PRAGMA user_version"}) {
        CaptureStdout out;
        db << text << 2;
        // Copied before nextQueryRow, which would record an error of its own without a query.
        const std::string error = db.getLastError();
        const bool row = db.nextQueryRow();
        db.endQuery();
        EXPECT_EQ(out.finish(), "bind(2) -> pelkSqlite::bind:No query active.\n");
        EXPECT_EQ(error, "pelkSqlite::bind:No query active.") << text;
        EXPECT_FALSE(row);
    }

    const char* none = nullptr;
    // Had the null text started a query, the next start would be refused with -1; -2 is what a
    // read without placeholders returns when it starts.
    db << none;
    EXPECT_EQ(db.startReadQuery("SELECT 1"), -2) << "a null text starts nothing";
    db.endQuery();
}

TEST_F(Sqlite, ATextAfterAFailedStartIsAValueNeverAStatement)
{
    pelkSqlite db;
    makeTable(db);
    {
        CaptureStdout quiet;
        // The start fails because the table is missing. The DELETE text after it must count as a
        // value for that statement; run as a statement it would empty t.
        db << "INSERT INTO missing VALUES (?)" << std::string("DELETE FROM t");
        db.endQuery();
        // The same rule for a first text that is no statement at all, and below for a SELECT
        // naming an unknown column.
        db << "whatever"
           << "DELETE FROM t" << pelkDBEndl();
        db << "SELECT nope FROM t WHERE id = ?"
           << "UPDATE t SET name = 'x'" << pelkDBEndl();
    }
    // Three rows with a name other than 'x' show that neither the deletes nor the update ran.
    db << "SELECT count(*) FROM t WHERE name <> 'x'";
    int count = 0;
    ASSERT_TRUE(db.nextQueryRow());
    db >> count;
    db.endQuery();
    EXPECT_EQ(count, 3);
}

TEST_F(Sqlite, ReadQueryWithPlaceholdersIsOnItsFirstRowAfterTheLastBind)
{
    pelkSqlite db;
    makeTable(db);
    // Binding the 3 fills the last placeholder and steps the statement, so the row with id 2 can
    // be read without a call to nextQueryRow.
    db << "SELECT id, name FROM t WHERE id >= ? AND id <= ? ORDER BY id" << 2 << 3;
    int id = 0;
    EXPECT_EQ(db.getColumn(id, 0), 2);
    EXPECT_EQ(db.size(), 2) << "values in the row found";
    EXPECT_EQ(db.queryColumnCount(), 2);

    // This first call hands out the row already found instead of stepping past it, so the id is
    // still 2. The call after it moves on to id 3.
    ASSERT_TRUE(db.nextQueryRow());
    std::string name;
    // Each >> reads the next column from the left; nextQueryRow and ++ start again at the first.
    EXPECT_TRUE(db >> id);
    EXPECT_TRUE(db >> name);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(name, "b");
    ASSERT_TRUE(++db);
    db >> id;
    EXPECT_EQ(id, 3);
    EXPECT_FALSE(db.nextQueryRow());
    db << pelkDBEndl();
    EXPECT_EQ(db.getLastError(), "");
    EXPECT_EQ(db.size(), 0);
    EXPECT_FALSE(++db) << "no statement";
}

TEST_F(Sqlite, ReadQueryWithoutPlaceholdersStepsInNextQueryRow)
{
    pelkSqlite db;
    makeTable(db);
    // With no placeholder there is no last bind to trigger the first step, so no columns are known
    // until nextQueryRow is called.
    db << "SELECT name FROM t ORDER BY id";
    EXPECT_EQ(db.queryColumnCount(), 0) << "not stepped yet";
    std::vector<std::string> row;
    std::vector<std::string> names;
    while (db.nextQueryRow(row) && !row.empty())
        names.push_back(row.at(0));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    db.endQuery();

    db << "SELECT name FROM t WHERE id > 10";
    EXPECT_FALSE(db.nextQueryRow());
    db.endQuery();
}

TEST_F(Sqlite, WritingQueriesRunAtTheirLastBind)
{
    pelkSqlite db;
    makeTable(db);

    // The update runs when the 2 is bound, not in endQuery. From then on size() gives the changed
    // rows, ids 2 and 3, until endQuery sets it back to 0.
    db << "UPDATE t SET name = ? WHERE id >= ?"
       << "z" << 2;
    EXPECT_EQ(db.size(), 2);
    {
        pelkSqlite other;
        other.openDatabase("t.db");
        // The writer's change is already visible to another connection.
        other << "SELECT count(*) FROM t WHERE name = ?"
              << "z";
        int changed = 0;
        // Works without nextQueryRow, as the bind of "z" has already put the read on its row.
        other >> changed;
        EXPECT_EQ(changed, 2);
        other.endQuery();
    }
    db.endQuery();
    EXPECT_EQ(db.size(), 0);

    db << "INSERT INTO t (name) VALUES (?)"
       << "d";
    // An INTEGER PRIMARY KEY left out of an insert gets the highest id plus one, here 3 + 1.
    EXPECT_EQ(db.getLastInsertId(), 4);
    EXPECT_EQ(db.size(), 1);
    db.endQuery();

    CaptureStdout out;
    // Id 1 is taken, so the step made by the last bind fails. The insert id must then read 0 and
    // not the 4 of the insert before.
    db << "INSERT INTO t VALUES (?, ?)" << 1 << "dup";
    const int insertId = db.getLastInsertId();
    const std::string error = db.getLastError();
    db.endQuery();
    EXPECT_EQ(out.finish(), "pelkSqlite::countRows:step failed: UNIQUE constraint failed: t.id\n")
        << "a failed step is printed";
    EXPECT_EQ(insertId, 0);
    EXPECT_EQ(error, "") << "but records nothing";
}

TEST_F(Sqlite, DeletesRunInEndQueryWhenTheyHaveNoPlaceholders)
{
    pelkSqlite db;
    makeTable(db);
    // With a placeholder the delete runs at the bind, so its count is there before endQuery.
    db << "DELETE FROM t WHERE id = ?" << 1;
    EXPECT_EQ(db.size(), 1);
    db.endQuery();

    // Nothing is bound, so this delete waits for endQuery. The reader still counts 2 rows, the 3
    // of makeTable less the one deleted above, and 0 once the query has ended.
    db << "DELETE FROM t";
    std::vector<std::string> row;
    pelkSqlite reader;
    reader.openDatabase("t.db");
    reader << "SELECT count(*) FROM t";
    ASSERT_TRUE(reader.nextQueryRow(row));
    EXPECT_EQ(row.at(0), "2") << "not run before endQuery";
    reader.endQuery();
    db << pelkDBEndl();
    reader << "SELECT count(*) FROM t";
    ASSERT_TRUE(reader.nextQueryRow(row));
    EXPECT_EQ(row.at(0), "0");
    reader.endQuery();
}

TEST_F(Sqlite, MissingAndSurplusValues)
{
    pelkSqlite db;
    makeTable(db);
    // One of two values is bound, so the update never reaches the bind that would run it; endQuery
    // reports the mismatch and drops the statement.
    db << "UPDATE t SET name = ? WHERE id = ?"
       << "never";
    db.endQuery();
    EXPECT_EQ(db.getLastError(), "pelkSqlite::endQuery:2 placeholders, 1 parameters bound.");
    // The harder case: endQuery does run a delete that has no placeholders, so it must tell that
    // apart from one with a value missing. Running this would remove row 1.
    db << "DELETE FROM t WHERE id = ? OR id = ?" << 1;
    db.endQuery();
    EXPECT_EQ(db.getLastError(), "pelkSqlite::endQuery:2 placeholders, 1 parameters bound.");

    db << "SELECT name FROM t WHERE id = ? OR id = ?" << 1 << 2;
    CaptureStdout out;
    // Both placeholders are filled. A surplus number sets the error text anew, while the surplus
    // text below adds to it, hence the doubled message.
    const bool third = db.bind(3);
    const std::string afterNumber = db.getLastError();
    db << std::string("x");
    const std::string afterText = db.getLastError();
    const std::string printed = out.finish();
    db.endQuery();
    EXPECT_FALSE(third);
    EXPECT_EQ(afterNumber, "pelkSqlite::bind:Too many bound parameters.");
    EXPECT_EQ(
        afterText,
        "pelkSqlite::bind:Too many bound parameters.pelkSqlite::bind:Too many bound parameters.")
        << "a text adds its message to the error text";
    EXPECT_EQ(printed, "bind(3) -> pelkSqlite::bind:Too many bound parameters.\n"
                       "bind(x) -> pelkSqlite::bind:Too many bound parameters.pelkSqlite::bind:Too "
                       "many bound parameters.\n");

    // Checks the data and not just the error texts: no row was renamed to 'never', and the count
    // below still finds 3 rows.
    db << "SELECT count(*) FROM t WHERE name = 'never'";
    int count = -1;
    db.nextQueryRow();
    db >> count;
    db.endQuery();
    EXPECT_EQ(count, 0);
    db << "SELECT count(*) FROM t";
    db.nextQueryRow();
    db >> count;
    db.endQuery();
    EXPECT_EQ(count, 3) << "a delete with a value missing never runs";
}

TEST_F(Sqlite, ColumnValuesByKind)
{
    pelkSqlite db;
    ASSERT_TRUE(db.openDatabase("v.db"));
    ASSERT_TRUE(
        db.execute("CREATE TABLE v (i INTEGER, l INTEGER, d REAL, b INTEGER, s TEXT, x BLOB)"));
    // Holds a zero and a 0xFF byte, so a block cut at its first zero or altered as text would not
    // compare equal.
    const pelkByteBlock bytes{0, 1, 2, 0xFF};
    // 0x100000005 is 2^32 + 5, which leaves 5 in the low 32 bits. The explicit length 3 keeps the
    // zero byte within the text.
    db << "INSERT INTO v VALUES (?, ?, ?, ?, ?, ?)" << -7 << 0x100000005L << 2.5 << true
       << std::string("a\0b", 3) << &bytes;
    db.endQuery();
    // Second row: zeros of each number kind and a null block pointer, which is stored as NULL.
    db << "INSERT INTO v VALUES (?, ?, ?, ?, ?, ?)" << 0 << 0L << 0.0 << false << ""
       << pelkByteBlockPtr();
    db.endQuery();
    // Third row: a block without bytes, with the other columns left NULL, to keep "empty" and
    // "absent" apart.
    db << "INSERT INTO v (x) VALUES (?)" << pelkByteBlock{};
    db.endQuery();
    EXPECT_EQ(db.getLastError(), "");

    db << "SELECT i, l, d, b, s, x FROM v ORDER BY rowid";
    ASSERT_TRUE(db.nextQueryRow());
    int i = 0;
    long l = 0;
    double d = 0;
    bool b = false;
    std::string s;
    pelkByteBlockPtr x;
    // The order of the targets must match the SELECT list, since >> moves one column on per read;
    // && stops at the first failure.
    EXPECT_TRUE(db >> i && db >> l && db >> d && db >> b && db >> s && db >> x);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(l, 5) << "longs travel as their low 32 bits";
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, std::string("a\0b", 3));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(*x, bytes);
    // A bool is stored as an integer, so its column reports "int".
    EXPECT_EQ(db.getColumnType(3), "int");
    EXPECT_EQ(db.getColumnType(2), "double");
    EXPECT_EQ(db.getColumnType(4), "string");
    EXPECT_EQ(db.getColumnType(5), "blob");
    EXPECT_EQ(db.getColumnName(4), "s");

    ASSERT_TRUE(db.nextQueryRow());
    EXPECT_EQ(db.getColumnType(5), "null");
    ASSERT_TRUE(db.nextQueryRow());
    EXPECT_EQ(db.getColumnType(0), "null");
    EXPECT_EQ(db.getColumnType(5), "blob") << "an empty block is a zero-length blob, not NULL";
    EXPECT_EQ(db.getColumn(s, 4), "") << "NULL text reads as empty text";
    x = db.getColumnBlob(5);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->empty());
    db.endQuery();
}

TEST_F(Sqlite, ColumnIndexOutOfRange)
{
    pelkSqlite db;
    makeTable(db);
    // The third column makes 0 to 2 the valid indexes and 3 the first one past the end; its value
    // is NULL in the existing rows.
    db.execute("ALTER TABLE t ADD COLUMN extra TEXT");
    db << "SELECT id, name, extra FROM t WHERE id = ?" << 1;
    int value = 99;
    // A failed read also overwrites the target: the 99 becomes 0, so a caller cannot recognise
    // failure by an unchanged variable.
    EXPECT_EQ(db.getColumn(value, 3), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(db.getLastError(), "pelkSqlite::getColumn:Index 3 out of range.");
    double real = 1;
    db.getColumn(real, -1);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(db.getLastError(), "pelkSqlite::getColumn:Index -1 out of range.");
    EXPECT_EQ(db.getColumnBlob(3), nullptr);
    EXPECT_EQ(db.getColumnType(3), "unknown");
    EXPECT_EQ(db.getColumnName(3), "unknown column");

    // operator>> reports every error since the last nextQueryRow and
    // advances all the same.
    std::string text;
    // Column 0 exists, yet this reports failure because of the index errors recorded above.
    EXPECT_FALSE(db >> value);
    // Clears those errors and goes back to column 0. The three reads below take id, name and
    // extra, and the fourth asks for index 3.
    ASSERT_TRUE(db.nextQueryRow());
    EXPECT_TRUE(db >> value);
    EXPECT_TRUE(db >> text);
    EXPECT_TRUE(db >> text);
    EXPECT_FALSE(db >> text);
    EXPECT_EQ(db.getLastError(), "pelkSqlite::getColumn:Index 3 out of range.");
    db.endQuery();
}

TEST_F(Sqlite, AssociationWithOneFile)
{
    pelkSqlite db;
    makeTable(db);
    // An object stays tied to its first file until it is closed or that file is deleted.
    EXPECT_FALSE(db.openDatabase("other.db"));
    EXPECT_TRUE(db.isOpen()) << "the first file stays open";
    EXPECT_TRUE(db = "t.db") << "the same name reopens";
    // Closing ends the association, which is why other.db is accepted next.
    db.closeDatabase();
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.openDatabase("other.db"));
    EXPECT_TRUE(db.openDatabase());
    EXPECT_TRUE(db.deleteDatabase());
    EXPECT_FALSE(pelkFileExists(documents("other.db")));
    EXPECT_FALSE(db.isOpen());
    // The delete has freed the object again. t.db is still there from makeTable, and create
    // accepts an existing file.
    EXPECT_TRUE(db.createDatabase("t.db"));
    EXPECT_TRUE(db.isOpen());
}

// A name that leads to a folder or out of the Documents folder is refused,
// and a delete after it removes nothing: not the folder, not HOME, not a file
// outside.
TEST_F(Sqlite, NamesOfFoldersOrOutsideFilesAreRefusedAndNeverDeleted)
{
    pelkSqlite prepare;  // makes the Documents folder
    ASSERT_TRUE(pelkCreateDirectory(documents("photos"), false));
    ASSERT_TRUE(pelkCreateDirectory(home.file("elsewhere"), false));
    std::ofstream(documents("photos/keep.jpg")) << "picture";
    std::ofstream(home.file("outside.db")) << "not ours";
    std::ofstream(home.file("elsewhere/x.db")) << "not ours either";
    // Makes "link/x.db" look like a path inside Documents while it leads to home/elsewhere; a
    // check of the name's text alone would let it pass.
    ASSERT_EQ(symlink(home.file("elsewhere").c_str(), documents("link").c_str()), 0);
    // The files and the folder that the refused names could reach; they are checked again after
    // each refused delete.
    const std::vector<std::string> kept = {documents("photos/keep.jpg"), home.file("outside.db"),
                                           home.file("elsewhere/x.db"), documents("sqlite3")};

    // "sqlite3/.." comes back to Documents itself, and "photos/../../outside.db" climbs one level
    // above it.
    for (const std::string name : {"photos", "/", ".", "..", "../outside.db", "sqlite3/..",
                                   "link/x.db", "photos/../../outside.db"}) {
        for (const bool create : {true, false}) {
            SCOPED_TRACE(name + (create ? " (create)" : " (open)"));
            pelkSqlite db;
            CaptureStdout quiet;
            EXPECT_FALSE(create ? db.createDatabase(name) : db.openDatabase(name));
            EXPECT_EQ(db.getLastError(),
                      std::string("pelkSqlite::") + (create ? "createDatabase" : "openDatabase")
                          + ":" + name + " does not name a file inside the Documents folder.");
            // A refused name must leave no association behind, unlike a create that fails for a
            // missing folder; otherwise this delete would have a target.
            EXPECT_FALSE(db.deleteDatabase());
            for (const std::string& path : kept)
                EXPECT_TRUE(pelkFileExists(path)) << path;
        }
    }
    // Names below a folder of Documents are files like any other.
    pelkSqlite nested;
    EXPECT_TRUE(nested.createDatabase("sqlite3/n.db")) << nested.getLastError();
    EXPECT_TRUE(nested.deleteDatabase());
    EXPECT_FALSE(pelkFileExists(documents("sqlite3/n.db")));
    EXPECT_TRUE(pelkFileExists(documents("sqlite3")));
}

// A delete removes the database file and the library's side files of it,
// and fails (removing nothing) when the path has become a folder.
TEST_F(Sqlite, DeleteRemovesOneFileWithItsSideFilesOnly)
{
    pelkSqlite db;
    ASSERT_TRUE(db.openDatabase("d.db"));
    // In WAL mode SQLite keeps "-wal" and "-shm" files beside an open database, so the delete has
    // real side files to remove.
    ASSERT_TRUE(
        db.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
    // WAL mode writes no "-journal" file, so one is made by hand. "d.db.keep" merely shares the
    // beginning of the name and must survive.
    std::ofstream(documents("d.db-journal")) << "x";
    std::ofstream(documents("d.db.keep")) << "x";
    // Without this check, the absence of the file after the delete would prove nothing.
    ASSERT_TRUE(pelkFileExists(documents("d.db-wal")));
    EXPECT_TRUE(db.deleteDatabase()) << db.getLastError();
    for (const char* gone : {"d.db", "d.db-journal", "d.db-wal", "d.db-shm"})
        EXPECT_FALSE(pelkFileExists(documents(gone))) << gone;
    EXPECT_TRUE(pelkFileExists(documents("d.db.keep")));

    // The file replaced by a folder after a failed create (a missing folder
    // in the name): the delete refuses it.
    pelkSqlite late;
    CaptureStdout quiet;
    EXPECT_FALSE(late.createDatabase("later/x.db"));
    // The failed create left late associated with later/x.db. Making a folder at that path,
    // parents included, gives the delete a folder for a target.
    ASSERT_TRUE(pelkCreateDirectory(documents("later/x.db"), true));
    std::ofstream(documents("later/x.db/inside")) << "x";
    EXPECT_FALSE(late.deleteDatabase());
    // Searches for the start of the message and leaves the rest of the text open.
    EXPECT_NE(late.getLastError().find("pelkSqlite::deleteDatabase:Failed to delete "
                                       + documents("later/x.db")),
              std::string::npos)
        << late.getLastError();
    EXPECT_TRUE(pelkFileExists(documents("later/x.db/inside")));
}

// A name whose text differs from where it leads ("..", ".", a missing folder
// stepped out of, a link) is kept as the file the library opened, so the
// delete removes that file and reports the truth; a trailing separator names
// a folder.
TEST_F(Sqlite, DeleteRemovesTheFileTheNameOpened)
{
    pelkSqlite prepare;
    ASSERT_TRUE(pelkCreateDirectory(documents("deep/er"), true));
    // Stepping up from a link means stepping up from its target: "hop/.." is deep, not Documents,
    // so "hop/../f.db" is deep/f.db.
    ASSERT_EQ(symlink(documents("deep/er").c_str(), documents("hop").c_str()), 0);
    ASSERT_EQ(symlink("real.db", documents("alias.db").c_str()), 0);
    std::ofstream(documents("real.db")).flush();  // empty: a new database
    // The target would lie beside Documents and does not exist; opening through this link would
    // create it there.
    ASSERT_EQ(symlink("../new.db", documents("stray.db").c_str()), 0);
    const struct {
        const char* name;
        const char* file;  // where the database lies, below Documents
    } cases[] = {
        {"missing/../b.db", "b.db"},  {"sqlite3/missing/../../c.db", "c.db"},
        {"./d.db", "d.db"},           {"deep//e.db", "deep/e.db"},
        {"hop/../f.db", "deep/f.db"}, {"alias.db", "real.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pelkSqlite db;
        ASSERT_TRUE(db.createDatabase(c.name)) << db.getLastError();
        // WAL mode again, so the side file is checked too: it lies beside the file the name led
        // to, not beside the name.
        ASSERT_TRUE(db.execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x);"))
            << db.getLastError();
        ASSERT_TRUE(pelkFileExists(documents(c.file)));
        EXPECT_TRUE(db.deleteDatabase()) << db.getLastError();
        EXPECT_FALSE(pelkFileExists(documents(c.file)));
        EXPECT_FALSE(pelkFileExists(documents(std::string(c.file) + "-wal")));
    }
    // Folders that the names passed through must outlast the deletes.
    EXPECT_TRUE(pelkFileExists(documents("deep/er")));
    EXPECT_TRUE(pelkFileExists(documents("sqlite3")));

    pelkSqlite one;
    ASSERT_TRUE(one.openDatabase("./g.db"));
    // The association compares the resolved files; comparing the texts would refuse this as a
    // second database.
    EXPECT_TRUE(one.openDatabase("g.db")) << "one file, named two ways";

    // A zero byte would end the path the system sees at "HOME/evil"; a
    // dangling link would have its target made outside.
    for (const std::string& name :
         {std::string("g.db/"), std::string("h.db/."), std::string("stray.db"),
          std::string("../evil\0/../Documents/n.db", 26)}) {
        // The last name is built with its length, 26, since a plain C string would end at the zero
        // byte after "../evil".
        pelkSqlite db;
        EXPECT_FALSE(db.createDatabase(name));
        EXPECT_EQ(db.getLastError(), "pelkSqlite::createDatabase:" + name
                                         + " does not name a file inside the Documents folder.");
    }
    // A refusal must come before the file is opened, or one of these would have been created on
    // the way.
    EXPECT_FALSE(pelkFileExists(home.file("evil")));
    EXPECT_FALSE(pelkFileExists(home.file("new.db")));
}

// Opens of a plain name skip the full check only when the library opened
// exactly the file of that name in Documents: a name that is or has become a
// link, also after earlier opens, is resolved (inside) or refused (outside);
// a reopen never follows a link put in the file's place; a Documents folder
// replaced by a link is followed to where it now leads.
TEST_F(Sqlite, PlainNamesThatAreOrBecomeLinksAreCheckedOnEveryOpen)
{
    // Reads the whole file, to show later that the file outside was not written to.
    const auto contents = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    pelkSqlite prepare;
    std::ofstream(home.file("outside.db")) << "not ours";
    {
        pelkSqlite real;
        ASSERT_TRUE(real.createDatabase("real.db")) << real.getLastError();
        ASSERT_TRUE(real.execute("CREATE TABLE t (x)"));
    }
    ASSERT_EQ(symlink("real.db", documents("alias.db").c_str()), 0);
    pelkSqlite alias;
    ASSERT_TRUE(alias.openDatabase("alias.db")) << alias.getLastError();
    EXPECT_TRUE(alias.openDatabase("real.db")) << "associated with the file the link leads to";

    pelkSqlite held;
    // The second open of the same name takes the short way for plain names, so the swap below
    // happens after that way has worked once.
    ASSERT_TRUE(held.openDatabase("later.db")) << held.getLastError();
    ASSERT_TRUE(held.openDatabase("later.db")) << held.getLastError();
    // The connection in held keeps the removed file alive, while its name is free to become a link
    // that leads outside.
    ASSERT_EQ(unlink(documents("later.db").c_str()), 0);
    ASSERT_EQ(symlink(home.file("outside.db").c_str(), documents("later.db").c_str()), 0);
    // The second round shows that a refusal holds and that the failed attempt did not make the
    // name acceptable.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        pelkSqlite db;
        EXPECT_FALSE(db.openDatabase("later.db"));
        EXPECT_EQ(db.getLastError(), "pelkSqlite::openDatabase:later.db does not name a file "
                                     "inside the Documents folder.");
        EXPECT_FALSE(held.openDatabase()) << "the reopen followed the link out";
        EXPECT_FALSE(held.isOpen());
    }
    EXPECT_EQ(contents(home.file("outside.db")), "not ours");

    // Now the folder itself changes: the old Documents moves to "old", and its name becomes a link
    // to the empty folder "new".
    ASSERT_EQ(rename(home.file("Documents").c_str(), home.file("old").c_str()), 0);
    ASSERT_TRUE(pelkCreateDirectory(home.file("new"), false));
    ASSERT_EQ(symlink(home.file("new").c_str(), home.file("Documents").c_str()), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        pelkSqlite db;
        ASSERT_TRUE(db.openDatabase("real.db")) << db.getLastError();
        // The first round makes real.db in "new"; IF NOT EXISTS lets the second round find the
        // table already there.
        EXPECT_TRUE(db.execute("CREATE TABLE IF NOT EXISTS moved (x)")) << db.getLastError();
    }
    pelkSqlite removed;
    ASSERT_TRUE(removed.openDatabase("real.db"));
    EXPECT_TRUE(removed.deleteDatabase()) << removed.getLastError();
    EXPECT_FALSE(pelkFileExists(home.file("new/real.db")));
    EXPECT_TRUE(pelkFileExists(home.file("old/real.db"))) << "the moved folder is left alone";
}

TEST_F(Sqlite, StatementListsStopAtTheFirstFailure)
{
    pelkSqlite db;
    // The second statement repeats the first and fails, so table b must not appear in the dump.
    std::vector<std::string> list{"CREATE TABLE a (x)", "CREATE TABLE a (x)", "CREATE TABLE b (x)"};
    EXPECT_FALSE(db.createDatabase("s.db", list));
    EXPECT_TRUE(db.isOpen()) << "the connection stays open";
    EXPECT_EQ(db.dumpDatabase(), "\r\nTABLE: a\r\n");
    // Table a exists by now, so this run already stops at the first statement.
    EXPECT_FALSE(db.execute(list));
    EXPECT_EQ(db.getLastError(), "pelkSqlite::createDatabase:Exec:CREATE TABLE a (x)");
    std::vector<std::string> good{"CREATE TABLE c (x)", "INSERT INTO c VALUES (1)"};
    EXPECT_TRUE(db.execute(good));
    // A list that succeeds clears the text left by the failure before.
    EXPECT_EQ(db.getLastError(), "");
}

TEST_F(Sqlite, DirectUpdatesAndTransactions)
{
    pelkSqlite db;
    makeTable(db);
    // insertQuery returns the new row's id, the other two the number of rows changed: ids 2 to 4
    // are renamed and then deleted, which leaves row 1.
    EXPECT_EQ(db.insertQuery("INSERT INTO t (name) VALUES ('d')"), 4);
    EXPECT_EQ(db.updateQuery("UPDATE t SET name = 'y' WHERE id > 1"), 3);
    EXPECT_EQ(db.deleteQuery("DELETE FROM t WHERE name = 'y'"), 3);
    CaptureStdout out;
    const int failed = db.updateQuery("UPDATE nope SET x = 1");
    EXPECT_EQ(out.finish(), "pelkSqlite::updateQuery:no such table: nope\n");
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(db.getLastError(), "pelkSqlite::updateQuery:no such table: nope");

    // There is nothing to commit yet; below, a second begin is refused too, as transactions do not
    // nest.
    EXPECT_FALSE(db.commitTransaction());
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_FALSE(db.beginTransaction());
    db.updateQuery("DELETE FROM t");
    EXPECT_TRUE(db.commitTransaction());
    EXPECT_TRUE(db.beginTransaction());
    // Left uncommitted on purpose: the close must undo it, and the dump at the end would show row
    // 9 if it did not.
    db.updateQuery("INSERT INTO t VALUES (9, 'lost')");
    db.closeDatabase();  // rolls the open transaction back
    ASSERT_TRUE(db.openDatabase("t.db"));
    EXPECT_TRUE(db.beginTransaction()) << "the close ended the transaction";
    EXPECT_TRUE(db.commitTransaction());
    // The table is empty, so the dump has its title but no line of columns.
    EXPECT_EQ(db.dumpTable("t"), "\r\nTABLE: t\r\n");
}

TEST_F(Sqlite, DumpTableText)
{
    pelkSqlite db;
    ASSERT_TRUE(db.openDatabase("d.db"));
    // The columns of mixed have no declared types, and its two rows hold different kinds of value
    // in the same column.
    db.execute("CREATE TABLE people (id INTEGER, name TEXT); INSERT INTO people VALUES (1, 'x');"
               "CREATE TABLE mixed (a, b, c, d); INSERT INTO mixed VALUES (1.5, x'0102', NULL, -3);"
               "INSERT INTO mixed VALUES ('t', 2, 3, 4)");
    EXPECT_EQ(db.dumpTable("people"), "\r\nTABLE: people\r\nid (int), name (string)\r\n1, x\r\n");
    // The types in the heading come from the first row's values: column a stays "double" although
    // the second row holds a text there. A real is printed with six decimals and a blob as its
    // byte count.
    EXPECT_EQ(db.dumpTable("mixed"), "\r\nTABLE: mixed\r\na (double), b (blob), c (null), d "
                                     "(int)\r\n1.500000, 2 bytes, null, -3\r\nt, 2, 3, 4\r\n");
    // mixed comes first although people was created first, so the dump does not follow the order
    // of creation.
    EXPECT_EQ(db.dumpDatabase(), db.dumpTable("mixed") + db.dumpTable("people"));

    // The name is checked before it becomes part of a statement; the dump below shows that the
    // table is still there.
    EXPECT_EQ(db.dumpTable("people; DROP TABLE people"), "");
    EXPECT_EQ(db.getLastError(),
              "pelkSqlite::dumpTable:Invalid table name people; DROP TABLE people");
    EXPECT_NE(db.dumpTable("people"), "");
    db << "SELECT 1";
    EXPECT_EQ(db.dumpTable("people"), "") << "a query is active";
    db.endQuery();
    db.closeDatabase();
    EXPECT_EQ(db.dumpTable("people"), "");
    EXPECT_EQ(db.dumpDatabase(), "");
}

TEST_F(Sqlite, ClosingMidQueryFinalisesTheStatement)
{
    pelkSqlite db;
    makeTable(db);
    db << "SELECT name FROM t";
    ASSERT_TRUE(db.nextQueryRow());
    db.closeDatabase();  // would fail to close with the statement alive
    EXPECT_TRUE(db.openDatabase("t.db"));
    // A statement left over from before the close would make this start return -1 for a query in
    // progress.
    EXPECT_EQ(db.startReadQuery("SELECT 1"), -2) << "no statement left over";
    db.endQuery();

    {
        pelkSqlite writer;
        writer.openDatabase("t.db");
        // One value is missing, so the write lock is still held at the close, which prints a
        // warning about it.
        writer << "UPDATE t SET name = ? WHERE id = ?"
               << "q";
        CaptureStdout out;
        writer.closeDatabase();
        EXPECT_EQ(out.finish(), "closing with a lock in place!\n");
    }
}

TEST_F(Sqlite, AMissingOrBlockedDocumentsFolderGivesOpenErrors)
{
    // Must be done before the object is built, since its constructor prepares the folder; a plain
    // file of that name prevents it.
    std::ofstream(home.file("Documents")) << "a file where the folder should be";
    pelkSqlite db;
    EXPECT_FALSE(db.openDatabase("x.db"));
    EXPECT_EQ(db.getLastError(), "pelkSqlite::openDatabase:Failed to open database x.db");
    std::vector<std::string> list{"CREATE TABLE a (x)"};
    EXPECT_FALSE(db.createDatabase("x.db", list));
    EXPECT_EQ(db.getLastError(), "pelkSqlite::createDatabase:Failed to create database x.db");
    // Closing without an open database must do no harm, and the calls below answer with false or
    // 0, or just return, and leave the object closed.
    db.closeDatabase();
    EXPECT_FALSE(db.databaseExists("x.db"));
    EXPECT_EQ(db.databaseVersion("x.db"), 0);
    db.setDatabaseVersion("x.db", 3);
    EXPECT_FALSE(db.isOpen());
}

}  // namespace

// The busy wait: read once from the environment, a bad value refused with
// the default kept; the setter's 0 restores the default.
TEST(SqliteBusyWait, SettingIsReadOrRefused)
{
    // A null value stands for an unset variable. Zero, a negative number, a trailing letter and
    // 600001 are refused, and the wait then stays at 5000 ms.
    const struct {
        const char* value;
        bool accepted;
        int wait;
    } cases[] = {{nullptr, true, 5000}, {"250", true, 250},  {"0", false, 5000},
                 {"-4", false, 5000},   {"2s", false, 5000}, {"600001", false, 5000},
                 {"", true, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // The setting outlives a round of the loop; without this reset the 250 accepted in the
        // second case would still apply in the next.
        pelkSqlite::setBusyWaitMilliseconds(0);
        if (c.value)
            setenv("OVSRV_DB_BUSY_MS", c.value, 1);
        else
            unsetenv("OVSRV_DB_BUSY_MS");
        EXPECT_EQ(pelkSqlite::readBusyWaitSetting(), c.accepted);
        EXPECT_EQ(pelkSqlite::busyWaitMilliseconds(), c.wait);
    }
    // Both the variable and the setting belong to the process, so tests that run later would
    // inherit them.
    unsetenv("OVSRV_DB_BUSY_MS");
    pelkSqlite::setBusyWaitMilliseconds(0);
    EXPECT_EQ(pelkSqlite::busyWaitMilliseconds(), pelkSqlite::kDefaultBusyWaitMilliseconds);
}
