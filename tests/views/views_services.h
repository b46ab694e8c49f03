#pragma once
// The application above the market views, as one test double: a record in
// place of the application object (training flag, training wallet, active
// window, current and second market, settings) behind every service table
// the views' tests reach: OVViewServices, the settings reads, the
// simulator's wallet and the trading engine's entries, plus the data
// model's exchange and simulator entries as the server installs them at
// start. views_services_test.cpp installs them all as the test executable
// starts; a test changes the record through these functions and puts back
// in its TearDown what it changed (the record outlives each test, as the
// application object did).
//
// Every entry may be called from any thread: each part of the record has
// its own lock or is atomic, and no entry takes a market lock.
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "market/market_services.h"
#include "sim/sim_wallet.h"
#include "sim/simulator.h"
#include "storage/settings_services.h"
#include "trading/trading_services.h"
#include "views/view_services.h"

class ViewsApp {
public:
    // The application's default training wallet.
    static constexpr double kDefaultWallet = 100.0;
    // Markets with bets are read again from the exchange at most this often.
    static constexpr time_t kActiveBetsSeconds = 120;

    // Installs every table over the record; before any exchange client is
    // built (views_services_test.cpp calls it as the executable starts).
    static void install()
    {
        OVViewServices::install(&kViewServices);
        OVTradingServices::install(&kTradingServices);
        pelkSettingsServices::install(&setting);
        simWalletServices::install(&wallet, &storeWallet, &setWallet, [] { return std::string(); });
        // No exchange client yet: its entries answer as none logged in, on
        // purpose, until a test's client installs its own as it is built.
        pelkMarketServices::installExchange(nullptr, nullptr, nullptr);
        pelkMarketServices::installExchangeClock(nullptr);
        simulator::instance();  // installs its entries of the data model's services
    }

    // The application's training flag alone (the mode the views report and
    // the grid and bets views follow); gBetSimulator stays as it is.
    static void setTrainingFlag(bool on) { record().training.store(on); }
    static bool trainingFlag() { return record().training.load(); }
    // The whole switch as the application makes it when nothing refuses it:
    // the simulator takes bets or drops its own, then the three flags.
    static void switchTraining(pelkBetfairNg& client, bool on)
    {
        if (on)
            simulator::instance()->enterTraining();
        else
            simulator::instance()->leaveTraining();
        record().training.store(on);
        client.trainingMode(on);
        gBetSimulator.store(on);
    }

    // The training wallet (kDefaultWallet until set); storing never fails.
    static double wallet() { return record().wallet.load(); }
    static void setWallet(double amount) { record().wallet.store(amount); }

    // The browser window that owns the session ("" until set).
    static void setActiveWindow(const std::string& id)
    {
        Record& r = record();
        std::lock_guard hold(r.windowLock);
        r.window = id;
    }
    static std::string activeWindow()
    {
        Record& r = record();
        std::lock_guard hold(r.windowLock);
        return r.window;
    }

    // The market the front end shows (0: none); its second market goes back
    // to none, as when the browser opens a market.
    static void setCurrentMarket(long long number)
    {
        Record& r = record();
        std::lock_guard hold(r.currentLock);
        r.currentMarket = number;
        r.secondMarket = 0;
    }
    // The market the current one's ladder poll named beside it (0: none).
    static long long secondMarket()
    {
        Record& r = record();
        std::lock_guard hold(r.currentLock);
        return r.secondMarket;
    }

    // The settings every table reads ("" for a name never saved).
    static void saveSetting(const std::string& name, const std::string& value)
    {
        Record& r = record();
        std::lock_guard hold(r.settingsLock);
        r.settings[name] = value;
    }
    static std::string setting(const std::string& name)
    {
        Record& r = record();
        std::lock_guard hold(r.settingsLock);
        const auto found = r.settings.find(name);
        return found == r.settings.end() ? std::string() : found->second;
    }

    // How often the views asked for the worker watchdog and played sounds.
    static int watchdogChecks() { return record().watchdogChecks.load(); }
    static int soundChecks() { return record().soundChecks.load(); }

private:
    struct Record {
        std::atomic<bool> training{false};
        std::atomic<double> wallet{kDefaultWallet};
        std::mutex windowLock;
        std::string window;
        std::mutex currentLock;
        long long currentMarket = 0;
        long long secondMarket = 0;
        std::mutex settingsLock;
        std::map<std::string, std::string> settings;
        std::atomic<time_t> activeBetsLast{0};
        std::atomic<int> watchdogChecks{0};
        std::atomic<int> soundChecks{0};
    };
    // Never destroyed: detached threads may still reach it as the process ends.
    static Record& record()
    {
        static Record* const sRecord = new Record();
        return *sRecord;
    }

    static bool storeWallet(double amount)
    {
        setWallet(amount);
        return true;
    }
    static void followSecondMarket(long long ladderMarketId, long long secondMarketId)
    {
        Record& r = record();
        std::lock_guard hold(r.currentLock);
        if (ladderMarketId == r.currentMarket)
            r.secondMarket = secondMarketId;
    }
    // The application's interval timer: true at the first call, then once
    // the interval has passed or the clock went back behind the last.
    static bool activeBetsDue()
    {
        std::atomic<time_t>& last = record().activeBetsLast;
        const time_t now = pelkClock::now();
        time_t seen = last.load();
        return (now > seen + kActiveBetsSeconds || now < seen)
               && last.compare_exchange_strong(seen, now);
    }

    static const OVViewServices kViewServices;
    static const OVTradingServices kTradingServices;
};

inline const OVViewServices ViewsApp::kViewServices{
    [] { return std::string(trainingFlag() ? "training" : "trading"); },
    &wallet,
    &trainingFlag,
    &activeWindow,
    &followSecondMarket,
    [](pelkMarket*, long) { ++record().soundChecks; },
    [] { ++record().watchdogChecks; },
    &activeBetsDue,
    &setting,
};

inline const OVTradingServices ViewsApp::kTradingServices{
    [] { return false; },
    [](const std::string& name, const std::string& value) {
        saveSetting(name, value);
        return true;
    },
    [] { return std::string("<OVR><ErrorCode>-1</ErrorCode><ErrorText></ErrorText></OVR>"); },
};
