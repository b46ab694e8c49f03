// simulator: the registry of simulated markets, bet ids and the wallet.
#include "sim/simulator.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "market/bet_tools.h"
#include "foundation/conversions.h"
#include "foundation/trace.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "sim/sim_wallet.h"

namespace {
constexpr const char* kTag = "simulator";

// Two decimals for the trace; an amount too long for the buffer is cut short, since snprintf knows
// its size.
std::string money(double amount)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}
}  // namespace

simulator* simulator::instance()
{
    // Never destroyed: detached threads and late market destructors use it.
    static simulator* const sInstance = [] {
        // Runs once, while other first callers wait for it. Nothing called from here may use
        // instance(): re-entering the initialisation of a static is undefined.
        auto* made = new simulator();
        installServices();
        return made;
    }();
    return sInstance;
}

std::string simulator::marketKey(long long marketId, int exchangeId)
{
    return std::to_string(marketId) + "-" + AsString(exchangeId, 10);
}

// Makes the market on a miss, so the caller gets one even for an unknown id; functions that must
// not create one search mMarkets themselves. The shared pointer keeps the market usable after
// deleteMarket has dropped it from the map.
std::shared_ptr<simMarket> simulator::findMarket(long long marketId, int exchangeId)
{
    const std::string key = marketKey(marketId, exchangeId);
    pelkLockHold hold(mMarketsMutex, kTag);
    std::shared_ptr<simMarket>& market = mMarkets[key];
    if (!market)
        market = std::make_shared<simMarket>(marketId, exchangeId);
    return market;
}

std::shared_ptr<simMarket> simulator::findMarket(const pelkBetTools* tool)
{
    return findMarket(tool->mMarketId, tool->mExchangeId);
}

// Ids rise in the order they are handed out, and simMarket::rematch relies on that: the user's
// bets at one price queue in bet-id order.
long long simulator::getNextBetId()
{
    pelkLockHold hold(mBetIdMutex, kTag);
    return mNextBetId++;
}

// cancelBet finds a bet's market through this entry alone. The entry shares ownership, so it keeps
// the market alive until the registration is erased.
void simulator::betPlaced(long long betId, std::shared_ptr<simMarket> market)
{
    pelkLockHold hold(mBetMarketsMutex, kTag);
    mBetMarkets[betId] = std::move(market);
}

// Compares addresses only. The caller keeps its own reference, so that erasing the last entry does
// not destroy the market under mBetMarketsMutex.
void simulator::deleteMarketBets(const simMarket* market)
{
    pelkLockHold hold(mBetMarketsMutex, kTag);
    std::erase_if(mBetMarkets, [&](const auto& entry) { return entry.second.get() == market; });
}

// A negative amount reserves, a positive one gives back. A reserve growing from -20 to -50 arrives
// as -30: a wallet of 30 falls to 0 and passes, one of 25 would fall to -5 and is refused. Reading
// and storing under one lock keeps two markets from reserving the same money. A non-finite amount
// is refused with `why` left as it was.
bool simulator::addToWallet(double amount, std::string* why)
{
    if (!std::isfinite(amount))
        return false;
    pelkLockHold hold(mWalletMutex, kTag);
    const double after = simWalletSum(simWalletServices::read(), amount);
    if (after < 0) {
        if (why)
            *why = simMarket::kNoFunds;
        return false;
    }
    // Money coming back is not refused over a failed save. The test is in whole cents, so -0.004
    // counts as 0 and passes here too.
    if (simCents(amount) >= 0) {
        keepWallet(after);
        return true;
    }
    // A wallet that cannot be stored reserves nothing.
    if (simWalletServices::store(after))
        return true;
    if (why)
        *why = "the training wallet could not be saved (" + simWalletServices::saveFailure() + ")";
    return false;
}

// Call with mWalletMutex held. When the store fails the amount stays in use unsaved, so the next
// change is added to it and not to the older stored figure.
void simulator::keepWallet(double after)
{
    if (simWalletServices::store(after))
        return;
    mUnsavedWallet = after;
    simWalletServices::keep(after);
    if (gTrace.beginLine(0))
        gTrace << "simulator wallet " << money(after)
               << " not saved, kept in use until a save succeeds: "
               << simWalletServices::saveFailure() << std::endl;
}

// Settlement cannot be refused as a reserve can: a wallet of 10 with a change of -25 is set to 0
// and the missing 15 is returned. The result is 0 when the wallet covers the change, and also for
// a non-finite change, which leaves the wallet alone.
double simulator::settleWallet(double change, const std::string& marketKey)
{
    if (!std::isfinite(change))
        return 0;
    pelkLockHold hold(mWalletMutex, kTag);
    const double after = simWalletSum(simWalletServices::read(), change);
    if (after >= 0) {
        keepWallet(after);
        return 0;
    }
    keepWallet(0);
    if (gTrace.beginLine(1))
        gTrace << "simulator settlement of market " << marketKey << ": wallet short by "
               << money(-after) << std::endl;
    return -after;
}

void simulator::deleteMarket(long long marketId, int exchangeId)
{
    const std::string key = marketKey(marketId, exchangeId);
    std::shared_ptr<simMarket> market;
    {
        // Held for the lookup only, so that the market's own work below runs without the registry
        // lock.
        pelkLockHold hold(mMarketsMutex, kTag);
        const auto found = mMarkets.find(key);
        if (found == mMarkets.end())
            return;
        market = found->second;
    }
    // Retired first: a placement still running on it is refused from now on
    // and so registers no bet after the registrations go.
    market->retire();
    deleteMarketBets(market.get());
    pelkLockHold hold(mMarketsMutex, kTag);
    // The lock was free in between, so another thread may have deleted this market and findMarket
    // made a new one under the same key; only the one retired here is erased.
    const auto found = mMarkets.find(key);
    if (found != mMarkets.end() && found->second == market)
        mMarkets.erase(found);
}

void simulator::leaveTraining()
{
    // Lowered before the list is copied and the markets are reset, which the reasoning on late
    // placements below depends on.
    mAccepting.store(false);
    std::vector<std::shared_ptr<simMarket>> markets;
    {
        pelkLockHold hold(mMarketsMutex, kTag);
        for (const auto& [key, market] : mMarkets)
            markets.push_back(market);
    }
    // A placement that began before the flag went down either ends before
    // its market's reset (and is forgotten by it) or is refused after.
    std::unordered_set<const simMarket*> forgotten;
    // Bare pointers suffice for the comparison, because `markets` keeps the objects alive and
    // their addresses cannot be reused meanwhile.
    forgotten.reserve(markets.size());
    for (const std::shared_ptr<simMarket>& market : markets) {
        market->forgetBets();
        forgotten.insert(market.get());
    }
    // One pass over the registrations for all the markets, not one each.
    pelkLockHold hold(mBetMarketsMutex, kTag);
    std::erase_if(mBetMarkets,
                  [&](const auto& entry) { return forgotten.contains(entry.second.get()); });
}

// Does nothing for a market the simulator does not hold. The cancel has to come first:
// calculatePosition counts waiting bets, so the reverse order would keep the reserve for stakes
// that have just lapsed.
void simulator::lapseWaitingBets(long long marketId, int exchangeId)
{
    std::shared_ptr<simMarket> market;
    {
        pelkLockHold hold(mMarketsMutex, kTag);
        const auto found = mMarkets.find(marketKey(marketId, exchangeId));
        if (found == mMarkets.end())
            return;
        market = found->second;
    }
    market->cancelAllBets();
    market->calculatePosition();
}

bool simulator::marketHoldsBets(long long marketId, int exchangeId, bool waitingOnly)
{
    std::shared_ptr<simMarket> market;
    {
        pelkLockHold hold(mMarketsMutex, kTag);
        const auto found = mMarkets.find(marketKey(marketId, exchangeId));
        if (found == mMarkets.end())
            return false;
        market = found->second;
    }
    return market->holdsLiveBets(waitingOnly);
}

// Copies the list first, so that the markets are questioned with mMarketsMutex released. The
// answer is a snapshot: bets may be placed or cancelled before the caller uses it.
std::vector<std::pair<long long, int>> simulator::marketsWithBets()
{
    std::vector<std::shared_ptr<simMarket>> markets;
    {
        pelkLockHold hold(mMarketsMutex, kTag);
        for (const auto& [key, market] : mMarkets)
            markets.push_back(market);
    }
    std::vector<std::pair<long long, int>> held;
    for (const std::shared_ptr<simMarket>& market : markets)
        if (market->holdsLiveBets())
            held.emplace_back(market->mMarketId, market->mExchangeId);
    return held;
}

// Goes through findMarket, so merely asking about a market registers it here.
const char* simulator::certainRefusal(const pelkMarket& live, const std::string& selectionKey,
                                      int side, double price, double stake)
{
    return findMarket(live.marketId, live.exchangeId)
        ->certainRefusal(live, selectionKey, side, price, stake);
}

bool simulator::placeBet(pelkBetTools* tool) { return findMarket(tool)->placeBet(tool); }

bool simulator::updateBet(pelkBetTools* tool) { return findMarket(tool)->updateBet(tool); }

void simulator::getBetStatus(marketBets* bets)
{
    findMarket(bets->marketId, bets->exchangeId)->getBetStatus(bets);
}

void simulator::getBetHistory(pelkMarket* market)
{
    if (market)
        findMarket(market->marketId, market->exchangeId)->getBetHistory(market);
}

// No value means the id is not registered, as after its market was deleted or training was left.
// The copied pointer lets the lock go before the market is entered and keeps the market alive if
// it is deleted meanwhile.
std::optional<simCancelResult> simulator::cancelBet(long long betId, double reduction)
{
    std::shared_ptr<simMarket> market;
    {
        pelkLockHold hold(mBetMarketsMutex, kTag);
        const auto found = mBetMarkets.find(betId);
        if (found == mBetMarkets.end())
            return std::nullopt;
        market = found->second;
    }
    return market->cancelBet(betId, reduction);
}

void simulator::cancelAllBets(pelkMarket* market)
{
    findMarket(market->marketId, market->exchangeId)->cancelAllBets();
}

void simulator::cancelUnlockedBets(pelkMarket* market)
{
    findMarket(market->marketId, market->exchangeId)->cancelUnlockedBets();
}

// Asserted on entry to the market's longer operations. calculatePosition calls addToWallet with
// market locks held, so the order is market first, then wallet; entering a market with one of
// these mutexes held would reverse it and could deadlock.
bool simulator::holdsNoLock() const
{
    return mWalletMutex.heldDepth() == 0 && mMarketsMutex.heldDepth() == 0
           && mBetIdMutex.heldDepth() == 0 && mBetMarketsMutex.heldDepth() == 0;
}
