// The update sender: one run takes a batch of queued changes of standing
// bets of one market, sends it with one call and delivers every outcome as
// an update result.
//
// Locks: mUpdateSendMutex only while the batch is taken; every look at a
// slot and every take holds the ring's producer lock briefly. A duplicate
// (a bet already changed by this batch) is answered at once under its
// market's lock set, the send lock held (send lock before market lock).
// The call and its results run with no ring lock.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "trading/order_senders.h"
#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/order_calls.h"
#include "trading/order_senders_support.h"

namespace {

constexpr std::size_t kUpdateBatchLimit = 500;
const char* const kTag = "APIUpdateBetsImmediate";

struct UpdateBatch : OVRequestBatch {
    bool changes(long long betId) const
    {
        return std::any_of(requests.begin(), requests.end(), [betId](const OVQueuedRequest& entry) {
            return entry.updateBetId == betId;
        });
    }
};

void answerNow(const OVQueuedRequest& request, pelkOrderStatus status)
{
    OVResultLocks locks(request.marketId, request.exchangeId, kTag);
    if (!locks.delivers(*request.tool))
        return;
    request.tool->mUpdateStatus = status;
    request.tool->processAPIResult(pelkBetTools::update);
}

// Delivers the outcomes not yet delivered; a `status` other than none
// overrides what each holds (a batch that was never sent).
void deliver(UpdateBatch& batch, pelkOrderStatus status)
{
    if (batch.answered >= batch.requests.size())
        return;
    const OVQueuedRequest& first = batch.requests[batch.answered];
    OVResultLocks locks(first.marketId, first.exchangeId, kTag);
    while (batch.answered < batch.requests.size()) {
        pelkBetTools& tool = *batch.requests[batch.answered++].tool;
        if (!locks.delivers(tool)) {
            const bool sent = status == pelkOrderStatus::none;
            const long long extra = sent ? tool.mUpdateExtraBetId : 0;
            if (extra != 0 && extra != tool.mUpdateResultBetId && tool.mCancelOnArrival
                && locks.market() != nullptr)
                tool.easyCancelBet(extra);  // the extra stake's bet, whatever became of the change
            ovCancelStrayBet(
                locks, tool,
                sent && tool.mUpdateStatus == pelkOrderStatus::done ? tool.mUpdateResultBetId : 0);
            continue;
        }
        if (status != pelkOrderStatus::none)
            tool.mUpdateStatus = status;
        tool.processAPIResult(pelkBetTools::update);
    }
}

class UpdateRun {
public:
    void take(OVTradingState& engine);
    void send()
    {
        if (mBatch.empty())
            return;
        if (OVTradingServices::installed().loggingOut()) {
            deliver(mBatch, pelkOrderStatus::failed);  // nothing sent
            return;
        }
        OVOrderCalls::updateNew(mBatch.tools());
        deliver(mBatch, pelkOrderStatus::none);
    }
    // After an exception: every outcome not yet delivered, as it stands.
    void answerRest() { deliver(mBatch, pelkOrderStatus::none); }

private:
    UpdateBatch mBatch;
};

void UpdateRun::take(OVTradingState& engine)
{
    std::lock_guard send(engine.mUpdateSendMutex);
    OVQueuedRequest request;
    while (mBatch.requests.size() < kUpdateBatchLimit
           && ovPeekRequest(engine.mUpdateRing, request)) {
        if (!request.tool || request.detached || mBatch.holds(request.tool.get())) {
            // An emptied slot, an instruction let go, or one queued twice:
            // its change is in this batch already (not a duplicate to answer).
            ovTakeRequest(engine.mUpdateRing);
            continue;
        }
        if (!mBatch.requests.empty() && !mBatch.requests.front().sameMarket(request))
            break;  // it waits for a later run
        ovTakeRequest(engine.mUpdateRing);
        if (mBatch.changes(request.updateBetId))
            answerNow(request, pelkOrderStatus::duplicate);
        else
            mBatch.requests.push_back(std::move(request));
    }
}

}  // namespace

void ovtrading::APIUpdateBetsImmediate() { ovRunSender<UpdateRun>(ovtrading::state()); }
