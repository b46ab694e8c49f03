// simMarket: life, look-ups, the ladder refresh, cancellation, retirement.
#include "sim/sim_market.h"

#include "market/lock_hold.h"
#include "market/market.h"
#include "sim/simulator.h"

namespace {

// A cut within a hundredth of the rest takes the rest.
constexpr double kSizeTolerance = 0.005;

}  // namespace

simMarket::simMarket(long long marketId, int exchangeId)
    : mMarketId(marketId),
      mExchangeId(exchangeId)
{
}

void simMarket::getMarketInfo(pelkMarket* market)
{
    // A live count below 1 is taken as 1, so the number of winners kept here is at least 1.
    mNumberOfWinners = market->numberOfWinners < 1 ? 1 : market->numberOfWinners;
    for (auto& [key, runner] : mRunners) {
        pelkRunners* live = market->findRunner(key);
        // A runner missing from the live market, or no longer active, keeps the amounts of its
        // last refresh.
        if (!live || !runner.mActive)
            continue;
        if (live->removed && !runner.mRemovalHandled) {
            // A removed runner's bets are void, matched ones too.
            runner.mRemovalHandled = true;
            // Later refreshes skip the runner from now on, but this pass still copies its ladders
            // once more below.
            runner.mActive = false;
            pelkLockHold bets(mBetsMutex, kTag);
            for (auto& [id, bet] : mBets)
                if (bet->mSelectionKey == key)
                    bet->mStatus = simBet::kCancelled;
        }
        // The user's own stakes are taken out, so a bet is not matched against, or queued behind,
        // money that is its own.
        copyOthersAmounts(live->backPrices, live->simBackAdded,
                          runner.mAvailable[simRunner::kToBack]);
        copyOthersAmounts(live->layPrices, live->simLayAdded, runner.mAvailable[simRunner::kToLay]);
        copyAmounts(live->tradedVolume, runner.mTradedVolume);
        runner.mOwnUnmatched[0].clear();
        runner.mOwnUnmatched[1].clear();
    }
}

void simMarket::copyAmounts(const OVPriceMap& amounts, simPriceArray& array)
{
    // Cleared first because the map holds only the prices it lists: a price gone from it would
    // otherwise keep its old amount.
    array.clear();
    for (const auto& [price, amount] : amounts)
        array[price] = amount;
}

void simMarket::copyOthersAmounts(const OVPriceMap& amounts, const OVPriceMap& own,
                                  simPriceArray& array)
{
    copyAmounts(amounts, array);
    for (const auto& [price, amount] : own) {
        double& left = array[price];
        // With 50 at a price and 20 of it the user's own, 30 is left; with 15 live against 20 own,
        // the result stops at 0 rather than going negative.
        left = left > amount ? left - amount : 0;
    }
}

simBet* simMarket::betFind(long long betId)
{
    // The lock covers the look-up only. The pointer outlives it because bets are held by
    // unique_ptr and forgetBets moves them aside instead of destroying them.
    pelkLockHold hold(mBetsMutex, kTag);
    const auto found = mBets.find(betId);
    return found == mBets.end() ? nullptr : found->second.get();
}

simRunner* simMarket::findRunner(const std::string& key)
{
    const auto found = mRunners.find(key);
    return found == mRunners.end() ? nullptr : &found->second;
}

std::optional<simCancelResult> simMarket::cancelBet(long long betId, double reduction)
{
    pelkLockHold hold(mMarketMutex, kTag);
    simBet* bet = betFind(betId);
    if (!bet)
        return std::nullopt;
    // A cut of the stake keeps the bet waiting with the rest (and its place
    // in the queue); a cut of everything is a cancel.
    if (reduction > 0 && bet->isWaiting() && reduction < bet->mSizeRemaining - kSizeTolerance) {
        // Size and remainder fall together, which keeps size = matched + remaining. A bet of 10
        // with 4 matched, cut by 2, becomes 8 with 4 remaining. A cut of 5.996 from a rest of 6 is
        // not below 5.995, so it goes on to the full cancel.
        bet->mSizeRemaining -= reduction;
        bet->mSize -= reduction;
        bet->mSizeCancelled += reduction;
        return simCancelResult{reduction, bet->mSizeMatched};
    }
    _cancelBet(bet);
    return simCancelResult{bet->mSizeCancelled, bet->mSizeMatched};
}

void simMarket::_cancelBet(simBet* bet)
{
    // Only waiting bets change; refused, cancelled and fully matched ones pass through untouched,
    // so the bulk cancels can call this on every bet.
    if (bet->mStatus == simBet::kUnmatched) {
        bet->mSizeCancelled = bet->mSizeRemaining;
        bet->mStatus = simBet::kCancelled;
    } else if (bet->mStatus == simBet::kPartlyMatched) {
        // The matched part stands as a smaller, fully matched bet: 10 with 4 matched becomes a
        // matched bet of 4, with 6 cancelled.
        bet->mSize = bet->mSizeMatched;
        bet->mSizeCancelled = bet->mSizeRemaining;
        bet->mSizeRemaining = 0;
        bet->mStatus = simBet::kMatched;
    }
}

void simMarket::cancelAllBets()
{
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold bets(mBetsMutex, kTag);
    for (auto& [id, bet] : mBets)
        _cancelBet(bet.get());
}

void simMarket::cancelUnlockedBets()
{
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold bets(mBetsMutex, kTag);
    for (auto& [id, bet] : mBets)
        if (bet->mPersistence == simBet::kLapse)
            _cancelBet(bet.get());
}

void simMarket::retire()
{
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold position(mPositionMutex, kTag);
    if (mRetired)
        return;
    // The mark makes a second call return early, so the reserve is given back once.
    mRetired = true;
    // Taking back no more than was reserved never takes the wallet below 0.
    if (mReservedLiability != 0)
        simulator::instance()->addToWallet(-mReservedLiability);
    mReservedLiability = 0;
}

bool simMarket::holdsLiveBets(bool waitingOnly)
{
    pelkLockHold market(mMarketMutex, kTag);
    if (mSettled || mRetired)
        return false;
    // A partly matched bet counts as waiting, so it is found with either value of waitingOnly.
    for (const auto& [id, bet] : mBets)
        if (bet->isWaiting() || (!waitingOnly && bet->mStatus == simBet::kMatched))
            return true;
    return false;
}

void simMarket::forgetBets()
{
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold position(mPositionMutex, kTag);
    pelkLockHold bets(mBetsMutex, kTag);
    // The reserve is 0 or negative, so its negation is a credit: a reserve of -25 puts 25 back.
    if (mReservedLiability != 0 && !mRetired)
        simulator::instance()->addToWallet(-mReservedLiability);
    mReservedLiability = 0;
    for (auto& [id, bet] : mBets) {
        bet->mStatus = simBet::kCancelled;
        // Moving the unique_ptr leaves the bet at its address but a null entry in the map, so the
        // map is cleared before the locks are released.
        mForgotten.push_back(std::move(bet));
    }
    mBets.clear();
    // placeBet fills an empty runner map from the live market, so the next bet starts with fresh
    // runners.
    mRunners.clear();
}

double simMarket::reservedLiability()
{
    pelkLockHold hold(mPositionMutex, kTag);
    return mReservedLiability;
}

bool simMarket::holdsNoLock() const
{
    // Depths are counted per lock because all three are re-entrant; placeBet asserts this before
    // it looks up the live market, the outermost lock.
    return mMarketMutex.heldDepth() == 0 && mPositionMutex.heldDepth() == 0
           && mBetsMutex.heldDepth() == 0;
}
