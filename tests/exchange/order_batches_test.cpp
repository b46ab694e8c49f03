// The order entry points placeBetsNew, updateBetsNew and cancelBetsNew
// against the test exchange: what they send, when the batches run, how the
// outcomes reach the instructions, and training mode through fakes.
#include "market/order_status.h"
#include "foundation/clock.h"
#include "tests/exchange/order_batches_fixture.h"

namespace {

using Batches = OrderBatchTest;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- placeBetsNew --------------------------------------------------------------------

TEST_F(Batches, PlaceNothingWhenEveryEntryIsNull)
{
    // The count is taken after follow(), so whatever that sends stays out of the comparison. A
    // list of nulls and an empty list both give 0, not an error.
    follow();
    const int before = requests();
    EXPECT_EQ(client->placeBetsNew({nullptr, nullptr}), 0);
    EXPECT_EQ(client->placeBetsNew({}), 0);
    EXPECT_EQ(requests(), before);
}

// With no follow() here, the deadline cannot use a market's own bet delay: it is now + 15 + 9,
// where the next test, whose market has a delay of 5, gets now + 5 + 9.
TEST_F(Batches, PlaceDeadlineWhileInFlightForAMarketNotCached)
{
    // With the clock frozen the deadline and the placed time can be compared exactly, however long
    // the sender thread takes to start.
    pelkClock::freezeAtSeconds(1'800'000'000);
    pelkBetTools* bet = tool(12, 0, 2.004, 4.0);
    // The hold keeps the request unanswered, which opens the window in which the deadline is set.
    // Once placeBetsNew returns it is 0 again.
    exchange.faults(R"({"op":"placeOrders","kind":"hold"})");
    int result = -99;
    std::thread sender([&] { result = client->placeBetsNew({bet}); });
    ASSERT_TRUE(eventually([&] { return exchange.count("placeOrders", "in_flight") == 1; }));
    EXPECT_EQ(bet->mInProgress.deadline, 1'800'000'000 + 15 + 9);
    EXPECT_EQ(bet->mInProgress.pendingPrice, 4.0);
    // The pending size is already the rounded one, 2.004 to 2.00, while the request is still out,
    // so it matches the stake in the body.
    EXPECT_EQ(bet->mInProgress.pendingSize, 2.0);
    EXPECT_EQ(bet->mPlacedTime, 1'800'000'000);
    // The release has to come before the join: the sender is still inside placeBetsNew, waiting
    // for the held reply.
    exchange.release();
    sender.join();
    pelkClock::useRealTime();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bet->mInProgress.deadline, 0);
    // The stake went to two decimals, in the body and the instruction.
    EXPECT_EQ(bet->mStake, 2.0);
    EXPECT_TRUE(contains(bodiesOf("placeOrders").at(0), "\"size\": 2.00, \"price\": 4.00"))
        << bodiesOf("placeOrders").at(0);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_NE(bet->mPlacedBetId, 0);
}

TEST_F(Batches, PlaceDeadlineUsesTheMarketsBetDelayUnderItsLocks)
{
    pelkClock::freezeAtSeconds(1'800'000'000);
    pelkMarket* market = follow();
    // The delay is written under the market's lock before the sender starts, so the placement
    // below reads 5.
    market->lock();
    market->mInPlayDelay.store(5);
    market->unlock();
    pelkBetTools* a = tool(12, 0, 3, 4.0);
    pelkBetTools* b = tool(12, 1, 2, 1.5);
    exchange.faults(R"({"op":"placeOrders","kind":"hold"})");
    // The null between the two instructions is skipped: both real ones get the same deadline and
    // both are placed.
    std::thread sender([&] { client->placeBetsNew({a, nullptr, b}); });
    ASSERT_TRUE(eventually([&] { return exchange.count("placeOrders", "in_flight") == 1; }));
    // The locks are taken from the market down to its bets and then their progress lock, and
    // released in reverse. The request is still held at this point, so the test gets past these
    // lines only if placeBetsNew waits for its reply without keeping one of the three locks;
    // otherwise both threads would wait for each other.
    market->lock();
    market->bets->lock();
    market->bets->progressLock.lock();
    EXPECT_EQ(a->mInProgress.deadline, 1'800'000'000 + 5 + 9);
    EXPECT_EQ(b->mInProgress.deadline, 1'800'000'000 + 5 + 9);
    market->bets->progressLock.unlock();
    market->bets->unlock();
    market->unlock();
    exchange.release();
    sender.join();
    pelkClock::useRealTime();
    EXPECT_EQ(a->mInProgress.deadline, 0);
    EXPECT_EQ(a->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(b->mPlaceStatus, pelkOrderStatus::done);
    // Both placed bets are in the store.
    market->lock();
    // The cached market's store is filled by the placement itself: the bets are looked up with no
    // poll called for in between.
    EXPECT_NE(market->betFind(a->mPlacedBetId, false), nullptr);
    EXPECT_NE(market->betFind(b->mPlacedBetId, false), nullptr);
    market->unlock();
}

// Logged out, the call as a whole gives -1 and the instruction reads notSent. The deadline is 0,
// so the bet does not look as if it were still waiting for a reply.
TEST_F(Batches, PlaceLoggedOutSendsNothing)
{
    pelkBetTools* bet = tool(12, 0, 2, 4.0);
    ASSERT_EQ(client->logout(), 0);
    // Counted after the logout, so that a request made by logging out is not taken for one of the
    // placement's.
    const int before = requests();
    EXPECT_EQ(client->placeBetsNew({bet}), -1);
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::notSent);
    EXPECT_EQ(bet->mInProgress.deadline, 0);
}

// ---- updateBetsNew -----------------------------------------------------------------------

TEST_F(Batches, UpdateExtraStakeFollowsTheReprice)
{
    follow();
    // Stake 10 to 12 and price 3.0 to 3.5: the reprice moves the standing 10, and the added 2.00
    // goes out as a bet of its own.
    pelkBetTools* bet = change(10, 3.0, 12, 3.5);
    // change() has just placed the standing bet at the exchange. The reset drops that from the
    // records, so the operations read below are the update's alone.
    exchange.reset();
    // Long enough that two calls would overlap at the exchange on a loaded machine.
    delayOrders(0.5);
    EXPECT_EQ(client->updateBetsNew({bet}), 0);
    EXPECT_EQ(operations(), (std::vector<std::string>{"replaceOrders", "placeOrders"}));
    const std::vector<std::string> placed = bodiesOf("placeOrders");
    const std::vector<std::string> moved = bodiesOf("replaceOrders");
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_EQ(moved.size(), 1u);
    // At the new price: never at the one the bet leaves.
    EXPECT_TRUE(contains(placed[0], "\"size\": 2.00, \"price\": 3.50")) << placed[0];
    EXPECT_TRUE(contains(moved[0], "\"newPrice\": 3.50")) << moved[0];
    // The stake only grows and the persistence stays 0, so there is neither a reduction nor a
    // persistence change to send.
    EXPECT_TRUE(bodiesOf("cancelOrders").empty());
    EXPECT_TRUE(bodiesOf("updateOrders").empty());
    // Each call takes at least half a second, so a peak of 1 shows that the placement started only
    // after the reprice had been answered.
    EXPECT_EQ(mostInFlight(), 1);
    EXPECT_EQ(bet->mUpdateStatus, pelkOrderStatus::done);
}

TEST_F(Batches, UpdateRepriceWaitsForTheReductionAndThePersistence)
{
    follow();
    // Three changes in one instruction: the stake cut 10 - 8 = 2, persistence 0 to 1, and the
    // price 3.0 to 3.5.
    pelkBetTools* bet = change(10, 3.0, 8, 3.5, 0, 1);
    exchange.reset();
    // Long enough that the two calls overlap at the exchange on a loaded machine.
    delayOrders(0.5);
    EXPECT_EQ(client->updateBetsNew({bet}), 0);
    const std::vector<std::string> names = operations();
    ASSERT_EQ(names.size(), 3u);
    // Only the last place is checked. The reduction and the persistence change run side by side,
    // so either may arrive first.
    EXPECT_EQ(names.back(), "replaceOrders");
    EXPECT_EQ(mostInFlight(), 2);  // the reduction beside the persistence change
    EXPECT_TRUE(contains(bodiesOf("cancelOrders").at(0), "\"sizeReduction\": 2.00"));
    EXPECT_EQ(bet->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet->mUpdateResultSizeCancelled, 2);  // the reduction's, not the reprice's 8
    EXPECT_EQ(bet->mUpdateNewPersistence, 1);
    // The reprice gives the bet a new id. Looking that one up shows that the moved bet carries the
    // earlier changes: 8 left, and the new persistence.
    const std::string moved = std::to_string(bet->mUpdateResultBetId);
    EXPECT_EQ(heldMember(moved, "price"), "3.5");
    EXPECT_EQ(AsDouble(heldMember(moved, "sizeRemaining")), 8);
    EXPECT_EQ(heldMember(moved, "persistenceType"), "PERSIST");
}

TEST_F(Batches, UpdateOutcomesAreAppliedInTheBatchesOrder)
{
    follow();
    // The reprice refused (no such bet): no extra stake placed beside it.
    pelkBetTools* failing = change(10, 3.0, 12, 3.5);
    // An id that the exchange does not hold makes the reprice fail. The extra 12 - 10 = 2 depends
    // on it and is then dropped, which the extra bet id of 0 below confirms.
    failing->mUpdateBetId = 123456789;
    // Everything done: the reprice's new bet id stands over the extra stake's.
    pelkBetTools* done = change(4, 5.0, 6, 5.5, 0, 1);
    exchange.reset();
    EXPECT_EQ(client->updateBetsNew({failing, done}), 0);
    EXPECT_EQ(failing->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(failing->mUpdateExtraBetId, 0);
    const std::vector<std::string> placed = bodiesOf("placeOrders");
    ASSERT_EQ(placed.size(), 1u);  // the other's extra stake alone
    EXPECT_TRUE(contains(placed[0], "\"size\": 2.00, \"price\": 5.50")) << placed[0];
    EXPECT_EQ(done->mUpdateStatus, pelkOrderStatus::done);
    const std::string moved = std::to_string(done->mUpdateResultBetId);
    EXPECT_EQ(heldMember(moved, "price"), "5.5");
    EXPECT_EQ(done->mUpdateResultPrice, 5.5);
    // The size tells the two bets apart, as both stand at 5.5: 4 is the moved stake, while the
    // extra 6 - 4 = 2 is a separate bet.
    EXPECT_EQ(done->mUpdateResultSize, 4);
    EXPECT_EQ(done->mUpdateResultSizeCancelled, 4);  // the reprice's: no reduction sent
}

TEST_F(Batches, UpdateThatSendsNothingStartsNoBatch)
{
    follow();
    // The difference is what gets rounded, not the two sizes. 10.006 - 10.004 = 0.002 comes to
    // nothing, although the sizes alone would round to 10.01 and 10.00. The prices 3.0 and 3.001
    // are equal at two decimals.
    pelkBetTools* noise = change(10.006, 3.0, 10.004, 3.001);
    pelkBetTools* same = change(5, 2.0, 5, 2.0, 1, 1);
    const int before = requests();
    EXPECT_EQ(client->updateBetsNew({noise, nullptr, same}), 0);
    EXPECT_EQ(requests(), before);
    // With nothing to send the status is left as it was: such an instruction stays queued and is
    // marked neither done nor failed.
    EXPECT_EQ(noise->mUpdateStatus, pelkOrderStatus::queued);
    EXPECT_EQ(same->mUpdateStatus, pelkOrderStatus::queued);
}

TEST_F(Batches, UpdateLoggedOutGivesMinusOne)
{
    follow();
    // The bet is placed while still logged in, and the update would need a reduction, a
    // persistence change and a reprice. Logged out, none of them goes.
    pelkBetTools* bet = change(10, 3.0, 8, 3.5, 0, 1);
    ASSERT_EQ(client->logout(), 0);
    const int before = requests();
    EXPECT_EQ(client->updateBetsNew({bet}), -1);
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(bet->mUpdateStatus, pelkOrderStatus::notSent);  // certainly not sent
}

// ---- cancelBetsNew --------------------------------------------------------------------

TEST_F(Batches, CancelReductionOrWhole)
{
    follow();
    struct Case {
        double newSize;
        // A closing brace straight after the bet id means that no reduction was sent, so the whole
        // bet is cancelled. Of 5, a new size of 4.99 is a cut of 0.01 and goes as a reduction.
        // 4.995 is a cut too small for two decimals, and 5 and 6 are no cut at all, so these three
        // cancel the whole.
        const char* sent;  // what follows the bet id
    } const cases[] = {{4.995, " }"}, {4.99, ", \"sizeReduction\": 0.01 }"}, {5, " }"}, {6, " }"}};
    for (const Case& c : cases) {
        const std::string id = standing(12, "BACK", 5, 6.0);
        pelkBetTools* bet = tool(12, 0, 5, 6.0);
        bet->mUpdateSize = 5;
        bet->mUpdateNewSize = c.newSize;
        bet->mCancelStatus = pelkOrderStatus::queued;
        // Reset in each round, so that at(0) is the body of this case and not of the first one.
        exchange.reset();
        EXPECT_EQ(client->cancelBetsNew(0, {AsLong(id)}, {bet}), 0);
        EXPECT_TRUE(contains(bodiesOf("cancelOrders").at(0), "\"" + id + "\"" + c.sent))
            << bodiesOf("cancelOrders").at(0);
        EXPECT_EQ(bet->mCancelStatus, pelkOrderStatus::done) << c.newSize;
    }
}

TEST_F(Batches, CancelChunksReadOnlyInsideBothLists)
{
    follow();
    std::vector<long long> ids;
    std::vector<pelkBetTools*> owners;
    for (int i = 0; i < 45; ++i) {
        ids.push_back(AsLong(standing(12, "BACK", 2, 6.0)));
        owners.push_back(tool(12, 0, 2, 6.0));
        owners.back()->mCancelStatus = pelkOrderStatus::queued;
    }
    exchange.reset();
    // The first argument is a position in both lists. Starting at 40 with 45 entries sends 40 to
    // 44 and leaves the earlier owners untouched, as owner 39 shows.
    EXPECT_EQ(client->cancelBetsNew(40, ids, owners), 0);
    ASSERT_EQ(bodiesOf("cancelOrders").size(), 1u);
    const std::string body = bodiesOf("cancelOrders")[0];
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(contains(body, std::to_string(ids[i])), i >= 40) << i;
    for (int i = 40; i < 45; ++i)
        EXPECT_EQ(owners[i]->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(owners[39]->mCancelStatus, pelkOrderStatus::queued);

    // Lists of unequal length: nothing past either is read.
    exchange.reset();
    // 42 instructions against 45 ids: positions 40 and 41 are sent, and ids[42] has no owner and
    // stays out. These bets were already cancelled above, so only the bodies are checked from here
    // on.
    const std::vector<pelkBetTools*> shorter(owners.begin(), owners.begin() + 42);
    EXPECT_EQ(client->cancelBetsNew(40, ids, shorter), 0);
    ASSERT_EQ(bodiesOf("cancelOrders").size(), 1u);
    EXPECT_FALSE(contains(bodiesOf("cancelOrders")[0], std::to_string(ids[42])));
    // The other way round, 41 ids against 45 instructions leave position 40 alone to send.
    const std::vector<long long> fewer(ids.begin(), ids.begin() + 41);
    exchange.reset();
    EXPECT_EQ(client->cancelBetsNew(40, fewer, owners), 0);
    EXPECT_EQ(bodiesOf("cancelOrders").size(), 1u);
    exchange.reset();
    // A start past the end of either list sends nothing and still gives 0: 46 lies beyond both
    // lists of 45, and 43 beyond the 42 instructions.
    EXPECT_EQ(client->cancelBetsNew(46, ids, owners), 0);
    EXPECT_EQ(client->cancelBetsNew(43, ids, shorter), 0);
    EXPECT_TRUE(bodiesOf("cancelOrders").empty());
}

// ---- training mode ------------------------------------------------------------------------

TEST_F(Batches, TrainingPlacement)
{
    installFakeSimulator();
    gBetSimulator = true;
    pelkMarket* market = follow();
    market->lock();
    market->mInPlayDelay.store(5);
    market->unlock();
    // The price of 1000.5 is refused before the simulator is asked: the recorded calls hold only
    // the other instruction.
    pelkBetTools* refused = tool(12, 0, 2, 1000.5);
    pelkBetTools* placed = tool(12, 1, 3, 2.5);
    const int before = requests();
    // Reading the sleeps also empties the record, so this call discards what was slept before the
    // placement.
    virtualClock->sleepsMs();
    EXPECT_EQ(client->placeBetsNew({refused, placed}), 0);
    // The market's delay of 5 s is slept once for the whole batch, not once per instruction.
    EXPECT_EQ(virtualClock->sleepsMs(), std::vector<int64_t>{5000});
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    EXPECT_EQ(placed->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(simulator().calls,
              std::vector<std::string>{"place " + std::to_string(placed->mToolId)});
    EXPECT_EQ(requests(), before);
    market->lock();
    const pelkBet* bet = market->betFind(placed->mPlacedBetId, false);
    ASSERT_NE(bet, nullptr);
    // The store's bet and the instruction point at each other: the bet holds the in-progress id,
    // and the in-progress entry holds the bet id, checked below.
    EXPECT_EQ(bet->toolLink, placed->mInProgress.inProgressId);
    EXPECT_EQ(bet->price, 2.5);
    EXPECT_EQ(bet->matchedSize, 1);
    // The fake simulator matches 1 of the stake of 3, which leaves 3 - 1 = 2 unmatched.
    EXPECT_EQ(bet->unmatchedSize, 2);
    EXPECT_EQ(bet->betType, 1);
    EXPECT_EQ(bet->status, 4);
    market->unlock();
    EXPECT_EQ(placed->mInProgress.betId, placed->mPlacedBetId);
    EXPECT_TRUE(placed->mInProgress.active);

    // No sleep when the first instruction skips the bet delay.
    pelkBetTools* skipping = tool(12, 0, 2, 3.0);
    skipping->mSkipBetDelay = true;
    EXPECT_EQ(client->placeBetsNew({skipping}), 0);
    EXPECT_TRUE(virtualClock->sleepsMs().empty());
}

TEST_F(Batches, TrainingUpdateSleepsOnceThenUpdatesInOrder)
{
    installFakeSimulator();
    gBetSimulator = true;
    pelkMarket* market = follow();
    market->lock();
    market->mInPlayDelay.store(3);
    market->unlock();
    pelkBetTools* a = tool(12, 0, 2, 3.0);
    pelkBetTools* b = tool(12, 0, 2, 3.0);
    a->mSkipBetDelay = true;  // not consulted by updates
    virtualClock->sleepsMs();
    EXPECT_EQ(client->updateBetsNew({a, nullptr, b}), 0);
    // One sleep of 3 s covers both instructions, and the skip flag on the first does not prevent
    // it, unlike in placement.
    EXPECT_EQ(virtualClock->sleepsMs(), std::vector<int64_t>{3000});
    EXPECT_EQ(simulator().calls,
              (std::vector<std::string>{"update " + std::to_string(a->mToolId),
                                        "update " + std::to_string(b->mToolId)}));
}

TEST_F(Batches, TrainingCancelWritesStatusesAndDeletesNothing)
{
    installFakeSimulator();
    gBetSimulator = true;
    follow();
    pelkBetTools* found = tool(12, 0, 2, 3.0);
    // The fake finds no bet 77 and returns false with zero amounts. The instruction still ends as
    // done, and only its zero sizes show that nothing was cancelled.
    pelkBetTools* missing = tool(12, 0, 2, 3.0);
    found->mCancelOnly = missing->mCancelOnly = true;
    found->mCancelStatus = missing->mCancelStatus = pelkOrderStatus::queued;
    const int before = requests();
    EXPECT_EQ(client->cancelBetsNew(0, {55, 77, 88}, {found, missing}), 0);
    EXPECT_EQ(requests(), before);
    // Only positions inside both lists: the id past the instructions stays.
    EXPECT_EQ(simulator().calls, (std::vector<std::string>{"cancel 55", "cancel 77"}));
    EXPECT_EQ(found->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(found->mLastSizeCancelled, 1.5);
    EXPECT_EQ(found->mCancelMatchedSize, 0.5);
    EXPECT_EQ(missing->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(missing->mLastSizeCancelled, 0);
    EXPECT_EQ(missing->mCancelMatchedSize, 0);
}

// A stake cut goes to the simulator as a cut, as trading sends a partial
// cancel: the bet keeps waiting with the rest.
TEST_F(Batches, TrainingStakeCutCancelsOnlyTheCut)
{
    installFakeSimulator();
    gBetSimulator = true;
    follow();
    pelkBetTools* cut = tool(12, 0, 2, 3.0);
    // 10 - 6 = 4 reaches the simulator as the reduction. The second instruction has no cut, so its
    // reduction is 0, which the fake records without a "by" part.
    cut->mUpdateSize = 10;
    cut->mUpdateNewSize = 6;
    pelkBetTools* whole = tool(12, 0, 2, 3.0);
    EXPECT_EQ(client->cancelBetsNew(0, {55, 56}, {cut, whole}), 0);
    EXPECT_EQ(simulator().calls, (std::vector<std::string>{"cancel 55 by 4.000000", "cancel 56"}));
}

}  // namespace

namespace {

// An instruction listed twice sends its order once; a change or a cancel
// that names no bet sends nothing and fails.
TEST_F(Batches, RepeatedInstructionsAndUnnamedBets)
{
    follow();
    pelkBetTools* bet = tool(12, 0, 2, 4.0);
    EXPECT_EQ(client->placeBetsNew({bet, nullptr, bet}), 0);
    EXPECT_EQ(heldBets().size(), 1u);
    // Instructions are counted rather than requests, because a repeat could also travel inside the
    // same request.
    EXPECT_EQ(exchange.count("placeOrders", "instructions"), 1);

    // The extra stake is 12 - 10 = 2. Sent once per listing it would be placed twice and bring the
    // total to 14.
    pelkBetTools* grow = change(10, 3.0, 12, 3.0);
    exchange.reset();
    EXPECT_EQ(client->updateBetsNew({grow, grow}), 0);
    EXPECT_EQ(exchange.count("placeOrders", "instructions"), 1);

    pelkBetTools* unnamed = change(10, 3.0, 10, 3.5);
    // The id is cleared after change() has set it, so a real reprice from 3.0 to 3.5 is wanted but
    // names no bet.
    unnamed->mUpdateBetId = 0;
    exchange.reset();
    EXPECT_EQ(client->updateBetsNew({unnamed}), 0);
    EXPECT_EQ(requests(), 0);
    // The call itself gives 0; the refusal shows only in the instruction's own status.
    EXPECT_EQ(unnamed->mUpdateStatus, pelkOrderStatus::failed);

    pelkBetTools* cancel = tool(12, 0, 2, 4.0);
    cancel->mCancelStatus = pelkOrderStatus::queued;
    EXPECT_EQ(client->cancelBetsNew(0, {0}, {cancel}), 0);
    // Still counted from the reset before the unnamed update, so this covers that call and the
    // cancel together.
    EXPECT_EQ(requests(), 0);
    EXPECT_EQ(cancel->mCancelStatus, pelkOrderStatus::failed);
}

// Repeats left out, the instructions go in the order they were first
// listed, whatever order their addresses sort in.
TEST_F(Batches, RepeatedInstructionsKeepTheirFirstPlace)
{
    follow();
    pelkBetTools* first = tool(12, 0, 2, 4.0);
    pelkBetTools* second = tool(12, 0, 2, 5.0);
    pelkBetTools* third = tool(12, 0, 2, 6.0);
    // Leaving out the null and the repeats gives third, first, second, that is the prices 6.00,
    // 4.00, 5.00. Each instruction has its own price, so it can be recognised in the body.
    EXPECT_EQ(client->placeBetsNew({third, first, nullptr, third, second, first}), 0);
    const std::vector<std::string> bodies = bodiesOf("placeOrders");
    ASSERT_EQ(bodies.size(), 1u);
    const std::string& body = bodies[0];
    std::vector<size_t> at;
    for (const char* price : {"\"price\": 6.00", "\"price\": 4.00", "\"price\": 5.00"}) {
        at.push_back(body.find(price));
        ASSERT_NE(at.back(), std::string::npos) << body;
        // Searching on from one character past the first hit shows that each price occurs only
        // once, so no repeat was sent.
        EXPECT_EQ(body.find(price, at.back() + 1), std::string::npos) << body;
    }
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2]) << body;
    for (pelkBetTools* placed : {first, second, third})
        EXPECT_EQ(placed->mPlaceStatus, pelkOrderStatus::done);
}

}  // namespace
