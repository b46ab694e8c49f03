/*
 * Runs statement lists and one-value selects through the wrapped SQLite connection. Lists and
 * one-column selects leave it closed, while the single-statement execute needs it opened first.
 */
#include "storage/database.h"

#include "storage/sqlite_mode.h"

pelkDB::pelkDB(const char* name)
    : mName(name != nullptr ? name : "pelk.db")
{
    pelkSqliteUseMultiThreadMode();
}

bool pelkDB::execute(std::vector<std::string>& statements)
{
    // createDatabase refuses an object that already has a file, so an open connection must take
    // the other branch.
    if (mSqlite.isOpen())
        mSqlite.execute(statements);
    else
        mSqlite.createDatabase(mName, statements);
    // Closing clears the error text; a failure's message outlives it.
    const std::string error = mSqlite.getLastError();
    mSqlite.closeDatabase();
    mSqlite.setLastError(error);
    return true;
}

bool pelkDB::execute(const char* sql) { return mSqlite.execute(sql != nullptr ? sql : ""); }

bool pelkDB::deleteDB()
{
    // deleteDatabase finds the file by the path that opening records, and refuses without one.
    openDatabase();
    return mSqlite.deleteDatabase();
}

int pelkDB::oneColumnSelectAsInt(const std::string& sql) { return oneColumnSelect<int>(sql); }

std::string pelkDB::oneColumnSelectAsString(const std::string& sql)
{
    return oneColumnSelect<std::string>(sql);
}

std::string pelkDB::oneColumnSelectAsString(const std::string& sql, long value)
{
    return oneColumnSelect<std::string>(sql, value);
}
