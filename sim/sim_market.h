#pragma once
// One simulated market: the user's training bets on one live market,
// matched against its prices, with the worst-case result of those bets
// reserved from the training wallet.
//
// Locks, outermost first: the live market (simLiveMarket), mMarketMutex,
// mPositionMutex, mBetsMutex, then the live bet store's betsLock,
// progressLock and positionsLock, then the simulator's mWalletMutex. All
// are re-entrant. mMarketMutex guards every bet's fields, the runners and
// the retired mark; mBetsMutex the structure of mBets (changed only with
// both held, so either suffices to read it); mPositionMutex the reserve.
// Callers enter holding no lock of the bet store, the tools or the
// simulator (the live market may be held by cancelAllBets and
// cancelUnlockedBets callers).
//
// The class over its source files:
//   sim_market.cpp           life, look-ups, ladder refresh, cancellation, retirement
//   sim_market_place.cpp     placement
//   sim_market_check.cpp     the refusals certain before a placement is made
//   sim_market_position.cpp  position and reserve
//   sim_market_status.cpp    re-matching of waiting bets, the copy into the store
//   sim_market_update.cpp    updates of waiting bets
//   sim_market_settlement.cpp  settlement of the closed market
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "market/price_map.h"
#include "sim/sim_bet.h"
#include "sim/sim_runner.h"

class marketBets;
class pelkBet;
class pelkBetTools;
class pelkMarket;
class simLiveMarket;

// What a cancellation leaves, copied under the market's lock.
struct simCancelResult {
    double sizeCancelled = 0;
    double sizeMatched = 0;
};

class simMarket : public std::enable_shared_from_this<simMarket> {
public:
    simMarket(long long marketId, int exchangeId);
    simMarket(const simMarket&) = delete;
    simMarket& operator=(const simMarket&) = delete;

    // Places the instruction's bet: matched at once against the copied
    // ladder or the user's own opposite bets, or left waiting. Writes the
    // instruction's place status (3 placed, 4 refused) and report fields.
    // A size that is not finite and above 0 or a price off the ladder is
    // refused (status 4) before a bet or an id is made; so is a bet on a
    // removed runner; no live market leaves the instruction as it was.
    // True when placed.
    bool placeBet(pelkBetTools* tool);

    // The refusal a placement of this bet would certainly meet, or null:
    // a price off the ladder, or, on a market holding no live simulated
    // bet, a liability beyond the training wallet. The caller holds the
    // live market's lock and no simulator lock.
    const char* certainRefusal(const pelkMarket& live, const std::string& selectionKey, int side,
                               double price, double stake);
    static constexpr const char* kOffLadder = "the price is not on the ladder";
    static constexpr const char* kNoFunds = "the training wallet cannot cover it";
    static constexpr const char* kRemoved = "the runner is removed";

    // Recomputes the worst case, in whole cents, and moves the reserve to it
    // through the wallet; false when the wallet refused (nothing changes;
    // `why`, when given, receives the reason) or the market is retired.
    bool calculatePosition(std::string* why = nullptr);

    // Copies the live ladders of the active runners. Caller holds the live
    // market and mMarketMutex.
    void getMarketInfo(pelkMarket* market);
    static void copyAmounts(const OVPriceMap& amounts, simPriceArray& array);
    // The live amounts less the user's own (`own`) that stand among them.
    static void copyOthersAmounts(const OVPriceMap& amounts, const OVPriceMap& own,
                                  simPriceArray& array);

    simBet* betFind(long long betId);               // under mBetsMutex; null when absent
    simRunner* findRunner(const std::string& key);  // caller holds mMarketMutex

    // A status pass: re-matches the waiting bets against what the live
    // market traded and offered since the last pass, publishes the waiting
    // stakes into the live runners, recomputes the reserve, then copies
    // every bet into the store. Takes the store's locks itself.
    void getBetStatus(marketBets* bets);
    void updateUnmatchedBets();

    // Applies one change of the update instruction to its waiting bet: a new
    // persistence, else a new price, else a new size (a cut, or a further
    // bet for the extra stake). Writes the update status and results; false
    // and the status untouched when the bet or live market is missing or
    // the bet is not waiting. True when a persistence, price or size
    // increase was applied.
    bool updateBet(pelkBetTools* tool);

    // Settles the closed live market: its winners marked, the store's
    // records replaced by one settled record per matched bet (the rest
    // lapse, state 2), the reserve returned and the result paid or charged.
    // A market closed with no winner flagged is void: every bet state 2,
    // no record, the reserve returned.
    // Called holding no lock; takes the live market's lock, this market's,
    // the store's, then the wallet's. Runs once: a settled market is never
    // settled, re-matched or reserved for again.
    void getBetHistory(pelkMarket* market);

    // Cancels `reduction` of the bet's unmatched rest, or the whole rest when
    // `reduction` is not above 0 or not below the rest (as the exchange's
    // partial cancel does). The size this call cancelled and the matched
    // size, or nothing when the market holds no such bet.
    std::optional<simCancelResult> cancelBet(long long betId, double reduction = 0);
    void _cancelBet(simBet* bet);  // caller holds mMarketMutex
    void cancelAllBets();
    void cancelUnlockedBets();  // the bets that lapse

    // The live market is gone: gives the reserve back to the wallet, sets
    // it to 0 and retires the market, which never changes the wallet again.
    void retire();
    double reservedLiability();
    // A bet waiting (or, unless `waitingOnly`, matched), the market not
    // settled: the "My bets" list, and the markets kept followed.
    bool holdsLiveBets(bool waitingOnly = false);
    // Training is left: the reserve goes back to the wallet and every bet
    // leaves the market (kept alive aside, so a pointer from betFind stays
    // valid); the market takes new bets afterwards.
    void forgetBets();

    // The ladder walk: the price farthest from `index` in `direction` with
    // an amount above 0, or 0 when none has.
    static double farthestOffer(const simPriceArray& offers, int index, int direction);
    // Matches the bet against the user's own opposite waiting bets on its
    // runner that cross `price`, each side at its own price, in bet-id
    // order; the amount matched. Caller holds mMarketMutex.
    double matchOwnBets(simBet& bet, double price, time_t now);

    // No lock of this market is held by the calling thread.
    bool holdsNoLock() const;

    const long long mMarketId;
    const int mExchangeId;

private:
    static constexpr const char* kTag = "simMarket";

    // The bets view's text of a refused training bet.
    static std::string refusalText(int side, double stake, double price, const char* reason);
    // The bet's place in the live queue at its price: nothing ahead seen yet.
    void joinQueue(simBet& bet, pelkMarket* live);
    // The instruction's in-progress price and size (when given), under the
    // live store's progressLock (the entry may be in its list).
    static void writeInProgress(pelkBetTools* tool, pelkMarket* live, double price,
                                std::optional<double> size);
    // One waiting bet against the runner's ladders, traded amounts and queue.
    static void rematch(simBet& bet, simRunner& runner, time_t now);
    // Copies one bet into its record of the store; caller holds its locks.
    static void copyBet(const simBet& bet, marketBets& bets);
    // The record fields a status pass and settlement write alike.
    static void writeRecord(const simBet& bet, pelkBet& record);
    // Settlement's steps; the caller holds the live market and this
    // market's locks (the store's locks too for settleBets).
    void markWinners(pelkMarket& market);
    // `resulted`: the exchange flagged the result; else every bet is void.
    double settleBets(marketBets& bets, bool resulted);
    // The price and size steps of updateBet; the caller holds the live
    // market (released by the size step) and mMarketMutex.
    bool repriceBet(simBet& bet, pelkBetTools* tool, simLiveMarket& live);
    bool resizeBet(simBet& bet, pelkBetTools* tool, std::unique_lock<PELKBaseMutex>& market);

    int mNumberOfWinners = 1;
    std::map<long long, std::unique_ptr<simBet>> mBets;  // every bet placed since training began
    std::vector<std::unique_ptr<simBet>> mForgotten;     // bets of earlier training sessions
    mutable PELKBaseMutex mMarketMutex;
    mutable PELKBaseMutex mBetsMutex;
    mutable PELKBaseMutex mPositionMutex;
    std::map<std::string, simRunner> mRunners;
    double mReservedLiability = 0;  // 0 or negative
    bool mRetired = false;
    bool mSettled = false;  // under mMarketMutex
};
