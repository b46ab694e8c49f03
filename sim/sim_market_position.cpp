// simMarket: the position of the market's live bets and the reserve kept
// for its worst case in the training wallet.
#include <algorithm>
#include <vector>

#include "market/lock_hold.h"
#include "sim/sim_market.h"
#include "sim/sim_wallet.h"
#include "sim/simulator.h"

bool simMarket::calculatePosition(std::string* why)
{
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold position(mPositionMutex, kTag);
    pelkLockHold bets(mBetsMutex, kTag);
    // A retired market has given its reserve back, a settled one has paid
    // out: neither reserves again.
    if (mRetired || mSettled)
        return false;

    for (auto& [key, runner] : mRunners)
        runner.clear();
    for (const auto& [id, bet] : mBets) {
        if (bet->mStatus != simBet::kMatched && !bet->isWaiting())
            continue;
        simRunner& runner = mRunners[bet->mSelectionKey];
        const double matchedProfit = bet->mSizeMatched * (bet->mAveragePriceMatched - 1);
        if (bet->mSide == simBet::kBack) {
            runner.mProfitIfWins += matchedProfit;
            runner.mProfitIfLoses -= bet->mSize;
        } else {
            // The unmatched part of a lay counts as its liability.
            runner.mProfitIfWins -= matchedProfit + bet->mSizeRemaining * (bet->mPrice - 1);
            runner.mProfitIfLoses += bet->mSizeMatched;
        }
    }

    // Each runner's profit if it wins: its own figure plus every other
    // runner's loss. With k winners the worst case is every runner losing
    // plus the k runners whose winning (rather than losing) costs most.
    double allLose = 0;
    for (const auto& [key, runner] : mRunners)
        allLose += runner.mProfitIfLoses;
    std::vector<double> winInsteadOfLose;
    winInsteadOfLose.reserve(mRunners.size());
    for (auto& [key, runner] : mRunners) {
        winInsteadOfLose.push_back(runner.mProfitIfWins - runner.mProfitIfLoses);
        runner.mProfitIfWins += allLose - runner.mProfitIfLoses;
    }
    double worst = 0;
    if (!mRunners.empty()) {
        const size_t winners = std::min<size_t>(mNumberOfWinners, mRunners.size());
        std::partial_sort(winInsteadOfLose.begin(), winInsteadOfLose.begin() + winners,
                          winInsteadOfLose.end());
        worst = allLose;
        for (size_t i = 0; i < winners; ++i)
            worst += winInsteadOfLose[i];
        worst = simToCents(std::min(worst, 0.0));
    }

    if (worst == mReservedLiability)
        return true;
    if (!simulator::instance()->addToWallet(worst - mReservedLiability, why))
        return false;
    mReservedLiability = worst;
    return true;
}
