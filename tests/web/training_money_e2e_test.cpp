// A trainee's session through the server's commands, the wallet and the
// bets checked against figures worked out by hand: place, change, cancel,
// refusals answered at the click, settlement, and a round trip through
// trading that brings nothing back. The simulator fills every bet; the
// test exchange sees no order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "trading/order_calls.h"
#include "trading/order_senders.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "trading/sender_runs.h"
#include "trading/store_locks.h"
#include "market/bet_id.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "tests/web/commands_e2e_fixture.h"

namespace {

using tradingcommands::kOk;
using tradingcommands::Outcome;

class TrainingMoneyE2E : public tradingcommands::CommandsEndToEnd {
protected:
    void SetUp() override
    {
        CommandsEndToEnd::SetUp();
        simulator::instance();
        gApp.setTrainingWallet(100.0);
    }
    void afterSenders() override
    {
        OVOrderCalls::uninstall();
        for (const char* operation :
             {"placeOrders", "cancelOrders", "replaceOrders", "updateOrders"})
            EXPECT_EQ(exchange.count(operation, "requests"),
                      std::string(operation) == "placeOrders" ? realPlacements : 0)
                << operation;
    }

    Outcome mode(const std::string& name)
    {
        return run(&OVHandler::setOperatingMode, {"operatingMode=" + name});
    }
    // One tools tick, every sender run it started, then a poll.
    void tickSendPoll()
    {
        tickAndSend();
        if (!HasFatalFailure())
            poll();
    }
    Outcome bet(const std::string& runner, const std::string& side, const std::string& price,
                const std::string& amount)
    {
        return run(&OVHandler::betRunner,
                   {"Exchange=1", "Market=900", "RunnerId=" + runner, "BackOrLayOrHedge=" + side,
                    "Price=" + price, "Amount=" + amount, "StakeSetIndex=0", "KeepInPlay=false"});
    }
    // The bet of the store at that runner, side and status (0 when none).
    long long betAt(const std::string& runner, int side, int state)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        for (const auto& [id, held] : market->bets->betsById)
            if (held->selectionId == runner && held->betType == side && held->status == state)
                return id;
        return 0;
    }
    pelkBet record(long long betId)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(betId);
        if (found == market->bets->betsById.end()) {
            pelkBet none;
            none.status = -1;
            return none;
        }
        return *found->second;
    }
    size_t records()
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        return market->bets->betsById.size();
    }
    static double wallet() { return gApp.getTrainingWallet(); }
    // The waiting stake of the runner's backs at `price`.
    double waitingBacks(const std::string& runner, double price)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        double stake = 0;
        for (const auto& [id, held] : market->bets->betsById)
            if (held->selectionId == runner && held->betType == 0 && held->status == 4
                && held->price == price)
                stake += held->unmatchedSize;
        return stake;
    }
    // Entries in progress that no bet stands for: the rows the bet lists
    // show "in progress".
    size_t unlinkedInProgress()
    {
        OVStoreLocks locks(*market, "e2e");
        size_t count = 0;
        for (pelkBetsInProgress* entry : market->bets->inProgress)
            count += entry != nullptr && market->bets->betFind(entry) == nullptr;
        return count;
    }

    int realPlacements = 0;  // placeOrders the test exchange should see
};

// The mode the place sender's call switches to before it reaches the
// exchange client: the switch lands between the sender's take and its send.
std::string gSwitchTo;
std::string gSwitchAnswer;

int switchThenPlace(const std::vector<pelkBetTools*>& tools)
{
    std::string mode = gSwitchTo;
    gSwitchAnswer = gApp.setOperatingMode(mode) + "|" + mode;
    return pelkBetfairNg::instance()->placeBetsNew(tools);
}

std::string refusal(const std::string& text)
{
    return "<OVR><ErrorCode>-3</ErrorCode><ErrorText>" + text + "</ErrorText></OVR>";
}

TEST_F(TrainingMoneyE2E, PlaceChangeCancelSettleAndARoundTripAddUp)
{
    ASSERT_EQ(mode("training").reply.body,
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><operatingMode>training"
              "</operatingMode></OVR>");
    followMarket();

    // Refused at the click, with the reason; nothing reserved.
    // An off-ladder price text is refused by the command itself, in both modes.
    EXPECT_EQ(bet("11-0", "back", "3.03", "2").reply.body,
              "<OVR><ErrorCode>400</ErrorCode><ErrorText>Price is not on the exchange's price "
              "ladder.</ErrorText></OVR>");
    EXPECT_EQ(bet("11-0", "back", "3.0", "100.01").reply.body,
              refusal("Training bet refused: the training wallet cannot cover it."));
    EXPECT_EQ(wallet(), 100);

    // A back of 10 at 3.0 waits above the best price: 10 reserved.
    EXPECT_EQ(bet("11-0", "back", "3.0", "10").reply.body, kOk);
    tickSendPoll();
    const long long back = betAt("11-0", 0, 4);
    ASSERT_NE(back, 0);
    EXPECT_EQ(wallet(), 90);
    // A lay of 5 at 1.5 on runner 12 waits: if 12 wins the back loses 10
    // and the lay pays 2.5, so 12.5 is reserved.
    EXPECT_EQ(bet("12-0", "lay", "1.5", "5").reply.body, kOk);
    tickSendPoll();
    const long long lay = betAt("12-0", 1, 4);
    ASSERT_NE(lay, 0);
    EXPECT_EQ(wallet(), 87.5);

    // The back moved to 2.0, where 50 is offered: matched in full at 2.0
    // by the next pass. The reserve stays 12.5 (12 wins: -10 - 2.5).
    EXPECT_EQ(
        run(&OVHandler::repriceBet,
            {"Exchange=1", "Market=900", "BetId=" + betIdToString(back), "Price=2.0", "Amount=10"})
            .reply.body,
        kOk);
    tickSendPoll();
    tickSendPoll();
    const pelkBet moved = record(back);
    EXPECT_EQ(moved.status, 3);
    EXPECT_EQ(moved.matchedSize, 10);
    EXPECT_EQ(moved.averagePriceMatched, 2.0);
    EXPECT_EQ(wallet(), 87.5);

    // The lay cancelled: only the back's loss of 10 stays reserved.
    EXPECT_EQ(
        run(&OVHandler::cancelBet, {"Exchange=1", "Market=900", "BetId=" + betIdToString(lay)})
            .reply.body,
        kOk);
    tickSendPoll();
    EXPECT_EQ(record(lay).status, 2);
    EXPECT_EQ(wallet(), 90);

    // Runner 11 wins: the reserve of 10 comes back with the back's 10.
    book(R"("status":"CLOSED")", "WINNER", "LOSER");
    ASSERT_EQ(market->getPrices(), 0);
    ASSERT_EQ(client->getBetHistory(market), 0);
    EXPECT_EQ(record(back).status, 7);
    EXPECT_EQ(record(back).settledProfit, 10);
    EXPECT_EQ(record(lay).status, -1);
    EXPECT_EQ(wallet(), 110);

    // Trading and back: the mode already on is no switch; nothing of
    // training survives the round trip, the wallet stays as settled.
    EXPECT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    EXPECT_EQ(records(), 1u);
    EXPECT_NE(mode("trading").reply.body.find("<operatingMode>trading</operatingMode>"),
              std::string::npos);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(wallet(), 110);
}

// A waiting bet at the switch to trading: its reserve comes back at once
// and it is gone from the store, the simulator and the next training.
TEST_F(TrainingMoneyE2E, SwitchToTradingReturnsTheWaitingBetsReserve)
{
    ASSERT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    followMarket();
    EXPECT_EQ(bet("11-0", "lay", "1.8", "10").reply.body, kOk);  // below the best lay: waits
    tickSendPoll();
    const long long lay = betAt("11-0", 1, 4);
    ASSERT_NE(lay, 0);
    EXPECT_EQ(wallet(), 92);  // 10 * (1.8 - 1)

    EXPECT_NE(mode("trading").reply.body.find("<ErrorCode>0</ErrorCode>"), std::string::npos);
    EXPECT_EQ(wallet(), 100);
    EXPECT_EQ(records(), 0u);
    EXPECT_FALSE(simulator::instance()->cancelBet(lay).has_value());
    ASSERT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    poll();
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(wallet(), 100);
}

// A click the simulator refuses (funds it could not see at the click: the
// market holds a bet that a lay might hedge) shows one line, with the
// simulator's reason, and is sent to the simulator once.
TEST_F(TrainingMoneyE2E, ARefusedClickShowsOneLine)
{
    ASSERT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    followMarket();
    EXPECT_EQ(bet("11-0", "back", "1.8", "10").reply.body, kOk);
    tickSendPoll();
    EXPECT_EQ(wallet(), 90);
    // Matched at the 2.1 on offer: 111.10 lost if 11 wins, the back's 10
    // won, a worst case of 101.10 where 100 would take exactly the wallet.
    EXPECT_EQ(bet("11-0", "lay", "3", "101").reply.body, kOk);
    tickSendPoll();
    EXPECT_EQ(wallet(), 90);
    const std::vector<pelkBetRefusal> noted = market->betRefusals.recent(pelkClock::now());
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].text,
              "Training lay 101.00 at 3.00 refused: the training wallet cannot cover it.");
}

// A switch of mode while the place sender holds a bet: a training bet never
// reaches the exchange, and a real one is placed at the exchange (the switch
// to training is refused). Counted at the test exchange by the tear-down.
TEST_F(TrainingMoneyE2E, ASwitchWhileTheSenderHoldsABetKeepsItInItsOwnMode)
{
    OVOrderCalls calls;
    calls.placeBetsNew = &switchThenPlace;
    OVOrderCalls::install(calls);

    ASSERT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    followMarket();
    gSwitchTo = "trading";
    EXPECT_EQ(bet("11-0", "back", "3.0", "10").reply.body, kOk);
    tickSendPoll();
    EXPECT_EQ(gSwitchAnswer, "|trading");
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(wallet(), 100);

    gSwitchTo = "training";
    EXPECT_EQ(bet("11-0", "back", "3.0", "10").reply.body, kOk);
    tickSendPoll();
    // A real order on its way refuses the switch; the bet stands at the
    // exchange and shows, nothing simulated.
    EXPECT_EQ(gSwitchAnswer,
              "You cannot switch to training mode while you have active unmatched bets.|trading");
    realPlacements = 1;
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(wallet(), 100);
}

// A waiting back of 2 at 6.0 changed to 4 at 7.0 through the command: 4
// wait at 7.0, nothing at 6.0, and no entry is left showing "in progress"
// (checked at once: none has expired meanwhile).
TEST_F(TrainingMoneyE2E, PriceAndStakeChangeStandsWholeAtTheNewPrice)
{
    ASSERT_EQ(mode("training").reply.body.find("<ErrorCode>0</ErrorCode>"), 5u);
    followMarket();
    EXPECT_EQ(bet("11-0", "back", "6.0", "2").reply.body, kOk);
    tickSendPoll();
    const long long back = betAt("11-0", 0, 4);
    ASSERT_NE(back, 0);
    EXPECT_EQ(run(&OVHandler::repriceBet, {"Exchange=1", "Market=900",
                                           "BetId=" + betIdToString(back), "Price=7.0", "Amount=4"})
                  .reply.body,
              kOk);
    tickSendPoll();
    tickSendPoll();
    EXPECT_EQ(waitingBacks("11-0", 6.0), 0);
    EXPECT_EQ(waitingBacks("11-0", 7.0), 4);
    EXPECT_EQ(unlinkedInProgress(), 0u);
    EXPECT_EQ(records(), 2u);  // as at the exchange: the moved bet and the extra stake
    EXPECT_EQ(wallet(), 96);
}

}  // namespace
