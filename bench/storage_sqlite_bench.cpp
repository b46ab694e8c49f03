// The settings store's cycle per operation: open the file, read a count,
// update one row, close. Ours goes through pelkDB and the stream; the peer
// is the same cycle written directly against the SQLite C API, in paired
// rounds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench/support/paired_rounds.h"
#include "bench/support/temporary_home.h"
#include "platform/documents.h"
#include "storage/database.h"

namespace {

constexpr const char* kCount = "SELECT count(*) FROM AppSettings WHERE grp = ? AND key = ?";
constexpr const char* kUpdate = "UPDATE AppSettings SET value = ? WHERE key = ? and grp = ?";

// A temporary HOME holding Documents/bench.db with one settings row; removed
// when the process ends.
const std::string& databasePath()
{
    static const std::string path = [] {
        useTemporaryHome();
        pelkDB db("bench.db");
        db.openDatabase();
        db.execute("CREATE TABLE AppSettings (grp TEXT, key TEXT, value TEXT, UNIQUE (grp, key));"
                   "INSERT INTO AppSettings VALUES ('user', 'stakes', '2,5,10')");
        return pelkDocumentsDirectory() + "/bench.db";
    }();
    return path;
}

// Not inlined: a profile tells the two cycles apart.
[[gnu::noinline]] int oursCycle(const std::string& value, bool update)
{
    pelkDB db("bench.db");
    db.openDatabase();
    pelkSqlite& sql = db.sqlite();
    int count = 0;
    sql << kCount << "user"
        << "stakes";
    sql >> count;
    sql.endQuery();
    if (update) {
        sql << kUpdate << value << "stakes"
            << "user";
        sql.endQuery();
    }
    db.closeDatabase();
    return count;
}

[[gnu::noinline]] int peerCycle(const std::string& path, const std::string& value, bool update)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 5000);
    int count = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, kCount, -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, "user", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, "stakes", -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    if (update) {
        sqlite3_prepare_v2(db, kUpdate, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, value.c_str(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, "stakes", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, "user", -1, SQLITE_TRANSIENT);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Rounds of ours then the peer (support/paired_rounds.h): each side's
// cycle waits on the disk (the update's syncs) or is short, so a busy spell
// of the machine must strike both sides of a round alike.
void paired(benchmark::State& state, bool update)
{
    const std::string& path = databasePath();
    int n = 0;
    for (auto _ : state) {
        const PairedRounds rounds = runPaired(
            kPairedRounds, kPairedRoundSeconds,
            [&] { return oursCycle(update ? std::to_string(++n) : std::string(), update) == 1; },
            [&] {
                return peerCycle(path, update ? std::to_string(++n) : std::string(), update) == 1;
            });
        if (rounds.oursNs.empty()) {
            state.SkipWithError("the settings row is missing");
            return;
        }
        reportPaired(state, rounds);
    }
}

}  // namespace

BENCHMARK_CAPTURE(paired, update, true)
    ->Name("open_count_update_close")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(paired, read, false)
    ->Name("open_count_close")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
