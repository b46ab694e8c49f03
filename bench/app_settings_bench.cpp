// The settings reads every grid and ladder poll makes (a cached key, on 1
// and 8 threads) and settings saves, in a temporary HOME.
//
// Peers: for the read, a std::map under a std::shared_mutex reader lock, the
// cache a user would write by hand; for the save, the same count-then-update
// cycle written directly against the SQLite C API (open, count, update,
// close), in paired rounds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <shared_mutex>
#include <string>

#include "app/ksdb.h"
#include "bench/support/paired_rounds.h"
#include "bench/support/temporary_home.h"
#include "platform/documents.h"

namespace {

const std::string kStakes = "<stakes><s>2</s><s>5</s><s>10</s><s>20</s><s>50</s></stakes>";

// A temporary HOME whose product database holds a few settings; removed
// when the process ends.
const std::string& databasePath()
{
    static const std::string path = [] {
        useTemporaryHome();
        KSDB db;
        for (const char* name :
             {"filters", "trainingWallet", "marketHedgeLtpOffset", "isUsingTwoStep"})
            db.saveSetting(name, "x");
        db.saveSetting("stakes", kStakes);
        db.getSetting("stakes");  // loaded
        return pelkDocumentsDirectory() + "/" + KSDB::kDatabaseName;
    }();
    return path;
}

void checkValue(benchmark::State& state, const std::string& value)
{
    if (value != kStakes)
        state.SkipWithError("the cached value is wrong");
}

// One object, as a caller holding a KSDB for several reads.
void oursGetCached(benchmark::State& state)
{
    databasePath();
    KSDB db;
    for (auto _ : state) {
        std::string value = db.getSetting("stakes");
        benchmark::DoNotOptimize(value);
        checkValue(state, value);
    }
}

// A KSDB built for each read, as the polls do.
void oursGetCachedNewObject(benchmark::State& state)
{
    databasePath();
    for (auto _ : state) {
        std::string value = KSDB().getSetting("stakes");
        benchmark::DoNotOptimize(value);
        checkValue(state, value);
    }
}

struct PeerCache {
    std::shared_mutex lock;
    std::map<std::string, std::string> values;
};

PeerCache& peerCache()
{
    static PeerCache* cache = [] {
        auto* c = new PeerCache();
        for (const char* name :
             {"filters", "trainingWallet", "marketHedgeLtpOffset", "isUsingTwoStep"})
            c->values[name].assign(1, 'x');  // not = "x": GCC 12 warns falsely (-Wrestrict)
        c->values["stakes"] = kStakes;
        return c;
    }();
    return *cache;
}

void peerGetCached(benchmark::State& state)
{
    PeerCache& cache = peerCache();
    for (auto _ : state) {
        std::string value;
        {
            std::shared_lock<std::shared_mutex> hold(cache.lock);
            const auto at = cache.values.find("stakes");
            if (at != cache.values.end())
                value = at->second;
        }
        benchmark::DoNotOptimize(value);
        checkValue(state, value);
    }
}

// One save of ours: a KSDB per save, as the callers build it.
bool oursSave(int n)
{
    KSDB db;
    return db.saveSetting("trainingWallet", std::to_string(n));
}

// The peer's save: the same count-then-update cycle on the raw API.
bool peerSave(const std::string& path, int n)
{
    const std::string value = std::to_string(n);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    int count = 0;
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(name) FROM UserSettings WHERE user_id = ? AND product_id "
                       "= ? AND name = ?",
                       -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, 0);
    sqlite3_bind_int(statement, 2, 1);
    sqlite3_bind_text(statement, 3, "trainingWallet", -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(
        db, "UPDATE UserSettings SET value = ? WHERE user_id = ? AND product_id = ? AND name = ?",
        -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, value.c_str(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, 0);
    sqlite3_bind_int(statement, 3, 1);
    sqlite3_bind_text(statement, 4, "trainingWallet", -1, SQLITE_TRANSIENT);
    const bool updated = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return updated && count == 1;
}

// Rounds of our save then the peer's (support/paired_rounds.h): a save
// waits on the disk's syncs, which the machine's other work makes vary, so
// a busy spell must strike both sides of a round alike.
void savePaired(benchmark::State& state)
{
    const std::string& path = databasePath();
    int n = 0;
    for (auto _ : state) {
        const PairedRounds rounds = runPaired(
            kPairedRounds, kPairedRoundSeconds, [&] { return oursSave(++n); },
            [&] { return peerSave(path, ++n); });
        if (rounds.oursNs.empty()) {
            state.SkipWithError("a save failed");
            return;
        }
        reportPaired(state, rounds);
    }
}

}  // namespace

BENCHMARK(oursGetCached)->Name("settings_get_cached/ours")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(peerGetCached)->Name("settings_get_cached/peer")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(oursGetCachedNewObject)
    ->Name("settings_get_cached_new_KSDB/ours")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(peerGetCached)
    ->Name("settings_get_cached_new_KSDB/peer")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(savePaired)
    ->Name("settings_save")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
