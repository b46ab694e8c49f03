#pragma once
// What the market views need of the application above them, reached
// through one table of function pointers that the application installs as
// it starts (app/app_seams.cpp); the views keep no pointer to it and need no
// link to it. Called before a table is installed, an entry aborts debug
// builds (foundation/service_entry.h); with the table installed null the
// views see trading mode, an empty wallet and window, no sounds and empty
// settings.
//
// The table is installed once and read from any thread. Entries run on the
// caller's thread and take the application's own locks; none may be
// called with a lock the application takes before a market lock held
// (see each entry).
#include <string>

class pelkMarket;

struct OVViewServices {
    // "training" or "trading".
    std::string (*operatingMode)();
    // The training wallet (reads the settings store).
    double (*trainingWallet)();
    // The application's training flag.
    bool (*trainingMode)();
    // The browser window that owns the session; copied under its lock,
    // which may be taken under a market lock.
    std::string (*activeWindow)();
    // The market's ladder poll names `secondMarketId` beside it when the
    // market is the current one. Takes the current-market lock: call with
    // no market lock held.
    void (*followSecondMarket)(long long ladderMarketId, long long secondMarketId);
    // The alert sounds of a market `secs` seconds from its off; the caller
    // holds the market's lock.
    void (*playSounds)(pelkMarket* market, long secs);
    // Starts the worker watchdog when its last pass is stale; no market
    // lock held.
    void (*startWatchdogIfStale)();
    // True once per interval of the application's markets-with-bets timer.
    bool (*activeBetsDue)();
    // A settings value, "" when it has none. No market lock held.
    std::string (*setting)(const std::string& name);

    // `table` lives as long as the process; null installs the answers above.
    static void install(const OVViewServices* table);
    // The answers above unless a table is installed already, in either
    // order with install.
    static void installAbsenceWhereMissing();
    static const OVViewServices& installed();
};
