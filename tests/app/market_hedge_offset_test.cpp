// The market hedge offset through the application: each save lands in the
// settings database, and the market grid shows the offset in use.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/app/raw_sqlite.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

namespace {

// Compared as a whole, so any change to the reply's form fails the test.
const std::string kOk = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";
// Reads the stored row directly, so a value held only in memory cannot pass.
const std::string kStored = "SELECT value FROM UserSettings WHERE name = 'marketHedgeLtpOffset'";

TEST(MarketHedgeOffset, SavedInTheDatabaseAndShownByTheGrid)
{
    // Comes first so that the temporary HOME is in place before the client is made.
    TempHome home;
    FrozenClock clock{1'800'000'000};
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkMarket* market = client->marketFind("test", 4321, 1, true);
    ASSERT_NE(market, nullptr);
    // The market comes back locked, so the runner is added before unlock.
    market->runners["11-0"].selectionId.store("11-0");
    market->unlock();

    // Differs from both saved values, so the 3 must come from the save.
    gApp.mHedgeLtpOffset = 1;
    EXPECT_EQ(gApp.saveHedgeMarketOffset(3), kOk);
    EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 3);
    EXPECT_EQ(raw::one(home.file("Documents/Orvello.db"), kStored), "3");
    const std::string grid = gApp.getMarketPrices("4321", "1", false, "u");
    EXPECT_NE(grid.find("<marketHedgeLtpOffset>3</marketHedgeLtpOffset>"), std::string::npos)
        << grid;
    // Negative offsets are stored with their sign.
    EXPECT_EQ(gApp.saveHedgeMarketOffset(-2), kOk);
    EXPECT_EQ(raw::one(home.file("Documents/Orvello.db"), kStored), "-2");

    // Drops this test's share before terminate runs.
    client.reset();
    pelkBetfairNg::terminate();
}

}  // namespace
