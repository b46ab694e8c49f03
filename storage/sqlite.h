#pragma once
// The one access to SQLite. One object holds one connection to one database
// file in the user's Documents folder and at most one active statement.
// Queries are written as a stream: the SQL text, then the values of its "?"
// placeholders in order, then, for a select, rows read column by column, and
// finally endQuery (or pelkDBEndl).
//
// Contracts:
// - An object (and so its connection) is used by one thread at a time; it
//   takes no lock for its own state.
// - Every writing query of every object in the process holds one
//   process-wide re-entrant write lock from its start to its endQuery (or
//   to the close of its object); updateQuery holds it around its run.
// - Results are bool or int (-1 failure) with the details in the error text
//   ("pelkSqlite::" operation ":" message). Failed query starts, failed
//   binds and failed steps are also printed on standard output.
// - Closing finalises an active statement and releases the write lock.
//
// The class over its source files:
//   sqlite.cpp          connection, statements, binds, columns, the write lock
//   schema_version.cpp  the schema-version table of a file, by its name
#include <string>
#include <vector>

#include "platform/byte_block.h"

struct sqlite3;
struct sqlite3_stmt;

// Writing one into the stream ends the active query.
struct pelkDBEndl {};

class pelkSqlite {
public:
    // How long a statement waits while another connection (another
    // program, say) holds the file locked, then fails as busy. Process-wide,
    // taken by each connection as it opens; 0 or less restores the default.
    static constexpr int kDefaultBusyWaitMilliseconds = 5000;
    static void setBusyWaitMilliseconds(int milliseconds);
    static int busyWaitMilliseconds();
    // OVSRV_DB_BUSY_MS, read once at start: a value that is not a number
    // from 1 to 600000 is refused on standard error and the default kept.
    static bool readBusyWaitSetting();

    pelkSqlite();
    ~pelkSqlite();
    pelkSqlite(const pelkSqlite&) = delete;
    pelkSqlite& operator=(const pelkSqlite&) = delete;

    // Connection and file. A name is a file name inside the Documents folder;
    // open and create refuse a name that leads outside it, to a folder or to
    // a dangling link, and keep the file it leads to, links resolved.
    bool openDatabase(const std::string& name);
    bool operator=(const std::string& name) { return openDatabase(name); }
    bool openDatabase();   // reopens the associated file; refuses a link put in its place
    void closeDatabase();  // also ends the association
    bool isOpen() const { return mDatabase != nullptr; }
    bool createDatabase(const std::string& name);
    bool createDatabase(const std::string& name, std::vector<std::string>& statements);
    // Removes the associated file and the library's side files of it
    // ("-journal", "-wal", "-shm"), never a folder; ends the association.
    bool deleteDatabase();

    // The schema-version table "pelkDBVersion" of the file of a name.
    bool databaseExists(const std::string& name);
    int databaseVersion(const std::string& name);
    void setDatabaseVersion(const std::string& name, int version);

    // Direct statements. execute takes no write lock; updateQuery does.
    bool execute(const std::string& sql);
    bool execute(std::vector<std::string>& statements);
    int updateQuery(const std::string& sql);
    int insertQuery(const std::string& sql);
    int deleteQuery(const std::string& sql);
    bool beginTransaction();
    bool commitTransaction();

    // Stream: a text starts a query by its first word (SELECT, INSERT,
    // UPDATE, DELETE) when none is active, and is bound as a value
    // otherwise. After a text that started nothing, texts are values until
    // endQuery, so a value can never become a statement.
    pelkSqlite& operator<<(const std::string& text);
    pelkSqlite& operator<<(const char* text);  // null: nothing
    pelkSqlite& operator<<(char* text);        // null: nothing
    pelkSqlite& operator<<(int value);
    pelkSqlite& operator<<(long value);  // bound as its low 32 bits
    pelkSqlite& operator<<(double value);
    pelkSqlite& operator<<(bool value);
    pelkSqlite& operator<<(const pelkByteBlock* block);  // null binds NULL
    pelkSqlite& operator<<(const pelkByteBlockPtr& block) { return *this << block.get(); }
    pelkSqlite& operator<<(const pelkByteBlock& block) { return *this << &block; }
    pelkSqlite& operator<<(const pelkDBEndl&);

    int startReadQuery(const std::string& sql);    // -2 started, -1 failed
    int startUpdateQuery(const std::string& sql);  // placeholder count, -1 failed
    int startInsertQuery(const std::string& sql) { return startUpdateQuery(sql); }
    int startDeleteQuery(const std::string& sql) { return startUpdateQuery(sql); }
    static int countBindPlaceholders(const std::string& sql);

    // The bind that gives the last placeholder its value runs the statement
    // (a select is then positioned on its first row).
    bool bind(int value);
    bool bind(double value);
    bool bind(bool value);
    bool bind(const std::string& value);
    bool bind(const char*) = delete;  // would bind a bool; use a string
    bool bind(const pelkByteBlock* block);
    int countRows();

    bool nextQueryRow();
    // Whether the statement's last step failed (busy, damaged file, ...)
    // rather than ending its rows: a false nextQueryRow is then no end.
    bool lastStepFailed() const { return mStepFailed; }
    bool operator++() { return mStatement != nullptr && nextQueryRow(); }
    // Every column as text; true with an empty row at the end of the rows.
    bool nextQueryRow(std::vector<std::string>& row);

    // Columns from 0; out of range or NULL reads as zero, false, empty text.
    int getColumn(int& value, int index);
    long getColumn(long& value, int index);
    double getColumn(double& value, int index);
    bool getColumn(bool& value, int index);
    std::string getColumn(std::string& value, int index);
    pelkByteBlockPtr getColumnBlob(int index);  // null out of range
    pelkByteBlockPtr getColumnBlob();           // at the cursor, which advances
    std::string getColumnType(int index);
    std::string getColumnName(int index);

    // Read at the column cursor and advance it; true when no error has been
    // recorded since the last nextQueryRow.
    bool operator>>(std::string& value);
    bool operator>>(int& value);
    bool operator>>(long& value);
    bool operator>>(double& value);
    bool operator>>(bool& value);
    bool operator>>(pelkByteBlockPtr& block);

    int queryColumnCount() const { return mColumnCount; }
    int size() const { return mSize; }
    int getLastInsertId() const { return mLastInsertId; }
    void endQuery();

    std::string getLastError() const { return mError; }
    // The library's own message for the connection's last call ("" when not
    // open): what a failed step, which records no error text, ran into.
    std::string lastLibraryMessage() const;
    void clearLastError() { mError.clear(); }
    // For the layers above, which record their own failures here.
    void setLastError(const std::string& text) { mError = text; }

    // Text dumps, lines ended by CR LF. Only plain identifiers are dumped.
    std::string dumpTable(const std::string& table);
    std::string dumpDatabase();

private:
    bool resolveName(const std::string& operation, const std::string& name, std::string& path);
    bool openPath(const std::string& path);
    static sqlite3* openExisting(const std::string& path);
    static bool isPlainName(const std::string& name);
    void dropConnection();
    void finishStatement();
    void takeWriteLock();
    void releaseWriteLock();
    void startFromText(const std::string& text);
    int failStart(const std::string& operation, const std::string& message);
    // The refusals every query start shares (no connection, no text, a query
    // already active): records and prints one and gives false.
    bool mayStart(const std::string& operation, const std::string& sql);
    bool prepare(const std::string& sql);
    int step(const char* operation);
    // `shown` makes the value's text for a failure line.
    template <typename Shown, typename Bind>
    bool bindNext(const Shown& shown, bool appendError, Bind&& bindAt);
    bool columnInRange(int index);
    template <typename T>
    bool readAtCursor(T& value);
    std::string columnText(int index);

    sqlite3* mDatabase = nullptr;
    sqlite3_stmt* mStatement = nullptr;
    bool mInsert = false;  // the active query is an insert
    bool mDelete = false;  // the active query is a delete
    int mSize = 0;
    int mColumnCount = 0;
    int mPlaceholderCount = 0;
    int mBoundCount = 0;
    int mLastInsertId = 0;
    bool mRowPending = false;  // the final bind found a row not yet handed out
    bool mStepFailed = false;  // the last step neither gave a row nor ended
    int mColumnCursor = 0;
    std::string mPath;  // empty: associated with no file
    std::string mError;
    bool mHoldsWriteLock = false;
    bool mInTransaction = false;
    bool mStreamRefused = false;  // a query text started nothing; texts are values
};
