#include "app/ksdb.h"

#include <atomic>
#include <map>
#include <mutex>

#include "net/socket.h"

namespace {

constexpr int kUserId = 0;
constexpr int kProductId = 1;
constexpr int kLoadWaitMicroseconds = 500000;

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
};

SettingsCache& settingsCache()
{
    static SettingsCache* cache = new SettingsCache();  // never destroyed
    return *cache;
}

std::atomic<bool> mSettingsLoaded{false};  // a load has completed; never cleared

// Binds the values to the active statement in order; the last one runs it.
template <typename... Values>
bool bindAll(pelkSqlite& sql, const Values&... values)
{
    return (sql.bind(values) && ...);
}

}  // namespace

KSDB::KSDB()
    : pelkDB(kDatabaseName)
{
    runSchemaCheck();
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
    static std::atomic<bool> lIsLoadingSettings{false};
    if (lIsLoadingSettings.load())
        return;
    SettingsCache& cache = settingsCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    lIsLoadingSettings.store(true);
    // Clears the flag on every path, so a failed load cannot leave readers
    // waiting for ever; a load that read nothing still counts as done.
    struct LoadEnd {
        ~LoadEnd()
        {
            mSettingsLoaded.store(true);
            lIsLoadingSettings.store(false);
        }
    } loadEnd;

    pelkDB db(kDatabaseName);
    pelkSqlite& sql = db.sqlite();
    if (!db.openDatabase())
        return;
    if (sql.startReadQuery(
            "SELECT name, value FROM UserSettings WHERE user_id = ? AND product_id = ?")
            == -2
        && bindAll(sql, kUserId, kProductId)) {
        std::string name;
        std::string value;
        while (sql.nextQueryRow()) {
            sql >> name;
            sql >> value;
            cache.values.emplace(name, value);
        }
    }
    sql.endQuery();
    db.closeDatabase();
}

std::string KSDB::getSetting(std::string name)
{
    while (!mSettingsLoaded.load()) {
        loadSettings();
        if (!mSettingsLoaded.load())
            PELKSocket::takeABreak(0, kLoadWaitMicroseconds);  // another thread is loading
    }
    SettingsCache& cache = settingsCache();
    {
        std::lock_guard<std::mutex> read(cache.lock);
        const auto found = cache.values.find(name);
        if (found != cache.values.end())
            return found->second;
    }
    // Not cached: reload once, then cache what there is ("" for none) so
    // that the next read of the name does not reload.
    loadSettings();
    std::lock_guard<std::mutex> write(cache.lock);
    return cache.values[name];
}

bool KSDB::saveSetting(std::string name, std::string value)
{
    if (!mSettingsLoaded.load())
        loadSettings();
    SettingsCache& cache = settingsCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.values.insert_or_assign(name, value);

    if (!openDatabase())
        return true;
    pelkSqlite& sql = sqlite();
    int count = 0;
    if (sql.startReadQuery("SELECT COUNT(name) FROM UserSettings WHERE user_id = ? AND product_id "
                           "= ? AND name = ?")
            == -2
        && bindAll(sql, kUserId, kProductId, name) && sql.nextQueryRow())
        sql.getColumn(count, 0);
    sql.endQuery();
    if (count != 0) {
        if (sql.startUpdateQuery("UPDATE UserSettings SET value = ? WHERE user_id = ? AND "
                                 "product_id = ? AND name = ?")
            == 4)
            bindAll(sql, value, kUserId, kProductId, name);
    } else if (sql.startInsertQuery("INSERT INTO UserSettings VALUES (?, ?, ?, ?)") == 4) {
        bindAll(sql, kUserId, kProductId, name, value);
    }
    sql.endQuery();
    closeDatabase();
    return true;
}
