#include "storage/sqlite.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

#include "foundation/conversions.h"
#include "foundation/env_setting.h"
#include "foundation/mutex.h"
#include "foundation/text.h"
#include "foundation/home.h"
#include "storage/documents_folder.h"
#include "storage/sql_identifier.h"
#include "storage/sqlite_mode.h"

namespace {

// The write lock of every writing query in the process; never destroyed,
// since detached threads may still write while the process ends.
PELKBaseMutex& writeAccess()
{
    static PELKBaseMutex* lock = new PELKBaseMutex();
    return *lock;
}

// How long a statement waits for another connection's lock on the file
// before it fails as busy; a test shortens it.
std::atomic<int> gBusyWaitMilliseconds{pelkSqlite::kDefaultBusyWaitMilliseconds};

void printLine(const std::string& text) { std::cout << (text + "\n") << std::flush; }

std::string libraryMessage(sqlite3* database, int code)
{
    const char* message = database != nullptr ? sqlite3_errmsg(database) : nullptr;
    return message != nullptr ? message : sqlite3_errstr(code);
}

// The stream's value texts for the "bind(...)" failure line, made only
// when a bind fails.
template <typename T>
auto shownAsStream(const T& value)
{
    return [&value] {
        std::ostringstream out;
        out << value;
        return out.str();
    };
}

// Runs a whole text; the library's message or the code's text on failure.
bool runText(sqlite3* database, const std::string& sql, std::string& message)
{
    char* error = nullptr;
    const int code = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
    if (code == SQLITE_OK)
        return true;
    message = error != nullptr ? error : sqlite3_errstr(code);
    sqlite3_free(error);
    return false;
}

}  // namespace

// ---- connection and file ----------------------------------------------

void pelkSqlite::setBusyWaitMilliseconds(int milliseconds)
{
    gBusyWaitMilliseconds.store(milliseconds > 0 ? milliseconds : kDefaultBusyWaitMilliseconds,
                                std::memory_order_relaxed);
}

bool pelkSqlite::readBusyWaitSetting()
{
    bool refused = false;
    if (const std::optional<long long> wait = readPositiveSetting(
            "OVSRV_DB_BUSY_MS", "number", 600'000, kDefaultBusyWaitMilliseconds, refused))
        setBusyWaitMilliseconds(static_cast<int>(*wait));
    return !refused;
}

int pelkSqlite::busyWaitMilliseconds()
{
    return gBusyWaitMilliseconds.load(std::memory_order_relaxed);
}

pelkSqlite::pelkSqlite()
{
    pelkSqliteUseMultiThreadMode();
    pelkPreparedDocuments();
}

pelkSqlite::~pelkSqlite() { closeDatabase(); }

// A name must lead, symbolic links followed, to something strictly below the
// Documents folder that is not a folder. `path` receives where it leads, as
// the library resolves it: the file opened is the file a later
// deleteDatabase removes. The folder is prepared and resolved afresh: this
// is the path taken when the quick one (openExisting) did not fit.
bool pelkSqlite::resolveName(const std::string& operation, const std::string& name,
                             std::string& path)
{
    namespace fs = std::filesystem;
    path.clear();
    const std::string documents = pelkPrepareDocumentsAgain();
    if (documents.empty() && pelkHomeDirectory().empty())
        return true;  // no path at all: the open itself fails
    std::error_code error;
    const fs::path root = documents;
    const fs::path target =
        documents.empty() ? fs::path() : fs::weakly_canonical(documents + "/" + name, error);
    // A trailing separator names a folder; the system stops a path at a zero
    // byte, which the check would read past.
    bool inside = !documents.empty() && !error && target.has_filename()
                  && name.find('\0') == std::string::npos;
    if (inside) {
        auto r = root.begin();
        auto t = target.begin();
        for (; r != root.end() && t != target.end() && *r == *t; ++r, ++t) {
        }
        inside = r == root.end() && t != target.end();
    }
    // Existing links are resolved above; a link left is a dangling one, whose
    // target the library would create wherever it points.
    if (inside && !fs::is_directory(target, error)
        && !fs::is_symlink(fs::symlink_status(target, error))) {
        path = target.string();
        return true;
    }
    mError = "pelkSqlite::" + operation + ":" + name
             + " does not name a file inside the Documents folder.";
    return false;
}

// The usual open, which costs no system call beyond the library's own: the
// library resolves every link of a path and opens the file it leads to
// without following one, and never creates it here. So a connection whose
// file name is `path` itself has opened an existing file at exactly that
// path, no link in the way; anything else (a missing file, a link, a folder)
// gives null and leaves the checked open to decide.
sqlite3* pelkSqlite::openExisting(const std::string& path)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        const char* opened = sqlite3_db_filename(handle, "main");
        if (opened != nullptr && path == opened) {
            sqlite3_busy_timeout(handle, gBusyWaitMilliseconds.load(std::memory_order_relaxed));
            return handle;
        }
    }
    sqlite3_close(handle);  // a failed open still hands out a handle
    return nullptr;
}

// A plain file name (one component, no "." or ".."), which can only lead
// below the Documents folder unless it is a link.
bool pelkSqlite::isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".."
           && name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

bool pelkSqlite::openPath(const std::string& path)
{
    if (path.empty())
        return false;
    mDatabase = openExisting(path);
    // A missing file is made private (0600) before the library opens it,
    // whatever the umask; the library gives its journals the file's mode.
    // Whatever already exists there, a link included, is left as it is and
    // not opened. The library never creates the file itself: one deleted
    // between the two opens would come back under the umask, so that open
    // fails instead.
    if (mDatabase == nullptr) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            mDatabase = openExisting(path);
        }
    }
    return mDatabase != nullptr;
}

void pelkSqlite::finishStatement()
{
    if (mStatement != nullptr)
        sqlite3_finalize(mStatement);
    mStatement = nullptr;
}

// Ends whatever the connection holds (statement, write lock, transaction)
// and closes it; the association stays. An open transaction is rolled back
// by the library.
void pelkSqlite::dropConnection()
{
    if (mHoldsWriteLock)
        printLine("closing with a lock in place!");
    finishStatement();
    releaseWriteLock();
    if (mDatabase != nullptr) {
        if (sqlite3_close(mDatabase) != SQLITE_OK) {
            printLine("pelkSqlite::closeDatabase:" + libraryMessage(mDatabase, SQLITE_BUSY));
            sqlite3_close_v2(mDatabase);  // closes once nothing uses it
        }
        mDatabase = nullptr;
    }
    mInsert = mDelete = mRowPending = mInTransaction = mStreamRefused = false;
    mSize = mColumnCount = mPlaceholderCount = mBoundCount = mColumnCursor = mLastInsertId = 0;
}

bool pelkSqlite::openDatabase(const std::string& name)
{
    mError.clear();
    if (name.empty()) {
        mError = "pelkSqlite::openDatabase:No database name provided.";
        return false;
    }
    // A plain name of a file that exists opens without the checks below.
    if (isPlainName(name)) {
        const std::string documents = pelkPreparedDocuments();
        const std::string quick = documents + "/" + name;
        if (!documents.empty() && (mPath.empty() || mPath == quick)) {
            if (sqlite3* handle = openExisting(quick)) {
                dropConnection();
                mPath = quick;
                mDatabase = handle;
                return true;
            }
        }
    }
    std::string path;
    if (!resolveName("openDatabase", name, path))
        return false;
    if (!mPath.empty() && mPath != path) {
        mError = "pelkSqlite::openDatabase:This object is already associated with database " + mPath
                 + " and cannot be associated with " + name;
        return false;
    }
    dropConnection();
    mPath = path;
    if (!openPath(mPath)) {
        mError = "pelkSqlite::openDatabase:Failed to open database " + name;
        mPath.clear();
        return false;
    }
    return true;
}

bool pelkSqlite::openDatabase()
{
    mError.clear();
    mInTransaction = false;
    if (mPath.empty()) {
        mError = "pelkSqlite::openDatabase:This object has no associated database.";
        return false;
    }
    dropConnection();
    if (!openPath(mPath)) {
        mError = "pelkSqlite::openDatabase:Failed to open database " + mPath;
        return false;
    }
    return true;
}

void pelkSqlite::closeDatabase()
{
    mError.clear();
    dropConnection();
    mPath.clear();
}

bool pelkSqlite::createDatabase(const std::string& name)
{
    if (!mPath.empty() || mDatabase != nullptr) {
        mError = "pelkSqlite::createDatabase:This object is already mapped to " + mPath;
        return false;
    }
    if (name.empty()) {
        mError = "pelkSqlite::createDatabase:No database name provided.";
        return false;
    }
    mError.clear();
    if (!resolveName("createDatabase", name, mPath))
        return false;
    if (!openPath(mPath)) {
        mError = "pelkSqlite::createDatabase:Failed to create database " + name;
        return false;
    }
    return true;
}

bool pelkSqlite::createDatabase(const std::string& name, std::vector<std::string>& statements)
{
    if (!mPath.empty() || mDatabase != nullptr) {
        mError = "pelkSqlite::createDatabase:This object is already mapped to " + mPath;
        return false;
    }
    if (!name.empty() && statements.empty()) {
        mError = "pelkSqlite::createDatabase:No creation SQL provided.";
        return false;
    }
    return createDatabase(name) && execute(statements);
}

bool pelkSqlite::deleteDatabase()
{
    mError.clear();
    const std::string path = mPath;
    dropConnection();
    if (path.empty()) {
        mError = "pelkSqlite::deleteDatabase:This object is not mapped to a database.";
        return false;
    }
    mPath.clear();
    // unlink removes one file or link and never a folder; the library's side
    // files of the database go with it.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (::unlink((path + suffix).c_str()) != 0 && errno != ENOENT) {
            mError = "pelkSqlite::deleteDatabase:Failed to delete " + path + suffix + ": "
                     + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// ---- direct statements --------------------------------------------------

bool pelkSqlite::execute(const std::string& sql)
{
    if (sql.empty()) {
        mError = "pelkSqlite::createDatabase:No SQL provided.";
        return false;
    }
    mError.clear();
    std::string message;
    if (runText(mDatabase, sql, message))
        return true;
    mError = "pelkSqlite::execute:Failed " + message;
    return false;
}

bool pelkSqlite::execute(std::vector<std::string>& statements)
{
    if (statements.empty()) {
        mError = "pelkSqlite::execute:No creation SQL provided.";
        return false;
    }
    mError.clear();
    for (const std::string& statement : statements) {
        std::string message;
        if (!runText(mDatabase, statement, message)) {
            mError = "pelkSqlite::createDatabase:Exec:" + statement;
            return false;
        }
    }
    return true;
}

int pelkSqlite::updateQuery(const std::string& sql)
{
    mError.clear();
    if (!mayStart("updateQuery", sql))
        return -1;

    takeWriteLock();
    std::string message;
    const bool ran = runText(mDatabase, sql, message);
    if (ran)
        mSize = sqlite3_changes(mDatabase);
    const bool isInsert = ran && ToUpper(sql).find("INSERT ") != std::string::npos;
    if (isInsert)
        mLastInsertId = static_cast<int>(sqlite3_last_insert_rowid(mDatabase));
    releaseWriteLock();
    if (!ran)
        return failStart("updateQuery", message);
    return isInsert ? mLastInsertId : mSize;
}

int pelkSqlite::insertQuery(const std::string& sql)
{
    mInsert = true;
    return updateQuery(sql);
}

int pelkSqlite::deleteQuery(const std::string& sql)
{
    mInsert = false;
    return updateQuery(sql);
}

bool pelkSqlite::beginTransaction()
{
    std::string ignored;
    if (mDatabase == nullptr || mStatement != nullptr || mInTransaction
        || !runText(mDatabase, "BEGIN", ignored))
        return false;
    mInTransaction = true;
    return true;
}

bool pelkSqlite::commitTransaction()
{
    std::string ignored;
    if (mDatabase == nullptr || !mInTransaction || !runText(mDatabase, "COMMIT", ignored))
        return false;
    mInTransaction = false;
    return true;
}

// ---- write lock ---------------------------------------------------------

// One hold per object at most: a failed start keeps its hold until
// endQuery or the close, and a second start does not stack another.
void pelkSqlite::takeWriteLock()
{
    if (mHoldsWriteLock)
        return;
    writeAccess().lock("pelkSqlite");
    mHoldsWriteLock = true;
}

void pelkSqlite::releaseWriteLock()
{
    if (!mHoldsWriteLock)
        return;
    mHoldsWriteLock = false;
    writeAccess().unlock("pelkSqlite");
}

// ---- starting queries ---------------------------------------------------

int pelkSqlite::failStart(const std::string& operation, const std::string& message)
{
    mError = "pelkSqlite::" + operation + ":" + message;
    printLine(mError);
    return -1;
}

bool pelkSqlite::mayStart(const std::string& operation, const std::string& sql)
{
    if (mDatabase == nullptr)
        failStart(operation, "Database not open.");
    else if (sql.empty())
        failStart(operation, "No query provided.");
    else if (mStatement != nullptr)
        failStart(operation, "Another query is already in progress.");
    else
        return true;
    return false;
}

bool pelkSqlite::prepare(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(mDatabase, sql.data(), static_cast<int>(sql.size()),
                                        &statement, nullptr);
    if (code != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        return false;
    }
    mStatement = statement;
    return true;
}

int pelkSqlite::startReadQuery(const std::string& sql)
{
    mError.clear();
    mRowPending = mInsert = mStepFailed = false;
    mColumnCount = mSize = mBoundCount = mColumnCursor = 0;
    if (!mayStart("startReadQuery", sql))
        return -1;
    if (!prepare(sql))
        return failStart("startReadQuery", libraryMessage(mDatabase, SQLITE_ERROR));
    mPlaceholderCount = countBindPlaceholders(sql);
    return -2;
}

int pelkSqlite::startUpdateQuery(const std::string& sql)
{
    mError.clear();
    mRowPending = mStepFailed = false;
    mColumnCount = mSize = mBoundCount = mColumnCursor = 0;
    if (!mayStart("startUpdateQuery", sql))
        return -1;
    takeWriteLock();  // held until endQuery, also when the prepare fails
    if (!prepare(sql))
        return failStart("startUpdateQuery", libraryMessage(mDatabase, SQLITE_ERROR));
    mPlaceholderCount = countBindPlaceholders(sql);
    return mPlaceholderCount;
}

int pelkSqlite::countBindPlaceholders(const std::string& sql)
{
    int count = 0;
    for (char c : sql)
        count += c == '?' ? 1 : 0;
    return count;
}

void pelkSqlite::startFromText(const std::string& text)
{
    mPlaceholderCount = mBoundCount = 0;
    const std::string keyword = ToUpper(Trim(text, false).substr(0, 6));
    mInsert = mDelete = false;
    bool started = false;
    if (keyword == "SELECT") {
        started = startReadQuery(text) == -2;
    } else if (keyword == "INSERT") {
        mInsert = true;
        started = startInsertQuery(text) >= 0;
    } else if (keyword == "UPDATE") {
        started = startUpdateQuery(text) >= 0;
    } else if (keyword == "DELETE") {
        started = startDeleteQuery(text) >= 0;
        mDelete = true;
    }
    mStreamRefused = !started;
}

pelkSqlite& pelkSqlite::operator<<(const std::string& text)
{
    if (mStatement == nullptr && !mStreamRefused)
        startFromText(text);
    else
        bind(text);
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(const char* text)
{
    if (text != nullptr)
        *this << std::string(text);
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(char* text) { return *this << static_cast<const char*>(text); }

pelkSqlite& pelkSqlite::operator<<(int value)
{
    bind(value);
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(long value)
{
    bind(static_cast<int>(static_cast<uint32_t>(value)));
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(double value)
{
    bind(value);
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(bool value)
{
    bind(value);
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(const pelkByteBlock* block)
{
    bind(block);
    return *this;
}

pelkSqlite& pelkSqlite::operator<<(const pelkDBEndl&)
{
    endQuery();
    return *this;
}

// ---- binding and stepping -----------------------------------------------

template <typename Shown, typename Bind>
bool pelkSqlite::bindNext(const Shown& shown, bool appendError, Bind&& bindAt)
{
    const char* refusal = nullptr;
    if (mStatement == nullptr)
        refusal = "pelkSqlite::bind:No query active.";
    else if (mBoundCount == mPlaceholderCount)
        refusal = "pelkSqlite::bind:Too many bound parameters.";
    if (refusal != nullptr) {
        mError = appendError ? mError + refusal : std::string(refusal);
        printLine("bind(" + shown() + ") -> " + mError);
        return false;
    }

    ++mBoundCount;
    bool accepted = true;
    if (bindAt(mBoundCount) != SQLITE_OK) {
        mError += sqlite3_errmsg(mDatabase);
        printLine("bind(" + shown() + ") -> " + mError);
        accepted = false;
    }
    countRows();
    return accepted;
}

bool pelkSqlite::bind(int value)
{
    return bindNext(shownAsStream(value), false,
                    [&](int at) { return sqlite3_bind_int(mStatement, at, value); });
}

bool pelkSqlite::bind(double value)
{
    return bindNext(shownAsStream(value), false,
                    [&](int at) { return sqlite3_bind_double(mStatement, at, value); });
}

bool pelkSqlite::bind(bool value)
{
    return bindNext(shownAsStream(value), false,
                    [&](int at) { return sqlite3_bind_int(mStatement, at, value ? 1 : 0); });
}

bool pelkSqlite::bind(const std::string& value)
{
    return bindNext([&value] { return value; }, true,
                    [&](int at) {
                        return sqlite3_bind_text64(mStatement, at, value.data(), value.size(),
                                                   SQLITE_TRANSIENT, SQLITE_UTF8);
                    });
}

bool pelkSqlite::bind(const pelkByteBlock* block)
{
    return bindNext([] { return std::string("NSData"); }, false,
                    [&](int at) {
                        if (block == nullptr)
                            return sqlite3_bind_null(mStatement, at);
                        if (block->empty())  // a null pointer would bind NULL, not an empty blob
                            return sqlite3_bind_zeroblob(mStatement, at, 0);
                        return sqlite3_bind_blob64(mStatement, at, block->data(), block->size(),
                                                   SQLITE_TRANSIENT);
                    });
}

// One step; failures (busy after the time-out, constraints, errors) are
// printed but leave no error text.
int pelkSqlite::step(const char* operation)
{
    const int code = sqlite3_step(mStatement);
    mStepFailed = code != SQLITE_ROW && code != SQLITE_DONE;
    if (mStepFailed)
        printLine(std::string("pelkSqlite::") + operation
                  + ":step failed: " + libraryMessage(mDatabase, code));
    return code;
}

std::string pelkSqlite::lastLibraryMessage() const
{
    const char* message = mDatabase != nullptr ? sqlite3_errmsg(mDatabase) : nullptr;
    return message != nullptr ? message : "";
}

int pelkSqlite::countRows()
{
    if (mStatement == nullptr || mBoundCount != mPlaceholderCount)
        return mSize;
    mLastInsertId = 0;
    const int code = step("countRows");
    if (code == SQLITE_ROW) {
        mSize = sqlite3_data_count(mStatement);
        mColumnCount = sqlite3_column_count(mStatement);
        mRowPending = true;
    } else if (code == SQLITE_DONE) {
        if (mInsert) {
            mLastInsertId = static_cast<int>(sqlite3_last_insert_rowid(mDatabase));
            mInsert = false;
        }
        mSize = sqlite3_stmt_readonly(mStatement) ? 0 : sqlite3_changes(mDatabase);
    }
    return mSize;
}

bool pelkSqlite::nextQueryRow()
{
    mError.clear();
    mColumnCursor = 0;
    if (mStatement == nullptr) {
        mError = "pelkSqlite::nextQueryRow:No query active.";
        return false;
    }
    if (mDatabase == nullptr) {
        mError = "pelkSqlite::nextQueryRow:Database not open.";
        return false;
    }
    if (!mRowPending && step("nextQueryRow") != SQLITE_ROW)
        return false;
    if (mColumnCount == 0)
        mColumnCount = sqlite3_column_count(mStatement);
    mRowPending = false;
    return true;
}

bool pelkSqlite::nextQueryRow(std::vector<std::string>& row)
{
    row.clear();
    if (!nextQueryRow())
        return mStatement != nullptr && mDatabase != nullptr;
    const int columns = sqlite3_data_count(mStatement);
    for (int index = 0; index < columns; ++index)
        row.push_back(columnText(index));
    return true;
}

void pelkSqlite::endQuery()
{
    mError.clear();
    if (mStatement == nullptr) {
        mError = "pelkSqlite::endQuery:No query active.";
        mDelete = mStreamRefused = false;
        releaseWriteLock();
        return;
    }
    const bool allBound = mBoundCount == mPlaceholderCount;
    if (!allBound)
        mError = "pelkSqlite::endQuery:" + AsString(mPlaceholderCount) + " placeholders, "
                 + AsString(mBoundCount) + " parameters bound.";
    // A delete runs (again) here; one with values missing never runs.
    if (mDelete && allBound)
        step("endQuery");
    finishStatement();
    releaseWriteLock();
    mDelete = mRowPending = mStreamRefused = false;
    mSize = mColumnCount = mColumnCursor = 0;
}

// ---- reading columns ----------------------------------------------------

bool pelkSqlite::columnInRange(int index)
{
    if (mStatement != nullptr && index >= 0 && index < mColumnCount)
        return true;
    mError = "pelkSqlite::getColumn:Index " + AsString(index) + " out of range.";
    return false;
}

std::string pelkSqlite::columnText(int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mStatement, index));
    if (text == nullptr)
        return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(mStatement, index)));
}

int pelkSqlite::getColumn(int& value, int index)
{
    value = columnInRange(index) ? sqlite3_column_int(mStatement, index) : 0;
    return value;
}

long pelkSqlite::getColumn(long& value, int index)
{
    value = columnInRange(index) ? sqlite3_column_int(mStatement, index) : 0;
    return value;
}

double pelkSqlite::getColumn(double& value, int index)
{
    value = columnInRange(index) ? sqlite3_column_double(mStatement, index) : 0.0;
    return value;
}

bool pelkSqlite::getColumn(bool& value, int index)
{
    value = columnInRange(index) && sqlite3_column_int(mStatement, index) != 0;
    return value;
}

std::string pelkSqlite::getColumn(std::string& value, int index)
{
    value = columnInRange(index) ? columnText(index) : std::string();
    return value;
}

pelkByteBlockPtr pelkSqlite::getColumnBlob(int index)
{
    if (!columnInRange(index))
        return nullptr;
    const void* bytes = sqlite3_column_blob(mStatement, index);
    return pelkMakeByteBlock(bytes, static_cast<size_t>(sqlite3_column_bytes(mStatement, index)));
}

pelkByteBlockPtr pelkSqlite::getColumnBlob() { return getColumnBlob(mColumnCursor++); }

std::string pelkSqlite::getColumnType(int index)
{
    if (!columnInRange(index))
        return "unknown";
    switch (sqlite3_column_type(mStatement, index)) {
    case SQLITE_INTEGER: return "int";
    case SQLITE_FLOAT: return "double";
    case SQLITE_TEXT: return "string";
    case SQLITE_BLOB: return "blob";
    case SQLITE_NULL: return "null";
    default: return "unknown";
    }
}

std::string pelkSqlite::getColumnName(int index)
{
    if (!columnInRange(index))
        return "unknown column";
    const char* name = sqlite3_column_name(mStatement, index);
    return name != nullptr ? name : "unknown column";
}

template <typename T>
bool pelkSqlite::readAtCursor(T& value)
{
    getColumn(value, mColumnCursor++);  // advances also after an error
    return mError.empty();
}

bool pelkSqlite::operator>>(std::string& value) { return readAtCursor(value); }
bool pelkSqlite::operator>>(int& value) { return readAtCursor(value); }
bool pelkSqlite::operator>>(long& value) { return readAtCursor(value); }
bool pelkSqlite::operator>>(double& value) { return readAtCursor(value); }
bool pelkSqlite::operator>>(bool& value) { return readAtCursor(value); }

bool pelkSqlite::operator>>(pelkByteBlockPtr& block)
{
    block = getColumnBlob();
    return mError.empty();
}

// ---- dumps ----------------------------------------------------------------

std::string pelkSqlite::dumpTable(const std::string& table)
{
    if (mDatabase == nullptr || mStatement != nullptr)
        return {};
    if (!pelkIsPlainIdentifier(table)) {
        mError = "pelkSqlite::dumpTable:Invalid table name " + table;
        return {};
    }
    std::string dump = "\r\nTABLE: " + table + "\r\n";
    if (startReadQuery("SELECT * from " + pelkQuotedIdentifier(table)) != -2)
        return dump;

    for (bool first = true; nextQueryRow(); first = false) {
        const int columns = mColumnCount;
        if (first) {
            for (int index = 0; index < columns; ++index)
                dump += (index > 0 ? ", " : "") + getColumnName(index) + " (" + getColumnType(index)
                        + ")";
            dump += "\r\n";
        }
        for (int index = 0; index < columns; ++index) {
            if (index > 0)
                dump += ", ";
            switch (sqlite3_column_type(mStatement, index)) {
            case SQLITE_INTEGER:
                dump += AsString(static_cast<long>(sqlite3_column_int64(mStatement, index)));
                break;
            case SQLITE_FLOAT:
                dump += AsString(sqlite3_column_double(mStatement, index), true);
                break;
            case SQLITE_TEXT: dump += columnText(index); break;
            case SQLITE_BLOB:
                dump += AsString(sqlite3_column_bytes(mStatement, index)) + " bytes";
                break;
            default: dump += "null"; break;
            }
        }
        dump += "\r\n";
    }
    endQuery();
    return dump;
}

std::string pelkSqlite::dumpDatabase()
{
    if (startReadQuery("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name ASC")
        != -2)
        return {};
    std::vector<std::string> names;
    std::string name;
    while (nextQueryRow())
        names.push_back(getColumn(name, 0));
    endQuery();

    std::string dump;
    for (const std::string& table : names)
        dump += dumpTable(table);
    return dump;
}
