// The schema-version table of a database file, read and written by the
// file's name. A file without the table counts as not existing.
#include "foundation/conversions.h"
#include "storage/sqlite.h"

bool pelkSqlite::databaseExists(const std::string& name)
{
    if (!openDatabase(name))  // creates an empty file when none exists
        return false;
    int count = 0;
    if (startReadQuery(
            "select count(name) from sqlite_master where type='table' and name='pelkDBVersion'")
            == -2
        && nextQueryRow())
        getColumn(count, 0);
    endQuery();
    closeDatabase();
    return count == 1;
}

int pelkSqlite::databaseVersion(const std::string& name)
{
    if (!databaseExists(name) || !openDatabase(name))
        return 0;
    int version = 0;
    if (startReadQuery("select version from pelkDBVersion") == -2 && nextQueryRow())
        getColumn(version, 0);
    endQuery();
    closeDatabase();
    return version;
}

void pelkSqlite::setDatabaseVersion(const std::string& name, int version)
{
    if (databaseExists(name)) {
        openDatabase(name);
        if (startUpdateQuery("UPDATE pelkDBVersion set version = ? where pelkDBVersionKey = 0")
            == 1)
            bind(version);  // the update runs here
        endQuery();
        closeDatabase();
        return;
    }
    // Left open: the next open of the name closes and reopens it.
    std::vector<std::string> statements{"CREATE TABLE IF NOT EXISTS pelkDBVersion "
                                        "(pelkDBVersionKey INTEGER PRIMARY KEY, version INTEGER)",
                                        "INSERT INTO pelkDBVersion values (0, " + AsString(version)
                                            + ")"};
    createDatabase(name, statements);
}
