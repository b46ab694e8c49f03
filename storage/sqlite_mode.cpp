#include "storage/sqlite_mode.h"

#include <sqlite3.h>

#include <mutex>

namespace {
std::once_flag threadSafe_done;
}

void pelkSqliteUseMultiThreadMode()
{
    std::call_once(threadSafe_done, [] {
        // Refused (and harmless) when something initialised the library
        // already: it then keeps its compiled-in mode.
        if (sqlite3_threadsafe() != 0)
            sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    });
}
