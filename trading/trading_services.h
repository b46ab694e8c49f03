#pragma once
// What the trading engine needs of the application above it, reached
// through one table of function pointers that the application installs as
// it starts (app/app_seams.cpp); the engine keeps no pointer to it and needs
// no link to it. Called before a table is installed, an entry aborts debug
// builds (foundation/service_entry.h); with the table installed null no
// logout is under way and no setting can be saved.
//
// The table is installed once and read from any thread. Entries run on the
// caller's thread; none takes a market lock.
#include <string>

struct OVTradingServices {
    // Set for the length of a logout: senders leave the rings untouched.
    bool (*loggingOut)();
    // Stores a settings value; false when it could not be stored.
    bool (*saveSetting)(const std::string& name, const std::string& value);
    // The reply that says why the last save failed.
    std::string (*notSavedReply)();

    // `table` lives as long as the process; null installs the answers above.
    static void install(const OVTradingServices* table);
    // The answers above unless a table is installed already, in either
    // order with install.
    static void installAbsenceWhereMissing();
    static const OVTradingServices& installed();
};
