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
#include "trading/tool_descriptor.h"
#include "trading/closing_bets.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"

namespace {

// The runner's matched stake on the side that closes a stop loss of `side`.
double closingSideMatched(const pelkRunners& runner, int side)
{
    return side == 0 ? runner.layStakeMatched : runner.backStakeMatched;
}

// Whether the protected bet still has an unmatched rest.
bool stopLossBetWorking(const pelkBetTools& tool)
{
    if (tool.attachedMarket() == nullptr)
        return false;
    const ovMoved::Line line = ovMoved::follow(*tool.attachedMarket(), tool.mStopLossBetId);
    return !line.working.empty() || line.moving;
}

// The closing bet was refused: armed again, paced.
void stopLossRefused(pelkBetTools& tool)
{
    tool.mStopLossFiring = false;
    tool.mRetriedByTool = false;
    tool.mSide = tool.mStopLossSide;
    tool.mPrice = tool.mStopLossTrailPrice;
    if (tool.mStopLossChaser)
        tool.mChaser = false;  // it chases the next closing bet, not this one
    tool.mStopLossRetryTime = ovTools::retryAfterRefusal();
}

void fireStopLoss(pelkBetTools& tool, pelkMarket& market, pelkRunners* runner,
                  const ovMoved::Line& line);

void stepStopLoss(pelkBetTools& tool, pelkMarket* market, time_t now)
{
    if (market == nullptr)
        return;
    if (now == 0)
        now = pelkClock::now();
    pelkRunners* runner = market->findRunner(tool.mSelectionId);
    // A stop of the runner's position is sized from it when it fires.
    const bool guardsRunner = tool.mStopLossBetId == 0 && tool.mStopLossArmed;
    // What was matched on the closing side since the last look closes that
    // much of the position; false once nothing is left to close.
    const auto reduce = [&] {
        if (runner == nullptr || guardsRunner)
            return true;
        const double matched = closingSideMatched(*runner, tool.mStopLossSide);
        if (matched > tool.mStopLossSeenMatched) {
            const double closed = matched - tool.mStopLossSeenMatched;
            tool.mStopLossStake -= closed;
            tool.mStopLossReduced += closed;
            tool.mStopLossSeenMatched = matched;
            if (tool.mStopLossStake <= 0) {
                tool.mStopLoss = false;  // closed by hand
                return false;
            }
        }
        return true;
    };
    if (!reduce())
        return;

    // The protected bet and every bet its moves made.
    const ovMoved::Line line = ovMoved::follow(*market, tool.mStopLossBetId);
    if (!tool.mStopLossArmed) {
        // A bet that matched in part is protected for what matched.
        if (!(line.matched > 0)) {
            if (line.complete())
                tool.mStopLoss = false;  // complete with nothing matched
            return;                      // still matching, moving, or not reported yet
        }
        tool.mStopLossArmed = true;
        if (!tool.setStopLoss(line.averagePrice(), line.matched)) {
            tool.mStopLoss = false;  // the stop falls off the ladder
            return;
        }
        tool.mStopLossArmedMatched = line.matched;
        // What the closing side already closed while the bet matched.
        tool.mStopLossStake -= tool.mStopLossReduced;
        if (tool.mStopLossStake <= 0) {
            tool.mStopLoss = false;
            return;
        }
        tool.mPrice = tool.mStopLossLastLtp = line.averagePrice();
    } else if (tool.mStopLossArmedMatched > 0 && line.matched > tool.mStopLossArmedMatched) {
        // More of a partly matched bet (or of the bets its moves made)
        // matched: the stop covers it too.
        const double more = line.matched - tool.mStopLossArmedMatched;
        tool.mStopLossArmedMatched = line.matched;
        tool.mStopLossStake +=
            tool.mStopLossHedge && tool.mStopLossPrice > 0
                ? ovTools::toCents(more * line.averagePrice() / tool.mStopLossPrice)
                : more;
    }

    const double ltp = ovTools::lastTraded(*market, tool.mSelectionId);
    const bool lay = tool.mStopLossSide == 1;
    const bool hit = ltp > 0 && (lay ? ltp <= tool.mStopLossPrice : ltp >= tool.mStopLossPrice);
    if (hit) {
        // A move of its bet on its way may bring a bet that matched where
        // it went: fire once it is known, for all the line matched.
        if (line.moving)
            return;
        if (now < tool.mStopLossRetryTime)
            return;  // the last closing bet was refused a moment ago
        fireStopLoss(tool, *market, runner, line);
        return;
    }
    // A price of 0 (nothing traded) moves nothing.
    if (tool.mStopLossTrailing && ltp > 0 && ltp != tool.mStopLossLastLtp) {
        tool.mStopLossLastLtp = ltp;
        if ((lay && ltp > tool.mPrice) || (!lay && ltp < tool.mPrice)) {
            tool.mPrice = ltp;
            // Only the price trails: the stake follows the open position.
            const double stake = tool.mStopLossStake;
            if (!tool.setStopLoss(ltp, 0))
                tool.mStopLoss = false;
            tool.mStopLossStake = stake;
        }
    }
}

// `line`: the protected bet's line (moved_bets.h), empty for a stop that
// guards the runner.
void fireStopLoss(pelkBetTools& tool, pelkMarket& market, pelkRunners* runner,
                  const ovMoved::Line& line)
{
    ovtrading::calculatePositions(&market, false);
    const bool guardsRunner = tool.mStopLossBetId == 0;
    const double closingMatched = runner != nullptr
                                      ? closingSideMatched(*runner, tool.mStopLossSide)
                                      : tool.mStopLossSeenMatched;
    if (guardsRunner) {
        tool.mStopLossSeenMatched = closingMatched;
    } else if (closingMatched > tool.mStopLossSeenMatched) {
        tool.mStopLossStake -= closingMatched - tool.mStopLossSeenMatched;
        tool.mStopLossReduced += closingMatched - tool.mStopLossSeenMatched;
        tool.mStopLossSeenMatched = closingMatched;
        if (tool.mStopLossStake <= 0) {
            tool.mStopLoss = false;
            return;
        }
    }
    const int side = tool.mStopLossSide == 1 ? 0 : 1;
    // Closers on their way, or working on the losing side of the entry
    // price (the way the price ran to the stop), close part of it; a
    // take-profit beyond the entry closes nothing now.
    const double entry = line.averagePrice();
    const double pending = ovClosing::pendingStake(market, tool.mSelectionId, side, &tool, entry);
    double stake = ovTools::toCents(tool.mStopLossStake - pending);
    if (guardsRunner) {
        // At most what is open on its side; nothing open: it watches on.
        const double open =
            runner != nullptr
                ? ovTools::toCents(ovClosing::openStake(*runner, tool.mStopLossSide) - pending)
                : 0;
        stake = std::min(ovTools::toCents(tool.mStopLossStake), open);
        if (!(stake >= 0.01))
            return;
    }
    if (tool.mStopLossHedge && runner != nullptr) {
        ovClosing::hedge(market, *runner, tool.mSelectionId, tool.mStopLossPrice, &tool, entry);
        if (runner->hedgeStake == 0) {
            if (pending == 0 && !guardsRunner)
                tool.mStopLoss = false;  // level: nothing left to close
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

    if (tool.mStopLossTries == 0) {
        // The rest of a partly matched bet would open the position again,
        // and so would the bet of a move still on its way.
        for (const long long betId : line.working)
            tool.easyCancelBet(betId);
        ovMoved::stopMoves(market, line);
        // Each with the bets its moves made (a take-profit dragged by hand).
        const auto cancelLine = [&](long long betId) {
            tool.easyCancelBet(betId);
            const ovMoved::Line moved = ovMoved::follow(market, betId);
            for (const long long other : moved.working)
                if (other != betId)
                    tool.easyCancelBet(other);
            ovMoved::stopMoves(market, moved);
        };
        std::lock_guard<PELKBaseMutex> hold(tool.mTickOffsetMutex);
        for (long long betId : tool.mTickOffsetBetIds)
            cancelLine(betId);
        // The closing bets of its matched parts would open a position
        // once this one is closed.
        for (long long betId : tool.mTickOffsetClosingBetIds)
            cancelLine(betId);
        for (const std::weak_ptr<pelkBetTools>& weak : tool.mTickOffsetClosers) {
            const std::shared_ptr<pelkBetTools> closer = weak.lock();
            if (closer != nullptr && closer->mPlacePending) {
                // Still being placed: its bet goes as soon as it stands.
                closer->mFillOrKill = true;
                closer->mFillOrKillSeconds = 0;
                closer->mFillOrKillStart = 0;
            }
        }
    }
    tool.mStopLossTrailPrice = tool.mPrice;
    tool.mSide = side;
    tool.mStake = stake;
    tool.mPrice = tool.mStopLossPrice;
    if (tool.mStopLossChaser) {
        // The closing bet is chased: the hand-over fills these only when 0.
        tool.mChaser = true;
        tool.mChaserBetId = 0;
        tool.mChaserLastTime = 0;
    }
    tool.mFillOrKill = false;  // its timer was the protected bet's
    tool.mStopLossFiring = true;
    tool.mRetriedByTool = true;
    ++tool.mStopLossTries;
    ovTools::place(tool);
}

// The stop loss's turn. Fill or kill still kills the rest of the protected
// bet (the stop arms on what matched); once the bet is complete, or the
// stop fired, a later turn would cancel the closing bet.
bool stepStopLossTool(pelkBetTools& tool, pelkMarket* market, time_t now)
{
    stepStopLoss(tool, market, now);
    if (tool.mFillOrKill && tool.mStopLoss && (!tool.mStopLossArmed || stopLossBetWorking(tool)))
        ovTools::killIfDue(tool);
    else if (tool.mStopLossArmed)
        tool.mFillOrKill = false;
    return true;
}

void stopLossPlaced(pelkBetTools& tool, const OVPlacedBet& bet)
{
    if (tool.mStopLossFiring) {
        tool.mStopLossFiring = false;
        tool.mStopLoss = false;  // its closing bet stands
        if (pelkMarket* market = tool.attachedMarket()) {
            pelkLockHold hold(market->bets->betsLock, "placementSucceeded");
            market->bets->stopClosingBets.insert(bet.betId);
        }
    }
    if (tool.mStopLoss && tool.mStopLossBetId == 0)
        tool.mStopLossBetId = bet.origin;
}

void stopLossPlaceFailed(pelkBetTools& tool)
{
    if (tool.mStopLossFiring)
        stopLossRefused(tool);
}

void stopLossUpdated(pelkBetTools& tool, bool succeeded)
{
    if (succeeded && tool.mStopLoss && tool.mStopLossBetId == 0)
        tool.mStopLossBetId = tool.mUpdateResultBetId;
}

// The closing bet it would place: the side that closes, the stop price
// and stake ("hedge" when hedged), and its options ("SL thc").
int listStopLoss(const pelkBetTools& tool, pelkMarket&, OVToolListItem (&items)[2])
{
    OVToolListItem& item = items[0];
    ovToolList::appendPlainPrice(item.price, tool.mStopLossPrice);
    ovToolList::setBet(item, tool.mStopLossSide == 1 ? 0 : 1, tool.mStopLossStake);
    if (tool.mStopLossHedge) {
        item.amountWord = "hedge";
        item.line = "hedge @ ";
        item.line += item.price;
    }
    item.toolText = "SL ";
    if (tool.mStopLossTrailing)
        item.toolText += 't';
    if (tool.mStopLossHedge)
        item.toolText += 'h';
    if (tool.mStopLossChaser)
        item.toolText += 'c';
    item.line += "SL";
    return 1;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kStopLossTool{
    .name = "stop loss",
    .flag = &pelkToolFlags::mStopLoss,
    .holdsActive = true,
    .step = stepStopLossTool,
    .placed = stopLossPlaced,
    .placeFailed = stopLossPlaceFailed,
    .updated = stopLossUpdated,
    .listRank = 4,
    .list = listStopLoss,
    .ridingLetter = 's',
};

}  // namespace ovTools
