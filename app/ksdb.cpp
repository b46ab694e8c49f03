#include "app/ksdb.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/trace.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "storage/settings_services.h"

namespace {

constexpr int kUserId = 0;
constexpr int kProductId = 1;

// Whether and at which version this process found or brought the schema.
struct SchemaState {
    std::mutex lock;
    std::atomic<bool> done{false};  // checked and at a version: no more checks
    int version = 0;
};

SchemaState& schemaState()
{
    static SchemaState* state = new SchemaState();  // never destroyed
    return *state;
}

// The settings cache. Loads and saves hold its lock from start to end;
// reads only while they copy a value. A plain mutex, not a reader-writer
// lock: under a stream of reads a save must still get in.
struct SettingsCache {
    std::mutex lock;
    std::map<std::string, std::string> values;
    // Loads ended, and why the last one could not read the file ("" when it
    // did). Written under the lock; a reader that waited for the lock while
    // a load ran takes that load's result instead of waiting out its own.
    std::atomic<uint64_t> loadsEnded{0};
    std::string lastLoadFailure;
};

SettingsCache& settingsCache()
{
    static SettingsCache* cache = new SettingsCache();  // never destroyed
    return *cache;
}

// A load has read the file; never cleared. Until then every read loads.
std::atomic<bool> mSettingsLoaded{false};

// Binds the values to the active statement in order; the last one runs it.
template <typename... Values>
bool bindAll(pelkSqlite& sql, const Values&... values)
{
    return (sql.bind(values) && ...);
}

// A library failure as the user reads it: without the layer's
// "pelkSqlite::operation:" prefix; `fallback` when there is no text.
std::string userText(const std::string& error, const char* fallback)
{
    constexpr std::string_view kLayer = "pelkSqlite::";
    if (error.empty())
        return fallback;
    if (!error.starts_with(kLayer))
        return error;
    const std::size_t colon = error.find(':', kLayer.size());
    if (colon == std::string::npos)
        return error;
    std::string text = error.substr(colon + 1);
    constexpr std::string_view kStep = "step failed: ";
    if (text.starts_with(kStep))
        text.erase(0, kStep.size());
    return text;
}

}  // namespace

KSDB::KSDB()
    : pelkDB(kDatabaseName)
{
    runSchemaCheck();
    // Lower layers read settings through the storage seam from now on.
    pelkSettingsServices::install([](const std::string& name) { return KSDB().getSetting(name); });
}

KSDB::~KSDB() = default;

void KSDB::runSchemaCheck()
{
    SchemaState& state = schemaState();
    if (state.done.load())
        return;
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.done.load())
        return;
    pelkSqlite& db = sqlite();
    bool stepDue = true;
    if (db.databaseExists(kDatabaseName)) {
        state.version = db.databaseVersion(kDatabaseName);
        stepDue = state.version < kSchemaVersion;
    }
    if (stepDue) {
        if (state.version == 0 && createDatabaseV1()) {
            db.setDatabaseVersion(kDatabaseName, 1);
            state.version = 1;
        }
        if (state.version == 1 && createDatabaseV2()) {
            db.setDatabaseVersion(kDatabaseName, 2);
            state.version = 2;
        }
        mPopulated = false;
    }
    // A file that says it is current but lost its table gets it back here,
    // not at every save.
    if (state.version >= 2 && settingsTableMissing())
        createSettingsTable();
    state.done.store(state.version != 0);
    closeDatabase();
}

bool KSDB::createDatabaseV1()
{
    std::vector<std::string> statements{"CREATE TABLE Installation (id INTEGER PRIMARY KEY, "
                                        "product INTEGER, version_major INTEGER, "
                                        "version_minor INTEGER, install_date VARCHAR(20))",
                                        "CREATE TABLE Analytics (id INTEGER PRIMARY KEY, ts "
                                        "VARCHAR(20), product INTEGER, version_major INTEGER, "
                                        "version_minor INTEGER, a_id INTEGER, s_id INTEGER, d "
                                        "INTEGER, tc INTEGER, st_id INTEGER, tec INTEGER)"};
    return execute(statements);  // creates the file when there is none
}

bool KSDB::createDatabaseV2()
{
    openDatabase();
    std::vector<std::string> statements{"CREATE TABLE UserSettings (user_id INTEGER, product_id "
                                        "INTEGER, name VARCHAR(50), value VARCHAR(1000))"};
    return execute(statements);  // closes
}

// ---- settings -------------------------------------------------------------

void KSDB::loadSettings()
{
    SettingsCache& cache = settingsCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    loadUnderLock();
}

void KSDB::loadUnderLock()
{
    SettingsCache& cache = settingsCache();
    std::vector<std::pair<std::string, std::string>> rows;
    std::string failure;
    // A file without the table (made anew behind our back) holds no setting.
    if (!readRows(rows, failure)
        && !(failure.starts_with("no such table") && settingsTableMissing())) {
        // A locked or damaged file: nothing is known, and nothing may be
        // taken as "not stored" (a reader would store its default over it).
        if (gTrace.beginLine(0))
            gTrace << "loadSettings"
                   << " settings not read: " << failure << std::endl;
    } else {
        failure.clear();
        // A value already cached is kept: it is what this process stored.
        for (auto& [name, value] : rows)
            cache.values.emplace(std::move(name), std::move(value));
        mSettingsLoaded.store(true);
    }
    cache.lastLoadFailure = failure;
    cache.loadsEnded.fetch_add(1);
}

bool KSDB::readRows(std::vector<std::pair<std::string, std::string>>& rows, std::string& failure)
{
    pelkSqlite& sql = sqlite();
    sql.clearLastError();
    if (!openDatabase()) {
        failure = userText(sql.getLastError(), "the settings database cannot be opened");
        return false;
    }
    bool read = sql.startReadQuery(
                    "SELECT name, value FROM UserSettings WHERE user_id = ? AND product_id = ?")
                    == -2
                && bindAll(sql, kUserId, kProductId) && !sql.lastStepFailed();
    while (read && sql.nextQueryRow()) {
        std::string name;
        std::string value;
        sql >> name;
        sql >> value;
        rows.emplace_back(std::move(name), std::move(value));
    }
    read = read && !sql.lastStepFailed();  // a failed step ends the rows too
    if (!read)
        failure =
            userText(sql.getLastError().empty() ? sql.lastLibraryMessage() : sql.getLastError(),
                     "the settings database cannot be read");
    sql.endQuery();
    closeDatabase();
    return read;
}

std::optional<std::string> KSDB::readSetting(const std::string& name)
{
    SettingsCache& cache = settingsCache();
    if (mSettingsLoaded.load()) {
        std::lock_guard<std::mutex> read(cache.lock);
        const auto found = cache.values.find(name);
        if (found != cache.values.end()) {
            lastReadFailureText().clear();
            return found->second;
        }
    }
    // Not loaded yet, or the name not cached: load once more, or take the
    // result of a load that ended while this thread waited for the lock.
    const uint64_t seen = cache.loadsEnded.load();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.loadsEnded.load() == seen)
        loadUnderLock();
    if (!cache.lastLoadFailure.empty()) {
        lastReadFailureText() = cache.lastLoadFailure;
        return std::nullopt;
    }
    lastReadFailureText().clear();
    // Cached as "" once a load found no row, so the next read does not reload.
    return cache.values[name];
}

std::optional<std::string> KSDB::cachedSetting(const std::string& name)
{
    // An object built now would run no schema step (the check is done) and
    // read the value below: readSetting's first branch, as it stands.
    if (!schemaState().done.load() || !mSettingsLoaded.load())
        return std::nullopt;
    SettingsCache& cache = settingsCache();
    std::lock_guard<std::mutex> read(cache.lock);
    const auto found = cache.values.find(name);
    if (found == cache.values.end())
        return std::nullopt;
    lastReadFailureText().clear();
    return found->second;
}

std::string KSDB::getSetting(std::string name) { return readSetting(name).value_or(std::string()); }

bool KSDB::saveSetting(std::string name, std::string value)
{
    SettingsCache& cache = settingsCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!mSettingsLoaded.load())
        loadUnderLock();  // a failed load stops no save: the value is the caller's own
    // The file first: the cache only ever holds what was really stored, so
    // what the user sees now is what a restart finds.
    if (!storeSetting(name, value)) {
        lastSaveFailureText() = mError;
        if (gTrace.beginLine(0))
            gTrace << "saveSetting"
                   << " " << name << " not saved: " << mError << std::endl;
        return false;
    }
    lastSaveFailureText().clear();
    cache.values.insert_or_assign(std::move(name), std::move(value));
    return true;
}

bool KSDB::storeSetting(const std::string& name, const std::string& value)
{
    if (writeSetting(name, value))
        return true;
    // A file deleted or replaced while the server runs has lost its table:
    // made again, once, so the save lands instead of failing.
    if (!settingsTableMissing() || !createSettingsTable())
        return false;
    return writeSetting(name, value);
}

bool KSDB::settingsTableMissing()
{
    pelkSqlite& sql = sqlite();
    if (!openDatabase())
        return false;
    int count = -1;
    if (sql.startReadQuery("SELECT COUNT(name) FROM sqlite_master WHERE type = 'table' AND name = "
                           "'UserSettings'")
            == -2
        && sql.nextQueryRow())
        sql.getColumn(count, 0);
    sql.endQuery();
    closeDatabase();
    return count == 0;
}

bool KSDB::createSettingsTable()
{
    if (!openDatabase())
        return false;
    std::vector<std::string> table{"CREATE TABLE IF NOT EXISTS UserSettings (user_id INTEGER, "
                                   "product_id INTEGER, name VARCHAR(50), value VARCHAR(1000))"};
    return execute(table);  // closes
}

bool KSDB::writeSetting(const std::string& name, const std::string& value)
{
    pelkSqlite& sql = sqlite();
    sql.clearLastError();
    if (!openDatabase()) {
        mError = userText(sql.getLastError(), "the settings database cannot be opened");
        return false;
    }
    int count = 0;
    bool stored = sql.startReadQuery("SELECT COUNT(name) FROM UserSettings WHERE user_id = ? AND "
                                     "product_id = ? AND name = ?")
                      == -2
                  && bindAll(sql, kUserId, kProductId, name) && sql.nextQueryRow();
    if (stored)
        sql.getColumn(count, 0);
    else
        mError = userText(sql.getLastError(), "the settings database cannot be read");
    sql.endQuery();
    if (stored) {
        // The last bind runs the statement: a row changed is the proof.
        if (count != 0)
            stored = sql.startUpdateQuery("UPDATE UserSettings SET value = ? WHERE user_id = ? AND "
                                          "product_id = ? AND name = ?")
                         == 4
                     && bindAll(sql, value, kUserId, kProductId, name) && sql.size() >= 1;
        else
            stored = sql.startInsertQuery("INSERT INTO UserSettings VALUES (?, ?, ?, ?)") == 4
                     && bindAll(sql, kUserId, kProductId, name, value) && sql.size() >= 1;
        // A failed step records no error text: the library's message says why.
        if (!stored)
            mError =
                userText(sql.getLastError().empty() ? sql.lastLibraryMessage() : sql.getLastError(),
                         "the settings database refused the change");
    }
    sql.endQuery();
    closeDatabase();
    return stored;
}

std::string& KSDB::lastSaveFailureText()
{
    thread_local std::string text;
    return text;
}

std::string KSDB::lastSaveFailure() { return lastSaveFailureText(); }

std::string& KSDB::lastReadFailureText()
{
    thread_local std::string text;
    return text;
}

std::string KSDB::lastReadFailure() { return lastReadFailureText(); }

void KSDB::forgetReadFailure() { lastReadFailureText().clear(); }

std::string KSDB::notReadText()
{
    return "Settings could not be read: " + lastReadFailure() + "; nothing was changed";
}

std::string KSDB::notReadReplyHead()
{
    std::string head = ovReplyCode(kNotReadErrorCode);
    appendXMLElement(head, "ErrorText", notReadText());
    return head;
}

std::string KSDB::notSavedReply()
{
    std::string reply = ovReplyCode(-1);
    appendXMLElement(reply, "ErrorText", "Settings not saved: " + lastSaveFailure());
    return reply + "</OVR>";
}
