// Key-value tables and key groups of pelkDB.
#include "foundation/conversions.h"
#include "storage/database.h"
#include "storage/sql_identifier.h"

// A table name cannot be bound to a placeholder, so it is written into the statement text, and
// each method taking one passes this test first. `operation` names that method in the error, as in
// "pelkDB::getKVTValue:Invalid table name my-table".
bool pelkDB::checkTableName(const char* operation, const std::string& table)
{
    if (pelkIsPlainIdentifier(table))
        return true;
    mSqlite.setLastError(std::string("pelkDB::") + operation + ":Invalid table name " + table);
    return false;
}

bool pelkDB::createKVT(const std::string& table, int keyLength, int valueLength)
{
    // There is no IF NOT EXISTS, so an existing table makes this fail. SQLite does not enforce the
    // VARCHAR lengths.
    return checkTableName("createKVT", table)
           && mSqlite.execute("CREATE TABLE " + pelkQuotedIdentifier(table) + " (key VARCHAR("
                              + AsString(keyLength) + ") PRIMARY KEY, value VARCHAR("
                              + AsString(valueLength) + "))");
}

bool pelkDB::deleteKVTRows(const std::string& table)
{
    return checkTableName("deleteKVTRows", table)
           && mSqlite.execute("DELETE FROM " + pelkQuotedIdentifier(table));
}

std::string pelkDB::getKVTValue(const std::string& table, const std::string& key)
{
    if (!checkTableName("getKVTValue", table))
        return {};
    // A missing key and a stored empty value both give empty text.
    return firstColumn<std::string>(
        "SELECT value FROM " + pelkQuotedIdentifier(table) + " WHERE key = ?", key);
}

std::string pelkDB::getKVTValue(const std::string& table, long key)
{
    if (!checkTableName("getKVTValue", table))
        return {};
    // The key column has text affinity, so SQLite compares the bound number as text: 42 finds "42"
    // but not "042".
    return firstColumn<std::string>(
        "SELECT value FROM " + pelkQuotedIdentifier(table) + " WHERE key = ?", key);
}

std::string pelkDB::getKVTKey(const std::string& table, const std::string& value)
{
    if (!checkTableName("getKVTKey", table))
        return {};
    // Values need not be unique; with several matches, which key comes first is not defined.
    return firstColumn<std::string>(
        "SELECT key FROM " + pelkQuotedIdentifier(table) + " WHERE value = ?", value);
}

std::vector<std::string> pelkDB::getKVTValuesOrdered(const std::string& table)
{
    std::vector<std::string> values;
    if (!checkTableName("getKVTValuesOrdered", table))
        return values;
    // The order is that of text, so "10" comes before "9".
    mSqlite << "SELECT value FROM " + pelkQuotedIdentifier(table) + " ORDER BY value";
    std::string value;
    while (mSqlite.nextQueryRow()) {
        mSqlite >> value;
        values.push_back(value);
    }
    // Until the statement is ended, the connection refuses to start another query.
    mSqlite.endQuery();
    return values;
}

bool pelkDB::insertKVT(const std::string& table, const std::string& key, const std::string& value)
{
    if (!checkTableName("insertKVT", table))
        return false;
    // The first text starts the statement and the later ones are bound to it; the insert runs as
    // the second value is bound. A duplicate key fails that step and leaves the insert id at 0,
    // which gives false.
    mSqlite << "INSERT INTO " + pelkQuotedIdentifier(table) + " VALUES (?,?)" << key << value;
    const bool inserted = mSqlite.getLastInsertId() != 0;
    mSqlite.endQuery();
    return inserted;
}

bool pelkDB::updateKVT(const std::string& table, const std::string& key, const std::string& value)
{
    // Values are bound in placeholder order, the new value before the key. A missing key changes 0
    // rows and gives false, and no row is added; writing the value already stored still counts as
    // a change.
    return checkTableName("updateKVT", table)
           && write("UPDATE " + pelkQuotedIdentifier(table) + " SET value = ? WHERE key = ?", value,
                    key)
                  > 0;
}

bool pelkDB::updateKVT(const std::string& table, long key, const std::string& value)
{
    return checkTableName("updateKVT", table)
           && write("UPDATE " + pelkQuotedIdentifier(table) + " SET value = ? WHERE key = ?", value,
                    key)
                  > 0;
}

bool pelkDB::setKeyGroupValue(const std::string& key, const std::string& value, const char* group)
{
    // Relies on the table being unique over grp and key: for an existing pair this insert fails,
    // its id stays 0 and the update below takes over. Replacing a value therefore prints a "step
    // failed" line.
    mSqlite << "INSERT INTO AppSettings VALUES (?, ?, ?)" << group << key << value;
    const bool inserted = mSqlite.getLastInsertId() != 0;
    mSqlite.endQuery();
    if (inserted)
        return true;
    // The pair exists (or the insert failed): replace its value.
    return write("UPDATE AppSettings SET value = ? WHERE key = ? and grp = ?", value, key, group)
           > 0;
}

std::string pelkDB::getKeyGroupValue(const std::string& key, const char* group)
{
    // The stream skips a null group, so the key lands in the first placeholder and the second
    // stays NULL, which equals nothing: no row is found.
    return firstColumn<std::string>("SELECT value FROM AppSettings WHERE grp=? AND key=?", group,
                                    key);
}
