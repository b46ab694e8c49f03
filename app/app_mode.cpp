// Operating mode switch and the training wallet.
//
// Locks: a switch holds the switch lock for its whole run (taken before any
// market lock; the login takes it inside loginMutex), so the three mode flags
// change together. Each market is handled alone, in the system order: the
// market lock (from marketAt), betsLock, progressLock, positionsLock,
// toolsLock. Every wallet read and write of the settings store holds the
// simulator's mWalletMutex, like the simulator's own read-modify-writes, so
// no write is lost; callers hold no settings-store lock.
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/ksdb.h"
#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "trading/armed_tools.h"

namespace {

constexpr const char* kRefusal =
    "You cannot switch to training mode while you have active unmatched bets.";
constexpr const char* kWalletKey = "trainingWallet";
constexpr const char* kWalletTag = "trainingWallet";

PELKBaseMutex& walletLock() { return simulator::instance()->mWalletMutex; }

// Serialises switches; never destroyed.
std::mutex& switchLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

bool waitingStatus(int status) { return status == 4 || status == 5; }
bool liveMarket(int status) { return status == 0 || status == 3; }

// Whether the store holds a bet waiting to be matched, or an entry whose
// order may land unseen (sent, outcome not yet known).
bool storeBlocksTraining(marketBets& store, bool live)
{
    pelkLockHold bets(store.betsLock);
    if (live)
        for (const auto& [id, bet] : store.betsById)
            if (bet && waitingStatus(bet->status))
                return true;
    pelkLockHold progress(store.progressLock);
    for (const pelkBetsInProgress* entry : store.inProgress)
        if (entry && entry->deadline > 0)
            return true;
    return false;
}

bool orderMayLand(OVApp& app)
{
    return !app.mPlaceRing.isEmpty() || !app.mCancelRing.isEmpty() || !app.mUpdateRing.isEmpty();
}

// The status is read under the market lock; the store is examined after it
// is released, the market kept alive by a reference. A walk by position
// skips a market when one before it leaves the cache meanwhile, so walks
// repeat until one finds no market it has not seen; the references kept in
// `seen` stop a freed market's address from passing for a new one.
bool anyMarketBlocksTraining(pelkBetfairNg& client)
{
    std::map<const pelkMarket*, std::shared_ptr<pelkMarket>> seen;
    for (bool foundNew = true; foundNew;) {
        foundNew = false;
        for (int i = 0;; ++i) {
            pelkMarket* market = client.marketAt("setOperatingMode", i);
            if (!market)
                break;
            if (seen.count(market)) {
                market->unlock();
                continue;
            }
            const bool live = liveMarket(market->statusCode);
            std::shared_ptr<pelkMarket> keep = market->keepAlive();
            marketBets* store = market->bets.get();
            market->unlock();
            if (!keep)
                continue;  // left the cache while we waited for its lock
            foundNew = true;
            seen.emplace(keep.get(), keep);
            if (store && storeBlocksTraining(*store, live))
                return true;
        }
    }
    return false;
}

std::string armedToolsRefusal(int count)
{
    return "You cannot switch to training mode while " + std::to_string(count)
           + (count == 1 ? " trading tool is armed." : " trading tools are armed.");
}

// The instructions taken out of the list are detached: an order ring or a
// sender batch that still holds one keeps it alive, and its late results
// start nothing.
void clearMarket(pelkMarket& market)
{
    // The simulator's waiting stakes shown in the books go with its bets
    // (adding none takes back those the last book copy added).
    for (auto& [key, runner] : market.runners) {
        runner.simBackPrices.clear();
        runner.simLayPrices.clear();
    }
    market.addSimulatedAmounts();
    std::vector<std::shared_ptr<pelkBetTools>> taken;
    if (marketBets* store = market.bets.get()) {
        pelkLockHold bets(store->betsLock);
        pelkLockHold progress(store->progressLock);
        pelkLockHold positions(store->positionsLock);
        {
            pelkLockHold tools(market.toolsLock);
            taken.swap(market.tools);
            for (const auto& tool : taken)
                tool->detach();
        }
        store->clear();
    } else {
        pelkLockHold tools(market.toolsLock);
        taken.swap(market.tools);
        for (const auto& tool : taken)
            tool->detach();
    }
}

void clearAllMarkets(pelkBetfairNg& client)
{
    for (int i = 0;; ++i) {
        pelkMarket* market = client.marketAt("setOperatingMode", i);
        if (!market)
            return;
        clearMarket(*market);
        market->unlock();
    }
}

}  // namespace

std::string OVApp::getOperatingMode() { return mTrainingMode.load() ? "training" : "trading"; }

std::string OVApp::setOperatingMode(std::string& mode)
{
    std::lock_guard hold(switchLock());
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    const bool training = mode == "training";
    // The mode already on (all three flags): no switch, nothing cleared.
    if (mTrainingMode.load() == training && client->trainingMode() == training
        && gBetSimulator.load() == training)
        return "";
    if (training) {
        mUnmatchedBetsFound = orderMayLand(*this) || anyMarketBlocksTraining(*client);
        if (mUnmatchedBetsFound) {
            mode = "trading";
            return kRefusal;
        }
        if (const int armed = ovtrading::armedToolsOnLiveMarkets(*client).count; armed > 0) {
            mode = "trading";
            return armedToolsRefusal(armed);
        }
        simulator::instance()->enterTraining();
        mTrainingMode.store(true);
        client->trainingMode(true);
        gBetSimulator.store(true);
        clearAllMarkets(*client);
        return "";
    }
    leaveSimulator(*client);
    mTrainingMode.store(false);
    client->trainingMode(false);
    gBetSimulator.store(false);
    return "";
}

void OVApp::leaveSimulator(pelkBetfairNg& client)
{
    // The simulator first: its bets and reserves go before the stores are
    // emptied, so no status pass copies one back.
    simulator::instance()->leaveTraining();
    clearAllMarkets(client);
}

double OVApp::getTrainingWallet()
{
    pelkLockHold hold(walletLock(), kWalletTag);
    if (const std::optional<double> unsaved = simulator::instance()->mUnsavedWallet) {
        mTrainingWallet.store(*unsaved);
        return *unsaved;
    }
    // Every event poll and full ladder reply reads the wallet: from memory
    // without a database object when the settings are loaded.
    std::optional<std::string> read = KSDB::cachedSetting(kWalletKey);
    if (!read)
        read = KSDB().readSetting(kWalletKey);
    if (!read) {
        // Not read: the default shown, nothing stored over the user's wallet.
        mTrainingWallet.store(100.0);
        return 100.0;
    }
    const std::string& stored = *read;
    const double amount = stored.empty() ? 100.0 : AsDouble(stored);
    if (stored.empty() || !std::isfinite(amount)) {
        // The default holds even when it cannot be stored yet.
        if (!setTrainingWallet(100.0))
            mTrainingWallet.store(100.0);
        return 100.0;
    }
    mTrainingWallet.store(amount);
    return amount;
}

std::string OVApp::getTrainingWalletStr() { return AsString(mTrainingWallet.load(), true); }

bool OVApp::setTrainingWallet(double amount)
{
    if (!std::isfinite(amount) || amount < 0)
        return false;
    pelkLockHold hold(walletLock(), kWalletTag);
    // The file first: the wallet kept is the one a restart finds.
    if (!KSDB().saveSetting(kWalletKey, AsString(amount, true)))
        return false;
    simulator::instance()->mUnsavedWallet.reset();
    mTrainingWallet.store(amount);
    return true;
}

bool OVApp::setTrainingWallet(std::string& text)
{
    const std::string given = text.empty() ? std::string("100.00") : text;
    const double amount = AsDouble(given);
    if (!std::isfinite(amount) || amount < 0)
        return false;
    text = given;
    return setTrainingWallet(amount);
}

void OVApp::saveTrainingWallet()
{
    pelkLockHold hold(walletLock(), kWalletTag);
    setTrainingWallet(mTrainingWallet.load());
}

void OVApp::leaveTrainingForLogin(pelkBetfairNg& client)
{
    // Under the switch lock, so the three flags change together. Training
    // bets go as at a switch to trading (the login's own switch then finds
    // trading on and changes nothing).
    std::lock_guard hold(switchLock());
    if (mTrainingMode.load() || gBetSimulator.load())
        leaveSimulator(client);
    mTrainingWallet.store(0.0);
    mTrainingMode.store(false);
    client.trainingMode(false);
    gBetSimulator.store(false);
}
