// The installation record and the analytics queue of the product database.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/ksdb.h"
#include "foundation/mutex.h"
#include "foundation/timetext.h"
#include "net/http_request.h"

namespace {

// Process-wide state behind the short-lived KSDB objects: the service address, the id counter, the
// version stamp and the upload flag outlast the object that set them, so one object can set the
// version and another stamp a record with it.
struct AnalyticsState {
    std::mutex urlLock;           // guards baseUrl
    std::string baseUrl;          // no built-in address
    PELKBaseMutex nextIdLock;     // nextAnalyticsIdMutex: guards nextAnalyticsId
    int64_t nextAnalyticsId = 0;  // last id handed out
    std::atomic<bool> syncInProgress{false};
    std::atomic<int> productId{0};
    std::atomic<int> versionMajor{0};
    std::atomic<int> versionMinor{0};
};

// The language runs the initializer once even when threads race here, and since the object is not
// destroyed, a thread still working at process exit can use its locks.
AnalyticsState& analytics()
{
    static AnalyticsState* state = new AnalyticsState();  // never destroyed
    return *state;
}

// Binds the values from left to right and stops at the first bind that fails, so the arguments
// must stand in the order of the statement's question marks.
template <typename... Values>
bool bindAll(pelkSqlite& sql, const Values&... values)
{
    return (sql.bind(values) && ...);
}

// Ids are 64-bit; the wrapper binds and reads 32-bit integers, so they
// cross as decimal text (the id column's integer affinity stores a number).
std::string idText(int64_t id) { return std::to_string(id); }

// Clears the upload flag when the upload ends, however it ends.
struct SyncEnd {
    ~SyncEnd() { analytics().syncInProgress.store(false); }
};

}  // namespace

// Returns a copy made under the lock, so a caller keeps a whole string while setBaseUrl replaces
// the shared one.
std::string KSDB::getBaseUrl()
{
    AnalyticsState& state = analytics();
    std::lock_guard<std::mutex> hold(state.urlLock);
    return state.baseUrl;
}

void KSDB::setBaseUrl(const std::string& url)
{
    AnalyticsState& state = analytics();
    std::lock_guard<std::mutex> hold(state.urlLock);
    state.baseUrl = url;
}

void KSDB::setProductVersion(int product, int major, int minor)
{
    AnalyticsState& state = analytics();
    // Stored before the file is opened, so later records carry the version even when the
    // installation row cannot be written.
    state.productId.store(product);
    state.versionMajor.store(major);
    state.versionMinor.store(minor);

    if (!openDatabase())
        return;
    pelkSqlite& sql = sqlite();
    // Stays 0 when the query does not start or bind, so a failed look-up takes the same path as a
    // version not yet recorded.
    int count = 0;
    if (sql.startReadQuery("SELECT COUNT (id) FROM Installation WHERE product = ? AND "
                           "version_major = ? AND version_minor = ?")
            == -2
        && bindAll(sql, product, major, minor) && sql.nextQueryRow())
        sql.getColumn(count, 0);
    sql.endQuery();
    if (count == 0) {
        // The product's old row goes first because the new one takes the fixed id 1 again. For
        // these writes the number compared is the count of question marks, 1 here and 3 for the
        // insert; change both together.
        if (sql.startDeleteQuery("DELETE FROM Installation WHERE product = ?") == 1)
            sql.bind(product);
        sql.endQuery();
        if (sql.startInsertQuery(
                "INSERT INTO Installation (id, product, version_major, version_minor) "
                "VALUES (1, ?, ?, ?)")
            == 3)
            bindAll(sql, product, major, minor);
        sql.endQuery();
    }
    closeDatabase();
}

void KSDB::initAnalytics()
{
    AnalyticsState& state = analytics();
    // Held across the whole file read, so pushAnalytics cannot take an id from the counter before
    // the stored maximum has reached it.
    std::lock_guard<PELKBaseMutex> hold(state.nextIdLock);
    if (!openDatabase())
        return;
    pelkSqlite& sql = sqlite();
    std::string highest;
    if (sql.startReadQuery("SELECT MAX (id) FROM Analytics") == -2 && sql.nextQueryRow())
        sql.getColumn(highest, 0);  // NULL, read as "", when there is no row
    sql.endQuery();
    closeDatabase();
    // With "41" stored the next record gets id 42. With an empty table, or a file that does not
    // open, the counter keeps its value, which is 0 in a new process.
    if (!highest.empty())
        state.nextAnalyticsId = std::strtoll(highest.c_str(), nullptr, 10);
}

void KSDB::pushAnalytics(int a_id, int s_id, int d, int tc, int st_id, int tec)
{
    AnalyticsState& state = analytics();
    int64_t id = 0;
    {
        // The lock covers only the increment, not the file work. The id is used up even if the
        // open below fails, so ids can have gaps but are not handed out twice by the counter.
        std::lock_guard<PELKBaseMutex> hold(state.nextIdLock);
        id = ++state.nextAnalyticsId;
    }
    if (!openDatabase())
        return;
    pelkSqlite& sql = sqlite();
    if (sql.startInsertQuery(
            "INSERT INTO Analytics (id, ts, product, version_major, version_minor, a_id, s_id, d, "
            "tc, st_id, tec) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        == 11)
        bindAll(sql, idText(id), NowStringYYYYMMDDHHMMSS(), state.productId.load(),
                state.versionMajor.load(), state.versionMinor.load(), a_id, s_id, d, tc, st_id,
                tec);
    sql.endQuery();
    closeDatabase();
}

bool KSDB::syncAnalytics()
{
    AnalyticsState& state = analytics();
    // The address is tested first on purpose: exchange sets the flag, and nothing on this return
    // clears it. SyncEnd is built only after the flag was won, so a caller turned away cannot
    // clear another's flag.
    if (getBaseUrl().empty() || state.syncInProgress.exchange(true))
        return false;
    SyncEnd syncEnd;

    std::vector<Analytics> records;
    if (!openDatabase())
        return false;
    pelkSqlite& sql = sqlite();
    if (sql.startReadQuery(
            "SELECT id, ts, product, version_major, version_minor, a_id, s_id, d, tc, st_id, tec "
            "FROM Analytics WHERE product = ? LIMIT 20")
            == -2
        && sql.bind(state.productId.load())) {
        while (sql.nextQueryRow()) {
            Analytics record;
            std::string id;
            // The order must match the SELECT list from product onwards, since each read takes the
            // next column; id and ts are read before these as text.
            int* fields[] = {&record.product, &record.version_major, &record.version_minor,
                             &record.a_id,    &record.s_id,          &record.d,
                             &record.tc,      &record.st_id,         &record.tec};
            sql >> id;
            sql >> record.ts;
            for (int* field : fields)
                sql >> *field;
            record.id = std::strtoll(id.c_str(), nullptr, 10);
            records.push_back(record);
        }
    }
    sql.endQuery();
    closeDatabase();  // no file lock is held while the service is asked

    std::vector<int64_t> sent;
    for (Analytics& record : records) {
        if (syncAnalytics(record))
            sent.push_back(record.id);
    }
    // The file was closed during the upload and is opened again here. One transaction covers the
    // deletes, up to 20 of them; refused records stay queued for a later call.
    if (!sent.empty() && openDatabase()) {
        sql.beginTransaction();
        for (int64_t id : sent) {
            if (sql.startDeleteQuery("DELETE FROM Analytics WHERE id = ?") == 1)
                sql.bind(idText(id));
            sql.endQuery();
        }
        sql.commitTransaction();
        closeDatabase();
    }
    // With 5 records read and 4 taken the result is false, though the 4 are deleted; with none
    // queued it is 0 == 0, true.
    return sent.size() == records.size();
}

bool KSDB::syncAnalytics(Analytics& record)
{
    // The path is appended without a separator, so the base URL has to end in a slash. Working on
    // one copy keeps the test and the request on the same address.
    const std::string base = getBaseUrl();
    if (base.empty())
        return false;
    pelkHTTPRequest request;
    request.setParameter("ts", record.ts);
    request.setParameter("product", record.product);
    request.setParameter("version_major", record.version_major);
    request.setParameter("version_minor", record.version_minor);
    request.setParameter("a_id", record.a_id);
    request.setParameter("s_id", record.s_id);
    request.setParameter("d", record.d);
    request.setParameter("tc", record.tc);
    request.setParameter("st_id", record.st_id);
    request.setParameter("tec", record.tec);
    // A failed status counts as refused whatever its body says: a record is
    // deleted only once the service has surely taken it.
    if (!request.invokeRequest(base + "add/analytics", pelkHTTPRequest::methodPost, nullptr)
        || request.getHttpStatus() / 100 != 2)
        return false;
    // The tests run in this order so that the status is looked up only in a result that exists and
    // is an object.
    pelkXMLNode* result = request.reply.find("result");
    return result->found() && result->getJSONType() == pelkXMLNode::jsonObject
           && result->find("status")->getValue() == "ok";
}
