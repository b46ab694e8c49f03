// The cancel sender: one run takes a batch of queued cancellations of one
// market, cancels each bet id once in calls of up to 40 ids and gives every
// bet id of every instruction its own result (an instruction's request is
// complete when each of its ids has answered).
//
// Locks: the cancel ring's one lock (mCancelRingMutex) is its producer and
// sender lock, which the tools tick takes under a market lock: the run
// holds it only while taking the batch and takes no market lock meanwhile.
// The bet ids are read, and results delivered, under the market's lock set
// (the instructions change their ids under it); the calls hold no lock.
// The cancellation tallies are the result handler's: the run leaves them.
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "trading/order_senders.h"
#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/bet_tools_engine.h"
#include "trading/order_calls.h"
#include "trading/order_senders_support.h"

namespace {

constexpr std::size_t kCancelBatchLimit = 40;
constexpr std::size_t kCancelChunk = 40;
const char* const kTag = "APICancelBetsImmediate";

// One bet id of one instruction of the batch.
struct CancelItem {
    std::shared_ptr<pelkBetTools> owner;
    long long betId = 0;
    // Sent: its place in the list of ids sent; -1 for an id not sent.
    int sent = -1;
    // An id an earlier item cancels already: that item.
    int repeats = -1;
    bool answered = false;
};

class CancelRun {
public:
    void take(OVTradingState& engine);
    void send();
    // After an exception: every item not yet answered; one whose call was
    // not made fails.
    void answerRest();

private:
    void flatten();
    // The call for the chunk starting at `offset`: its ids' results.
    int sendChunk(std::size_t offset);
    // Answers every item whose sending is settled: ids of chunks already
    // called (as the call left them) and, with `failNotSent`, the rest as
    // failed.
    void answer(bool failNotSent);
    void answerItem(const OVResultLocks& locks, CancelItem& item, bool failed, bool sizeCounted);
    bool wasCalled(const CancelItem& item) const;

    std::vector<OVQueuedRequest> mRequests;
    std::vector<CancelItem> mItems;
    std::vector<long long> mBetIds;  // ids sent, parallel to mOwners
    std::vector<pelkBetTools*> mOwners;
    std::vector<std::size_t> mSentItem;  // item of each id sent
    std::size_t mCalledUpTo = 0;         // ids sent before this were called
};

void CancelRun::take(OVTradingState& engine)
{
    std::lock_guard send(engine.mCancelRingMutex);
    OVQueuedRequest request;
    while (mRequests.size() < kCancelBatchLimit && ovPeekRequest(engine.mCancelRing, request)) {
        if (!request.tool || request.detached) {
            ovTakeRequest(engine.mCancelRing);
            continue;
        }
        if (!mRequests.empty() && !mRequests.front().sameMarket(request))
            break;  // it waits for a later run
        ovTakeRequest(engine.mCancelRing);
        // Queued twice: sent once.
        const bool repeated =
            std::any_of(mRequests.begin(), mRequests.end(),
                        [&](const OVQueuedRequest& entry) { return entry.tool == request.tool; });
        if (!repeated)
            mRequests.push_back(std::move(request));
    }
}

void CancelRun::flatten()
{
    const OVQueuedRequest& first = mRequests.front();
    const OVResultLocks locks(first.marketId, first.exchangeId, kTag);
    std::unordered_map<long long, int> firstItem;
    for (const OVQueuedRequest& request : mRequests) {
        std::vector<long long> betIds = request.tool->mCancelBetIds;
        if (betIds.empty())
            betIds.push_back(0);  // no bet named: one failed result ends the request
        for (long long betId : betIds) {
            CancelItem item;
            item.owner = request.tool;
            item.betId = betId;
            const int index = static_cast<int>(mItems.size());
            if (betId >= 1) {
                const auto [at, added] = firstItem.emplace(betId, index);
                if (added) {
                    item.sent = static_cast<int>(mBetIds.size());
                    mBetIds.push_back(betId);
                    mOwners.push_back(request.tool.get());
                    mSentItem.push_back(mItems.size());
                } else {
                    item.repeats = at->second;
                }
            }
            mItems.push_back(std::move(item));
        }
    }
}

bool CancelRun::wasCalled(const CancelItem& item) const
{
    const CancelItem& sentItem = item.repeats >= 0 ? mItems[item.repeats] : item;
    return sentItem.sent >= 0 && static_cast<std::size_t>(sentItem.sent) < mCalledUpTo;
}

void CancelRun::answerItem(const OVResultLocks& locks, CancelItem& item, bool failed,
                           bool sizeCounted)
{
    item.answered = true;
    pelkBetTools& owner = *item.owner;
    if (!locks.delivers(owner))
        return;
    if (failed)
        owner.mCancelStatus = pelkOrderStatus::failed;
    else if (item.repeats >= 0)
        owner.mCancelStatus = mItems[item.repeats].owner->mCancelStatus;
    if (failed || item.repeats >= 0 || sizeCounted)
        owner.mLastSizeCancelled = 0;  // nothing cancelled for it, or counted already
    // An instruction of no market (a cancel-all's cancel of a bet that came
    // late) has no result handler to tell the user: told here.
    if (owner.attachedMarket() == nullptr && locks.market() != nullptr
        && owner.mCancelStatus == pelkOrderStatus::notSent && item.betId >= 1)
        ovtrading::noteCancelNotSent(*locks.market(), owner.mSelectionId, {item.betId});
    owner.processAPIResult(pelkBetTools::cancellation);
}

void CancelRun::answer(bool failNotSent)
{
    if (mItems.empty())
        return;
    const OVQueuedRequest& first = mRequests.front();
    const OVResultLocks locks(first.marketId, first.exchangeId, kTag);
    // The client sums an instruction's sizes of one call into one field: it
    // counts with the instruction's first id of that call.
    std::set<std::pair<pelkBetTools*, std::size_t>> counted;  // (owner, chunk)
    // Ids sent first, in their order, then the repeats and the ids not sent.
    for (CancelItem& item : mItems) {
        if (item.answered || item.sent < 0 || !wasCalled(item))
            continue;
        const std::size_t chunk = static_cast<std::size_t>(item.sent) / kCancelChunk;
        const bool sizeCounted = !counted.emplace(item.owner.get(), chunk).second;
        answerItem(locks, item, false, sizeCounted);
    }
    for (CancelItem& item : mItems) {
        if (item.answered || item.sent >= 0)
            continue;
        if (item.repeats >= 0 && wasCalled(item))
            answerItem(locks, item, false, true);
        else if (item.repeats < 0 || failNotSent)
            answerItem(locks, item, true, true);  // an id 0: nothing to cancel
    }
    if (failNotSent)
        for (CancelItem& item : mItems)
            if (!item.answered)
                answerItem(locks, item, true, true);
}

int CancelRun::sendChunk(std::size_t offset)
{
    // Counted as called before the call: one that throws may have gone out,
    // so its ids keep the statuses the client left.
    mCalledUpTo = std::min(mBetIds.size(), offset + kCancelChunk);
    const int result = OVOrderCalls::cancelNew(static_cast<int>(offset), mBetIds, mOwners);
    answer(false);
    return result;
}

void CancelRun::send()
{
    if (mRequests.empty())
        return;
    flatten();
    if (OVTradingServices::installed().loggingOut()) {
        answer(true);  // nothing sent
        return;
    }
    answer(false);  // ids 0 first: the instruction's real ids settle its status
    for (std::size_t offset = 0; offset < mBetIds.size(); offset += kCancelChunk)
        if (sendChunk(offset) != 0)
            break;  // the chunks after a failed call are not sent
    answer(true);
}

void CancelRun::answerRest()
{
    if (!mRequests.empty() && mItems.empty()) {
        // Taken but not read: each instruction's ids fail, one result each.
        flatten();
    }
    answer(true);
}

}  // namespace

void ovtrading::APICancelBetsImmediate() { ovRunSender<CancelRun>(ovtrading::state()); }
