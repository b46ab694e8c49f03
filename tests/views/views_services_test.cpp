// The views' test double of the application, installed as the executable
// starts (before any test's fixture runs), and what each of its entries
// answers: the views' tests read their results through it.
#include <gtest/gtest.h>

#include <string>

#include "foundation/clock.h"
#include "market/market_services.h"
#include "sim/sim_wallet.h"
#include "storage/settings_services.h"
#include "tests/views/views_services.h"
#include "trading/trading_services.h"
#include "views/view_services.h"

namespace {

// Every test of this executable runs with the double installed.
const bool gViewsAppInstalled = (ViewsApp::install(), true);

TEST(ViewsServices, EveryTableIsTheDoublesFromTheStart)
{
    ASSERT_TRUE(gViewsAppInstalled);
    const OVViewServices& views = OVViewServices::installed();
    EXPECT_EQ(views.trainingWallet, &ViewsApp::wallet);
    EXPECT_EQ(views.trainingMode, &ViewsApp::trainingFlag);
    EXPECT_EQ(views.activeWindow, &ViewsApp::activeWindow);
    EXPECT_EQ(views.setting, &ViewsApp::setting);
    EXPECT_FALSE(OVTradingServices::installed().loggingOut());
    // No exchange client built: its entries answer as none logged in.
    EXPECT_EQ(pelkMarketServices::minimumStake(), 0);
    EXPECT_EQ(pelkMarketServices::exchangeClockOffset(), 0);

    ViewsApp::saveSetting("a", "1");
    EXPECT_EQ(pelkSettingsServices::getSetting("a"), "1");
    EXPECT_TRUE(OVTradingServices::installed().saveSetting("b", "2"));
    EXPECT_EQ(views.setting("b"), "2");
    EXPECT_EQ(pelkSettingsServices::getSetting("never saved"), "");
}

TEST(ViewsServices, TrainingFlagAndWallet)
{
    const OVViewServices& views = OVViewServices::installed();
    EXPECT_EQ(views.operatingMode(), "trading");
    EXPECT_FALSE(views.trainingMode());
    ViewsApp::setTrainingFlag(true);
    EXPECT_EQ(views.operatingMode(), "training");
    EXPECT_FALSE(gBetSimulator.load());  // the flag alone
    ViewsApp::setTrainingFlag(false);

    EXPECT_EQ(views.trainingWallet(), ViewsApp::kDefaultWallet);
    EXPECT_EQ(simWalletServices::read(), ViewsApp::kDefaultWallet);
    EXPECT_TRUE(simWalletServices::store(98.5));
    EXPECT_EQ(views.trainingWallet(), 98.5);
    simWalletServices::keep(97);
    EXPECT_EQ(simWalletServices::read(), 97);
    EXPECT_EQ(simWalletServices::saveFailure(), "");
    ViewsApp::setWallet(ViewsApp::kDefaultWallet);
}

TEST(ViewsServices, WindowAndSecondMarketOfTheCurrentMarketOnly)
{
    const OVViewServices& views = OVViewServices::installed();
    EXPECT_EQ(views.activeWindow(), "");
    ViewsApp::setActiveWindow("w<1>");
    EXPECT_EQ(views.activeWindow(), "w<1>");

    views.followSecondMarket(501, 502);
    EXPECT_EQ(ViewsApp::secondMarket(), 0);  // 501 is not the current market
    ViewsApp::setCurrentMarket(501);
    views.followSecondMarket(501, 502);
    EXPECT_EQ(ViewsApp::secondMarket(), 502);
    ViewsApp::setCurrentMarket(501);  // opened again: no second market
    EXPECT_EQ(ViewsApp::secondMarket(), 0);
}

TEST(ViewsServices, ActiveBetsDueFirstThenOncePerInterval)
{
    const OVViewServices& views = OVViewServices::installed();
    pelkClock::freezeAtSeconds(1797000000);
    EXPECT_TRUE(views.activeBetsDue());
    EXPECT_FALSE(views.activeBetsDue());
    pelkClock::freezeAtSeconds(1797000000 + ViewsApp::kActiveBetsSeconds);
    EXPECT_FALSE(views.activeBetsDue());
    pelkClock::freezeAtSeconds(1797000000 + ViewsApp::kActiveBetsSeconds + 1);
    EXPECT_TRUE(views.activeBetsDue());
    pelkClock::freezeAtSeconds(1797000000);  // set back: due again
    EXPECT_TRUE(views.activeBetsDue());
    pelkClock::useRealTime();
}

TEST(ViewsServices, WatchdogAndSoundsAreCounted)
{
    const OVViewServices& views = OVViewServices::installed();
    const int watchdog = ViewsApp::watchdogChecks();
    const int sounds = ViewsApp::soundChecks();
    views.startWatchdogIfStale();
    views.playSounds(nullptr, 10);
    views.playSounds(nullptr, 9);
    EXPECT_EQ(ViewsApp::watchdogChecks(), watchdog + 1);
    EXPECT_EQ(ViewsApp::soundChecks(), sounds + 2);
}

}  // namespace
