// The stop loss: once its bet is matched (in part or whole), a closing bet
// on the other side when the last traded price reaches the stop price,
// which may trail the price. Hand-placed bets on the closing side take the
// stake down. A refused closing bet leaves the stop armed: it tries again,
// at least 2 s apart (retryAfterRefusal), while the price still hits, until the
// position is closed, the user cancels it or the market closes.
//
// The protected bet may be moved (dragged, repriced, chased, cancelled and
// placed anew): the stop follows it to the bet the move makes and sizes
// from what the whole line matched (moved_bets.h); the price reaching the
// stop while a move is on its way fires it once the move's reply is in. A
// stop that guards the runner rather than a bet (a ladder click) closes at
// most what is open on its side, and sends nothing while nothing is.
#include <algorithm>
#include <mutex>

#include "trading/positions.h"
#include "market/bet_tools.h"
#include "trading/closing_bets.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/market_bets.h"

namespace {

// The runner's matched stake on the side that closes a stop loss of `side`.
double closingSideMatched(const pelkRunners& runner, int side)
{
    return side == 0 ? runner.layStakeMatched : runner.backStakeMatched;
}

}  // namespace

bool pelkBetTools::stopLossBetWorking() const
{
    if (mMarket == nullptr)
        return false;
    const ovMoved::Line line = ovMoved::follow(*mMarket, mStopLossBetId);
    return !line.working.empty() || line.moving;
}

void pelkBetTools::stopLossRefused()
{
    mStopLossFiring = false;
    mRetriedByTool = false;
    mSide = mStopLossSide;
    mPrice = mStopLossTrailPrice;
    if (mStopLossChaser)
        mChaser = false;  // it chases the next closing bet, not this one
    mStopLossRetryTime = ovTools::retryAfterRefusal();
}

void pelkBetTools::stepStopLoss(pelkMarket* market, time_t now)
{
    if (market == nullptr)
        return;
    if (now == 0)
        now = pelkClock::now();
    pelkRunners* runner = market->findRunner(mSelectionId);
    // A stop of the runner's position is sized from it when it fires.
    const bool guardsRunner = mStopLossBetId == 0 && mStopLossArmed;
    // What was matched on the closing side since the last look closes that
    // much of the position; false once nothing is left to close.
    const auto reduce = [&] {
        if (runner == nullptr || guardsRunner)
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

    // The protected bet and every bet its moves made.
    const ovMoved::Line line = ovMoved::follow(*market, mStopLossBetId);
    if (!mStopLossArmed) {
        // A bet that matched in part is protected for what matched.
        if (!(line.matched > 0)) {
            if (line.complete())
                mStopLoss = false;  // complete with nothing matched
            return;                 // still matching, moving, or not reported yet
        }
        mStopLossArmed = true;
        if (!setStopLoss(line.averagePrice(), line.matched)) {
            mStopLoss = false;  // the stop falls off the ladder
            return;
        }
        mStopLossArmedMatched = line.matched;
        // What the closing side already closed while the bet matched.
        mStopLossStake -= mStopLossReduced;
        if (mStopLossStake <= 0) {
            mStopLoss = false;
            return;
        }
        mPrice = mStopLossLastLtp = line.averagePrice();
    } else if (mStopLossArmedMatched > 0 && line.matched > mStopLossArmedMatched) {
        // More of a partly matched bet (or of the bets its moves made)
        // matched: the stop covers it too.
        const double more = line.matched - mStopLossArmedMatched;
        mStopLossArmedMatched = line.matched;
        mStopLossStake += mStopLossHedge && mStopLossPrice > 0
                              ? ovTools::toCents(more * line.averagePrice() / mStopLossPrice)
                              : more;
    }

    const double ltp = ovTools::lastTraded(*market, mSelectionId);
    const bool lay = mStopLossSide == 1;
    const bool hit = ltp > 0 && (lay ? ltp <= mStopLossPrice : ltp >= mStopLossPrice);
    if (hit) {
        // A move of its bet on its way may bring a bet that matched where
        // it went: fire once it is known, for all the line matched.
        if (line.moving)
            return;
        if (now < mStopLossRetryTime)
            return;  // the last closing bet was refused a moment ago
        fireStopLoss(*market, runner, line);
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

void pelkBetTools::fireStopLoss(pelkMarket& market, pelkRunners* runner, const ovMoved::Line& line)
{
    ovtrading::calculatePositions(&market, false);
    const bool guardsRunner = mStopLossBetId == 0;
    const double closingMatched =
        runner != nullptr ? closingSideMatched(*runner, mStopLossSide) : mStopLossSeenMatched;
    if (guardsRunner) {
        mStopLossSeenMatched = closingMatched;
    } else if (closingMatched > mStopLossSeenMatched) {
        mStopLossStake -= closingMatched - mStopLossSeenMatched;
        mStopLossReduced += closingMatched - mStopLossSeenMatched;
        mStopLossSeenMatched = closingMatched;
        if (mStopLossStake <= 0) {
            mStopLoss = false;
            return;
        }
    }
    const int side = mStopLossSide == 1 ? 0 : 1;
    // Closers on their way, or working on the losing side of the entry
    // price (the way the price ran to the stop), close part of it; a
    // take-profit beyond the entry closes nothing now.
    const double entry = line.averagePrice();
    const double pending = ovClosing::pendingStake(market, mSelectionId, side, this, entry);
    double stake = ovTools::toCents(mStopLossStake - pending);
    if (guardsRunner) {
        // At most what is open on its side; nothing open: it watches on.
        const double open =
            runner != nullptr
                ? ovTools::toCents(ovClosing::openStake(*runner, mStopLossSide) - pending)
                : 0;
        stake = std::min(ovTools::toCents(mStopLossStake), open);
        if (!(stake >= 0.01))
            return;
    }
    if (mStopLossHedge && runner != nullptr) {
        ovClosing::hedge(market, *runner, mSelectionId, mStopLossPrice, this, entry);
        if (runner->hedgeStake == 0) {
            if (pending == 0 && !guardsRunner)
                mStopLoss = false;  // level: nothing left to close
            return;
        }
        // The runner's hedge closes this position only on the closing
        // side; on the other (older bets outweigh this one) it would add
        // to it, so the bet's own level stake closes it instead.
        if ((runner->hedgeSide == "lay") == (side == 1))
            stake = runner->hedgeStake;
    }
    if (!(stake >= 0.01))
        return;  // nothing open beyond them: watch on

    if (mStopLossTries == 0) {
        // The rest of a partly matched bet would open the position again,
        // and so would the bet of a move still on its way.
        for (const long long betId : line.working)
            easyCancelBet(betId);
        ovMoved::stopMoves(market, line);
        // Each with the bets its moves made (a take-profit dragged by hand).
        const auto cancelLine = [&](long long betId) {
            easyCancelBet(betId);
            const ovMoved::Line moved = ovMoved::follow(market, betId);
            for (const long long other : moved.working)
                if (other != betId)
                    easyCancelBet(other);
            ovMoved::stopMoves(market, moved);
        };
        std::lock_guard<PELKBaseMutex> hold(mTickOffsetMutex);
        for (long long betId : mTickOffsetBetIds)
            cancelLine(betId);
        // The closing bets of its matched parts would open a position
        // once this one is closed.
        for (long long betId : mTickOffsetClosingBetIds)
            cancelLine(betId);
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
    mStopLossTrailPrice = mPrice;
    mSide = side;
    mStake = stake;
    mPrice = mStopLossPrice;
    if (mStopLossChaser) {
        // The closing bet is chased: the hand-over fills these only when 0.
        mChaser = true;
        mChaserBetId = 0;
        mChaserLastTime = 0;
    }
    mFillOrKill = false;  // its timer was the protected bet's
    mStopLossFiring = true;
    mRetriedByTool = true;
    ++mStopLossTries;
    ovTools::place(*this);
}
