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
#include <map>
#include <memory>
#include <optional>
#include <string>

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

    // The simulated market of the key, made empty when absent; never null.
    std::shared_ptr<simMarket> findMarket(int marketId, int exchangeId);
    std::shared_ptr<simMarket> findMarket(const pelkBetTools* tool);
    long long getNextBetId();
    void betPlaced(long long betId, std::shared_ptr<simMarket> market);
    void deleteMarketBets(const simMarket* market);
    // Adds `amount` (a credit, or a charge when negative) to the training
    // wallet when the result is 0 or more; false, nothing changed, when it
    // would go below 0 or the amount is not finite.
    bool addToWallet(double amount);
    // Settlement's change of the wallet: a loss larger than the wallet
    // takes it to 0 (a trace line names the market and the amount short)
    // rather than dropping the loss. The amount short, 0 when none.
    double settleWallet(double change, const std::string& marketKey);
    // The live market is gone: its simulated market gives its reserve back
    // and leaves both maps.
    void deleteMarket(int marketId, int exchangeId);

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
    static std::string marketKey(int marketId, int exchangeId);
    // No registry lock is held by the calling thread.
    bool holdsNoLock() const;

    // Public so that the application's own wallet writes serialise with
    // the simulator's.
    PELKBaseMutex mWalletMutex;

private:
    simulator() = default;
    static void installServices();

    mutable PELKBaseMutex mMarketsMutex;
    std::map<std::string, std::shared_ptr<simMarket>> mMarkets;
    mutable PELKBaseMutex mBetIdMutex;
    long long mNextBetId = 1;
    mutable PELKBaseMutex mBetMarketsMutex;
    std::map<long long, std::shared_ptr<simMarket>> mBetMarkets;
};
