// The order rings' thread entries, the emptying of the rings at login and
// logout, and what the three senders share.
#include "trading/order_senders.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

#include "trading/order_senders.h"
#include "trading/trading_state.h"
#include "trading/order_senders_support.h"
#include "trading/sender_runs.h"
#include "trading/sender_starter.h"
#include "exchange/betfair_ng.h"
#include "foundation/trace.h"
#include "market/market.h"

namespace {

// Runs that returned untouched during a logout, per ring: each owes its
// request a run should the exchange keep the session (ovResumeOrderRuns).
std::array<std::atomic<int>, 3> gSkippedRuns{};

// One run on the calling sender thread. Every lock a sender takes is a
// scoped hold, so an exception leaves none behind.
void runSender(OVOrderRing ring, const char* name, void (*sender)())
{
    struct Ended {
        ~Ended() { OVSenderRuns::end(); }
    } ended;
    if (OVTradingServices::installed().loggingOut()) {
        ++gSkippedRuns[static_cast<int>(ring)];
        // The requests stay queued; the logout empties the rings. One that
        // ended meanwhile may have resumed before the count rose: run (a
        // spare run takes nothing or a later batch).
        if (OVTradingServices::installed().loggingOut())
            return;
    }
    try {
        sender();
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << name << " " << error.what() << std::endl;
    }
}

// The request kind (pelkBetTools::apiResponder) of one of the engine's rings.
int ringKind(const OVTradingState::OrderRing& ring)
{
    if (&ring == &ovtrading::state().mPlaceRing)
        return pelkBetTools::placement;
    return &ring == &ovtrading::state().mUpdateRing ? pelkBetTools::update
                                                    : pelkBetTools::cancellation;
}

}  // namespace

void* startPlaceBetsImmediate(void* argument)
{
    pthread_detach(pthread_self());
    runSender(OVOrderRing::place, "startPlaceBetsImmediate", &ovtrading::APIPlaceBetsImmediate);
    return argument;
}

void* startUpdateBetsImmediate(void* argument)
{
    pthread_detach(pthread_self());
    runSender(OVOrderRing::update, "startUpdateBetsImmediate", &ovtrading::APIUpdateBetsImmediate);
    return argument;
}

void* startCancelBetsImmediate(void* argument)
{
    pthread_detach(pthread_self());
    runSender(OVOrderRing::cancel, "startCancelBetsImmediate", &ovtrading::APICancelBetsImmediate);
    return argument;
}

void ovInstallOrderSenders()
{
    setSenderEntry(OVOrderRing::place, &startPlaceBetsImmediate);
    setSenderEntry(OVOrderRing::update, &startUpdateBetsImmediate);
    setSenderEntry(OVOrderRing::cancel, &startCancelBetsImmediate);
}

void ovtrading::emptyOrderRings()
{
    // Sender lock first: a sender between its look at a slot and its take
    // finishes the take, and the emptying never falls in between. The
    // cancel ring's one lock is both.
    OVTradingState& engine = state();
    {
        std::lock_guard send(engine.mPlaceSendMutex);
        engine.mPlaceRing.emptySlots();
    }
    {
        std::lock_guard send(engine.mUpdateSendMutex);
        engine.mUpdateRing.emptySlots();
    }
    {
        std::lock_guard send(engine.mCancelRingMutex);
        engine.mCancelRing.emptySlots();
    }
    for (std::atomic<int>& skipped : gSkippedRuns)
        skipped.store(0);  // their requests are gone
}

void ovResumeOrderRuns()
{
    for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
        for (int owed = gSkippedRuns[static_cast<int>(ring)].exchange(0); owed > 0; --owed)
            startSenderRun(ring);
}

bool OVRequestBatch::holds(const pelkBetTools* tool) const
{
    return std::any_of(requests.begin(), requests.end(),
                       [tool](const OVQueuedRequest& entry) { return entry.tool.get() == tool; });
}

std::vector<pelkBetTools*> OVRequestBatch::tools() const
{
    std::vector<pelkBetTools*> list;
    list.reserve(requests.size());
    for (const OVQueuedRequest& request : requests)
        list.push_back(request.tool.get());
    return list;
}

bool ovPeekRequest(OVTradingState::OrderRing& ring, OVQueuedRequest& out)
{
    std::lock_guard hold(ring.lock());
    std::shared_ptr<pelkBetTools> tool;
    if (!ring.peek(tool))
        return false;
    out = OVQueuedRequest{};
    if (tool) {
        // Written by the producer at its put, under the same lock.
        const pelkBetTools::QueuedTerms& terms = tool->mQueuedTerms[ringKind(ring)];
        out.marketId = terms.marketId;
        out.exchangeId = terms.exchangeId;
        out.selectionId = terms.selectionId;
        out.side = terms.side;
        out.price = terms.price;
        out.stake = terms.stake;
        out.updateBetId = terms.updateBetId;
        out.detached = tool->isDetached();
    }
    out.tool = std::move(tool);
    return true;
}

void ovTakeRequest(OVTradingState::OrderRing& ring)
{
    std::shared_ptr<pelkBetTools> taken;
    ring.take(taken);  // the look's copy keeps the instruction
}

OVResultLocks::OVResultLocks(long long marketId, int exchangeId, const char* tag)
    : mTag(tag)
{
    mMarket = pelkBetfairNg::instance()->marketFind(tag, marketId, exchangeId, false);
    if (mMarket == nullptr)
        return;
    try {
        mLocks.emplace(*mMarket, tag);
    } catch (...) {
        mMarket->unlock(tag);
        throw;
    }
}

OVResultLocks::~OVResultLocks()
{
    if (mMarket == nullptr)
        return;
    mLocks.reset();
    mMarket->unlock(mTag);
}

bool OVResultLocks::delivers(const pelkBetTools& tool) const
{
    if (mMarket == nullptr || tool.isDetached())
        return false;
    const pelkMarket* attached = tool.attachedMarket();
    return attached == nullptr || attached == mMarket;
}

void ovCancelStrayBet(const OVResultLocks& locks, pelkBetTools& tool, long long betId)
{
    if (locks.market() == nullptr || !tool.mCancelOnArrival || betId == 0)
        return;
    tool.mCancelOnArrival = false;
    tool.easyCancelBet(betId);
}
