#pragma once
// What the three order senders share: the look at a ring's next request
// and the lock set under which results are delivered.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "trading/trading_services.h"
#include "trading/trading_state.h"

// The fields of a queued request a sender decides by, copied under the
// ring's producer lock (the look at a slot holds it, as every put does).
struct OVQueuedRequest {
    std::shared_ptr<pelkBetTools> tool;  // null: an emptied slot
    long long marketId = 0;
    int exchangeId = 0;
    std::string selectionId;
    int side = 0;
    double price = 0;
    double stake = 0;
    long long updateBetId = 0;
    bool detached = false;

    bool sameMarket(const OVQueuedRequest& other) const
    {
        return marketId == other.marketId && exchangeId == other.exchangeId;
    }
};

// The requests a run took, in ring order, and how many of them have had
// their outcome delivered.
struct OVRequestBatch {
    std::vector<OVQueuedRequest> requests;
    std::size_t answered = 0;

    bool empty() const { return requests.empty(); }
    // Whether one of the requests is `tool`'s.
    bool holds(const pelkBetTools* tool) const;
    // The requests' instructions, in order.
    std::vector<pelkBetTools*> tools() const;
};

// Runs one batch of a sender: `Run` takes it (take), sends it and delivers
// its outcomes (send). An exception on the way answers every request taken
// and not yet answered (answerRest) before it goes on to the caller.
template <typename Run>
void ovRunSender(OVTradingState& engine)
{
    Run run;
    try {
        run.take(engine);
        run.send();
    } catch (...) {
        run.answerRest();
        throw;
    }
}

// Looks at the slot at the read index: false when the ring is empty. The
// caller holds the ring's sender lock, so the slot stays its own until it
// takes it; takes no market lock.
bool ovPeekRequest(OVTradingState::OrderRing& ring, OVQueuedRequest& out);
// Takes the slot that ovPeekRequest showed (under the producer lock).
void ovTakeRequest(OVTradingState::OrderRing& ring);

// The market the exchange client follows under a batch's market key,
// locked with the store's lock set, so results are delivered as the tools
// tick steps instructions. Holds nothing when the market is not followed:
// its instructions get no result. Taken with no producer lock held.
class OVResultLocks {
public:
    OVResultLocks(long long marketId, int exchangeId, const char* tag);
    ~OVResultLocks();
    OVResultLocks(const OVResultLocks&) = delete;
    OVResultLocks& operator=(const OVResultLocks&) = delete;

    pelkMarket* market() const { return mMarket; }
    // Whether a result for `tool` goes to this market: it is attached to it,
    // or to no market (a cancel-only instruction). A detached instruction's
    // results start nothing, and one of another market object (a market
    // deleted and followed again) is not this market's to change.
    bool delivers(const pelkBetTools& tool) const;

private:
    pelkMarket* mMarket = nullptr;
    const char* mTag;
    std::optional<OVStoreLocks> mLocks;
};

// A request of an instruction a cancel-all let go while it was on its way
// (mCancelOnArrival) made the bet `betId` (0: none): the bet is cancelled
// now. Under `locks`; anything else is left alone.
void ovCancelStrayBet(const OVResultLocks& locks, pelkBetTools& tool, long long betId);

// Whether a placement's outcome is certainly "not placed": refused as a
// whole, not sent at all (nothing of it was written), or still queued
// without the unknown-outcome mark (nothing sent, or its own report
// refused). A marked one may stand.
inline bool ovCertainlyNotPlaced(const pelkBetTools& tool)
{
    return tool.mPlaceStatus == pelkOrderStatus::failed
           || tool.mPlaceStatus == pelkOrderStatus::notSent
           || (tool.mPlaceStatus == pelkOrderStatus::queued && !tool.mPlaceOutcomeUnknown);
}
