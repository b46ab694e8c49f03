// The trading tools end to end when the exchange's connection fails: an
// order whose outcome is unknown is never sent again (nor taken as refused
// while no book can be read), a failed cancellation is not repeated on its
// own, and a cancel or change that cannot be sent at all is told.
#include <algorithm>
#include <thread>

#include "tests/trading/tools_e2e_fixture.h"

#include "market/bet_id.h"
#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class ToolsFaults : public ToolsE2E {
protected:
    void back()
    {
        const std::string reply =
            ovtrading::betRunner("900", "1", "11-0", "back", "4.0", "10", "0", false);
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    }

    // One tools tick and its sender runs, with no book read.
    void tickAlone()
    {
        {
            pelkLockHold hold(market->marketLock, "e2e");
            ovtrading::checkTools(market);
        }
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
    }

    // The store's status of the bet (-1: not held).
    int stored(const std::string& betId)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(std::stoll(betId));
        return found == market->bets->betsById.end() ? -1 : found->second->status;
    }
};

TEST_F(ToolsFaults, PlacementAcceptedThenConnectionClosedIsNotSentAgain)
{
    stopLoss();
    exchange.faults(R"({"op":"placeOrders","kind":"close","when":"after"})");
    back();
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 10@4"});
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 1u);
    // The next polls link the instruction to the bet the exchange holds.
    fill(ids[0], 10);
    EXPECT_EQ(settle(), Sent{});
    {
        pelkLockHold hold(market->marketLock, "e2e");
        bool linked = false;
        for (const auto& tool : market->tools)
            linked = linked || std::to_string(tool->mBetId) == ids[0];
        EXPECT_TRUE(linked);
    }
    // Its stop loss is armed on that bet.
    ltp(11, 4.2);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@4.2"});
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(operations(), (Sent{"placeOrders 11 BACK 10@4", "placeOrders 11 LAY 10@4.2"}));
}

// A lost placement reply is evidence of nothing: while the book reads fail
// the closing bet may stand, however long that lasts, so the stop sends no
// second one; the first read that lists it settles it.
TEST_F(ToolsFaults, StopsClosingBetOfUnknownOutcomeIsNotSentAgainWhileReadsFail)
{
    stopLoss();
    back();
    EXPECT_EQ(step().size(), 1u);
    fill(betIds().back(), 10);
    EXPECT_EQ(settle(), Sent{});
    exchange.faults(
        R"({"faults":[{"op":"placeOrders","kind":"close","when":"after"},)"
        R"({"op":"listMarketBook","kind":"status","status":503,"skip":1,"times":40}]})");
    ltp(11, 4.2);
    EXPECT_EQ(step(), Sent{"placeOrders 11 LAY 10@4.2"});
    for (int i = 0; i < 10; ++i) {
        advance(3);
        EXPECT_EQ(step(), Sent{}) << "after " << 3 * (i + 1) << " s";
    }
    exchange.faults(R"({"clear":true})");
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(betIds().size(), 2u);
    EXPECT_EQ(executable(), 1);
    advance(3);
    EXPECT_EQ(settle(), Sent{});  // linked: the stop is done
}

// The same for a drip feed: a slice whose reply was lost holds the next one
// until a read settles it, so the feed never stakes beyond its total.
TEST_F(ToolsFaults, DripFeedSliceOfUnknownOutcomeHoldsTheNextWhileReadsFail)
{
    ltp(11, 3.0);
    step();
    exchange.faults(R"({"faults":[{"op":"placeOrders","kind":"close","when":"after"},)"
                    R"({"op":"listMarketBook","kind":"status","status":503,"times":40}]})");
    OVDripFeed feed;
    feed.setActive(true);
    feed.setRunner("11-0");
    feed.setBackOrLay("back");
    feed.setAmount("30");
    feed.setTotal("60");
    feed.setSecond("0");
    ovtrading::betRunnerDripFeed("900", "1", feed);
    EXPECT_EQ(step(), Sent{"placeOrders 11 BACK 30@3"});
    fill(betIds().back(), 30);
    for (int i = 0; i < 10; ++i) {
        advance(3);
        EXPECT_EQ(step(), Sent{}) << "after " << 3 * (i + 1) << " s";
    }
    exchange.faults(R"({"clear":true})");
    settle();
    double staked = 0;
    for (const std::string& id : betIds())
        staked += AsDouble(order(id, "sizeMatched")) + AsDouble(order(id, "sizeRemaining"));
    EXPECT_EQ(staked, 60);
}

// An auto hedge whose reply was lost while the book reads fail: the hedge
// may stand, so no interval places a second one, and its store entry waits
// for it until a read settles it (the switch to training is refused
// meanwhile: tests/app/training_refused_order_may_land_test.cpp).
TEST_F(ToolsFaults, AutoHedgeOfUnknownOutcomeIsNotSentAgainWhileReadsFail)
{
    back();
    EXPECT_EQ(step().size(), 1u);
    fill(betIds().back(), 10);
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge(true);
    exchange.faults(
        R"({"faults":[{"op":"placeOrders","kind":"close","when":"after"},)"
        R"({"op":"listMarketBook","kind":"status","status":503,"skip":1,"times":40}]})");
    advance(3570);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    for (int i = 0; i < 10; ++i) {
        advance(3);
        EXPECT_EQ(step(), Sent{}) << "after " << 3 * (i + 1) << " s";
    }
    EXPECT_EQ(entriesOnTheirWay(), 1u);
    // Once a read shows the hedge standing unmatched, the resubmit interval
    // (long past) moves it: one cancel and one new hedge, never a second one.
    exchange.faults(R"({"clear":true})");
    const Sent resubmitted = settle();
    ASSERT_EQ(resubmitted.size(), 2u);
    EXPECT_EQ(resubmitted[0], "cancelOrders " + betIds()[1]);
    EXPECT_EQ(resubmitted[1], "placeOrders 11 LAY 13.33@3");
    EXPECT_EQ(exchange.count("placeOrders", "requests"), 3);
    EXPECT_EQ(executable(), 1);
}

TEST_F(ToolsFaults, FailedCancellationIsNotRepeatedUntilAskedAgain)
{
    back();
    EXPECT_EQ(step(), Sent{"placeOrders 11 BACK 10@4"});
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 1u);
    exchange.faults(R"({"op":"cancelOrders","kind":"status","status":503})");
    std::string reply = ovtrading::cancelBet("900", "1", betIdToString(std::stoll(ids[0])));
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    std::shared_ptr<pelkBetTools> cancel;
    {
        pelkLockHold hold(market->marketLock, "e2e");
        for (const auto& tool : market->tools)
            if (!tool->mCancelBetIds.empty())
                cancel = tool;
    }
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(exchange.count("cancelOrders", "requests"), 1);
    EXPECT_EQ(cancel->mCancelCount, 1);
    EXPECT_FALSE(cancel->mCancelPending);
    EXPECT_EQ(order(ids[0], "status"), "EXECUTABLE");
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(std::stoll(ids[0]));
        ASSERT_NE(found, market->bets->betsById.end());
        EXPECT_EQ(found->second->status, 4);
    }
    // Asked again, it goes once.
    reply = ovtrading::cancelBet("900", "1", betIdToString(std::stoll(ids[0])));
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_EQ(settle(), Sent{"cancelOrders " + ids[0]});
    EXPECT_EQ(order(ids[0], "status"), "EXECUTION_COMPLETE");
    EXPECT_EQ(executable(), 0);
}

TEST_F(ToolsFaults, RefusedPlacementIsSentThreeTimesInAll)
{
    exchange.orders(R"({"refuse":5})");
    back();
    EXPECT_EQ(settle(), (Sent{"placeOrders 11 BACK 10@4", "placeOrders 11 BACK 10@4",
                              "placeOrders 11 BACK 10@4"}));
    EXPECT_EQ(settle(), Sent{});
    EXPECT_EQ(executable(), 0);
}

TEST_F(ToolsFaults, DripFeedSliceOfUnknownOutcomeHoldsTheNextUntilItLinks)
{
    ltp(11, 3.0);
    step();
    exchange.faults(R"({"op":"placeOrders","kind":"close","when":"after"})");
    dripFeed();
    EXPECT_EQ(step(), Sent{"placeOrders 11 BACK 30@3"});
    // Filled before any poll saw it: one next slice, once the lost one links.
    const std::vector<std::string> ids = betIds();
    ASSERT_EQ(ids.size(), 1u);
    fill(ids[0], 30);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 BACK 30@3"});
    EXPECT_EQ(betIds().size(), 2u);
}

TEST_F(ToolsFaults, FailedHedgeCancellationPlacesNoSecondHedge)
{
    back();
    EXPECT_EQ(step().size(), 1u);
    fill(betIds().back(), 10);
    ltp(11, 3.0);
    EXPECT_EQ(settle(), Sent{});
    autoHedge(true);
    advance(3570);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 13.33@3"});
    const std::string hedge = betIds().back();
    exchange.faults(R"({"op":"cancelOrders","kind":"status","status":503})");
    ltp(11, 3.05);
    advance(11);
    EXPECT_EQ(settle(), Sent{});  // the cancellation failed on its way
    EXPECT_EQ(exchange.count("cancelOrders", "requests"), 1);
    EXPECT_EQ(order(hedge, "status"), "EXECUTABLE");
    EXPECT_EQ(betIds().size(), 2u);
    // The open hedge is given back: the next interval tries again.
    advance(11);
    EXPECT_EQ(settle(), (Sent{"cancelOrders " + hedge, "placeOrders 11 LAY 13.11@3.05"}));
    EXPECT_EQ(executable(), 1);
}

// A slow exchange holds every pooled request for readers: a cancel and a
// price change the user asks for cannot go. Each is told in the bets view,
// the bets stay live in the store and at the exchange, nothing is left
// waiting for an outcome; asked again once a request is free, each goes once.
TEST_F(ToolsFaults, CancelAndChangeThatCannotBeSentAreToldThenGoOnce)
{
    back();
    EXPECT_EQ(step().size(), 1u);
    const std::string cancelled = betIds().back();
    std::string reply = ovtrading::betRunner("900", "1", "12-0", "back", "3.0", "5", "0", false);
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    EXPECT_EQ(step().size(), 1u);
    const std::string moved = betIds().back();
    EXPECT_EQ(settle(), Sent{});
    const size_t sentBefore = operations().size();

    exchange.faults(R"({"op":"getAccountFunds","kind":"hold","times":)"
                    + std::to_string(pelkBetfairNg::kPoolSize) + "}");
    std::vector<std::thread> readers;
    for (int i = 0; i < pelkBetfairNg::kPoolSize; ++i)
        readers.emplace_back([this] {
            int result = 0;
            int errorCode = 0;
            std::string errorText;
            client->getWallet(1, result, errorCode, errorText);
        });
    const bool held = holding("getAccountFunds", pelkBetfairNg::kPoolSize);
    EXPECT_TRUE(held);
    if (held) {
        reply = ovtrading::cancelBet("900", "1", betIdToString(std::stoll(cancelled)));
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        reply = ovtrading::repriceBet("900", "1", betIdToString(std::stoll(moved)), "3.5", "5");
        ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        tickAlone();
    }
    exchange.release();
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_TRUE(held);

    EXPECT_EQ(operations().size(), sentBefore);
    const std::string bets = told();
    // Each line under its bet's runner, naming the bet's terms.
    const std::string cancelLine = "[11-0] " + std::to_string(std::stoll(cancelled))
                                   + ": Cancel of Back 10.00 at 4.00 not sent (the exchange was "
                                     "busy or out of reach, or the session logged out); the bet "
                                     "stays\n";
    EXPECT_NE(bets.find(cancelLine), std::string::npos) << bets;
    const std::string changeLine =
        "[12-0] " + std::to_string(std::stoll(moved)) + ": Change to Back 5.00 at 3.50 not sent";
    EXPECT_NE(bets.find(changeLine), std::string::npos) << bets;
    EXPECT_EQ(settle(), Sent{});  // nothing tried again behind the user's back
    EXPECT_EQ(instructions(), 0u);
    // No entry of the change left "in progress"; both bets stand as they were.
    EXPECT_EQ(entriesOnTheirWay(), 0u);
    EXPECT_EQ(storedPrice(moved), 3.0);
    for (const std::string& id : {cancelled, moved}) {
        EXPECT_EQ(stored(id), 4) << id;
        EXPECT_EQ(order(id, "status"), "EXECUTABLE") << id;
    }

    reply = ovtrading::cancelBet("900", "1", betIdToString(std::stoll(cancelled)));
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    reply = ovtrading::repriceBet("900", "1", betIdToString(std::stoll(moved)), "3.5", "5");
    ASSERT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
    Sent sent = settle();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (Sent{"cancelOrders " + cancelled, "replaceOrders " + moved + "->3.5"}));
    EXPECT_EQ(executable(), 1);
    EXPECT_EQ(instructions(), 0u);
}

}  // namespace
