// The place sender: one run takes a batch of queued placements (a normal
// list and a small-stake list, each of one market), sends each list with
// one call and delivers every outcome.
//
// Locks: mPlaceSendMutex only while the batch is taken; every look at a
// slot and every take holds the ring's producer lock briefly, never while a
// market lock is awaited. A request answered at once (invalid, withdrawn
// runner) gets its result under its market's lock set with the send lock
// held (send lock before market lock). The calls and their results run
// with no ring lock, so batches of the ring may be in flight together.
//
// Each request taken gets exactly one result (or one re-queue) unless its
// market is no longer followed when it is answered, or it was detached.
#include <memory>
#include <mutex>
#include <vector>

#include "trading/order_senders.h"
#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/bet_tools_engine.h"
#include "trading/order_calls.h"
#include "trading/order_senders_support.h"
#include "exchange/betfair_ng.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_services.h"
#include "market/runners.h"

namespace {

constexpr std::size_t kPlaceBatchLimit = 60;
// A placement certainly not placed is queued again at most this often.
constexpr int kPlaceRetryLimit = 2;
const char* const kTag = "APIPlaceBetsImmediate";

// One list of a batch: requests of one market in ring order, and how many
// of them have had their outcome delivered.
struct PlaceList : OVRequestBatch {
    bool takes(const OVQueuedRequest& request) const
    {
        return requests.empty() || requests.front().sameMarket(request);
    }
    // A back at or under a lay's price on the same runner would match the
    // other: they never go in one call.
    bool crossedBy(const OVQueuedRequest& request) const
    {
        for (const OVQueuedRequest& entry : requests) {
            if (entry.selectionId != request.selectionId || entry.side == request.side)
                continue;
            if (entry.side == 0 ? request.price >= entry.price : entry.price >= request.price)
                return true;
        }
        return false;
    }
};

// A price on the ladder and a stake above 0 (one that is no number, or
// below 0, is refused like 0: nothing could be placed for it).
bool isValid(const OVQueuedRequest& request)
{
    return request.price >= kBottomPrice && request.price <= kTopPrice && request.stake > 0;
}

// Answers a placement the run refuses without a call. Under the send lock;
// takes the market lock (the look-up already found the market locked).
void refuseNow(pelkMarket* market, const OVQueuedRequest& request)
{
    if (market == nullptr)
        return;  // not followed: no result
    OVStoreLocks locks(*market, kTag);
    pelkBetTools& tool = *request.tool;
    if (tool.isDetached())
        return;
    tool.mPlaceStatus = pelkOrderStatus::failed;
    tool.mSmallStake = false;  // never sent: the small-stake route will not answer it
    tool.processAPIResult(pelkBetTools::placement);
}

// Delivers the outcomes of `list` not yet delivered. A placement certainly
// not placed is queued again while it has retries left (`requeue`);
// anything else gets its one result.
void deliver(PlaceList& list, bool requeue)
{
    if (list.answered >= list.requests.size())
        return;
    const OVQueuedRequest& first = list.requests[list.answered];
    OVResultLocks locks(first.marketId, first.exchangeId, kTag);
    while (list.answered < list.requests.size()) {
        pelkBetTools& tool = *list.requests[list.answered++].tool;
        if (!locks.delivers(tool)) {
            ovCancelStrayBet(locks, tool,
                             tool.mPlaceStatus == pelkOrderStatus::done ? tool.mPlacedBetId : 0);
            if (locks.market() != nullptr && tool.mCancelOnArrival && tool.mPlaceOutcomeUnknown
                && tool.mPlaceStatus != pelkOrderStatus::done
                && tool.mPlaceStatus != pelkOrderStatus::failed)
                ovtrading::leaveUnknownBetToCancel(tool, *locks.market());  // its bet may stand
            continue;
        }
        // The small-stake route is over once its call returned or threw; one
        // left set would swallow this result and every later step.
        tool.mSmallStake = false;
        if (ovCertainlyNotPlaced(tool)) {
            // A tool's own closing bet is tried again by its tool, paced;
            // the simulator's refusals are certain and would only repeat.
            if (requeue && !tool.mRetriedByTool && !tool.mMadeInTraining
                && tool.mPlaceRetries++ < kPlaceRetryLimit) {
                tool.placeBet();  // a new request and its own run
                continue;
            }
            if (tool.mPlaceStatus != pelkOrderStatus::notSent)
                tool.mPlaceStatus =
                    pelkOrderStatus::failed;  // "not sent" is told apart from a refusal
        }
        tool.processAPIResult(pelkBetTools::placement);
    }
}

// Nothing of a batch taken while a logout is under way is sent: certainly
// not placed, and answered as such (a session kept by the exchange goes on
// with these instructions).
void refuseAll(PlaceList& list) { deliver(list, false); }

class PlaceRun {
public:
    void take(OVTradingState& engine);
    void send();
    // After an exception: the outcome of every request not yet answered,
    // by the status it holds; nothing is queued again.
    void answerRest()
    {
        deliver(mNormal, false);
        deliver(mSmall, false);
    }

private:
    // Decides for the request at the read index: false to stop taking.
    bool takeOne(OVTradingState& engine, const OVQueuedRequest& request);

    PlaceList mNormal;
    PlaceList mSmall;
};

bool PlaceRun::takeOne(OVTradingState& engine, const OVQueuedRequest& request)
{
    if (!request.tool || request.detached || mNormal.holds(request.tool.get())
        || mSmall.holds(request.tool.get())) {
        // An emptied slot, an instruction let go, or one queued twice: its
        // one placement is in this batch already.
        ovTakeRequest(engine.mPlaceRing);
        return true;
    }
    // Read afresh for every request: the minimum follows the account.
    const bool normal = request.stake >= pelkMarketServices::minimumStake();
    PlaceList& list = normal ? mNormal : mSmall;
    if (!list.takes(request) || list.crossedBy(request))
        return false;  // it waits for a later run

    pelkMarket* market =
        pelkBetfairNg::instance()->marketFind(kTag, request.marketId, request.exchangeId, false);
    struct Unlock {
        pelkMarket* market;
        ~Unlock()
        {
            if (market != nullptr)
                market->unlock(kTag);
        }
    } unlock{market};
    if (request.tool->isDetached()) {
        // Let go while the run awaited its market (the tick deleting its
        // tools): dropped like one detached at the look.
        ovTakeRequest(engine.mPlaceRing);
        return true;
    }
    bool withdrawn = false;
    if (market != nullptr)
        if (const pelkRunners* runner = market->findRunner(request.selectionId))
            withdrawn = runner->removed;
    ovTakeRequest(engine.mPlaceRing);  // market lock before producer lock, as producers take them
    if (!isValid(request) || withdrawn)
        refuseNow(market, request);
    else
        list.requests.push_back(request);
    return true;
}

void PlaceRun::take(OVTradingState& engine)
{
    std::lock_guard send(engine.mPlaceSendMutex);
    OVQueuedRequest request;
    while (mNormal.requests.size() < kPlaceBatchLimit && ovPeekRequest(engine.mPlaceRing, request))
        if (!takeOne(engine, request))
            break;
}

void PlaceRun::send()
{
    if (OVTradingServices::installed().loggingOut()) {
        refuseAll(mNormal);
        refuseAll(mSmall);
        return;
    }
    if (!mNormal.empty()) {
        OVOrderCalls::placeNew(mNormal.tools());
        deliver(mNormal, true);
    }
    if (!mSmall.empty()) {
        OVOrderCalls::placeNewSmall(mSmall.tools());
        deliver(mSmall, true);
    }
}

}  // namespace

void ovtrading::APIPlaceBetsImmediate() { ovRunSender<PlaceRun>(ovtrading::state()); }
