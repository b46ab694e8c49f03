// Training mode through the whole chain: the browser's bet and cancel
// commands attach instructions, the tools tick queues them, the order
// senders hand them to the exchange client on threads of their own, the
// simulator fills them against scripted books, and the results come back
// to the instructions. No order reaches the exchange (the fixture checks).
#include <atomic>
#include <optional>

#include "market/bet_id.h"
#include "trading/bet_commands.h"
#include "trading/bet_placement.h"
#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "trading/tools_tick.h"
#include "trading/trading_services.h"
#include "tests/sim/training_e2e_fixture.h"

namespace {

// The simulator's cancellations, counted on their way in.
std::atomic<int> gSimulatedCancels{0};

bool countedCancel(long long betId, double reduction, double& sizeCancelled, double& sizeMatched)
{
    ++gSimulatedCancels;
    const std::optional<simCancelResult> result =
        simulator::instance()->cancelBet(betId, reduction);
    sizeCancelled = result ? result->sizeCancelled : 0;
    sizeMatched = result ? result->sizeMatched : 0;
    return result.has_value();
}

class TrainingChain : public TrainingE2E {
protected:
    void SetUp() override
    {
        TrainingE2E::SetUp();
        OVTradingServices::install(nullptr);  // no logout under way, no settings store
        ovInstallOrderSenders();
        pelkMarketServices::installSimulatorOrders(
            [](pelkBetTools& tool) { return simulator::instance()->placeBet(&tool); },
            [](pelkBetTools& tool) { return simulator::instance()->updateBet(&tool); },
            &countedCancel,
            [](pelkMarket& market) { simulator::instance()->cancelAllBets(&market); });
    }

    void TearDown() override
    {
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        TrainingE2E::TearDown();
    }

    // The tools worker's tick of the soccer market, then every sender run
    // it started, to the end.
    void tick()
    {
        {
            pelkLockHold hold(soccer->marketLock, "e2e");
            ovtrading::checkTools(soccer);
        }
        ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    }

    // A back through the browser's command, placed by the next tick.
    void back(const char* key, const char* price, const char* amount)
    {
        const std::string reply =
            ovtrading::betRunner("900", "1", key, "back", price, amount, "0", false);
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        tick();
    }

    // The cancel command for a bet, sent by the next tick; the instruction.
    std::shared_ptr<pelkBetTools> cancel(long long betId)
    {
        const std::string reply = ovtrading::cancelBet("900", "1", betIdToString(betId));
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        std::shared_ptr<pelkBetTools> made;
        {
            pelkLockHold hold(soccer->marketLock, "e2e");
            for (const auto& tool : soccer->tools)
                if (!tool->mCancelBetIds.empty() && tool->mCancelBetIds.front() == betId)
                    made = tool;
        }
        EXPECT_NE(made, nullptr);
        tick();
        return made;
    }

    // The placing instruction of a bet, by its placed id.
    std::shared_ptr<pelkBetTools> placing(long long betId)
    {
        pelkLockHold hold(soccer->marketLock, "e2e");
        for (const auto& tool : soccer->tools)
            if (tool->mPlacedBetId == betId)
                return tool;
        return nullptr;
    }
};

}  // namespace

TEST_F(TrainingChain, BackThroughTheCommandFillsFromTrades)
{
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 50}}, {{3.0, 200}})));
    poll(soccer);
    back("11-0", "3.0", "10");
    const simBet* simulatedBet = simulated(kSoccer, 1);
    ASSERT_NE(simulatedBet, nullptr);
    EXPECT_EQ(simulatedBet->mStatus, simBet::kUnmatched);
    EXPECT_EQ(record(soccer, 1).status, 4);
    EXPECT_EQ(wallet(), 90);
    const std::shared_ptr<pelkBetTools> instruction = placing(1);
    ASSERT_NE(instruction, nullptr);
    EXPECT_EQ(instruction->mPlaceStatus, pelkOrderStatus::done);

    const struct {
        double traded;
        int status;
        double matched;
    } polls[] = {{230, 4, 0}, {255, 5, 5}, {265, 3, 10}};
    for (const auto& p : polls) {
        SCOPED_TRACE(p.traded);
        script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 50}}, {{3.0, p.traded}})));
        poll(soccer);
        tick();
        const pelkBet bet = record(soccer, 1);
        EXPECT_EQ(bet.status, p.status);
        EXPECT_EQ(bet.matchedSize, p.matched);
        if (p.matched > 0) {
            EXPECT_EQ(bet.averagePriceMatched, 3.0);
        }
        // The copy added the stake the last pass published.
        if (p.traded == 255) {
            EXPECT_EQ(offered(soccer, "11-0", true, 3.0), 60);
        }
    }
    EXPECT_EQ(wallet(), 90);
}

TEST_F(TrainingChain, CancelThroughTheCommandEndsTheBetOnce)
{
    // A waiting back at 5.0 on 13, cancelled whole.
    script(kSoccer, {runner(11, {}, {}, {}), runner(12, {}, {}, {}), runner(13, {}, {}, {})});
    poll(soccer);
    back("13-0", "5.0", "10");
    EXPECT_EQ(wallet(), 90);
    const std::shared_ptr<pelkBetTools> whole = cancel(1);
    ASSERT_NE(whole, nullptr);
    poll(soccer);
    EXPECT_EQ(record(soccer, 1).status, 2);
    EXPECT_EQ(simulated(kSoccer, 1)->mSizeCancelled, 10);
    // One cancellation, one result: the instruction's request is over.
    EXPECT_EQ(gSimulatedCancels.load(), 1);
    EXPECT_EQ(whole->mCancelCount, 1);
    EXPECT_EQ(whole->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(whole->mLastSizeCancelled, 10);
    EXPECT_FALSE(whole->mCancelPending);
    EXPECT_TRUE(whole->mCancelBetIds.empty());
    EXPECT_EQ(wallet(), 100);

    // A back at 3.0 with 4 traded there and nothing ahead: the rest goes.
    script(kSoccer, withOthers(runner(11, {}, {}, {})));
    poll(soccer);
    back("11-0", "3.0", "10");
    const long long id = 2;
    EXPECT_EQ(wallet(), 90);
    script(kSoccer, withOthers(runner(11, {}, {}, {{3.0, 4}})));
    poll(soccer);
    EXPECT_EQ(record(soccer, id).status, 5);
    const std::shared_ptr<pelkBetTools> rest = cancel(id);
    ASSERT_NE(rest, nullptr);
    poll(soccer);
    const pelkBet bet = record(soccer, id);
    EXPECT_EQ(bet.status, 3);
    EXPECT_EQ(bet.size, 4);
    EXPECT_EQ(bet.matchedSize, 4);
    EXPECT_EQ(gSimulatedCancels.load(), 2);
    EXPECT_EQ(rest->mCancelCount, 1);
    EXPECT_EQ(rest->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(rest->mLastSizeCancelled, 6);
    EXPECT_EQ(rest->mCancelMatchedSize, 4);
    EXPECT_FALSE(rest->mCancelPending);
    EXPECT_EQ(wallet(), 96);
}
