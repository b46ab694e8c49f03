// The update and cancel senders against the scripted exchange: duplicates,
// chunks of 40 bet ids, failing calls, bet id 0 and instructions queued
// twice; every bet id of every instruction answered once.
#include "tests/trading/senders_fixture.h"

using senders_test::Call;

TEST_F(SendersTest, UpdatesOfOneBetInOneBatch)
{
    auto first = update(*marketA, 500);
    auto other = update(*marketA, 501);
    auto duplicate = update(*marketA, 500);
    auto nextMarket = update(*marketB, 500);
    EXPECT_EQ(drain(OVOrderRing::update), 2);
    EXPECT_EQ(sent(Call::update), (std::vector<std::vector<int>>{{first->mToolId, other->mToolId},
                                                                 {nextMarket->mToolId}}));
    EXPECT_EQ(duplicate->mUpdateStatus, pelkOrderStatus::duplicate);
    for (const auto& tool : {first, other, duplicate, nextMarket})
        EXPECT_FALSE(tool->mUpdatePending);  // each answered
    EXPECT_EQ(first->mUpdateStatus, pelkOrderStatus::done);
}

TEST_F(SendersTest, CancelBatchSendsEachBetIdOnceAndAnswersEveryOwner)
{
    struct Case {
        const char* name;
        bool replace;
        bool cancelOnlyDuplicate;
    };
    for (const Case row : {Case{"cancel and replace owners", true, false},
                           Case{"a cancel-only duplicate", false, true}}) {
        SCOPED_TRACE(row.name);
        senders_test::OrderFake::install();
        while (!ovtrading::state().mPlaceRing.isEmpty())
            runOnce(OVOrderRing::place);
        senders_test::OrderFake::install();
        auto first = cancel(*marketA, {700, 701}, row.replace);
        std::shared_ptr<pelkBetTools> second;
        std::weak_ptr<pelkBetTools> cancelOnly;
        if (row.cancelOnlyDuplicate) {
            underLocks(*marketA, [&] { first->easyCancelBet(700); });
        } else {
            second = cancel(*marketA, {700}, true);
            underLocks(*marketA, [&] { second->cancelBet(); });  // queued twice
        }
        {
            std::shared_ptr<pelkBetTools> peeked;
            ASSERT_TRUE(ovtrading::state().mCancelRing.peek(peeked));
        }
        if (row.cancelOnlyDuplicate) {
            // The ring holds the only reference to the cancel-only instruction.
            std::shared_ptr<pelkBetTools> entry;
            std::vector<std::shared_ptr<pelkBetTools>> kept;
            while (ovtrading::state().mCancelRing.take(entry))
                kept.push_back(entry);
            cancelOnly = kept.back();
            for (auto& request : kept)
                ovtrading::state().mCancelRing.put(std::move(request));
        }
        EXPECT_EQ(drain(OVOrderRing::cancel), 1);
        const auto batches = fake->batches(Call::cancel);
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].betIds, (std::vector<long long>{700, 701}));
        EXPECT_EQ(batches[0].toolIds, (std::vector<int>{first->mToolId, first->mToolId}));
        EXPECT_FALSE(first->mCancelPending);  // two ids, two results
        EXPECT_EQ(first->mCancelStatus, pelkOrderStatus::done);
        if (row.replace) {
            EXPECT_FALSE(second->mCancelPending);
            EXPECT_EQ(second->mCancelStatus,
                      pelkOrderStatus::done);  // the status of the one cancellation
            // Only the first cancelled anything: only it places again.
            EXPECT_TRUE(first->mPlacePending);
            EXPECT_FALSE(second->mPlacePending);
            EXPECT_EQ(ovtrading::state().mPlaceRing.size(), 1u);
        } else {
            EXPECT_TRUE(cancelOnly.expired());  // answered and let go
        }
    }
}

TEST_F(SendersTest, CancelChunksStopAtAFailedCallAndTheRestFail)
{
    std::vector<long long> ids[3];
    for (long long id = 1; id <= 100; ++id)
        ids[(id - 1) / 40].push_back(id);
    auto a = cancel(*marketA, ids[0]);
    auto b = cancel(*marketA, ids[1]);
    auto c = cancel(*marketA, ids[2]);
    fake->result(Call::cancel,
                 [](const order_fake::Batch& batch) { return batch.start == 40 ? -3 : 0; });
    runOnce(OVOrderRing::cancel);
    const auto batches = fake->batches(Call::cancel);
    ASSERT_EQ(batches.size(), 2u);  // no call at 80
    EXPECT_EQ(batches[0].start, 0);
    EXPECT_EQ(batches[1].start, 40);
    EXPECT_EQ(batches[1].betIds.size(), 40u);
    // Every owner has all its results: none stays pending.
    EXPECT_FALSE(a->mCancelPending);
    EXPECT_FALSE(b->mCancelPending);
    EXPECT_FALSE(c->mCancelPending);
    EXPECT_EQ(a->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(b->mCancelStatus, pelkOrderStatus::queued);  // no answer: unknown
    EXPECT_EQ(c->mCancelStatus, pelkOrderStatus::failed);  // never sent

    // All three calls when none fails: 40, 40 and 20 ids.
    senders_test::OrderFake::install();
    cancel(*marketA, ids[0]);
    cancel(*marketA, ids[1]);
    cancel(*marketA, ids[2]);
    runOnce(OVOrderRing::cancel);
    const auto all = fake->batches(Call::cancel);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].start, 80);
    EXPECT_EQ(all[2].betIds.size(), 20u);
}

TEST_F(SendersTest, BetIdZeroAndNoBetIdAreNotSent)
{
    auto mixed = cancel(*marketA, {0, 800});
    auto none = cancel(*marketA, {});
    runOnce(OVOrderRing::cancel);
    const auto batches = fake->batches(Call::cancel);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].betIds, std::vector<long long>{800});
    EXPECT_FALSE(mixed->mCancelPending);
    EXPECT_EQ(mixed->mCancelStatus, pelkOrderStatus::done);  // its real bet's outcome
    EXPECT_FALSE(none->mCancelPending);
    EXPECT_EQ(none->mCancelStatus, pelkOrderStatus::failed);

    senders_test::OrderFake::install();
    auto zero = cancel(*marketA, {0});
    runOnce(OVOrderRing::cancel);
    EXPECT_EQ(fake->calls(Call::cancel), 0);
    EXPECT_FALSE(zero->mCancelPending);
    EXPECT_EQ(zero->mCancelStatus, pelkOrderStatus::failed);
}

TEST_F(SendersTest, CancelledSizesCountOncePerOwnerAndCall)
{
    // The client sums an owner's sizes over one call into one field.
    fake->answerCancel([](pelkBetTools& owner, long long) {
        owner.mCancelStatus = pelkOrderStatus::done;
        return 0.25;
    });
    std::vector<long long> ids;
    for (long long id = 1; id <= 41; ++id)
        ids.push_back(id);
    auto tool = cancel(*marketA, ids, true);
    double totalAfterFirstCall = -1;
    int resultsAfterFirstCall = -1;
    fake->result(Call::cancel, [&](const order_fake::Batch& batch) {
        if (batch.start == 40) {  // on the sender's thread, between its calls
            totalAfterFirstCall = tool->mCancelledTotal;
            resultsAfterFirstCall = tool->mCancelResults;
        }
        return 0;
    });
    runOnce(OVOrderRing::cancel);
    EXPECT_EQ(resultsAfterFirstCall, 40);
    EXPECT_DOUBLE_EQ(totalAfterFirstCall, 10.0);  // 40 x 0.25, counted once
    EXPECT_FALSE(tool->mCancelPending);
    EXPECT_TRUE(tool->mPlacePending);  // replaced for what was cancelled
    EXPECT_EQ(ovtrading::state().mPlaceRing.size(), 1u);
}
