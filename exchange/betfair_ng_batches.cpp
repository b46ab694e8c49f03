// The order entry points of the trading engine: placeBetsNew, updateBetsNew
// and cancelBetsNew turn one market's bet instructions into order batches,
// run each to its end (order_batch_run.h), and leave the outcomes in the
// instructions; in training mode they call the simulator instead.
//
// Who locks: the entry points hold no lock while a batch is in flight. The
// in-progress entries (pending price and size, deadline) and the fields the
// tools tick reads (stake, batch start) are written under the market and
// its store's progressLock; the order operations write their outcomes
// under their own lock set (order_write_back.h).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/betting_status.h"
#include "exchange/ng_clock.h"
#include "exchange/order_batch_run.h"
#include "exchange/order_records.h"
#include "exchange/order_requests.h"
#include "exchange/order_write_back.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

// Bet delay used when the client does not hold the market.
constexpr int kUnknownMarketDelay = 15;
// A placement is shown in progress this long past the bet delay.
constexpr int kPlacementGrace = 9;
constexpr size_t kCancelChunk = 40;

// The first non-null instruction, or null.
pelkBetTools* firstOf(const std::vector<pelkBetTools*>& tools)
{
    for (pelkBetTools* tool : tools)
        if (tool)
            return tool;
    return nullptr;
}

// Hundredths a money amount is written with (half up, as the texts do).
// Whether a positive amount is written as at least "0.01" (half up on
// hundredths, as the texts do); false for NaN.
bool sendsACent(double value) { return std::floor(value * 100 + 0.5) >= 1; }

std::string moneyText(double value) { return AsDecimal(value, true, -1, false); }

}  // namespace

pelkBetfairNg::BetDelay pelkBetfairNg::betDelay(long long marketId, int exchangeId)
{
    BetDelay delay;
    if (pelkMarket* market = marketFind("batches", marketId, exchangeId, false)) {
        delay.seconds = market->mInPlayDelay.peek();
        delay.found = true;
        delay.status = market->statusCode;
        delay.statusChanges = market->statusChanges;
        market->unlock("batches");
    }
    return delay;
}

// ---- placement -------------------------------------------------------------------------

namespace {

// Why the exchange would lapse a bet whose delay ran from `before` to
// `after`: the market left "open" meanwhile (suspended, even if it opened
// again) or was not open when the delay began. Null when it stayed open,
// or is no longer held (the simulator has no market to place on then).
const char* lapsedInDelay(const pelkBetfairNg::BetDelay& before,
                          const pelkBetfairNg::BetDelay& after)
{
    if (!after.found)
        return nullptr;
    if (const char* closed = ngMarketClosedToBets(before.status))
        return closed;
    if (after.statusChanges == before.statusChanges)
        return nullptr;
    const char* closed = ngMarketClosedToBets(after.status);
    return closed ? closed : kNgMarketSuspended;
}

// Training: the simulator's placement and the store's record of the bet;
// `lapsed`, the exchange's code for a bet its delay lapsed, refuses it.
void placeSimulated(pelkBetfairNg& client, pelkBetTools& tool, bool marketFound, const char* lapsed)
{
    const bool valid = tool.mPrice >= kBottomPrice && tool.mPrice <= kTopPrice && tool.mStake > 0;
    if (!valid || lapsed) {
        ngOrderWriteBack locks(client, tool.mMarketId, tool.mExchangeId);
        ngPlaceReport report = ngPlaceReportOf(tool);
        report.status = pelkOrderStatus::failed;
        if (valid)
            report.errorCode = lapsed;
        ngWriteReport(tool, report);
        return;
    }
    const bool placed = pelkMarketServices::placeSimulatedBet(tool);
    if (!marketFound || !placed || tool.mPlacedBetId <= 0)
        return;
    ngOrderWriteBack locks(client, tool.mMarketId, tool.mExchangeId);
    pelkMarket* market = locks.market();
    if (!market)
        return;
    pelkBetsInProgress& entry = tool.mInProgress;
    if (entry.betId != 0 && entry.betId != tool.mPlacedBetId)
        if (pelkBet* earlier = market->betFind(entry.betId, false))
            earlier->toolLink = 0;
    if (tool.mSmallStake)
        return;
    if (pelkBet* bet = market->betFind(tool.mPlacedBetId, true)) {
        bet->toolLink = entry.inProgressId;
        if (bet->placedDate == 0) {  // a new record: the status pass fills the rest
            bet->averagePriceMatched = tool.mPlacedAvgPrice;
            bet->matchedSize = tool.mPlacedSizeMatched;
            bet->placedPrice = tool.mPrice;
            bet->price = tool.mPrice;
            bet->unmatchedSize = tool.mStake - bet->matchedSize;
            bet->size = tool.mStake;
            bet->apiCalls = pelkBet::kOwnBetMark;
            bet->status = 4;
            bet->selectionId = AsCombinedString(AsLong(tool.mSelectionId), 0);
            bet->betType = tool.mSide;
            bet->locked = tool.mPersistence;
        }
    }
    entry.betId = tool.mPlacedBetId;
    entry.active = true;
}

// Keeps the instructions made in the mode read once by the caller
// (`training`) and fails the others unsent (`failedStatus` says which
// status): a switch between a sender's take and its call never sends a
// training bet to the exchange nor a real one to the simulator.
std::vector<pelkBetTools*> madeInMode(pelkBetfairNg& client,
                                      const std::vector<pelkBetTools*>& tools, bool training,
                                      pelkOrderStatus pelkBetTools::*failedStatus)
{
    std::vector<pelkBetTools*> kept;
    pelkBetTools* first = firstOf(tools);
    if (!first)
        return kept;
    ngEntryLock entries(client, first->mMarketId, first->mExchangeId);
    for (pelkBetTools* tool : ngDistinctTools(tools)) {
        if (tool->mMadeInTraining == training) {
            kept.push_back(tool);
            continue;
        }
        tool->*failedStatus = pelkOrderStatus::failed;
        if (gTrace.beginLine(3))
            gTrace << "order of the other mode not sent: instruction " << tool->mToolId
                   << std::endl;
    }
    return kept;
}

// One placement's or update's instructions: those made in the mode it runs
// in, and the market of the first (none: nothing to send).
struct OrderCall {
    bool training = false;
    std::vector<pelkBetTools*> tools;
    pelkBetTools* first = nullptr;
    long long marketId = 0;
    int exchangeId = 0;
};

// Reads the mode once (it routes the call) and keeps the instructions made
// in it; the others fail unsent into `failedStatus`.
OrderCall openOrderCall(pelkBetfairNg& client, const std::vector<pelkBetTools*>& given,
                        pelkOrderStatus pelkBetTools::*failedStatus)
{
    OrderCall call;
    call.training = gBetSimulator.load();
    call.tools = madeInMode(client, given, call.training, failedStatus);
    call.first = firstOf(call.tools);
    if (call.first) {
        call.marketId = call.first->mMarketId;
        call.exchangeId = call.first->mExchangeId;
    }
    return call;
}

}  // namespace

int pelkBetfairNg::placeBetsNew(const std::vector<pelkBetTools*>& given)
{
    const auto [training, tools, first, marketId, exchangeId] =
        openOrderCall(*this, given, &pelkBetTools::mPlaceStatus);
    if (!first)
        return kSuccess;

    if (training) {
        const std::vector<pelkBetTools*> list = ngDistinctTools(tools);
        {
            // The stake trading would send; the tools tick reads it.
            ngEntryLock entries(*this, marketId, exchangeId);
            for (pelkBetTools* tool : list)
                tool->mStake = AsTwoPlaceDecimal(tool->mStake);
        }
        const BetDelay delay = betDelay(marketId, exchangeId);
        const char* lapsed = nullptr;
        if (!first->mSkipBetDelay && delay.found && delay.seconds > 0) {
            ngClock::takeABreak(delay.seconds, 0);
            // A bet still in its delay when the market suspends lapses.
            lapsed = lapsedInDelay(delay, betDelay(marketId, exchangeId));
        }
        for (pelkBetTools* tool : list)
            placeSimulated(*this, *tool, delay.found, lapsed);
        return kSuccess;
    }

    const time_t batchStart = pelkClock::now();
    const BetDelay delay = betDelay(marketId, exchangeId);
    const int seconds = delay.found ? delay.seconds : kUnknownMarketDelay;

    BetOrdersLists lists;
    {
        ngEntryLock entries(*this, marketId, exchangeId);
        const time_t deadline = pelkClock::now() + seconds + kPlacementGrace;
        for (pelkBetTools* tool : ngDistinctTools(tools)) {
            tool->mStake = AsTwoPlaceDecimal(tool->mStake);
            tool->mInProgress.pendingPrice = tool->mPrice;
            tool->mInProgress.pendingSize = tool->mStake;
            tool->mInProgress.deadline = deadline;
            tool->mPlacedTime = batchStart;
            lists.add(tool, ngPlaceRequest::of(*tool).text(), 0, false);
        }
    }
    BetOrdersStruct batch = lists.batch("place");
    if (!lists.empty())
        ngRunBatch(batch);

    ngEntryLock entries(*this, marketId, exchangeId);
    for (pelkBetTools* tool : tools)
        if (tool)
            tool->mInProgress.deadline = 0;
    return batch.result;
}

// ---- update ------------------------------------------------------------------------------

namespace {

// The update's four batches in the order their outcomes are applied.
enum UpdateKind { kExtraStake, kPersistence, kReduction, kReprice, kUpdateKinds };
const char* const kUpdateOperations[kUpdateKinds] = {"placeUpdate", "update", "cancelUpdate",
                                                     "reprice"};

// One batch of an update. Its operation writes into stand-ins of the
// instructions, so batches running at once never write one instruction;
// the entry point applies the stand-ins' outcomes after the joins.
struct UpdateBatch {
    BetOrdersLists lists;
    std::map<pelkBetTools*, std::unique_ptr<pelkBetTools>> standIns;  // by instruction
    BetOrdersStruct batch;

    pelkBetTools* standIn(pelkBetTools& tool)
    {
        std::unique_ptr<pelkBetTools>& made = standIns[&tool];
        if (!made) {
            made = std::make_unique<pelkBetTools>();
            made->mMarketId = tool.mMarketId;
            made->mExchangeId = tool.mExchangeId;
            made->mSelectionId = tool.mSelectionId;
            made->mSide = tool.mSide;
            made->mSmallStake = tool.mSmallStake;
            made->mUpdateBetId = tool.mUpdateBetId;
            made->mPlacedBetId = tool.mUpdateBetId;
            made->mUpdateStatus = tool.mUpdateStatus;
            made->mUpdateNewPersistence = tool.mUpdateNewPersistence;
        }
        return made.get();
    }
    void add(pelkBetTools& tool, std::string text, long long betId, bool needsBetId)
    {
        // One instruction per batch and instruction. Without a bet to name
        // nothing is sent: that change failed.
        pelkBetTools* owner = standIn(tool);
        if (!lists.add(owner, std::move(text), betId, needsBetId))
            owner->mUpdateStatus = pelkOrderStatus::failed;
    }
};

// The instruction's update report: what it holds, with the batches'
// outcomes applied in the batches' order. Under the write-back lock set.
ngUpdateReport updateOutcome(pelkBetTools& tool, UpdateBatch (&batches)[kUpdateKinds])
{
    ngUpdateReport report = ngUpdateReportOf(tool);
    pelkOrderStatus status = pelkOrderStatus::done;
    bool carried = false;
    report.extraBetId = 0;
    report.movedBetId = 0;
    for (int kind = 0; kind < kUpdateKinds; ++kind) {
        const auto found = batches[kind].standIns.find(&tool);
        if (found == batches[kind].standIns.end())
            continue;
        const ngUpdateReport outcome = ngUpdateReportOf(*found->second);
        const bool done = outcome.status == pelkOrderStatus::done;
        carried = true;
        if (status == pelkOrderStatus::done)
            status = outcome.status;
        switch (kind) {
        case kExtraStake:
        case kReprice:
            if (kind == kExtraStake && done)
                report.extraBetId = outcome.resultBetId;
            if (kind == kReprice && done)
                report.movedBetId = outcome.resultBetId;
            if (done) {
                report.resultBetId = outcome.resultBetId;
                report.resultPrice = outcome.resultPrice;
                report.resultSize = outcome.resultSize;
            }
            if (kind == kReprice && batches[kReduction].standIns.count(&tool) == 0
                && (done || outcome.status == pelkOrderStatus::cancelledOnly))
                report.sizeCancelled = outcome.sizeCancelled;
            break;
        case kPersistence:
            if (done)
                report.newPersistence = outcome.newPersistence;
            break;
        case kReduction: report.sizeCancelled = outcome.sizeCancelled; break;
        default: break;
        }
    }
    if (carried)
        report.status = status;
    return report;
}

}  // namespace

int pelkBetfairNg::updateBetsNew(const std::vector<pelkBetTools*>& given)
{
    const auto [training, tools, first, marketId, exchangeId] =
        openOrderCall(*this, given, &pelkBetTools::mUpdateStatus);
    if (!first)
        return kSuccess;

    if (training) {
        const BetDelay delay = betDelay(marketId, exchangeId);
        if (delay.found && delay.seconds > 0)
            ngClock::takeABreak(delay.seconds, 0);
        for (pelkBetTools* tool : ngDistinctTools(tools))
            pelkMarketServices::updateSimulatedBet(*tool);
        return kSuccess;
    }

    UpdateBatch batches[kUpdateKinds];
    std::vector<pelkBetTools*> growing;  // with an extra stake to place
    for (pelkBetTools* tool : ngDistinctTools(tools)) {
        const std::string betId = std::to_string(tool->mUpdateBetId);
        const double extra = tool->mUpdateNewSize - tool->mUpdateSize;
        if (sendsACent(extra))
            growing.push_back(tool);
        if (persistenceAsString(tool->mUpdatePersistence)
            != persistenceAsString(tool->mUpdateNewPersistence))
            batches[kPersistence].add(
                *tool,
                makeUpdatePersistenceBet(betId, persistenceAsString(tool->mUpdateNewPersistence)),
                tool->mUpdateBetId, true);
        if (sendsACent(-extra))
            batches[kReduction].add(*tool, makeCancelPartialInstruction(betId, -extra),
                                    tool->mUpdateBetId, true);
        if (moneyText(tool->mUpdateNewPrice) != moneyText(tool->mUpdateOldPrice))
            batches[kReprice].add(*tool, makeRepriceBet(betId, tool->mUpdateNewPrice),
                                  tool->mUpdateBetId, true);
    }
    for (int kind : {kPersistence, kReduction, kReprice})
        batches[kind].batch = batches[kind].lists.batch(kUpdateOperations[kind]);

    {
        // The reprice cancels the bet's rest and places it anew, so it
        // waits for the size reduction and the persistence change of that
        // bet, which go side by side: the persistence change on an order
        // thread, the reduction here meanwhile.
        std::unique_ptr<ngBatchThread> persistence;
        if (!batches[kPersistence].lists.empty())
            persistence = std::make_unique<ngBatchThread>(batches[kPersistence].batch);
        if (!batches[kReduction].lists.empty())
            ngRunBatch(batches[kReduction].batch);
        if (persistence)
            persistence->join();
        if (!batches[kReprice].lists.empty())
            ngRunBatch(batches[kReprice].batch);
    }

    {
        // The extra stake is a bet of its own at the new price: it goes once
        // the bet stands there. After a reprice refused (the bet matched
        // meanwhile) or of unknown outcome it would stand alone at a price
        // the user's bet never reached; after a cancel-all that came meanwhile
        // it would only be cancelled again.
        ngEntryLock entries(*this, marketId, exchangeId);
        for (pelkBetTools* tool : growing) {
            const auto moved = batches[kReprice].standIns.find(tool);
            if ((moved != batches[kReprice].standIns.end()
                 && moved->second->mUpdateStatus != pelkOrderStatus::done)
                || tool->mCancelOnArrival)
                continue;
            ngPlaceRequest extra = ngPlaceRequest::of(*tool);
            extra.stake = tool->mUpdateNewSize - tool->mUpdateSize;
            extra.price = tool->mUpdateNewPrice;
            extra.persistence = tool->mUpdateNewPersistence;
            batches[kExtraStake].add(*tool, extra.text(), 0, false);
        }
    }
    batches[kExtraStake].batch = batches[kExtraStake].lists.batch(kUpdateOperations[kExtraStake]);
    if (!batches[kExtraStake].lists.empty())
        ngRunBatch(batches[kExtraStake].batch);

    {
        ngOrderWriteBack locks(*this, marketId, exchangeId);
        for (pelkBetTools* tool : tools)
            if (tool)
                ngWriteReport(*tool, updateOutcome(*tool, batches));
    }
    for (UpdateBatch& batch : batches)
        if (batch.batch.result != kSuccess)
            return batch.batch.result;
    return kSuccess;
}

// ---- cancellation --------------------------------------------------------------------

namespace {

// The size a cancellation takes off its bet: the stake cut of a change
// ("currentSize" less "newSize"), 0 for a whole cancel.
double cancelReduction(const pelkBetTools& tool)
{
    const double reduction = tool.mUpdateSize - tool.mUpdateNewSize;
    return reduction > 0.009 ? reduction : 0;
}

}  // namespace

int pelkBetfairNg::cancelBetsNew(int start, const std::vector<long long>& betIds,
                                 const std::vector<pelkBetTools*>& tools)
{
    if (start < 0 || static_cast<size_t>(start) > betIds.size()
        || static_cast<size_t>(start) > tools.size())
        return kSuccess;
    const size_t from = static_cast<size_t>(start);
    const size_t end = std::min({betIds.size(), tools.size(), from + kCancelChunk});
    const bool training = gBetSimulator.load();  // read once: it routes the call

    // An instruction of the other mode fails unsent: a training bet's id may
    // name a real bet, and a real bet cancelled by the simulator stays live.
    std::vector<pelkBetTools*> otherMode;
    for (size_t i = from; i < end; ++i)
        if (tools[i] && tools[i]->mMadeInTraining != training)
            otherMode.push_back(tools[i]);
    if (!otherMode.empty()) {
        ngOrderWriteBack locks(*this, otherMode.front()->mMarketId, otherMode.front()->mExchangeId);
        for (pelkBetTools* tool : otherMode) {
            ngCancelReport report = ngCancelReportOf(*tool);
            report.status = pelkOrderStatus::failed;
            ngWriteReport(*tool, report);
            if (gTrace.beginLine(3))
                gTrace << "cancel of the other mode not sent: instruction " << tool->mToolId
                       << std::endl;
        }
    }
    const auto ofThisMode = [&](const pelkBetTools* tool) {
        return !tool || tool->mMadeInTraining == training;
    };

    if (training) {
        std::set<std::pair<long long, pelkBetTools*>> sent;  // a pair listed twice cancels once
        // An owner's sizes of this call are summed into its one field, as
        // the exchange path sums them.
        std::set<pelkBetTools*> counted;
        for (size_t i = from; i < end; ++i) {
            if (!ofThisMode(tools[i]) || !sent.emplace(betIds[i], tools[i]).second)
                continue;
            double cancelled = 0;
            double matched = 0;
            pelkBetTools* tool = tools[i];
            pelkMarketServices::cancelSimulatedBet(betIds[i], tool ? cancelReduction(*tool) : 0,
                                                   cancelled, matched);
            if (!tool)
                continue;
            ngOrderWriteBack locks(*this, tool->mMarketId, tool->mExchangeId);
            ngCancelReport report = ngCancelReportOf(*tool);
            report.status = pelkOrderStatus::done;
            if (counted.insert(tool).second)
                report.sizeCancelled = 0;
            report.sizeCancelled += cancelled;
            report.matchedSize = matched;
            ngWriteReport(*tool, report);
        }
        return kSuccess;
    }

    struct Cancel {
        pelkBetTools* tool;
        long long betId;
    };
    std::vector<Cancel> named;
    std::vector<pelkBetTools*> unnamed;
    for (size_t i = from; i < end; ++i) {
        pelkBetTools* tool = tools[i];
        if (!tool || !ofThisMode(tool))
            continue;
        if (betIds[i] < 1)
            unnamed.push_back(tool);  // no bet to cancel: nothing is sent
        else
            named.push_back({tool, betIds[i]});
    }
    if (!unnamed.empty()) {
        ngOrderWriteBack locks(*this, unnamed.front()->mMarketId, unnamed.front()->mExchangeId);
        for (pelkBetTools* tool : unnamed) {
            ngCancelReport report = ngCancelReportOf(*tool);
            report.status = pelkOrderStatus::failed;
            ngWriteReport(*tool, report);
        }
    }
    if (named.empty())
        return kSuccess;

    // The batch reports into a stand-in of each instruction; each
    // instruction gets its report once the batch is over.
    const long long marketId = named.front().tool->mMarketId;
    const int exchangeId = named.front().tool->mExchangeId;
    std::map<pelkBetTools*, std::unique_ptr<pelkBetTools>> standIns;
    BetOrdersLists lists;
    {
        ngOrderWriteBack locks(*this, marketId, exchangeId);
        for (const Cancel& cancel : named) {
            std::unique_ptr<pelkBetTools>& standIn = standIns[cancel.tool];
            if (!standIn)
                standIn = ngStandIn(*cancel.tool);
            const std::string betId = std::to_string(cancel.betId);
            const double reduction = cancelReduction(*cancel.tool);
            lists.add(standIn.get(),
                      reduction > 0 ? makeCancelPartialInstruction(betId, reduction)
                                    : makeCancelInstruction(betId),
                      cancel.betId, true);
        }
    }
    BetOrdersStruct batch = lists.batch("cancel");
    ngRunBatch(batch);
    ngOrderWriteBack locks(*this, marketId, exchangeId);
    for (const auto& [tool, standIn] : standIns)
        if (tool->mMarketId == marketId && tool->mExchangeId == exchangeId)  // the batch's market
            ngWriteReport(*tool, ngCancelReportOf(*standIn));
    return batch.result;
}
