// Small-stake placement against the test exchange (minimum stake 2): the
// three steps with their bodies as the exchange received them, the
// deadlines while each reply is held, rounding, and how each outcome ends.
#include "foundation/clock.h"
#include "tests/exchange/order_batches_fixture.h"

namespace {

// The search is for exact text, so the spacing and the two decimals written in an expected part
// must match the body as well as the values.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Fixture for the small-stake tests. The helpers build flagged instructions, read the locked state
// of a running one, and ask the test exchange what it holds, so a test can compare the client's
// view with the exchange's.
class SmallStake : public OrderBatchTest {
protected:
    // Side 0 reaches the exchange as BACK and side 1 as LAY. Stake comes before price in the
    // argument list, and both are doubles, so the compiler would not notice a swap.
    pelkBetTools* small(int side, double stake, double price)
    {
        pelkBetTools* made = tool(12, side, stake, price);
        made->mSmallStake = true;
        return made;
    }

    // The deadline of `bet`'s entry read under the store's locks.
    time_t deadline(pelkMarket* market, pelkBetTools* bet)
    {
        // The order is market, then bets, then progressLock, with release in reverse. The entry is
        // read while the sending thread may be changing it, so a reader must hold these locks, and
        // taking them in another order than other users of the store could deadlock.
        market->lock();
        market->bets->lock();
        market->bets->progressLock.lock();
        const time_t at = bet->mInProgress.deadline;
        market->bets->progressLock.unlock();
        market->bets->unlock();
        market->unlock();
        return at;
    }

    // Every instruction ends reported and no longer small.
    static void expectEnded(const pelkBetTools* bet)
    {
        // Holds for success, failure and unknown outcome alike: the flag is cleared and a deadline
        // of 0 shows that no step is still being timed.
        EXPECT_FALSE(bet->mSmallStake);
        EXPECT_EQ(bet->mInProgress.deadline, 0);
    }

    // Reads one member of a bet as the exchange holds it and turns its text into a number,
    // independent of what the client stored.
    double held(const std::string& id, const std::string& member)
    {
        return AsDouble(heldMember(id, member));
    }

    // What the exchange still offers of all its bets together.
    double remaining()
    {
        // The sum runs over all bets the exchange holds, including those left by an earlier part
        // of the same test, so 0 means that no auxiliary bet is left open either.
        double left = 0;
        for (const std::string& id : heldBets())
            left += held(id, "sizeRemaining");
        return left;
    }
};

// Holds each reply in turn to look at the deadline while that step is running. With an in-play
// delay of 5 the allowances shrink step by step: 3 * 5 + 50 = 65 seconds for the placement, 2 * 5
// + 40 = 50 for the cut, and 5 + 30 = 35 for the move.
TEST_F(SmallStake, BackOfHalfThroughItsThreeStepsAndTheirDeadlines)
{
    pelkMarket* market = follow();
    market->lock();
    // The delay enters each deadline, so it has to be set before the placement starts.
    market->mInPlayDelay.store(5);
    market->unlock();
    // With the clock frozen the deadlines can be compared exactly, however long the test takes to
    // reach each step.
    pelkClock::freezeAtSeconds(1'800'000'000);
    pelkBetTools* bet = small(0, 0.50, 4.0);
    bet->mTickOffset = true;
    // The holds are registered before the sender starts. Registered later, a reply could pass
    // before the test had seen its step.
    for (const char* op : {"placeOrders", "cancelOrders", "replaceOrders"})
        exchange.faults(std::string("{\"op\":\"") + op + "\",\"kind\":\"hold\"}");
    int result = -99;
    // The call blocks while a reply is held, so it needs its own thread. Its result is read only
    // after the join.
    std::thread sender([&] { result = client->placeBetsNewSmall({bet}); });
    const struct {
        const char* op;
        time_t deadline;
    } steps[] = {
        {"placeOrders", 3 * 5 + 50}, {"cancelOrders", 2 * 5 + 40}, {"replaceOrders", 5 + 30}};
    for (const auto& step : steps) {
        // Waiting for one request in flight proves that the step has been sent and its reply is
        // being held, so the deadline read next belongs to this step and not to the one before.
        ASSERT_TRUE(eventually([&] { return exchange.count(step.op, "in_flight") == 1; }))
            << step.op;
        EXPECT_EQ(deadline(market, bet), 1'800'000'000 + step.deadline) << step.op;
        // Letting this reply go allows the client to start the next step, which the next pass
        // waits for.
        exchange.release(std::string("{\"op\":\"") + step.op + "\"}");
    }
    sender.join();
    pelkClock::useRealTime();
    EXPECT_EQ(result, 0);
    // The auxiliary bet carries the minimum stake of 2, not the wanted 0.50. A back bet at 1000,
    // the top of the price range, asks for the best possible odds and so is unlikely to match
    // before it is cut.
    EXPECT_TRUE(
        contains(bodiesOf("placeOrders").at(0),
                 "\"side\": \"BACK\", \"limitOrder\": { \"size\": 2.00, \"price\": 1000.00"))
        << bodiesOf("placeOrders").at(0);
    // The cut takes off what exceeds the wanted stake: 2.00 - 0.50 = 1.50, which leaves 0.50
    // standing.
    EXPECT_TRUE(contains(bodiesOf("cancelOrders").at(0), "\"sizeReduction\": 1.50"))
        << bodiesOf("cancelOrders").at(0);
    // Only now does the bet go to the price that was asked for, with the reduced size.
    EXPECT_TRUE(contains(bodiesOf("replaceOrders").at(0), "\"newPrice\": 4.00"))
        << bodiesOf("replaceOrders").at(0);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_GT(bet->mPlacedBetId, 0);
    // Replacing gives the bet a new id, so the final bet is looked up by the id the instruction
    // ended with, not by that of the auxiliary bet.
    const std::string moved = std::to_string(bet->mPlacedBetId);
    EXPECT_EQ(held(moved, "price"), 4.0);
    EXPECT_EQ(held(moved, "sizeRemaining"), 0.5);
    // The in-progress entry must name the moved bet too, or code that searches by the entry would
    // find the replaced one.
    EXPECT_EQ(bet->mInProgress.betId, bet->mPlacedBetId);
    // The moved bet carries on the auxiliary bet's line: the placement's
    // result hands the tools both.
    EXPECT_GT(bet->mPlacedFromBetId, 0);
    EXPECT_NE(bet->mPlacedFromBetId, bet->mPlacedBetId);
    EXPECT_TRUE(bet->mTickOffset);
    expectEnded(bet);
}

// The lay side mirrors the back: the auxiliary bet waits at 1.01, the bottom of the price range,
// where a lay is least likely to match.
TEST_F(SmallStake, LayRoundedPlacedAtTheLowestPrice)
{
    follow();
    // The stake is rounded to two decimals before the steps are worked out: 1.2345 becomes 1.23,
    // so the cut is 2.00 - 1.23 = 0.77.
    pelkBetTools* bet = small(1, 1.2345, 3.0);
    EXPECT_EQ(client->placeBetsNewSmall({bet}), 0);
    EXPECT_EQ(bet->mStake, 1.23);
    EXPECT_TRUE(contains(bodiesOf("placeOrders").at(0),
                         "\"side\": \"LAY\", \"limitOrder\": { \"size\": 2.00, \"price\": 1.01"));
    EXPECT_TRUE(contains(bodiesOf("cancelOrders").at(0), "\"sizeReduction\": 0.77"));
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(held(std::to_string(bet->mPlacedBetId), "sizeRemaining"), 1.23);
    expectEnded(bet);
}

// When no cut succeeds there is nothing to reprice, so the replacement is skipped and a second
// cancel removes the whole auxiliary bets.
TEST_F(SmallStake, EveryCutFailingCancelsTheAuxiliaryBetsInFull)
{
    follow();
    pelkBetTools* a = small(0, 0.5, 4.0);
    pelkBetTools* b = small(1, 1.0, 3.0);
    // The scripted reply answers the first cancel only. The second reaches the exchange itself,
    // which is why nothing remains afterwards.
    scriptReply("cancelOrders",
                R"({"status":"FAILURE","errorCode":"ERROR_IN_ORDER","marketId":"1.500",)"
                R"("instructionReports":[]})");
    // The call returns 0 although both instructions fail: the outcome of an instruction is in its
    // own status, not in the return value.
    EXPECT_EQ(client->placeBetsNewSmall({a, b}), 0);
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"placeOrders", "cancelOrders", "cancelOrders"}));
    EXPECT_EQ(a->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(b->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(a->mPlacedBetId, 0);
    EXPECT_EQ(remaining(), 0);
    expectEnded(a);
    expectEnded(b);
}

// Instructions of one batch part ways after the cut: the one that was cut is moved first, and the
// other is then cancelled in full.
TEST_F(SmallStake, MixedCutsRepriceOneThenCancelTheOther)
{
    follow();
    pelkBetTools* a = small(0, 0.5, 4.0);
    pelkBetTools* b = small(0, 1.0, 5.0);
    // The index counts from 0, so this fault hits the cut of b and leaves that of a alone.
    exchange.faults(R"({"op":"cancelOrders","kind":"timeout","instructions":[1]})");
    EXPECT_EQ(client->placeBetsNewSmall({a, b}), 0);
    EXPECT_EQ(operations(), (std::vector<std::string>{"placeOrders", "cancelOrders",
                                                      "replaceOrders", "cancelOrders"}));
    EXPECT_EQ(a->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(b->mPlaceStatus, pelkOrderStatus::failed);  // its whole auxiliary bet was cancelled
    // Only the 0.5 of a is left. Had the auxiliary bet of b survived, its 2.00 would be in the
    // sum.
    EXPECT_EQ(remaining(), 0.5);
    expectEnded(a);
    expectEnded(b);
}

// Rounding decides the path. Both 1.995 and 1.999 become 2.00, which meets the minimum, so they
// are placed as normal bets at their own prices. 0.004 becomes 0.00 and fails without being sent.
TEST_F(SmallStake, RoundingFirst)
{
    follow();
    pelkBetTools* low = small(0, 1.995, 4.0);
    pelkBetTools* high = small(0, 1.999, 4.5);
    pelkBetTools* nothing = small(0, 0.004, 4.0);
    EXPECT_EQ(client->placeBetsNewSmall({low, nothing, high}), 0);
    // A single request shows that no cut or move follows for stakes that reach the minimum.
    EXPECT_EQ(operations(), std::vector<std::string>{"placeOrders"});
    const std::string body = bodiesOf("placeOrders").at(0);
    EXPECT_TRUE(contains(body, "\"size\": 2.00, \"price\": 4.00")) << body;
    EXPECT_TRUE(contains(body, "\"size\": 2.00, \"price\": 4.50")) << body;
    // A list that opens with a comma would not be valid JSON.
    EXPECT_FALSE(contains(body, "[ ,")) << body;
    EXPECT_EQ(exchange.count("placeOrders", "refused"), 0);
    EXPECT_EQ(low->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(high->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(nothing->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(low->mStake, 2.0);
    for (pelkBetTools* bet : {low, high, nothing})
        expectEnded(bet);
    // The normal placements are in the store as placeBetsNew leaves them.
    pelkMarket* market = follow();
    market->lock();
    EXPECT_NE(market->betFind(low->mPlacedBetId, false), nullptr);
    market->unlock();

    // The reset clears the recorded requests, so the count below covers only the call that
    // follows.
    exchange.reset();
    pelkBetTools* alone = small(0, 0.004, 4.0);
    EXPECT_EQ(client->placeBetsNewSmall({alone}), 0);
    // With the only instruction rounded away, the batch is empty and no request goes out at all.
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(alone->mPlaceStatus, pelkOrderStatus::failed);
}

// One row of the outcome table each.
TEST_F(SmallStake, OutcomeTable)
{
    follow();
    // Placement refused as a whole: nothing stands.
    exchange.orders(R"({"refuse":1})");
    pelkBetTools* refused = small(0, 0.5, 4.0);
    EXPECT_EQ(client->placeBetsNewSmall({refused}), 0);
    EXPECT_EQ(operations(), std::vector<std::string>{"placeOrders"});
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_FALSE(refused->mPlaceOutcomeUnknown);
    expectEnded(refused);

    // Replacement 8: cancelled, not placed again.
    exchange.reset();
    pelkBetTools* cancelledOnly = small(0, 0.5, 4.0);
    // The refused placement above created no bet, so this row's auxiliary bet gets the first id.
    // The scripted reply has to name it to be matched to the instruction.
    const std::string next = "300000000001";  // the exchange's first bet id
    scriptReply(
        "replaceOrders",
        R"({"status":"PROCESSED_WITH_ERRORS","marketId":"1.500",)"
        R"("instructionReports":[{"status":"FAILURE","errorCode":"BET_TAKEN_OR_LAPSED",)"
        R"("cancelInstructionReport":{"status":"SUCCESS","instruction":{"betId":")"
            + next + R"("},"sizeCancelled":0.5},"placeInstructionReport":{"status":"FAILURE"}}]})");
    EXPECT_EQ(client->placeBetsNewSmall({cancelledOnly}), 0);
    // No full cancel follows, because the reply already reports the remaining 0.5 as cancelled.
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"placeOrders", "cancelOrders", "replaceOrders"}));
    EXPECT_EQ(cancelledOnly->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(cancelledOnly->mPlacedBetId, 0);
    expectEnded(cancelledOnly);

    // Reprice refused (4), the full cancel takes the rest: nothing stands.
    exchange.reset();
    pelkBetTools* notMoved = small(0, 0.5, 4.0);
    scriptReply("replaceOrders",
                R"({"status":"FAILURE","errorCode":"MARKET_SUSPENDED","marketId":"1.500",)"
                R"("instructionReports":[]})");
    EXPECT_EQ(client->placeBetsNewSmall({notMoved}), 0);
    // Here the refused move leaves the bet standing, so a fourth request cancels it. That one is
    // not scripted and takes effect on the exchange.
    EXPECT_EQ(operations(), (std::vector<std::string>{"placeOrders", "cancelOrders",
                                                      "replaceOrders", "cancelOrders"}));
    EXPECT_EQ(notMoved->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(remaining(), 0.5);  // the row before's bet, which its scripted reply left
    expectEnded(notMoved);
}

// The two scripted replies are used in order: the first refuses the cut, the second accepts the
// full cancel but reports 0.0 cancelled. The client therefore cannot tell from the replies what
// became of the bet, and asks for the current orders.
TEST_F(SmallStake, FullCancelThatCancelledNothingLeavesItMarked)
{
    follow();
    pelkBetTools* bet = small(0, 0.5, 4.0);
    const std::string aux = "300000000001";
    scriptReply("cancelOrders",
                R"({"status":"FAILURE","errorCode":"ERROR_IN_ORDER","marketId":"1.500",)"
                R"("instructionReports":[]})");
    scriptReply("cancelOrders",
                R"({"status":"SUCCESS","marketId":"1.500","instructionReports":[{"status":)"
                R"("SUCCESS","instruction":{"betId":")"
                    + aux + R"("},"sizeCancelled":0.0}]})");
    EXPECT_EQ(client->placeBetsNewSmall({bet}), 0);
    // The auxiliary bet is read back: it stands, nothing of it matched.
    EXPECT_EQ(operations(), (std::vector<std::string>{"placeOrders", "cancelOrders", "cancelOrders",
                                                      "listCurrentOrders"}));
    // The status stays queued and the outcome is marked unknown, because calling it failed would
    // hide a bet that still stands at the exchange. The entry is ended all the same.
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::queued);
    EXPECT_TRUE(bet->mPlaceOutcomeUnknown);
    EXPECT_EQ(bet->mPlacedBetId, 0);
    expectEnded(bet);
}

TEST_F(SmallStake, NotLoggedInSendsNothing)
{
    follow();
    pelkBetTools* bet = small(0, 0.5, 4.0);
    ASSERT_EQ(client->logout(), 0);
    // Drops the requests made so far, the logout among them, so that the count of 0 speaks for the
    // placement alone.
    exchange.reset();
    // Unlike a refusal by the exchange, a missing login makes the call itself return -1, and the
    // instruction still ends as failed.
    EXPECT_EQ(client->placeBetsNewSmall({bet}), -1);
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::failed);
    expectEnded(bet);
}

TEST_F(SmallStake, TrainingPlacesTheStakeAsItIs)
{
    installFakeSimulator();
    gBetSimulator = true;
    follow();
    pelkBetTools* bet = small(0, 0.5, 4.0);
    exchange.reset();
    EXPECT_EQ(client->placeBetsNewSmall({bet}), 0);
    // The whole list of calls is compared: one placement, with no cut or move, since the simulator
    // is handed the small stake directly.
    EXPECT_EQ(simulator().calls, std::vector<std::string>{"place " + std::to_string(bet->mToolId)});
    EXPECT_EQ(bet->mStake, 0.5);
    EXPECT_EQ(bet->mPrice, 4.0);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(requests(), 0);
    EXPECT_FALSE(bet->mSmallStake);
}

}  // namespace
