#include <gtest/gtest.h>

#include <ctime>

#include "market/market.h"
#include "market/market_services.h"
#include "tests/support/frozen_clock.h"

namespace {

constexpr time_t kNow = 1700000000;
long gLead = 0;  // the exchange's clock ahead of ours, as the client would answer

long lead() { return gLead; }

class MarketClock : public ::testing::Test {
protected:
    void SetUp() override { pelkMarketServices::installExchangeClock(&lead); }
    void TearDown() override { pelkMarketServices::uninstallAll(); }

    FrozenClock frozen{kNow};
    pelkMarket market{1234567, 1};
};

}  // namespace

// The start is the exchange's, inPlaySince and now this PC's: a late off
// counts from going in play only when that came after the start made local.
TEST_F(MarketClock, SecondsToTheOff)
{
    struct Case {
        long lead;
        time_t start;        // exchange's clock
        time_t inPlaySince;  // ours; 0 not in play
        long long seconds;
    };
    const Case cases[] = {
        {0, kNow + 100, 0, 100},
        {3600, kNow + 3600 + 100, 0, 100},
        {-40, kNow - 40 + 100, 0, 100},
        {3600, kNow + 3600 - 110, kNow - 20, -20},  // 90 s late
        {-40, kNow - 40 - 110, kNow - 20, -20},
        {-40, kNow - 40 - 10, kNow - 20, -10},  // 10 s early: from the start
        {3600, kNow + 3600 - 10, kNow - 20, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lead " << c.lead << " start " << c.start - kNow);
        gLead = c.lead;
        market.set_mMarketTime(c.start);
        market.inPlaySince = c.inPlaySince;
        EXPECT_EQ(market.localMarketTime(), c.start - c.lead);
        EXPECT_EQ(market.secondsToOff(kNow), c.seconds);
    }
}

// In play at the first book: stamped at the start on our clock, so the
// countdown runs from the start whatever the lead; later books stamp now.
TEST_F(MarketClock, InPlayStampsOurClock)
{
    gLead = 3600;
    market.set_mMarketTime(kNow + 3600 - 30);
    market.applyBetDelay(5);
    EXPECT_EQ(market.inPlaySince, kNow - 30);
    EXPECT_EQ(market.secondsToOff(kNow), -30);

    market.applyBetDelay(0);
    EXPECT_EQ(market.inPlaySince, 0);
    market.applyBetDelay(5);
    EXPECT_EQ(market.inPlaySince, kNow);
}
