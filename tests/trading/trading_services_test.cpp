// The trading tests' stand-in for the application: installed as the
// executable starts, and each entry answering as the tests rely on.
#include <gtest/gtest.h>

#include "tests/trading/trading_services.h"

namespace {

// Before any test: a test without a fixture reaches no missing entry.
[[maybe_unused]] const bool kTradingDoubleInstalled = (trading_test::installServices(), true);

TEST(TradingServicesDouble, InstalledAtStart)
{
    EXPECT_EQ(&OVTradingServices::installed(), &trading_test::kTradingServices);
    EXPECT_FALSE(OVTradingServices::installed().loggingOut());
    EXPECT_EQ(pelkSettingsServices::getSetting("marketHedgeLtpOffset"), "");
}

TEST(TradingServicesDouble, EntriesAnswerFromTheDouble)
{
    const OVTradingServices& app = OVTradingServices::installed();
    trading_test::setLoggingOut(true);
    EXPECT_TRUE(app.loggingOut());
    trading_test::setLoggingOut(false);
    EXPECT_FALSE(app.loggingOut());

    // A save is read back by the layers below through the settings entry.
    EXPECT_TRUE(app.saveSetting("marketHedgeLtpOffset", "3"));
    EXPECT_EQ(pelkSettingsServices::getSetting("marketHedgeLtpOffset"), "3");
    trading_test::failSaves(true);
    EXPECT_FALSE(app.saveSetting("marketHedgeLtpOffset", "4"));
    EXPECT_EQ(trading_test::savedSetting("marketHedgeLtpOffset"), "3");
    EXPECT_EQ(app.notSavedReply(), trading_test::kNotSavedReply);

    // A fixture's install starts the double afresh.
    trading_test::setLoggingOut(true);
    trading_test::installServices();
    EXPECT_FALSE(app.loggingOut());
    EXPECT_TRUE(app.saveSetting("other", "1"));
    EXPECT_EQ(pelkSettingsServices::getSetting("marketHedgeLtpOffset"), "");
}

}  // namespace
