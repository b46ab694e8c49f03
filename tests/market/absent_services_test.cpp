// The data model's tests run it alone: no exchange client and no simulator.
// They say so before any test runs by installing every entry of the market
// services null, which gives each its absent answer; an entry left
// uninstalled would abort a debug build at its first call.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "market/bet_tools.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

const bool kServicesAbsent = [] {
    pelkMarketServices::uninstallAll();
    return true;
}();

TEST(AbsentMarketServices, AnswerAsNoClientAndNoSimulator)
{
    ASSERT_TRUE(kServicesAbsent);
    EXPECT_EQ(pelkMarketServices::minimumStake(), 0.0);
    EXPECT_EQ(pelkMarketServices::exchangeClockOffset(), 0);

    pelkBetTools tool;
    EXPECT_FALSE(pelkMarketServices::placeSimulatedBet(tool));
    EXPECT_NE(tool.mPlaceStatus, pelkBetTools().mPlaceStatus);  // marked refused
    EXPECT_FALSE(pelkMarketServices::updateSimulatedBet(tool));
    double cancelled = 1;
    double matched = 1;
    EXPECT_FALSE(pelkMarketServices::cancelSimulatedBet(7, cancelled, matched));
    EXPECT_EQ(cancelled, 0.0);
    EXPECT_EQ(matched, 0.0);

    // A market made and dropped asks the simulator to forget its twin.
    auto market = std::make_shared<pelkMarket>(1, 1);
    EXPECT_EQ(pelkMarketServices::certainRefusal(*market, "1-0", 0, 2.0, 5.0), nullptr);
    market.reset();
}

}  // namespace
