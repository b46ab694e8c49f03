/*
 * Holds the current table behind one atomic pointer that starts at a placeholder and is never
 * null, so callers fetch and call entries without a check.
 */
#include "trading/trading_services.h"

#include <atomic>

#include "foundation/ovr_reply.h"
#include "foundation/service_entry.h"

namespace {

// The answers while no application is there.
bool notLoggingOut() { return false; }
bool saveNothing(const std::string&, const std::string&) { return false; }
std::string noStoreReply() { return ovFixedReply<-1, "Settings not saved: no settings store">; }

constexpr OVTradingServices kNoApplication{&notLoggingOut, &saveNothing, &noStoreReply};

// The table until one is installed (foundation/service_entry.h).
constexpr OVTradingServices kMissing{
    ovMissingEntry<"OVTradingServices::loggingOut", notLoggingOut>,
    ovMissingEntry<"OVTradingServices::saveSetting", saveNothing>,
    ovMissingEntry<"OVTradingServices::notSavedReply", noStoreReply>,
};

// Constant-initialised, so static constructors in other files can already read it.
std::atomic<const OVTradingServices*> gInstalled{&kMissing};

}  // namespace

void OVTradingServices::install(const OVTradingServices* table)
{
    gInstalled.store(table != nullptr ? table : &kNoApplication);
}

void OVTradingServices::installAbsenceWhereMissing()
{
    const OVTradingServices* missing = &kMissing;
    // Swaps only while the placeholder is still there: a table installed earlier, even by a racing
    // thread, stays, and the pointer written back to the local is ignored.
    gInstalled.compare_exchange_strong(missing, &kNoApplication);
}

const OVTradingServices& OVTradingServices::installed() { return *gInstalled.load(); }
