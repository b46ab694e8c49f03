#pragma once
// The application as the trading tests stand in for it: the entries the
// engine reaches above its layer (the logout flag, settings saves, the
// settings read of the layers below) answer from one process-wide double:
// a logging-out flag the test sets, settings kept in a map, and a save that
// fails with kNotSavedReply when the test asks. The simulator (with its
// training wallet) sits above the engine and is not linked: the market's
// simulator entries are installed as absent, on purpose.
//
// installServices() puts every entry in place with a fresh double; the
// fixtures call it in SetUp, and trading_services_test.cpp once as the
// executable starts, so a test without a fixture reaches no missing entry.
// Entries run on any thread: the flags are atomics, the map has its lock.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "market/market_services.h"
#include "storage/settings_services.h"
#include "trading/trading_services.h"

namespace trading_test {

inline const std::string kNotSavedReply =
    "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Settings not saved: the test's store "
    "refused</ErrorText></OVR>";

struct AppDouble {
    std::atomic<bool> loggingOut{false};
    std::atomic<bool> savesFail{false};
    std::mutex settingsLock;
    std::map<std::string, std::string> settings;
};

// Never destroyed: detached sender threads may ask it after main.
inline AppDouble& appDouble()
{
    static AppDouble* const made = new AppDouble;
    return *made;
}

inline void setLoggingOut(bool on) { appDouble().loggingOut.store(on); }
inline void failSaves(bool fail) { appDouble().savesFail.store(fail); }

// The stored value of `name`, "" when none was saved.
inline std::string savedSetting(const std::string& name)
{
    AppDouble& app = appDouble();
    std::lock_guard hold(app.settingsLock);
    const auto found = app.settings.find(name);
    return found != app.settings.end() ? found->second : std::string();
}

inline bool saveSetting(const std::string& name, const std::string& value)
{
    AppDouble& app = appDouble();
    if (app.savesFail.load())
        return false;
    std::lock_guard hold(app.settingsLock);
    app.settings[name] = value;
    return true;
}

inline constexpr OVTradingServices kTradingServices{
    [] { return appDouble().loggingOut.load(); },
    &saveSetting,
    [] { return kNotSavedReply; },
};

// Every entry in place, the double as new: not logging out, saves kept, no
// setting stored.
inline void installServices()
{
    AppDouble& app = appDouble();
    app.loggingOut.store(false);
    app.savesFail.store(false);
    {
        std::lock_guard hold(app.settingsLock);
        app.settings.clear();
    }
    OVTradingServices::install(&kTradingServices);
    pelkSettingsServices::install(&savedSetting);
    // No simulator in this program: its entries answer so on purpose (a
    // training test installs its own).
    pelkMarketServices::installSimulator(nullptr, nullptr);
    pelkMarketServices::installSimulatedBetHistory(nullptr);
    pelkMarketServices::installSimulatorOrders(nullptr, nullptr, nullptr, nullptr);
    pelkMarketServices::installSimulatorRefusal(nullptr);
}

}  // namespace trading_test
