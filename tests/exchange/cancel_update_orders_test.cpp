// Cancellation, replacement, persistence update and an update's size
// reduction against the test exchange: each (bet id, owner) pair's outcome,
// the sizes and the new bets written back, and pacing of updates only.
#include "tests/exchange/order_fixture.h"

namespace {

// Places bets on the test exchange, sends batches of instructions that change them, and compares
// the fields written to each owner with what the exchange then holds. Some replies are scripted
// instead, several of them for ids such as 77 that name no bet placed here. Taken together the
// tests draw the line between done, failed and queued: a refusal settles an owner, while a lost or
// unbelievable reply leaves it queued. Some owners start with old values in their result fields,
// so that a reset and an untouched field can be told apart.
class CancelUpdateOrders : public OrderTest {
protected:
    // An owner acting on `betId` of market `market`.
    pelkBetTools* owner(const std::string& betId, int market = kMarket)
    {
        return actingOn(betId, 11, 4.0, market);
    }

    Item cancel(pelkBetTools* owner, const std::string& id)
    {
        return {owner, id, pelkBetfairNg::makeCancelInstruction(id)};
    }

    double held(const std::string& id, const std::string& member)
    {
        return AsDouble(heldMember(id, member));
    }
};

// Four instructions with different fates travel in one request, so each owner must get the outcome
// of its own bet: full, partial, refused and small-stake.
TEST_F(CancelUpdateOrders, CancelOutcomes)
{
    pelkMarket* market = follow();
    // A full cancel of 5.00 unmatched and a partial one of 1.50.
    const std::string whole = standing(12, "BACK", 5, 6.0);
    const std::string part = standing(12, "BACK", 5, 6.0);
    const std::string matched = standing(11, "BACK", 2, 3.0);  // nothing left: FAILURE
    const std::string small = standing(12, "LAY", 4, 1.5);
    pelkBetTools* a = owner(whole);
    pelkBetTools* b = owner(part);
    pelkBetTools* c = owner(matched);
    pelkBetTools* d = owner(small);
    d->mSmallStake = true;
    a->mLastSizeCancelled = 9;  // an earlier batch's: not this one's
    a->mCancelMatchedSize = 9;
    // The market's instruction that holds the bet keeps its tools.
    auto holder = std::make_unique<pelkBetTools>();
    holder->mBetId = AsLong(whole);
    holder->mStopLoss = holder->mTickOffset = holder->mAutoHedge = true;
    pelkBetTools* holding = holder.get();
    // release() hands the tool to the market; holding stays a plain pointer for the checks below.
    market->addTool(holder.release());
    a->mFillOrKill = a->mDripFeed = true;

    EXPECT_EQ(send("cancel", {cancel(a, whole),
                              {b, part, pelkBetfairNg::makeCancelPartialInstruction(part, 1.5)},
                              cancel(c, matched),
                              cancel(d, small)}),
              0);
    EXPECT_EQ(count("cancelOrders"), 1);
    EXPECT_EQ(a->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(a->mLastSizeCancelled, 5);
    EXPECT_EQ(a->mCancelMatchedSize, 0);
    EXPECT_EQ(b->mCancelStatus, pelkOrderStatus::done);
    // The partial cancel reports its own 1.5, not the bet's 5, and leaves 5 - 1.5 = 3.5 at the
    // exchange.
    EXPECT_EQ(b->mLastSizeCancelled, 1.5);
    EXPECT_EQ(c->mCancelStatus, pelkOrderStatus::failed);
    EXPECT_EQ(c->mLastSizeCancelled, 0);
    EXPECT_EQ(d->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(d->mLastSizeCancelled, 0);  // the small-stake stages read no size
    EXPECT_EQ(held(whole, "sizeRemaining"), 0);
    EXPECT_EQ(held(part, "sizeRemaining"), 3.5);
    EXPECT_EQ(held(small, "sizeRemaining"), 0);

    // No tool is switched off by a cancellation.
    EXPECT_TRUE(a->mFillOrKill && a->mDripFeed);
    market->lock();
    // The lookup takes the bet id with a "T" in front, while mBetId holds it as a number.
    EXPECT_EQ(market->toolFindByBetId("T" + whole), holding);
    EXPECT_TRUE(holding->mStopLoss && holding->mTickOffset && holding->mAutoHedge);
    market->unlock();
}

// The order matters: the first two batches leave the bet's 5 standing, one refused for its market
// and one answered by script, so the third has the full 5 to cancel when its reply is lost.
TEST_F(CancelUpdateOrders, CancelFailuresAndLostReplies)
{
    follow();
    const std::string bet = standing(12, "BACK", 5, 6.0);

    // The whole request failed (a market the exchange does not know).
    pelkBetTools* elsewhere = owner(bet, 501);
    // Old sizes are planted, so the zeros below show that a refused batch clears them too.
    elsewhere->mLastSizeCancelled = 5;
    elsewhere->mCancelMatchedSize = 1;
    EXPECT_EQ(send("cancel", {cancel(elsewhere, bet)}), 0);
    EXPECT_EQ(elsewhere->mCancelStatus, pelkOrderStatus::failed);
    EXPECT_EQ(elsewhere->mLastSizeCancelled, 0);
    EXPECT_EQ(elsewhere->mCancelMatchedSize, 0);

    // "SUCCESS" without a report for a listed id.
    pelkBetTools* unreported = owner(bet);
    // A cancel missing from a "SUCCESS" reply counts as failed; in PersistenceUpdates, an update
    // left out of a "PROCESSED_WITH_ERRORS" reply stays queued.
    scriptReply("cancelOrders", R"({"status":"SUCCESS","instructionReports":[]})");
    EXPECT_EQ(send("cancel", {cancel(unreported, bet)}), 0);
    EXPECT_EQ(unreported->mCancelStatus, pelkOrderStatus::failed);

    // A lost reply after an earlier cancel of 5: no size stands.
    pelkBetTools* lost = owner(bet);
    lost->mLastSizeCancelled = 5;
    exchange.faults(R"({"op":"cancelOrders","kind":"reset","when":"after"})");
    EXPECT_EQ(send("cancel", {cancel(lost, bet)}), 0);
    // The exchange acted but no answer came, so the owner can be neither done nor failed. The size
    // drops to 0 because the 5 planted above belongs to an earlier cancel, though this one also
    // cancelled 5.
    EXPECT_EQ(lost->mCancelStatus, pelkOrderStatus::queued);
    EXPECT_EQ(lost->mLastSizeCancelled, 0);
    EXPECT_EQ(held(bet, "sizeCancelled"), 5);  // it took effect, once

    // An id sent for two owners gives both the outcome.
    const std::string shared = standing(12, "BACK", 5, 6.0);
    // Both owners carry the same text for the same id, so one instruction is sent and its report
    // is written to both.
    pelkBetTools* first = owner(shared);
    pelkBetTools* second = owner(shared);
    EXPECT_EQ(send("cancel", {cancel(first, shared), cancel(second, shared)}), 0);
    EXPECT_EQ(first->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(second->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(first->mLastSizeCancelled, 5);
    EXPECT_EQ(second->mLastSizeCancelled, 5);
    EXPECT_EQ(count("cancelOrders"), 3);  // the scripted reply is not counted
    EXPECT_EQ(lastBody(), R"({"marketId": "1.500", "instructions": [ { "betId": ")" + shared
                              + R"(" }]})");  // sent once

    // Sizes no cancel can have given settle nothing: below 0, or above the
    // reduction asked for.
    for (const char* size : {"-5", "2.5"}) {
        SCOPED_TRACE(size);
        pelkBetTools* told = owner("77");
        scriptReply(
            "cancelOrders",
            std::string(
                R"({"status":"SUCCESS","instructionReports":[{"status":"SUCCESS","instruction":{"betId":"77","sizeReduction":)")
                + size + R"(},"sizeCancelled":)" + size + "}]}");
        EXPECT_EQ(
            send("cancel", {{told, "77", pelkBetfairNg::makeCancelPartialInstruction("77", 1)}}),
            0);
        EXPECT_EQ(told->mCancelStatus, pelkOrderStatus::queued);
        EXPECT_EQ(told->mLastSizeCancelled, 0);
    }

    EXPECT_TRUE(pelkBetfairNg::isInCancelBetList(7, {3, 7}));
    EXPECT_FALSE(pelkBetfairNg::isInCancelBetList(7, {}));
    EXPECT_FALSE(pelkBetfairNg::isInCancelBetList(7, {3, 8}));
}

TEST_F(CancelUpdateOrders, ReplaceOutcomes)
{
    follow();
    const std::string bet = standing(12, "LAY", 4, 2.0, "PERSIST");
    pelkBetTools* moved = owner(bet);
    EXPECT_EQ(send("reprice", {{moved, bet, pelkBetfairNg::makeRepriceBet(bet, 2.5)}}), 0);
    EXPECT_EQ(count("replaceOrders"), 1);
    EXPECT_EQ(moved->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(moved->mUpdateResultSizeCancelled, 4);
    EXPECT_EQ(moved->mUpdateResultPrice, 2.5);
    EXPECT_EQ(moved->mUpdateResultSize, 4);
    const std::string fresh = std::to_string(moved->mUpdateResultBetId);
    EXPECT_EQ(heldMember(fresh, "price"), "2.5");
    EXPECT_EQ(heldMember(fresh, "persistenceType"), "PERSIST");
    EXPECT_EQ(held(bet, "sizeRemaining"), 0);

    // Nothing left to replace: the report fails.
    pelkBetTools* again = owner(bet);
    EXPECT_EQ(send("reprice", {{again, bet, pelkBetfairNg::makeRepriceBet(bet, 3)}}), 0);
    EXPECT_EQ(again->mUpdateStatus, pelkOrderStatus::failed);

    // The whole request failed.
    pelkBetTools* elsewhere = owner(fresh, 501);
    EXPECT_EQ(send("reprice", {{elsewhere, fresh, pelkBetfairNg::makeRepriceBet(fresh, 3)}}), 0);
    EXPECT_EQ(elsewhere->mUpdateStatus, pelkOrderStatus::failed);

    // A bet id of 0: nothing is built or sent.
    pelkBetTools* none = owner("0");
    EXPECT_EQ(send("reprice", {{none, "0", pelkBetfairNg::makeRepriceBet("0", 3)}}), 0);
    // The count stays at 3, from the move, the emptied bet and the other market; the owner with id
    // 0 keeps its queued status as no reply concerns it.
    EXPECT_EQ(count("replaceOrders"), 3);
    EXPECT_EQ(none->mUpdateStatus, pelkOrderStatus::queued);
}

TEST_F(CancelUpdateOrders, ReplaceReportShapes)
{
    follow();
    struct Case {
        const char* name;
        const char* report;
        pelkOrderStatus status;
        double sizeCancelled;
    };
    // With 0 cancelled the owner fails, although the place part names bet 78. With 2.5 cancelled,
    // a failed or absent place part gives cancelledOnly. A place part that claims success without
    // a usable number, or says TIMEOUT, leaves the owner queued, and even the reported 2.5 is
    // withheld.
    const Case cases[] = {
        {"nothing cancelled",
         R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":0,"instruction":{"betId":"77"}},"placeInstructionReport":{"status":"SUCCESS","betId":"78"}})",
         pelkOrderStatus::failed, 0},
        {"cancelled, not placed",
         R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":2.5,"instruction":{"betId":"77"}},"placeInstructionReport":{"status":"FAILURE","errorCode":"ERROR_IN_ORDER"}})",
         pelkOrderStatus::cancelledOnly, 2.5},
        {"failed, its cancel part done",
         R"({"status":"FAILURE","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":2.5,"instruction":{"betId":"77"}}})",
         pelkOrderStatus::cancelledOnly, 2.5},
        {"failed",
         R"({"status":"FAILURE","cancelInstructionReport":{"status":"FAILURE","instruction":{"betId":"77"}}})",
         pelkOrderStatus::failed, 0},
        {"placed without a bet id",
         R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":2.5,"instruction":{"betId":"77"}},"placeInstructionReport":{"status":"SUCCESS","betId":"null"}})",
         pelkOrderStatus::queued, 0},
        {"placed under a bet id that is no number",
         R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":2.5,"instruction":{"betId":"77"}},"placeInstructionReport":{"status":"SUCCESS","betId":"78x"}})",
         pelkOrderStatus::queued, 0},
        {"place part TIMEOUT",
         R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":2.5,"instruction":{"betId":"77"}},"placeInstructionReport":{"status":"TIMEOUT"}})",
         pelkOrderStatus::queued, 0},
        {"TIMEOUT",
         R"({"status":"TIMEOUT","cancelInstructionReport":{"instruction":{"betId":"77"}}})",
         pelkOrderStatus::queued, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkBetTools* moved = owner("77");
        // A planted 5 shows whether the field was written; none of these cases may replace it, not
        // even with the 78 of the first.
        moved->mUpdateResultBetId = 5;
        scriptReply("replaceOrders",
                    std::string(R"({"status":"PROCESSED_WITH_ERRORS","instructionReports":[)")
                        + c.report + "]}");
        EXPECT_EQ(send("reprice", {{moved, "77", pelkBetfairNg::makeRepriceBet("77", 3)}}), 0);
        EXPECT_EQ(moved->mUpdateStatus, c.status);
        EXPECT_EQ(moved->mUpdateResultSizeCancelled, c.sizeCancelled);
        EXPECT_EQ(moved->mUpdateResultBetId, 5);  // unchanged unless placed again
    }

    // One new bet id for two bets replaced settles neither.
    pelkBetTools* first = owner("77");
    pelkBetTools* second = owner("79");
    const auto report = [](const char* id) {
        return std::string(
                   R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":2,"instruction":{"betId":")")
               + id + R"("}},"placeInstructionReport":{"status":"SUCCESS","betId":"90"}})";
    };
    scriptReply("replaceOrders", R"({"status":"SUCCESS","instructionReports":[)" + report("77")
                                     + "," + report("79") + "]}");
    EXPECT_EQ(send("reprice", {{first, "77", pelkBetfairNg::makeRepriceBet("77", 3)},
                               {second, "79", pelkBetfairNg::makeRepriceBet("79", 3)}}),
              0);
    EXPECT_EQ(first->mUpdateStatus, pelkOrderStatus::queued);
    EXPECT_EQ(second->mUpdateStatus, pelkOrderStatus::queued);
    EXPECT_EQ(first->mUpdateResultBetId, 0);
}

TEST_F(CancelUpdateOrders, PersistenceUpdates)
{
    follow();
    const std::string bet = standing(12, "BACK", 5, 6.0);
    pelkBetTools* kept = owner(bet);
    EXPECT_EQ(
        send("update", {{kept, bet, pelkBetfairNg::makeUpdatePersistenceBet(bet, "PERSIST")}}), 0);
    EXPECT_EQ(kept->mUpdateStatus, pelkOrderStatus::done);
    // 1 is the field's value for PERSIST, taken from the newPersistenceType of the reply.
    EXPECT_EQ(kept->mUpdateNewPersistence, 1);
    EXPECT_EQ(heldMember(bet, "persistenceType"), "PERSIST");

    // An answer of another persistence text leaves the field.
    pelkBetTools* odd = owner(bet);
    // 2 is planted so that an unknown text can be seen to leave the field as it was; the request's
    // LAPSE is not written in its place, and the report's SUCCESS still makes the owner done.
    odd->mUpdateNewPersistence = 2;
    scriptReply(
        "updateOrders",
        R"({"status":"SUCCESS","instructionReports":[{"status":"SUCCESS","instruction":{"betId":")"
            + bet + R"(","newPersistenceType":"SOMETIMES"}}]})");
    EXPECT_EQ(send("update", {{odd, bet, pelkBetfairNg::makeUpdatePersistenceBet(bet, "LAPSE")}}),
              0);
    EXPECT_EQ(odd->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(odd->mUpdateNewPersistence, 2);

    // A report "FAILURE"; no report at all leaves the owner queued.
    pelkBetTools* refused = owner("123");
    pelkBetTools* unreported = owner(bet);
    scriptReply(
        "updateOrders",
        R"({"status":"PROCESSED_WITH_ERRORS","instructionReports":[{"status":"FAILURE","instruction":{"betId":"123"}}]})");
    EXPECT_EQ(
        send("update", {{refused, "123", pelkBetfairNg::makeUpdatePersistenceBet("123", "LAPSE")},
                        {unreported, bet, pelkBetfairNg::makeUpdatePersistenceBet(bet, "LAPSE")}}),
        0);
    // A report that refuses settles its owner; silence about a bet says nothing of whether it
    // changed, so that owner stays queued.
    EXPECT_EQ(refused->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(unreported->mUpdateStatus, pelkOrderStatus::queued);
}

// Works from the virtual clock's record of sleeps. Each sleepsMs() call hands over the waits since
// the last one, so the calls whose result is dropped clear the record before the step to be
// measured.
TEST_F(CancelUpdateOrders, OnlyUpdatesArePaced)
{
    follow();
    const std::string bet = standing(12, "BACK", 5, 6.0);
    const std::string other = standing(12, "BACK", 5, 7.0);
    const auto update = [&](const std::string& persistence) {
        return send("update",
                    {{owner(bet), bet, pelkBetfairNg::makeUpdatePersistenceBet(bet, persistence)}});
    };
    virtualClock->sleepsMs();
    EXPECT_EQ(update("PERSIST"), 0);
    virtualClock->sleepsMs();
    EXPECT_EQ(update("LAPSE"), 0);
    const std::vector<int64_t> waits = virtualClock->sleepsMs();
    // Looks for a 100 ms wait among the sleeps rather than for a single one, so other recorded
    // waits do no harm.
    EXPECT_NE(std::find(waits.begin(), waits.end(), 100), waits.end())
        << ::testing::PrintToString(waits);

    EXPECT_EQ(send("cancel", {cancel(owner(other), other)}), 0);
    EXPECT_EQ(send("reprice", {{owner(bet), bet, pelkBetfairNg::makeRepriceBet(bet, 9)}}), 0);
    // Sent straight after an update, so a pacing shared by the operations would show up here as a
    // wait.
    EXPECT_TRUE(virtualClock->sleepsMs().empty());
    EXPECT_EQ(count("updateOrders"), 2);
}

TEST_F(CancelUpdateOrders, AnUpdatesSizeReduction)
{
    follow();
    const std::string bet = standing(12, "BACK", 10, 6.0);
    pelkBetTools* reduced = owner(bet);
    reduced->mUpdateSize = 10;
    // The caller works out the reduction: 10 - 8 = 2, and that 2 is what the instruction cancels.
    reduced->mUpdateNewSize = 8;
    EXPECT_EQ(
        send("cancelUpdate", {{reduced, bet, pelkBetfairNg::makeCancelPartialInstruction(bet, 2)}}),
        0);
    // cancelUpdate goes out as cancelOrders, yet its outcome lands in the mUpdate fields.
    EXPECT_EQ(count("cancelOrders"), 1);
    EXPECT_EQ(reduced->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(reduced->mUpdateResultSizeCancelled, 2);
    EXPECT_EQ(reduced->mCancelStatus, pelkOrderStatus::queued);  // the cancel fields are not its
    EXPECT_EQ(held(bet, "sizeRemaining"), 8);

    // Nothing left to reduce: the report fails.
    const std::string done = standing(11, "BACK", 2, 3.0);
    pelkBetTools* refused = owner(done);
    EXPECT_EQ(send("cancelUpdate",
                   {{refused, done, pelkBetfairNg::makeCancelPartialInstruction(done, 1)}}),
              0);
    EXPECT_EQ(refused->mUpdateStatus, pelkOrderStatus::failed);
    EXPECT_EQ(refused->mUpdateResultSizeCancelled, 0);
}

}  // namespace
