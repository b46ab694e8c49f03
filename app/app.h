#pragma once
// OVApp: the server's application object. One instance, gApp, built before
// main and never destroyed (detached threads use it until the process
// ends). Every subsystem reaches the server's shared state through it; each
// adds its own operations in its own files.
//
// Locks: members are guarded one group at a time, never by one object lock.
//   mCurrentMarketMutex  the five current-market members; held only while
//                        they are copied in or out, never while a market
//                        lock is awaited
//   mActiveWindowMutex   mActiveWindow (not re-entrant)
//   mInitialMarket.mMutex  the initial market and the navigation state
//                        (mActiveMenu, mSubMenus, mLastMenu, mMenuParentEvent)
//   each ring's lock     that ring (see app/ring.h); the place and update
//                        senders also hold their send lock for a whole run
// The flags other threads read and write without a lock are atomics.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/initial_market.h"
#include "app/ring.h"
#include "app/simple_timer.h"
#include "foundation/mutex.h"
#include "market/ladder_prices.h"

class OVHandler;
class marketBets;
class pelkBetTools;
class pelkMarket;

class OVApp {
public:
    static constexpr std::size_t kBaseRingSlots = 50;
    static constexpr std::size_t kOrderRingSlots = 500;

    using BaseRing = OVRing<OVHandler*, kBaseRingSlots>;
    using OrderRing = OVRing<pelkBetTools*, kOrderRingSlots>;

    // Starts no thread and opens no file; stamps gStartupTime with now.
    OVApp();
    ~OVApp();
    OVApp(const OVApp&) = delete;
    OVApp& operator=(const OVApp&) = delete;

    void setLoggingOut(bool loggingOut) { mLoggingOut.store(loggingOut); }

    // Spaces the refreshes of the markets-with-bets list.
    SimpleTimer mActiveBetsTimer{120};
    std::atomic<bool> mSoundOn{true};
    std::string mActiveWindow;   // browser window that owns the session

    PELKBaseMutex mCurrentMarketMutex;
    int mCurrentMarketId = 0;      // market number shown by the front end; 0: none
    int mCurrentExchangeId = 0;
    int mSecondMarketId = 0;       // shown beside it in the ladder view; 0: none
    // A reference taken with the market locked (weak_from_this().lock()):
    // the price loop uses the market without its lock. Null, as for a
    // retired market, means no current market. The market cache owns it.
    std::shared_ptr<pelkMarket> mCurrentMarket;
    marketBets* mCurrentMarketBets = nullptr;   // owned by that market

    std::string mActiveMenu;
    std::vector<std::string> mSubMenus;
    std::string mLastMenu;
    std::string mMenuParentEvent;

    std::atomic<bool> mLoggingOut{false};      // every worker loop ends when set
    std::atomic<bool> mTrainingMode{false};
    std::atomic<double> mTrainingWallet{0.0};
    bool mUnmatchedBetsFound = false;          // working flag of the mode switch
    std::mutex mActiveWindowMutex;
    std::atomic<int> mHedgeLtpOffset{1};
    OVInitialMarket mInitialMarket;

    // Requests handed to the base thread.
    PELKBaseMutex mBaseRingMutex;
    BaseRing mBaseRing{mBaseRingMutex};

    // Order rings. The place ring's lock guards queueing and reading; the
    // send locks keep one batch sender per ring running; the cancel ring's
    // sender holds the cancel ring's lock for its whole run.
    PELKBaseMutex mPlaceRingMutex;
    PELKBaseMutex mPlaceSendMutex;
    PELKBaseMutex mUpdateSendMutex;
    OrderRing mPlaceRing{mPlaceRingMutex};
    PELKBaseMutex mCancelRingMutex;
    OrderRing mCancelRing{mCancelRingMutex};
    PELKBaseMutex mUpdateRingMutex;
    OrderRing mUpdateRing{mUpdateRingMutex};

    ladderPrices mLadderPrices;
    std::atomic<bool> mCountAPICalls{false};
};

// Built before main, never destroyed.
extern OVApp& gApp;
