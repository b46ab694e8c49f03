// The stop loss: once its bet is matched, a closing bet on the other side
// when the last traded price reaches the stop price, which may trail the
// price. Hand-placed bets on the closing side take the stake down.
#include <mutex>

#include "app/app.h"
#include "app/trading/bet_tools.h"
#include "app/trading/tool_steps.h"
#include "market/bet.h"
#include "market/market_bets.h"

namespace {

// The runner's matched stake on the side that closes a stop loss of `side`.
double closingSideMatched(const pelkRunners& runner, int side)
{
    return side == 0 ? runner.layStakeMatched : runner.backStakeMatched;
}

}  // namespace

void pelkBetTools::stepStopLoss(pelkMarket* market, time_t)
{
    if (market == nullptr)
        return;
    pelkRunners* runner = market->findRunner(mSelectionId);
    // What was matched on the closing side since the last look closes that
    // much of the position; false once nothing is left to close.
    const auto reduce = [&] {
        if (runner == nullptr)
            return true;
        const double matched = closingSideMatched(*runner, mStopLossSide);
        if (matched > mStopLossSeenMatched) {
            const double closed = matched - mStopLossSeenMatched;
            mStopLossStake -= closed;
            mStopLossReduced += closed;
            mStopLossSeenMatched = matched;
            if (mStopLossStake <= 0) {
                mStopLoss = false;  // closed by hand
                return false;
            }
        }
        return true;
    };
    if (!reduce())
        return;

    if (!mStopLossArmed) {
        const pelkBet* bet
            = mMarketBets != nullptr ? mMarketBets->betFind(mStopLossBetId, false) : nullptr;
        if (bet == nullptr)
            return;
        if (bet->status == 2) {
            mStopLoss = false;  // complete with nothing matched
            return;
        }
        if (bet->status != 3)
            return;  // still matching
        mStopLossArmed = true;
        if (!setStopLoss(bet->averagePriceMatched, bet->matchedSize)) {
            mStopLoss = false;  // the stop falls off the ladder
            return;
        }
        // What the closing side already closed while the bet matched.
        mStopLossStake -= mStopLossReduced;
        if (mStopLossStake <= 0) {
            mStopLoss = false;
            return;
        }
        mPrice = mStopLossLastLtp = bet->averagePriceMatched;
    }

    const double ltp = ovTools::lastTraded(*market, mSelectionId);
    const bool lay = mStopLossSide == 1;
    const bool hit = ltp > 0 && (lay ? ltp <= mStopLossPrice : ltp >= mStopLossPrice);
    if (hit) {
        gApp.calculatePositions(market, false);
        if (!reduce())
            return;
        mSide = lay ? 0 : 1;
        if (mStopLossHedge && runner != nullptr) {
            runner->calculateHedge(mStopLossPrice);
            // The runner's hedge closes this position only on the closing
            // side; on the other (older bets outweigh this one) it would add
            // to it, so the bet's own level stake closes it instead.
            const bool closes
                = runner->hedgeStake == 0 || (runner->hedgeSide == "lay") == (mSide == 1);
            mStake = closes ? runner->hedgeStake : mStopLossStake;
        } else {
            mStake = mStopLossStake;
        }
        mPrice = mStopLossPrice;
        if (mStopLossChaser) {
            // The closing bet is chased: the hand-over fills these only when 0.
            mChaser = true;
            mChaserBetId = 0;
            mChaserLastTime = 0;
        }
        mStopLoss = false;
        {
            std::lock_guard<PELKBaseMutex> hold(mTickOffsetMutex);
            for (long long betId : mTickOffsetBetIds)
                easyCancelBet(betId);
            // The closing bets of its matched parts would open a position
            // once this one is closed.
            for (long long betId : mTickOffsetClosingBetIds)
                easyCancelBet(betId);
            for (const std::weak_ptr<pelkBetTools>& weak : mTickOffsetClosers) {
                const std::shared_ptr<pelkBetTools> closer = weak.lock();
                if (closer != nullptr && closer->mPlacePending) {
                    // Still being placed: its bet goes as soon as it stands.
                    closer->mFillOrKill = true;
                    closer->mFillOrKillSeconds = 0;
                    closer->mFillOrKillStart = 0;
                }
            }
        }
        ovTools::place(*this);
        return;
    }
    // A price of 0 (nothing traded) moves nothing.
    if (mStopLossTrailing && ltp > 0 && ltp != mStopLossLastLtp) {
        mStopLossLastLtp = ltp;
        if ((lay && ltp > mPrice) || (!lay && ltp < mPrice)) {
            mPrice = ltp;
            // Only the price trails: the stake follows the open position.
            const double stake = mStopLossStake;
            if (!setStopLoss(ltp, 0))
                mStopLoss = false;
            mStopLossStake = stake;
        }
    }
}
