#include "views/view_services.h"

#include <atomic>

#include "foundation/service_entry.h"

namespace {

// The answers while no application is there.
std::string tradingMode() { return "trading"; }
double noWallet() { return 0; }
bool notTraining() { return false; }
std::string noWindow() { return std::string(); }
void followNothing(long long, long long) {}
void noSounds(pelkMarket*, long) {}
void noWatchdog() {}
bool notDue() { return false; }
std::string noSetting(const std::string&) { return std::string(); }

// Filled by position, so the order must follow the struct's fields. Swapping tradingMode with
// noWindow, or notTraining with notDue, would still compile because their types match.
constexpr OVViewServices kNoApplication{
    &tradingMode, &noWallet,   &notTraining, &noWindow,  &followNothing,
    &noSounds,    &noWatchdog, &notDue,      &noSetting,
};

// The table until one is installed (foundation/service_entry.h).
constexpr OVViewServices kMissing{
    ovMissingEntry<"OVViewServices::operatingMode", tradingMode>,
    ovMissingEntry<"OVViewServices::trainingWallet", noWallet>,
    ovMissingEntry<"OVViewServices::trainingMode", notTraining>,
    ovMissingEntry<"OVViewServices::activeWindow", noWindow>,
    ovMissingEntry<"OVViewServices::followSecondMarket", followNothing>,
    ovMissingEntry<"OVViewServices::playSounds", noSounds>,
    ovMissingEntry<"OVViewServices::startWatchdogIfStale", noWatchdog>,
    ovMissingEntry<"OVViewServices::activeBetsDue", notDue>,
    ovMissingEntry<"OVViewServices::setting", noSetting>,
};

std::atomic<const OVViewServices*> gInstalled{&kMissing};

}  // namespace

void OVViewServices::install(const OVViewServices* table)
{
    gInstalled.store(table != nullptr ? table : &kNoApplication);
}

void OVViewServices::installAbsenceWhereMissing()
{
    const OVViewServices* missing = &kMissing;
    // Swaps only while the pointer still names kMissing. If install ran first the exchange fails
    // and its table stays; if install runs later, its plain store replaces this one.
    gInstalled.compare_exchange_strong(missing, &kNoApplication);
}

const OVViewServices& OVViewServices::installed() { return *gInstalled.load(); }
