/*
 * Lets a test build a database file from plain SQL and look into it afterwards. Each call to run()
 * opens the file, executes the text and closes it again, so no connection stays open between
 * calls. The query helpers go through run() and reduce its rows to one cell or a yes or no. The
 * SQL texts each end in a semicolon, so they can be joined into one script.
 */
#pragma once
// Reads and writes a database file behind the program's back, with the
// SQLite C API.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace raw {

using Rows = std::vector<std::vector<std::string>>;

// Runs the statements; every column of every row of the last one as text
// (NULL as "NULL").
inline Rows run(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    Rows rows;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        // SQLite usually hands out a handle even when opening fails, and it must still be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return rows;
    }
    char* error = nullptr;
    // Captures nothing, so it converts to the C callback type; the rows arrive through the void
    // pointer. It runs for each row of any statement, all into the same list.
    auto collect = [](void* out, int n, char** values, char**) {
        auto& r = *static_cast<Rows*>(out);
        r.emplace_back();
        for (int i = 0; i < n; ++i)
            r.back().push_back(values[i] != nullptr ? values[i] : "NULL");
        // Anything but 0 would make sqlite3_exec abort.
        return 0;
    };
    // The failure is not fatal: rows gathered before the error are still returned.
    if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

inline std::string one(const std::string& path, const std::string& sql)
{
    const Rows rows = run(path, sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

inline bool hasTable(const std::string& path, const std::string& table)
{
    return one(path,
               "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='" + table + "'")
           == "1";
}

// The version table as the storage layer writes it.
inline std::string versionTable(int version)
{
    return "CREATE TABLE pelkDBVersion (pelkDBVersionKey INTEGER PRIMARY KEY, version INTEGER);"
           "INSERT INTO pelkDBVersion VALUES (0, "
           + std::to_string(version) + ");";
}

inline const char* kSettingsTable = "CREATE TABLE UserSettings (user_id INTEGER, product_id "
                                    "INTEGER, name VARCHAR(50), value VARCHAR(1000));";
inline const char* kStepOneTables =
    "CREATE TABLE Installation (id INTEGER PRIMARY KEY, product INTEGER, version_major INTEGER, "
    "version_minor INTEGER, install_date VARCHAR(20));"
    "CREATE TABLE Analytics (id INTEGER PRIMARY KEY, ts VARCHAR(20), product INTEGER, "
    "version_major INTEGER, "
    "version_minor INTEGER, a_id INTEGER, s_id INTEGER, d INTEGER, tc INTEGER, st_id INTEGER, tec "
    "INTEGER);";

}  // namespace raw
