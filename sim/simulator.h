#pragma once
// The training simulator: one process-wide registry of simulated markets,
// one beside each live market it is asked about, that stands in for the
// exchange while the server runs in training mode. It numbers simulated
// bets (1, 2, 3, ... across the process, never reused), remembers which
// market holds each placed bet, and changes the training wallet.
//
// Simulated markets are shared: both maps hold references, and every entry
// point keeps its own until it returns, so a market removed meanwhile
// (deleteMarket) is destroyed only when the last user lets go.
//
// Locks: mMarketsMutex, mBetIdMutex and mBetMarketsMutex guard their own
// member each and are leaves. mWalletMutex serialises every
// read-modify-write of the wallet; it is taken inside a simulated market's
// position lock and takes the settings store's locks inside it. Callers
// enter holding no lock of a bet store, the tools or the simulator; no
// simulator path looks up a live market while it holds a simulator lock.
//
// The class over its source files:
//   simulator.cpp           the registry of simulated markets, bet ids and
//                           the wallet, and the calls it hands to a market
//   simulator_services.cpp  its entries in the data model's services
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/mutex.h"
#include "sim/sim_market.h"

class marketBets;
class pelkBetTools;
class pelkMarket;

class simulator {
public:
    // The one instance, made by the first caller of any thread. Making it
    // installs the simulator's entries of the data model's services, so the
    // program calls this once before it serves anything.
    static simulator* instance();
    // Installs the simulator's entries of the data model's services without
    // making the instance (their first call makes it). The application
    // installs them at start; instance() installs them again, harmlessly.
    static void installServices();

    // The simulated market of the key, made empty when absent; never null.
    std::shared_ptr<simMarket> findMarket(long long marketId, int exchangeId);
    std::shared_ptr<simMarket> findMarket(const pelkBetTools* tool);
    long long getNextBetId();
    void betPlaced(long long betId, std::shared_ptr<simMarket> market);
    void deleteMarketBets(const simMarket* market);
    // Adds `amount` (a credit, or a charge when negative), in whole cents,
    // to the training wallet when the result is 0 or more; false, nothing
    // changed, when it would go below 0 or the amount is not finite, or for
    // a charge that cannot be stored. A credit is never refused (see
    // mUnsavedWallet). `why`, when given, receives the reason of a refusal
    // as the bets view says it.
    bool addToWallet(double amount, std::string* why = nullptr);
    // Settlement's change of the wallet: a loss larger than the wallet
    // takes it to 0 (a trace line names the market and the amount short)
    // rather than dropping the loss. The amount short, 0 when none.
    double settleWallet(double change, const std::string& marketKey);
    // The live market is gone: its simulated market gives its reserve back
    // and leaves both maps.
    void deleteMarket(long long marketId, int exchangeId);

    // The market closed: its waiting bets lapse, as at the exchange, and
    // the reserve shrinks to what the matched ones may lose. Nothing when
    // no simulated market is kept for it.
    void lapseWaitingBets(long long marketId, int exchangeId);

    // The switch out of training: from now on placements are refused, and
    // every simulated market gives its reserve back and forgets its bets,
    // waiting or matched, so that none comes back. enterTraining() takes
    // placements again. The caller holds no lock of a market or the store.
    void leaveTraining();
    void enterTraining() { mAccepting.store(true); }
    bool accepting() const { return mAccepting.load(); }

    // Whether the simulated market of the key (made by no one here) holds
    // a waiting bet (`waitingOnly`) or any live bet as marketsWithBets.
    bool marketHoldsBets(long long marketId, int exchangeId, bool waitingOnly);
    // The markets (number, exchange id) holding a simulated bet that is
    // waiting or matched and not settled, in key order.
    std::vector<std::pair<long long, int>> marketsWithBets();
    // The reason a training placement of this bet on the live market would
    // certainly be refused, or null (see simMarket::certainRefusal). The
    // caller holds the live market's lock.
    const char* certainRefusal(const pelkMarket& live, const std::string& selectionKey, int side,
                               double price, double stake);

    // Entry points of the exchange client and the application.
    bool placeBet(pelkBetTools* tool);
    bool updateBet(pelkBetTools* tool);
    // A status pass of the store's market (made empty when absent).
    void getBetStatus(marketBets* bets);
    // Settles the closed market's simulated bets into its store.
    void getBetHistory(pelkMarket* market);
    // Nothing when no market holds the bet; `reduction` as simMarket's.
    std::optional<simCancelResult> cancelBet(long long betId, double reduction = 0);
    void cancelAllBets(pelkMarket* market);
    void cancelUnlockedBets(pelkMarket* market);

    // "<market number>-<exchange id>", the exchange client's key text.
    static std::string marketKey(long long marketId, int exchangeId);
    // No registry lock is held by the calling thread.
    bool holdsNoLock() const;

    // Public so that the application's own wallet writes serialise with
    // the simulator's.
    PELKBaseMutex mWalletMutex;
    // The wallet left by changes that cannot be refused (a settlement, a
    // reserve given back) whose save failed: the wallet in use until a
    // wallet save succeeds, lost only at a restart. Under mWalletMutex.
    std::optional<double> mUnsavedWallet;

private:
    // Stores `after` as the wallet; when the save fails, keeps it in use
    // as mUnsavedWallet with a trace line. The caller holds mWalletMutex.
    void keepWallet(double after);

    simulator() = default;

    mutable PELKBaseMutex mMarketsMutex;
    std::map<std::string, std::shared_ptr<simMarket>> mMarkets;
    mutable PELKBaseMutex mBetIdMutex;
    long long mNextBetId = 1;
    mutable PELKBaseMutex mBetMarketsMutex;
    std::map<long long, std::shared_ptr<simMarket>> mBetMarkets;
    std::atomic<bool> mAccepting{true};
};
