// The trading commands end to end: "/betRunner" and "/cancelBet" through
// the tools tick, the order senders and, in training mode, the simulator
// (the exchange sees no order) or, in trading mode, the test exchange's
// placeOrders and cancelOrders, each once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "market/bet_id.h"
#include "market/lock_hold.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "tests/web/commands_e2e_fixture.h"

namespace tradingcommands {
namespace {

class TradingEndToEnd : public CommandsEndToEnd {
protected:
    // The bet id the command's instruction was placed as.
    long long placedBetId()
    {
        pelkLockHold hold(market->marketLock, "e2e");
        for (const auto& tool : market->tools)
            if (tool->mPlacedBetId != 0)
                return tool->mPlacedBetId;
        return 0;
    }
    int status(long long betId)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(betId);
        return found == market->bets->betsById.end() ? -1 : found->second->status;
    }
    Outcome placeBack()
    {
        return run(&OVHandler::betRunner,
                   {"Exchange=1", "Market=900", "RunnerId=11-0", "BackOrLayOrHedge=back",
                    "Price=3.0", "Amount=2", "StakeSetIndex=0", "KeepInPlay=false"});
    }
};

TEST_F(TradingEndToEnd, TrainingBetPlacedAndCancelledInTheSimulator)
{
    simulator::instance();
    gApp.setTrainingWallet(100.0);
    std::string mode = "training";
    ASSERT_EQ(gApp.setOperatingMode(mode), "");
    followMarket();

    const Outcome placed = placeBack();  // above the best price: waits unmatched
    EXPECT_TRUE(placed.kept);
    EXPECT_EQ(placed.reply.body, kOk);
    tickAndSend();
    const long long betId = placedBetId();
    ASSERT_NE(betId, 0);
    poll();
    EXPECT_EQ(status(betId), 4);
    EXPECT_NE(gApp.getBets("900", "1", nullptr).find(betIdToString(betId)), std::string::npos);

    const Outcome cancelled =
        run(&OVHandler::cancelBet, {"Exchange=1", "Market=900", "BetId=" + betIdToString(betId)});
    EXPECT_EQ(cancelled.reply.body, kOk);
    tickAndSend();
    poll();
    EXPECT_NE(status(betId), 4);
    for (const char* operation : {"placeOrders", "cancelOrders", "replaceOrders", "updateOrders"})
        EXPECT_EQ(exchange.count(operation, "requests"), 0) << operation;
}

TEST_F(TradingEndToEnd, TradingBetReachesTheExchangeOnce)
{
    followMarket();
    EXPECT_EQ(placeBack().reply.body, kOk);
    tickAndSend();
    tickAndSend();  // nothing more is sent
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
    const long long betId = placedBetId();
    ASSERT_NE(betId, 0);

    const Outcome cancelled =
        run(&OVHandler::cancelBet, {"Exchange=1", "Market=900", "BetId=" + betIdToString(betId)});
    EXPECT_EQ(cancelled.reply.body, kOk);
    tickAndSend();
    tickAndSend();
    EXPECT_EQ(exchange.count("cancelOrders", "requests"), 1);
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 1);
}

}  // namespace
}  // namespace tradingcommands
