#pragma once
// A database file known by its name (in the user's Documents folder), with
// the SQLite wrapper inside it. Building the first one switches SQLite to
// multi-thread mode. An object belongs to the thread that uses it; it is
// cheap and short-lived: open, query, close per operation.
//
// The class over its source files:
//   database.cpp   statements run whole and one-column selects
//   key_value.cpp  key-value tables and key groups
#include <string>
#include <vector>

#include "storage/sqlite.h"

class pelkDB {
public:
    explicit pelkDB(const char* name);  // null: "pelk.db"
    pelkDB(const pelkDB&) = delete;
    pelkDB& operator=(const pelkDB&) = delete;

    std::string getDBName() const { return mName; }
    pelkSqlite& sqlite() { return mSqlite; }

    bool openDatabase() { return mSqlite.openDatabase(mName); }
    void closeDatabase() { mSqlite.closeDatabase(); }

    // Runs the statements on the open connection, or creates the file with
    // them when none is open; closes the connection. True in every case: a
    // failing statement stops the list and leaves its message in the
    // wrapper's error text (schema upgrades rely on this).
    bool execute(std::vector<std::string>& statements);
    bool execute(const char* sql);  // on the open connection; null fails
    bool deleteDB();                // closes and removes the file

    // Open, run a select whose first row's column 0 is the result, close.
    // No row: 0 or empty text.
    int oneColumnSelectAsInt(const std::string& sql);
    std::string oneColumnSelectAsString(const std::string& sql);
    std::string oneColumnSelectAsString(const std::string& sql, long value);

    // Key-value tables: text keys with one text value each. Table names
    // must be plain identifiers; values are always bound. These neither
    // open nor close the connection.
    bool createKVT(const std::string& table, int keyLength, int valueLength);
    bool deleteKVTRows(const std::string& table);
    std::string getKVTValue(const std::string& table, const std::string& key);
    std::string getKVTValue(const std::string& table, long key);
    std::string getKVTKey(const std::string& table, const std::string& value);
    std::vector<std::string> getKVTValuesOrdered(const std::string& table);
    bool insertKVT(const std::string& table, const std::string& key, const std::string& value);
    bool updateKVT(const std::string& table, const std::string& key, const std::string& value);
    bool updateKVT(const std::string& table, long key, const std::string& value);

    // Key groups in the table AppSettings (grp, key, value; unique over grp
    // and key), which the caller creates. A null group stores and finds
    // nothing.
    bool setKeyGroupValue(const std::string& key, const std::string& value, const char* group);
    std::string getKeyGroupValue(const std::string& key, const char* group);

private:
    // Refuses (with an error text) a table name that is no plain identifier.
    bool checkTableName(const char* operation, const std::string& table);

    // Runs a select with its values on the open connection and gives column
    // 0 of its first row (a zero value when there is none).
    template <typename Result, typename... Values>
    Result firstColumn(const std::string& sql, const Values&... values)
    {
        Result result{};
        mSqlite << sql;
        (void)(mSqlite << ... << values);
        if (mSqlite.nextQueryRow())
            mSqlite >> result;
        mSqlite.endQuery();
        return result;
    }

    template <typename Result, typename... Values>
    Result oneColumnSelect(const std::string& sql, const Values&... values)
    {
        openDatabase();  // on failure the select does not start
        Result result = firstColumn<Result>(sql, values...);
        closeDatabase();
        return result;
    }

    // Runs a writing statement with its values; the rows it changed.
    template <typename... Values>
    int write(const std::string& sql, const Values&... values)
    {
        mSqlite << sql;
        (void)(mSqlite << ... << values);
        const int changed = mSqlite.size();
        mSqlite.endQuery();
        return changed;
    }

    pelkSqlite mSqlite;
    std::string mName;
};
