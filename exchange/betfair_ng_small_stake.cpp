// Small-stake placement: the exchange refuses a limit order below its
// minimum stake, so such a stake is placed as the minimum at a price the
// market will not match, cut down to the stake and moved to the wanted
// price; where the cut or the move is not known done, the auxiliary bet is
// cancelled in full.
//
// Every step is an order batch that can fail or lose its reply, so a step
// acts only on what the previous one is known to have done, and the end
// reports what may stand: never "placed" without the moved bet, never
// "failed" while a bet may stand (the sender would place the stake again).
// A full cancel can only take stake away. An auxiliary bet that may stand
// is read back from the current orders: matched (it can be, in play), it
// is the user's bet with what it matched. So is one whose last step took
// less than it should have held: the part not taken matched, and stays the
// user's beside the moved bet (one instruction, two bets).
//
// The instruction's own placement is step 1; the cut and the move run on
// a stand-in of it and the full cancel on another (order_requests.h), and
// the instruction gets their reports once, at the end, with its own.
//
// Who locks: no lock is held while a batch is in flight. In-progress
// entries, the stake and the small-stake flag are written under the market
// and the store's progressLock; the outcome fields under the order
// write-back's lock set.
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_batch_run.h"
#include "exchange/order_records.h"
#include "exchange/order_requests.h"
#include "exchange/order_write_back.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

constexpr int kUnknownMarketDelay = 15;
constexpr int kPlacementGrace = 9;
// Seconds past the bet delays a step is shown in progress.
constexpr int kPlaceGrace = 50;    // the auxiliary placement: 3 delays more
constexpr int kCutGrace = 40;      // the cut: 2 delays more
constexpr int kRepriceGrace = 30;  // the move: 1 delay more

// How one instruction's procedure ends.
enum class SmallEnd {
    running,        // still in the steps
    repriced,       // 3: the moved bet stands
    nothingStands,  // 4: nothing of it stands
    mayStand,       // 2 marked: the auxiliary or the moved bet may stand
    auxMatched,     // 3: the auxiliary bet matched, read back
    ownFailure,     // 2 unmarked: its placement report said "FAILURE"
    normal,         // placed as a normal placement (its own outcome)
};

struct SmallState {
    pelkBetTools* tool = nullptr;
    bool small = false;       // goes through the steps
    double auxPrice = 0;      // P0
    long long auxBetId = 0;   // placed by step 1 of this call
    bool tickOffset = false;  // the tick-offset flag it came with
    bool moved = false;       // its move (step 3) was sent
    SmallEnd end = SmallEnd::running;
    long long movedBetId = 0;
    // What the auxiliary bet should hold unmatched when its last step (the
    // move or a full cancel) took it, and what that step's report says it
    // took: less means the rest matched.
    double left = 0;
    double taken = 0;
    bool matchedAtPlacement = false;  // the placement's report saw a match
    ngCurrentOrderSummary aux;        // read back when it may hold a match
    bool auxRead = false;             // aux holds the exchange's record
    // The cut and the move are asked for by this stand-in, which holds
    // their reports; the full cancel's report is `fullCancel`.
    std::unique_ptr<pelkBetTools> standIn;
    bool cancelledInFull = false;
    ngCancelReport fullCancel;
};

bool writesACent(double value) { return std::floor(value * 100 + 0.5) >= 1; }

// Whether the auxiliary bet may hold a matched part once its steps ended.
bool mayHoldAMatch(const SmallState& state)
{
    switch (state.end) {
    case SmallEnd::mayStand: return true;
    case SmallEnd::repriced:
    case SmallEnd::nothingStands:
        return state.matchedAtPlacement || writesACent(state.left - state.taken);
    default: return false;
    }
}

// The auxiliary bet as the exchange records it, in the store as the user's
// and linked to the instruction (the book poll then refreshes the record).
// Under the order write-back's lock set.
void recordAuxiliaryBet(pelkMarket& market, const pelkBetTools& tool, long long betId,
                        const ngCurrentOrderSummary& order)
{
    pelkBet* bet = market.betFind(betId, true);
    if (!bet)
        return;
    bet->toolLink = tool.mInProgress.inProgressId;
    bet->averagePriceMatched = order.averagePriceMatched;
    bet->matchedSize = order.sizeMatched;
    bet->placedPrice = order.priceSize;
    bet->price = order.priceSize;
    bet->unmatchedSize = order.sizeRemaining;
    bet->size = order.sizeMatched + order.sizeRemaining;
    bet->apiCalls = pelkBet::kOwnBetMark;
    bet->status = order.sizeRemaining > 0 ? 5 : 3;
    bet->selectionId = AsCombinedString(AsLong(tool.mSelectionId), 0);
    bet->betType = tool.mSide;
    bet->locked = tool.mPersistence;
}

// The matched auxiliary bet as the instruction's placed bet. Under the
// order write-back's lock set; `market` may be null.
void showAuxiliaryBet(pelkMarket* market, pelkBetTools& tool, long long betId,
                      const ngCurrentOrderSummary& order)
{
    pelkBetsInProgress& entry = tool.mInProgress;
    ngPlaceReport report = ngPlaceReportOf(tool);
    report.status = pelkOrderStatus::done;
    report.outcomeUnknown = false;
    report.betId = betId;
    report.sizeMatched = order.sizeMatched;
    report.averagePrice = order.averagePriceMatched;
    ngWriteReport(tool, report);
    if (market) {
        if (entry.betId != 0 && entry.betId != betId)
            if (pelkBet* earlier = market->betFind(entry.betId, false))
                earlier->toolLink = 0;
        recordAuxiliaryBet(*market, tool, betId, order);
    }
    entry.expectedBetId = betId;
    entry.linkedBetId = betId;
    entry.betId = betId;
    entry.active = true;
}

// The reports of the cut, the move and the full cancel, handed to the
// instruction they were asked for. Under the order write-back's lock set.
void writeStepReports(pelkBetTools& tool, const SmallState& state)
{
    if (!state.standIn)
        return;  // no step past the placement
    ngCancelReport cancel = ngCancelReportOf(*state.standIn);
    if (state.cancelledInFull) {
        cancel.status = state.fullCancel.status;
        cancel.sizeCancelled = state.fullCancel.sizeCancelled;
    }
    ngWriteReport(tool, cancel);
    ngWriteReport(tool, ngUpdateReportOf(*state.standIn));
}

// The placement's report at the end of the steps (the auxiliary bet read
// back as matched is shown by showAuxiliaryBet instead).
ngPlaceReport endReport(const SmallState& state, ngPlaceReport report)
{
    report.betId = 0;
    report.outcomeUnknown = false;
    switch (state.end) {
    case SmallEnd::repriced:
        report.status = pelkOrderStatus::done;
        report.betId = state.movedBetId;
        break;
    case SmallEnd::nothingStands: report.status = pelkOrderStatus::failed; break;
    case SmallEnd::ownFailure: report.status = pelkOrderStatus::queued; break;
    default:  // may stand
        report.status = pelkOrderStatus::queued;
        report.outcomeUnknown = true;
        break;
    }
    return report;
}

}  // namespace

int pelkBetfairNg::placeBetsNewSmall(const std::vector<pelkBetTools*>& tools)
{
    // Training has no minimum: placeBetsNew places the stake as it is, at
    // the wanted price. A training bet never takes this route to the
    // exchange: placeBetsNew simulates it, or fails it unsent once training
    // is over, as it fails a real one unsent while training is on.
    const bool simulated = gBetSimulator.load();
    std::vector<pelkBetTools*> list;  // real bets for the exchange
    std::vector<pelkBetTools*> viaPlace;
    for (pelkBetTools* tool : ngDistinctTools(tools))
        (simulated || tool->mMadeInTraining ? viaPlace : list).push_back(tool);
    int result = kSuccess;
    if (!viaPlace.empty()) {
        {
            ngEntryLock entries(*this, viaPlace.front()->mMarketId, viaPlace.front()->mExchangeId);
            for (pelkBetTools* tool : viaPlace)
                tool->mSmallStake = false;
        }
        result = placeBetsNew(viaPlace);
    }
    if (list.empty())
        return result;
    const long long marketId = list.front()->mMarketId;
    const int exchangeId = list.front()->mExchangeId;

    const time_t batchStart = pelkClock::now();
    const BetDelay delay = betDelay(marketId, exchangeId);
    const int d = delay.found ? delay.seconds : kUnknownMarketDelay;
    const double minimum = AsTwoPlaceDecimal(mMinimumStake.load());
    int lastResult = kSuccess;

    std::vector<SmallState> states;
    for (pelkBetTools* tool : list)
        states.emplace_back().tool = tool;

    // Rounding first, then step 1: the auxiliary placements and the normal
    // ones in one "place" batch.
    BetOrdersLists placing;
    {
        ngEntryLock entries(*this, marketId, exchangeId);
        std::lock_guard outcome(ngOrderOutcomeLock());
        const time_t now = pelkClock::now();
        for (SmallState& state : states) {
            pelkBetTools& tool = *state.tool;
            state.tickOffset = tool.mTickOffset;
            const double stake = AsTwoPlaceDecimal(tool.mStake);
            if (!writesACent(stake)) {  // nothing to place (also NaN, negative)
                tool.mSmallStake = false;
                ngPlaceReport report = ngPlaceReportOf(tool);
                report.status = pelkOrderStatus::failed;
                report.betId = 0;
                ngWriteReport(tool, report);
                state.end = SmallEnd::nothingStands;
                continue;
            }
            tool.mStake = stake;
            tool.mPlacedTime = batchStart;
            ngPlaceRequest request = ngPlaceRequest::of(tool);
            if (stake >= minimum) {
                tool.mSmallStake = false;
                state.end = SmallEnd::normal;
                tool.mInProgress.pendingPrice = tool.mPrice;
                tool.mInProgress.pendingSize = stake;
                tool.mInProgress.deadline = now + d + kPlacementGrace;
                placing.add(&tool, request.text(), 0, false);
                continue;
            }
            state.small = true;
            tool.mSmallStake = true;
            state.auxPrice = sideAsString(tool.mSide) == "BACK" ? kTopPrice : kBottomPrice;
            ngPlaceReport report = ngPlaceReportOf(tool);
            report.status = pelkOrderStatus::queued;
            report.betId = 0;
            ngWriteReport(tool, report);
            tool.mInProgress.pendingPrice = state.auxPrice;
            tool.mInProgress.pendingSize = minimum;
            tool.mInProgress.deadline = now + 3 * d + kPlaceGrace;
            request.price = state.auxPrice;
            request.stake = minimum;
            placing.add(&tool, request.text(), 0, false);
        }
    }
    BetOrdersStruct placeBatch = placing.batch("place");
    if (!placing.empty()) {
        ngRunBatch(placeBatch);
        lastResult = placeBatch.result;
    }

    // Step 1's outcome, read under the outcome lock; step 2 is built only
    // for the bets step 1 placed.
    BetOrdersLists cutting;
    {
        ngEntryLock entries(*this, marketId, exchangeId);
        std::lock_guard outcome(ngOrderOutcomeLock());
        const time_t now = pelkClock::now();
        for (SmallState& state : states) {
            pelkBetTools& tool = *state.tool;
            if (state.end == SmallEnd::normal)
                tool.mInProgress.deadline = 0;
            if (!state.small)
                continue;
            const ngPlaceReport placed = ngPlaceReportOf(tool);
            if (placed.status == pelkOrderStatus::done && placed.betId > 0) {
                state.auxBetId = placed.betId;
                state.matchedAtPlacement = placed.sizeMatched > 0;
            } else if (placed.status == pelkOrderStatus::failed
                       || placeBatch.result == kNotLoggedIn) {
                state.end = SmallEnd::nothingStands;  // refused as a whole, or not sent
            } else if (placed.outcomeUnknown) {
                state.end = SmallEnd::mayStand;
            } else {
                state.end = SmallEnd::ownFailure;  // its report said "FAILURE"
            }
            if (state.end != SmallEnd::running) {
                tool.mInProgress.deadline = 0;
                continue;
            }
            const std::string betId = std::to_string(state.auxBetId);
            const double cut = minimum - tool.mStake;
            tool.mInProgress.pendingPrice = state.auxPrice;
            tool.mInProgress.pendingSize = cut;
            tool.mInProgress.deadline = now + 2 * d + kCutGrace;
            tool.mPlacedTime = batchStart;
            tool.mInProgress.expectedBetId = 0;
            tool.mInProgress.betId = 0;
            state.standIn = ngStandIn(tool);
            state.standIn->mCancelStatus = pelkOrderStatus::queued;
            cutting.add(state.standIn.get(), makeCancelPartialInstruction(betId, cut),
                        state.auxBetId, true);
        }
    }
    BetOrdersStruct cutBatch = cutting.batch("cancel");
    if (!cutting.empty()) {
        ngRunBatch(cutBatch);
        lastResult = cutBatch.result;
    }

    // Step 3: move the bets whose cut is known done; every other
    // auxiliary bet goes to the full cancel.
    BetOrdersLists moving;
    std::vector<SmallState*> fullCancels;
    {
        ngEntryLock entries(*this, marketId, exchangeId);
        std::lock_guard outcome(ngOrderOutcomeLock());
        const time_t now = pelkClock::now();
        for (SmallState& state : states) {
            if (state.end != SmallEnd::running)
                continue;
            pelkBetTools& tool = *state.tool;
            // A cut not known done may or may not have taken its part.
            const bool cut = ngCancelReportOf(*state.standIn).status == pelkOrderStatus::done;
            state.left = cut ? tool.mStake : minimum;
            if (!cut) {
                tool.mInProgress.deadline = 0;
                fullCancels.push_back(&state);
                continue;
            }
            tool.mTickOffset = state.tickOffset;
            tool.mInProgress.pendingPrice = tool.mPrice;
            tool.mInProgress.pendingSize = minimum - tool.mStake;
            tool.mInProgress.deadline = now + d + kRepriceGrace;
            tool.mPlacedTime = batchStart;
            state.standIn->mUpdateStatus = pelkOrderStatus::queued;
            state.moved = true;
            moving.add(state.standIn.get(),
                       makeRepriceBet(std::to_string(state.auxBetId), tool.mPrice), state.auxBetId,
                       true);
        }
    }
    BetOrdersStruct moveBatch = moving.batch("reprice");
    if (!moving.empty()) {
        ngRunBatch(moveBatch);
        lastResult = moveBatch.result;
    }

    // Step 4: the moved bets; a move not known done cancels the auxiliary
    // bet in full, a replacement that cancelled and placed nothing leaves
    // nothing standing.
    {
        ngEntryLock entries(*this, marketId, exchangeId);
        std::lock_guard outcome(ngOrderOutcomeLock());
        for (SmallState& state : states) {
            if (state.end != SmallEnd::running || !state.moved)
                continue;  // ended, or waiting for its full cancel
            state.tool->mInProgress.deadline = 0;
            const ngUpdateReport moved = ngUpdateReportOf(*state.standIn);
            if (moved.status == pelkOrderStatus::done && moved.resultBetId > 0) {
                state.end = SmallEnd::repriced;
                state.movedBetId = moved.resultBetId;
                state.taken = moved.sizeCancelled;
            } else if (moved.status == pelkOrderStatus::cancelledOnly) {
                state.end = SmallEnd::nothingStands;
                state.taken = moved.sizeCancelled;
            } else {
                fullCancels.push_back(&state);
            }
        }
    }

    // Step 5: the full cancels, sent for stand-ins (no small-stake flag) so
    // the report's cancelled size is read: only a cancel that took
    // something away shows that nothing stands.
    if (!fullCancels.empty()) {
        BetOrdersLists cancelling;
        std::map<SmallState*, std::unique_ptr<pelkBetTools>> standIns;
        for (SmallState* state : fullCancels) {
            auto standIn = std::make_unique<pelkBetTools>();
            standIn->mMarketId = state->tool->mMarketId;
            standIn->mExchangeId = state->tool->mExchangeId;
            standIn->mCancelStatus = pelkOrderStatus::queued;
            cancelling.add(standIn.get(), makeCancelInstruction(std::to_string(state->auxBetId)),
                           state->auxBetId, true);
            standIns[state] = std::move(standIn);
        }
        BetOrdersStruct cancelBatch = cancelling.batch("cancel");
        ngRunBatch(cancelBatch);
        lastResult = cancelBatch.result;
        ngOrderWriteBack locks(*this, marketId, exchangeId);
        for (auto& [state, standIn] : standIns) {
            state->cancelledInFull = true;
            state->fullCancel = ngCancelReportOf(*standIn);
            const bool took = state->fullCancel.status == pelkOrderStatus::done
                              && state->fullCancel.sizeCancelled > 0;
            state->end = took ? SmallEnd::nothingStands : SmallEnd::mayStand;
            if (took)
                state->taken = state->fullCancel.sizeCancelled;
        }
    }

    // The auxiliary bets that may hold a match are read back: one that may
    // stand (the cut or the cancel found nothing to take when it matched),
    // and one whose last step took less than it held or whose placement
    // matched at once. What the exchange records decides.
    for (SmallState& state : states) {
        if (state.auxBetId <= 0 || !mayHoldAMatch(state))
            continue;
        bool found = false;
        const bool read = getCurrentOrder(exchangeId, state.auxBetId, state.aux, found) == kSuccess;
        state.auxRead = read && found;
        const bool matched = state.auxRead && state.aux.sizeMatched > 0;
        if (state.end == SmallEnd::mayStand && matched)
            state.end = SmallEnd::auxMatched;
        else if (state.end == SmallEnd::nothingStands)
            state.end = matched ? SmallEnd::auxMatched : read ? state.end : SmallEnd::mayStand;
        // repriced: the moved bet stands whatever the read-back says; a
        // matched part read back is shown beside it at the end.
    }

    // The end: every instruction reported, none left as a small stake.
    ngOrderWriteBack locks(*this, marketId, exchangeId);
    for (SmallState& state : states) {
        pelkBetTools& tool = *state.tool;
        tool.mSmallStake = false;
        tool.mInProgress.deadline = 0;
        if (!state.small)
            continue;
        tool.mTickOffset = state.tickOffset;
        writeStepReports(tool, state);
        if (state.end == SmallEnd::auxMatched) {
            showAuxiliaryBet(locks.market(), tool, state.auxBetId, state.aux);
            continue;
        }
        ngWriteReport(tool, endReport(state, ngPlaceReportOf(tool)));
        if (state.end != SmallEnd::repriced)
            continue;
        tool.mInProgress.expectedBetId = state.movedBetId;
        tool.mInProgress.linkedBetId = state.movedBetId;
        tool.mInProgress.betId = state.movedBetId;
        tool.mInProgress.active = true;
        // The moved bet carries on the auxiliary bet's line: the tools
        // guard what either matched.
        tool.mPlacedFromBetId = state.auxBetId;
        if (state.auxRead && state.aux.sizeMatched > 0 && locks.market())
            recordAuxiliaryBet(*locks.market(), tool, state.auxBetId, state.aux);
    }
    return lastResult;
}
