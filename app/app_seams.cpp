#include "app/app_seams.h"

#include <mutex>
#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "app/workers.h"
#include "market/lock_hold.h"
#include "sim/sim_wallet.h"
#include "storage/settings_services.h"
#include "trading/trading_services.h"
#include "views/view_services.h"

namespace {

// ---- the settings as the layers below read them -----------------------------
std::string readSetting(const std::string& name) { return KSDB().getSetting(name); }

// ---- the simulator's training wallet --------------------------------------
// The simulator stores what it computed from its last read, under its
// wallet lock: after a read that failed that is the default, not the
// user's wallet, so the store is refused (a bet's reserve then with it).
thread_local bool tWalletNotRead = false;

double readWallet()
{
    KSDB::forgetReadFailure();  // a wallet kept unsaved is answered without a read
    const double amount = gApp.getTrainingWallet();
    tWalletNotRead = !KSDB::lastReadFailure().empty();
    return amount;
}
bool storeWallet(double amount) { return !tWalletNotRead && gApp.setTrainingWallet(amount); }
void keepWallet(double amount) { gApp.mTrainingWallet.store(amount); }
std::string walletSaveFailure()
{
    return tWalletNotRead ? KSDB::notReadText() : KSDB::lastSaveFailure();
}

// ---- the market views -------------------------------------------------------
std::string activeWindow()
{
    std::lock_guard hold(gApp.mActiveWindowMutex);
    return gApp.mActiveWindow;
}

void followSecondMarket(long long ladderMarketId, long long secondMarketId)
{
    pelkLockHold hold(gApp.mCurrentMarketMutex, "getEventMarketData");
    if (ladderMarketId == gApp.mCurrentMarketId)
        gApp.mSecondMarketId = secondMarketId;
}

constexpr OVViewServices kViewServices{
    [] { return gApp.getOperatingMode(); },
    [] { return gApp.getTrainingWallet(); },
    [] { return gApp.mTrainingMode.load(); },
    &activeWindow,
    &followSecondMarket,
    [](pelkMarket* market, long secs) { gApp.playSounds(market, secs); },
    [] { startWatchdogIfStale(); },
    [] { return gApp.mActiveBetsTimer.elapsed(); },
    &readSetting,
};

// ---- the trading engine ------------------------------------------------------
constexpr OVTradingServices kTradingServices{
    [] { return gApp.isLoggingOut(); },
    [](const std::string& name, const std::string& value) {
        return KSDB().saveSetting(name, value);
    },
    [] { return KSDB::notSavedReply(); },
};

}  // namespace

void ovInstallAppEntries()
{
    pelkSettingsServices::install(&readSetting);
    simWalletServices::install(&readWallet, &storeWallet, &keepWallet, &walletSaveFailure);
    OVViewServices::install(&kViewServices);
    OVTradingServices::install(&kTradingServices);
}
