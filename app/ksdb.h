#pragma once
// KSDB: the product database "Orvello.db" in the Documents folder, holding
// the user's settings (table UserSettings, rows of user 0 and product 1
// only) and the installation and analytics records.
//
// Objects are short-lived, one per operation on the caller's stack, and
// used by one thread at a time; each operation opens the file and closes it
// again. Any number of objects may work at once. The settings are cached for
// the whole process after the first load: reads come from memory, a save
// goes to memory and then to the file.
//
// Locks (process-wide, never destroyed):
// - the schema lock: the first constructions run the schema steps once;
// - the settings lock: held across a whole load and a whole save, and by a
//   read while it copies a value; the SQLite write lock is only ever taken
//   inside it, never the other way round. Readers that queue behind a load
//   share its result, so a locked file costs them one busy wait, not one
//   each;
// - the analytics id lock: the last analytics id handed out.
//
// No setting name or value ever enters statement text: all are bound.
//
// The class over its source files:
//   ksdb.cpp            the schema steps and the settings
//   ksdb_analytics.cpp  the base address, the installation record and the
//                       analytics queue
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/database.h"

// One row of the analytics queue.
struct Analytics {
    int64_t id = 0;
    std::string ts;
    int32_t product = 0;
    int32_t version_major = 0;
    int32_t version_minor = 0;
    int32_t a_id = 0;
    int32_t s_id = 0;
    int32_t d = 0;
    int32_t tc = 0;
    int32_t st_id = 0;
    int32_t tec = 0;
};

class KSDB : public pelkDB {
public:
    static constexpr const char* kDatabaseName = "Orvello.db";
    static constexpr int kSchemaVersion = 2;

    // Runs the schema check unless this process has run it.
    KSDB();
    ~KSDB();

    // ---- settings ----------------------------------------------------------
    // The value of a name, "" when none is stored (a name the file has no
    // row of is then cached as "", so asking again does not reload); no
    // value at all when the settings could not be read (a file locked by
    // another program past the busy wait, a damaged file): lastReadFailure()
    // says why, and nothing of that read is cached, so the next read tries
    // the file again. A reader that stores a default when nothing is stored
    // must store it only after a read that worked.
    std::optional<std::string> readSetting(const std::string& name);
    // readSetting's answer when it would come from memory (the settings
    // loaded, the schema checked, the name cached), found without building
    // an object; nothing otherwise, and then readSetting is the way. For
    // readers on every poll: building an object costs more than the look-up.
    static std::optional<std::string> cachedSetting(const std::string& name);
    // readSetting's value, "" also when the read failed: for readers that
    // store nothing.
    std::string getSetting(std::string name);
    // The calling thread's last failed read, as the user reads it ("" after
    // a read that worked).
    static std::string lastReadFailure();
    static void forgetReadFailure();
    // "Settings could not be read: <why>; nothing was changed".
    static std::string notReadText();
    // The head of a reply that shows defaults because the settings could not
    // be read: "<OVR>", ErrorCode kNotReadErrorCode and notReadText(); the
    // caller adds the defaults and "</OVR>".
    static constexpr int kNotReadErrorCode = -2;
    static std::string notReadReplyHead();
    // Stores the value in the file, then in the cache. False when the file
    // could not be written (full disk, read-only, corrupt): the cache keeps
    // the last value really stored, lastError() and lastSaveFailure() say
    // why, and the trace has a line.
    bool saveSetting(std::string name, std::string value);
    // The calling thread's last failed save, as the user reads it ("" after
    // a save that worked).
    static std::string lastSaveFailure();
    // The front end's reply to a save that failed on this thread: ErrorCode
    // -1, "Settings not saved: " and the reason.
    static std::string notSavedReply();
    // Adds the file's rows to the cache, after any load under way. A value
    // already cached is kept: the cache holds what this process saved, also
    // where a write failed. A load that cannot read the file adds nothing
    // and leaves the cache not loaded.
    void loadSettings();

    // ---- schema steps (a step counts as done whatever its statements say) --
    bool createDatabaseV1();  // Installation and Analytics
    bool createDatabaseV2();  // UserSettings

    bool isPopulated() const { return mPopulated; }
    void setPopulated(bool populated) { mPopulated = populated; }
    std::string lastError() const { return mError; }

    // ---- installation and analytics (nothing in the server calls these) ---
    // Records the installed version as row 1 of Installation, once per
    // version; stamps later analytics records with it.
    void setProductVersion(int product, int major, int minor);
    // Continues the analytics ids after the highest stored one.
    void initAnalytics();
    // Queues one record under the next id, stamped with the local time.
    void pushAnalytics(int a_id, int s_id, int d, int tc, int st_id, int tec);
    // Uploads up to 20 queued records of the product and deletes those the
    // service took. False when nothing could be tried (no service address,
    // an upload already running) or a record was not taken.
    bool syncAnalytics();
    // Posts one record; true when the service answers a 2xx status with
    // result.status "ok".
    bool syncAnalytics(Analytics& record);

    // The analytics service's base URL: a configuration value with no
    // built-in default; while empty nothing is sent.
    static std::string getBaseUrl();
    static void setBaseUrl(const std::string& url);

private:
    void runSchemaCheck();
    // One save: the table made first when the file lacks it (an old file,
    // or one deleted or made anew while the server runs), then the row.
    bool storeSetting(const std::string& name, const std::string& value);
    bool writeSetting(const std::string& name, const std::string& value);
    // Whether the file opens and has no settings table; leaves it closed.
    bool settingsTableMissing();
    bool createSettingsTable();  // closes
    // One load; the caller holds the settings lock.
    void loadUnderLock();
    // The settings rows of the file; false, with why, when it could not be read.
    bool readRows(std::vector<std::pair<std::string, std::string>>& rows, std::string& failure);
    static std::string& lastSaveFailureText();
    static std::string& lastReadFailureText();

    bool mPopulated = true;  // false once this object has run a schema step
    std::string mError;      // why the last save of this object failed
};
