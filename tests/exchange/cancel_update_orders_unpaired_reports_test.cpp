// Cancellation and replacement replies that cannot be paired or believed:
// one bet named by two instructions of a batch, one instruction listed
// twice for one owner, a new bet id that names a bet the batch replaced,
// a size cancelled below 0.
#include "tests/exchange/order_fixture.h"

namespace {

class CancelUpdateUnpairedReports : public OrderTest {
protected:
    pelkBetTools* owner(const std::string& betId) { return actingOn(betId, 12, 6.0); }
};

// One owner listing one cancellation twice: it is sent once and its size
// counts once (the engine places again what it believes cancelled).
TEST_F(CancelUpdateUnpairedReports, AnInstructionListedTwiceForOneOwnerCountsOnce)
{
    follow();
    const std::string bet = standing(12, "BACK", 5, 6.0);
    pelkBetTools* twice = owner(bet);
    const std::string text = pelkBetfairNg::makeCancelInstruction(bet);
    EXPECT_EQ(send("cancel", {{twice, bet, text}, {twice, bet, text}}), 0);
    EXPECT_EQ(count("cancelOrders"), 1);
    EXPECT_EQ(AsDouble(heldMember(bet, "sizeCancelled")), 5);
    EXPECT_EQ(twice->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(twice->mLastSizeCancelled, 5);

    const std::string reduced = standing(12, "BACK", 10, 6.0);
    pelkBetTools* update = owner(reduced);
    const std::string cut = pelkBetfairNg::makeCancelPartialInstruction(reduced, 2);
    EXPECT_EQ(send("cancelUpdate", {{update, reduced, cut}, {update, reduced, cut}}), 0);
    EXPECT_EQ(AsDouble(heldMember(reduced, "sizeRemaining")), 8);
    EXPECT_EQ(update->mUpdateStatus, pelkOrderStatus::done);
    EXPECT_EQ(update->mUpdateResultSizeCancelled, 2);
}

// Two instructions naming one bet get two reports under one id: the reply
// does not say which is whose, so neither owner is settled (the last
// report, "FAILURE" for the second, told both that their bet still stood
// while it was cancelled, or replaced by a new bet nobody followed).
TEST_F(CancelUpdateUnpairedReports, TwoInstructionsForOneBetSettleNeither)
{
    follow();
    const std::string bet = standing(12, "BACK", 5, 6.0);
    pelkBetTools* whole = owner(bet);
    pelkBetTools* part = owner(bet);
    EXPECT_EQ(send("cancel", {{whole, bet, pelkBetfairNg::makeCancelInstruction(bet)},
                              {part, bet, pelkBetfairNg::makeCancelPartialInstruction(bet, 1.5)}}),
              0);
    EXPECT_EQ(AsDouble(heldMember(bet, "sizeCancelled")), 5);
    EXPECT_EQ(whole->mCancelStatus, pelkOrderStatus::queued);
    EXPECT_EQ(part->mCancelStatus, pelkOrderStatus::queued);
    EXPECT_EQ(whole->mLastSizeCancelled, 0);
    EXPECT_EQ(part->mLastSizeCancelled, 0);

    const std::string moved = standing(12, "BACK", 4, 6.0);
    pelkBetTools* first = owner(moved);
    pelkBetTools* second = owner(moved);
    EXPECT_EQ(send("reprice", {{first, moved, pelkBetfairNg::makeRepriceBet(moved, 7)},
                               {second, moved, pelkBetfairNg::makeRepriceBet(moved, 8)}}),
              0);
    EXPECT_EQ(AsDouble(heldMember(moved, "sizeCancelled")), 4);  // one new bet stands
    EXPECT_EQ(first->mUpdateStatus, pelkOrderStatus::queued);
    EXPECT_EQ(second->mUpdateStatus, pelkOrderStatus::queued);

    // Two reports for one instruction sent once: the reply lies.
    pelkBetTools* told = owner("77");
    scriptReply(
        "cancelOrders",
        R"({"status":"SUCCESS","instructionReports":[{"status":"SUCCESS","instruction":{"betId":"77"},"sizeCancelled":5},{"status":"FAILURE","instruction":{"betId":"77"}}]})");
    EXPECT_EQ(send("cancel", {{told, "77", pelkBetfairNg::makeCancelInstruction("77")}}), 0);
    EXPECT_EQ(told->mCancelStatus, pelkOrderStatus::queued);
}

// Replacement reports that cannot be true settle nothing.
TEST_F(CancelUpdateUnpairedReports, ReplaceReportsThatLie)
{
    follow();
    struct Case {
        const char* name;
        const char* newBetId;
        const char* sizeCancelled;
    };
    const Case cases[] = {
        {"new bet id is the replaced bet's", "77", "2"},
        {"new bet id is another replaced bet's", "79", "2"},
        {"size cancelled below 0", "90", "-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelkBetTools* first = owner("77");
        pelkBetTools* second = owner("79");
        first->mUpdateResultBetId = 5;
        const auto report = [&](const char* id, const std::string& fresh) {
            return std::string(
                       R"({"status":"SUCCESS","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":)")
                   + c.sizeCancelled + R"(,"instruction":{"betId":")" + id
                   + R"("}},"placeInstructionReport":{"status":"SUCCESS","betId":")" + fresh
                   + R"(","instruction":{"limitOrder":{"size":2,"price":3}}}})";
        };
        scriptReply("replaceOrders", R"({"status":"SUCCESS","instructionReports":[)"
                                         + report("77", c.newBetId) + "," + report("79", "91")
                                         + "]}");
        EXPECT_EQ(send("reprice", {{first, "77", pelkBetfairNg::makeRepriceBet("77", 3)},
                                   {second, "79", pelkBetfairNg::makeRepriceBet("79", 3)}}),
                  0);
        EXPECT_EQ(first->mUpdateStatus, pelkOrderStatus::queued);
        EXPECT_EQ(first->mUpdateResultBetId, 5);
        EXPECT_EQ(first->mUpdateResultSizeCancelled, 0);
    }
}

// A whole "FAILURE" whose report says the change was made settles nothing:
// the reply is at odds with itself, and a new bet may stand.
TEST_F(CancelUpdateUnpairedReports, AWholeFailureThatReportsAChangeSettlesNothing)
{
    follow();
    struct Case {
        const char* operation;
        const char* api;
        const char* report;
        bool update;  // the update fields, else the cancel ones
    };
    const Case cases[] = {
        {"cancel", "cancelOrders",
         R"({"status":"SUCCESS","instruction":{"betId":"77"},"sizeCancelled":5})", false},
        {"cancel", "cancelOrders",
         R"({"status":"SUCCESS","instruction":{"betId":"77"},"sizeCancelled":5},{"status":"FAILURE","instruction":{"betId":"77"}})",
         false},
        {"cancelUpdate", "cancelOrders",
         R"({"status":"SUCCESS","instruction":{"betId":"77"},"sizeCancelled":5})", true},
        {"reprice", "replaceOrders",
         R"({"status":"FAILURE","cancelInstructionReport":{"status":"SUCCESS","sizeCancelled":5,"instruction":{"betId":"77"}},"placeInstructionReport":{"status":"FAILURE"}})",
         true},
        {"reprice", "replaceOrders",
         R"({"status":"FAILURE","cancelInstructionReport":{"status":"FAILURE","instruction":{"betId":"77"}},"placeInstructionReport":{"status":"SUCCESS","betId":"90"}})",
         true},
        {"update", "updateOrders",
         R"({"status":"SUCCESS","instruction":{"betId":"77","newPersistenceType":"PERSIST"}})",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        pelkBetTools* told = owner("77");
        scriptReply(
            c.api,
            std::string(
                R"({"status":"FAILURE","errorCode":"BET_ACTION_ERROR","instructionReports":[)")
                + c.report + "]}");
        const std::string op = c.operation;
        const std::string text = op == "reprice" ? pelkBetfairNg::makeRepriceBet("77", 3)
                                 : op == "update"
                                     ? pelkBetfairNg::makeUpdatePersistenceBet("77", "PERSIST")
                                     : pelkBetfairNg::makeCancelInstruction("77");
        EXPECT_EQ(send(op, {{told, "77", text}}), 0);
        EXPECT_EQ(c.update ? told->mUpdateStatus : told->mCancelStatus, pelkOrderStatus::queued);
    }
}

}  // namespace
