/*
 * Checks the values a new application object starts with, and the timer that limits how often
 * something may be refreshed. Constructing an application object also writes the global start
 * time, so the clock is frozen before one is built. The timer tests move that clock by hand and
 * pin the exact second at which an elapse is granted.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app_globals.h"
#include "app/simple_timer.h"
#include "tests/support/frozen_clock.h"

namespace {

constexpr time_t kT = 1'700'000'000;

TEST(OVApp, NewObjectHoldsTheStartValues)
{
    // Must come before the object: the constructor takes gStartupTime from this clock, as the last
    // check shows.
    FrozenClock clock(kT);
    auto app = std::make_unique<OVApp>();

    EXPECT_TRUE(app->mSoundOn.load());
    EXPECT_EQ(app->mHedgeLtpOffset.load(), 1);
    EXPECT_FALSE(app->mTrainingMode.load());
    EXPECT_EQ(app->mTrainingWallet.load(), 0.0);
    EXPECT_FALSE(app->mLoggingOut.load());
    EXPECT_FALSE(app->mCountAPICalls.load());
    EXPECT_FALSE(app->mUnmatchedBetsFound);
    EXPECT_EQ(app->mCurrentMarketId, 0);
    EXPECT_EQ(app->mCurrentExchangeId, 0);
    EXPECT_EQ(app->mSecondMarketId, 0);
    EXPECT_EQ(app->mCurrentMarket, nullptr);
    EXPECT_EQ(app->mCurrentMarketBets, nullptr);
    EXPECT_TRUE(app->mActiveWindow.empty());
    EXPECT_TRUE(app->mSubMenus.empty());
    EXPECT_TRUE(app->mInitialMarket.mMarket.empty());
    EXPECT_TRUE(app->mInitialMarket.mMarketName.empty());
    for (const auto* ring : {&app->mPlaceRing, &app->mCancelRing, &app->mUpdateRing}) {
        EXPECT_TRUE(ring->isEmpty());
        EXPECT_EQ(ring->readIndex(), 0u);
        EXPECT_EQ(ring->writeIndex(), 0u);
    }
    EXPECT_TRUE(app->mBaseRing.isEmpty());
    EXPECT_EQ(OVApp::BaseRing::kSlots, 50u);
    EXPECT_EQ(OVApp::OrderRing::kSlots, 500u);
    EXPECT_EQ(gStartupTime.load(), kT);
}

TEST(OVApp, GlobalObjectExistsBeforeMain)
{
    // Built during static initialisation, at load time: not in the future.
    EXPECT_LE(gStartupTime.load(), pelkClock::now());
    EXPECT_TRUE(gApp.mSoundOn.load());
    EXPECT_TRUE(gApp.mBaseRing.isEmpty());
}

TEST(OVApp, SetLoggingOutStoresTheFlag)
{
    auto app = std::make_unique<OVApp>();
    app->setLoggingOut(true);
    EXPECT_TRUE(app->mLoggingOut.load());
    app->setLoggingOut(false);
    EXPECT_FALSE(app->mLoggingOut.load());
}

TEST(SimpleTimer, ElapsesOncePerIntervalFromTheFirstCall)
{
    FrozenClock clock(kT);
    SimpleTimer timer;
    EXPECT_TRUE(timer.elapsed());  // last elapse 0
    clock.set(kT + 1);
    EXPECT_FALSE(timer.elapsed());
    clock.set(kT + 120);
    EXPECT_FALSE(timer.elapsed());  // not later than last + interval
    // The interval is 120 s and has to be exceeded, so 121 s is the first moment that counts. The
    // refused calls did not restart it: had the one at kT + 1 done so, nothing would elapse before
    // kT + 122.
    clock.set(kT + 121);
    EXPECT_TRUE(timer.elapsed());
    EXPECT_FALSE(timer.elapsed());  // restarted at kT + 121
}

// A clock set back behind the last elapse must not hold the refreshes off
// until it catches up again.
TEST(SimpleTimer, AClockSetBackElapsesAndRestartsThere)
{
    FrozenClock clock(kT);
    SimpleTimer timer;
    EXPECT_TRUE(timer.elapsed());
    clock.set(kT - 3600);
    EXPECT_TRUE(timer.elapsed());
    // The call before must have stored the earlier time. With the last elapse still at kT, this
    // one would again find the clock behind it and elapse a second time.
    EXPECT_FALSE(timer.elapsed());
    clock.set(kT - 3600 + 120);
    EXPECT_FALSE(timer.elapsed());
    clock.set(kT - 3600 + 121);
    EXPECT_TRUE(timer.elapsed());
}

TEST(SimpleTimer, ApplicationTimerStartsElapsed)
{
    FrozenClock clock(kT);
    auto app = std::make_unique<OVApp>();
    // A timer that has never elapsed grants its first call at once, so the first refresh does not
    // wait out an interval.
    EXPECT_TRUE(app->mActiveBetsTimer.elapsed());
    EXPECT_FALSE(app->mActiveBetsTimer.elapsed());
}

}  // namespace
