// A training bet on a suspended market, through the server's commands to
// the simulator: refused as the exchange refuses it, whether the market
// was suspended at the click or suspends while the bet sits in its delay.
// Nothing is matched at the prices the suspension froze.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "sim/simulator.h"
#include "tests/web/commands_e2e_fixture.h"

namespace {

using tradingcommands::kOk;

class TrainingSuspendedE2E : public tradingcommands::CommandsEndToEnd {
protected:
    void SetUp() override
    {
        CommandsEndToEnd::SetUp();
        simulator::instance();
        gApp.setTrainingWallet(100.0);
    }
    void afterSenders() override { EXPECT_EQ(exchange.count("placeOrders", "requests"), 0); }

    size_t records()
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        return market->bets->betsById.size();
    }
};

TEST_F(TrainingSuspendedE2E, ABetOnASuspendedMarketIsRefusedAsTheExchangeRefusesIt)
{
    std::string mode = "training";
    ASSERT_EQ(gApp.setOperatingMode(mode), "");
    followMarket();
    const struct {
        const char* name;
        bool duringDelay;
    } rows[] = {{"suspended before the click", false}, {"suspended during the bet delay", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Open (in play with a delay of 1 s for the second row) ...
        book(row.duringDelay ? R"("status":"OPEN","inplay":true,"betDelay":1)"
                             : R"("status":"OPEN")");
        poll();
        if (!row.duringDelay) {
            book(R"("status":"SUSPENDED")");
            poll();
        }
        // ... a back below the 2.0 on offer, which an open market matches at once.
        EXPECT_EQ(run(&OVHandler::betRunner,
                      {"Exchange=1", "Market=900", "RunnerId=11-0", "BackOrLayOrHedge=back",
                       "Price=1.5", "Amount=10", "StakeSetIndex=0", "KeepInPlay=true"})
                      .reply.body,
                  kOk);
        {
            pelkLockHold hold(market->marketLock, "e2e");
            gApp.checkTools(market);
        }
        if (row.duringDelay) {
            // The sender sleeps the delay meanwhile.
            book(R"("status":"SUSPENDED","inplay":true,"betDelay":1)");
            poll();
        }
        ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        poll();
        EXPECT_EQ(gApp.getTrainingWallet(), 100);
        EXPECT_EQ(records(), 0u);
        const std::vector<pelkBetRefusal> noted = market->betRefusals.recent(pelkClock::now());
        ASSERT_FALSE(noted.empty());
        EXPECT_NE(noted.back().text.find("refused (MARKET_SUSPENDED)"), std::string::npos)
            << noted.back().text;
    }
}

}  // namespace
