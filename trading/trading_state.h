#pragma once
// The state the trading engine owns: the three order rings with their locks,
// the ladder price table, the market hedge offset and the hedge wait's test
// pause. One process-wide object, built at its first use and never destroyed
// (detached sender threads use it until the process ends); the application
// object names its members under their old names (app/app.h).
#include <atomic>
#include <cstddef>
#include <memory>

#include "foundation/mutex.h"
#include "market/ladder_prices.h"
#include "trading/ring.h"

class pelkBetTools;

struct OVTradingState {
    static constexpr std::size_t kOrderRingSlots = 500;
    // A slot holds a reference: a queued instruction outlives its market's
    // tool list.
    using OrderRing = OVRing<std::shared_ptr<pelkBetTools>, kOrderRingSlots>;

    OVTradingState() = default;
    OVTradingState(const OVTradingState&) = delete;
    OVTradingState& operator=(const OVTradingState&) = delete;

    // Order rings. A ring's own lock (its producer lock) guards every look,
    // put and take; a send lock keeps one sender at a time taking a batch
    // (the cancel ring's own lock is also its send lock). Order: place or
    // update send lock, market lock, producer lock; producers take theirs
    // under a market lock, so no ring lock is held while one is awaited.
    PELKBaseMutex mPlaceRingMutex;
    PELKBaseMutex mPlaceSendMutex;
    PELKBaseMutex mUpdateSendMutex;
    OrderRing mPlaceRing{mPlaceRingMutex};
    PELKBaseMutex mCancelRingMutex;
    OrderRing mCancelRing{mCancelRingMutex};
    PELKBaseMutex mUpdateRingMutex;
    OrderRing mUpdateRing{mUpdateRingMutex};

    ladderPrices mLadderPrices;

    // The ticks the market hedge stands off the last traded price.
    std::atomic<int> mHedgeLtpOffset{1};
};

namespace ovtrading {

// The engine's state; any thread, from before main on.
OVTradingState& state();

// Tests: the hedge wait's pause (null: a real 54 ms sleep).
extern std::atomic<void (*)()> hedgeWaitPause;

}  // namespace ovtrading
