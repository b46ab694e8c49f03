// The producers of the order rings: an instruction queues a reference to
// itself and starts one sender run. A ring never overwrites: a full ring
// refuses the request, which fails at once on the caller's thread.
#include <algorithm>
#include <memory>
#include <mutex>

#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "foundation/trace.h"
#include "market/market_services.h"

namespace {

constexpr pelkOrderStatus kQueued = pelkOrderStatus::queued;
constexpr pelkOrderStatus kFailed = pelkOrderStatus::failed;

OVTradingState::OrderRing& ringOf(int kind)
{
    switch (kind) {
    case pelkBetTools::placement: return ovtrading::state().mPlaceRing;
    case pelkBetTools::update: return ovtrading::state().mUpdateRing;
    default: return ovtrading::state().mCancelRing;
    }
}

// The order rings' producers: stores a reference in `kind`'s ring and
// starts a run, or refuses (see placeBet).
int queueRequest(pelkBetTools& tool, int kind);
void refuseRequest(pelkBetTools& tool, int kind);

}  // namespace

int pelkBetTools::placeBet()
{
    // Read afresh: the minimum follows the account's currency.
    const double minimum = pelkMarketServices::minimumStake();
    mPlaceStatus = kQueued;
    mPlacedBetId = 0;
    mPlaceErrorCode.clear();
    if (mStake < minimum)
        setSmallBet();
    ++mPlaceCount;
    return queueRequest(*this, placement);
}

int pelkBetTools::updateBet()
{
    mUpdateStatus = kQueued;
    ++mUpdateCount;
    return queueRequest(*this, update);
}

int pelkBetTools::cancelBet()
{
    mCancelStatus = kQueued;
    ++mCancelCount;
    return queueRequest(*this, cancellation);
}

int pelkBetTools::easyCancelBet(long long betId)
{
    return easyCancelBet(mMarketId, mExchangeId, betId);
}

int pelkBetTools::easyCancelBet(long long marketId, int exchangeId, long long betId)
{
    auto cancel = std::make_shared<pelkBetTools>();
    cancel->mCancelRequested = 1;
    cancel->mCancelPending = true;
    cancel->mCancelOnly = true;
    cancel->mMarketId = marketId;
    cancel->mExchangeId = exchangeId;
    cancel->mCancelBetIds.push_back(betId);
    return cancel->cancelBet();  // the ring slot is its only holder from here
}

namespace {

int queueRequest(pelkBetTools& tool, int kind)
{
    std::shared_ptr<pelkBetTools> self = tool.weak_from_this().lock();
    OVTradingState::OrderRing& ring = ringOf(kind);
    bool queued = false;
    if (self && !tool.isDetached()) {
        std::lock_guard<PELKBaseMutex> hold(ring.lock());
        tool.mQueuedTerms[kind] = pelkBetTools::QueuedTerms{
            tool.mMarketId, tool.mExchangeId, tool.mSelectionId, tool.mSide,
            tool.mPrice,    tool.mStake,      tool.mUpdateBetId};
        queued = ring.put(std::move(self));
    }
    if (!queued) {
        refuseRequest(tool, kind);
        return -1;
    }
    return startSenderRun(static_cast<OVOrderRing>(kind));
}

void refuseRequest(pelkBetTools& tool, int kind)
{
    if (gTrace.beginLine(3))
        gTrace << "queueRequest refused: ring " << kind << " full or instruction " << tool.mToolId
               << " not queueable" << std::endl;
    if (tool.isDetached())
        return;  // its results start nothing
    // Nothing was sent: the small-stake path will not take the instruction.
    tool.mSmallStake = false;
    // Delivered under the instruction's lock set; the caller holds the
    // market lock of an attached instruction.
    std::unique_ptr<OVStoreLocks> locks;
    if (tool.attachedMarket() != nullptr)
        locks = std::make_unique<OVStoreLocks>(*tool.attachedMarket(), "refuseRequest");
    switch (kind) {
    case pelkBetTools::placement:
        tool.mPlaceStatus = kFailed;
        tool.processAPIResult(pelkBetTools::placement);
        break;
    case pelkBetTools::update:
        tool.mUpdateStatus = kFailed;
        tool.processAPIResult(pelkBetTools::update);
        break;
    default: {
        tool.mCancelStatus = kFailed;
        // One result per bet id completes the tally; none was cancelled.
        const std::size_t results = std::max<std::size_t>(1, tool.mCancelBetIds.size());
        for (std::size_t i = 0; i < results && tool.mCancelPending; ++i) {
            tool.mLastSizeCancelled = 0;
            tool.processAPIResult(pelkBetTools::cancellation);
        }
        break;
    }
    }
}

}  // namespace
