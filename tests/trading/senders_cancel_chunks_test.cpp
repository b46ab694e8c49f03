// The cancel sender where its rules meet: bet ids repeated across chunks,
// ids 0 and below, and the call at 40 failing or throwing. Every owner gets
// one result per bet id and ends its request; no call after the failure.
#include <stdexcept>

#include "tests/trading/senders_fixture.h"

using senders_test::Call;

TEST_F(SendersTest, RepeatsAcrossChunksAndAFailedMiddleCallAnswerEveryId)
{
    struct Case {
        const char* name;
        bool throws;
    };
    for (const Case row :
         {Case{"the call at 40 fails", false}, Case{"the call at 40 throws", true}}) {
        SCOPED_TRACE(row.name);
        senders_test::OrderFake::install();
        std::vector<long long> first, second;
        for (long long id = 1; id <= 40; ++id) {
            first.push_back(id);
            second.push_back(id + 40);
        }
        auto a = cancel(*marketA, first);
        auto b = cancel(*marketA, second);
        // 81 goes in the chunk at 80; 1 and 41 repeat ids of a and b.
        auto c = cancel(*marketA, {81, 1, 41, 0, -7});
        fake->result(Call::cancel, [&](const order_fake::Batch& batch) {
            if (batch.start != 40)
                return 0;
            if (row.throws)
                throw std::runtime_error("call at 40");
            return -3;
        });
        if (row.throws)
            EXPECT_THROW(runOnce(OVOrderRing::cancel), std::runtime_error);
        else
            runOnce(OVOrderRing::cancel);
        const auto batches = fake->batches(Call::cancel);
        ASSERT_EQ(batches.size(), 2u);  // nothing at 80
        EXPECT_EQ(batches[1].start, 40);
        for (const auto& tool : {a, b, c})
            EXPECT_FALSE(read(*marketA, [&] { return tool->mCancelPending; }));
        EXPECT_EQ(a->mCancelStatus, pelkOrderStatus::done);
        EXPECT_EQ(b->mCancelStatus, pelkOrderStatus::queued);  // no answer: unknown
        EXPECT_EQ(c->mCancelStatus, pelkOrderStatus::failed);  // its last result: 81, never sent
        EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
        // Every lock free for the next run.
        auto next = cancel(*marketA, {900});
        runOnce(OVOrderRing::cancel);
        EXPECT_FALSE(read(*marketA, [&] { return next->mCancelPending; }));
    }
}

// The small-stake route throws after its first leg went out (the outcome is
// marked unknown): the instruction still gets its one result, as an
// unknown outcome, and is not left on the route (which would swallow every
// later result and step).
TEST_F(SendersTest, SmallStakeRouteThrowingAfterItsFirstLegAnswersAsUnknown)
{
    auto small = place(*marketA, 0, 3.0, 1.0);
    ASSERT_TRUE(small->mSmallStake);
    fake->result(Call::placeSmall, [](const order_fake::Batch& batch) -> int {
        for (pelkBetTools* tool : batch.tools)
            tool->mPlaceOutcomeUnknown = true;  // written, no answer
        throw std::runtime_error("route broken");
    });
    EXPECT_THROW(runOnce(OVOrderRing::place), std::runtime_error);
    EXPECT_EQ(fake->calls(Call::placeSmall), 1);
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());  // not queued again
    read(*marketA, [&] {
        EXPECT_FALSE(small->mSmallStake);
        // Its one result: the entry waits in the store for its bet.
        EXPECT_TRUE(small->mInProgress.active);
        EXPECT_NE(small->mInProgress.deadline, 0);
        return 0;
    });
}

namespace {

// The simulator's cancellation: bet 1 had 5 waiting, bet 2 was all matched.
bool cancelSimulated(long long betId, double /*reduction*/, double& sizeCancelled,
                     double& sizeMatched)
{
    sizeCancelled = betId == 1 ? 5.0 : 0.0;
    sizeMatched = betId == 1 ? 0.0 : 2.0;
    return true;
}

}  // namespace

// Training, through the exchange client: an instruction's sizes of one call
// are summed as the exchange path sums them, so a cancel-and-replace whose
// last bet was all matched still replaces what its first bet had waiting.
TEST_F(SendersTest, TrainingSumsAnInstructionsCancelledSizesOfOneCall)
{
    senders_test::OrderFake::uninstall();
    pelkMarketServices::installSimulatorOrders(nullptr, nullptr, &cancelSimulated, nullptr);
    gBetSimulator.store(true);
    auto tool = cancel(*marketA, {1, 2}, true);
    runOnce(OVOrderRing::cancel);
    gBetSimulator.store(false);
    pelkMarketServices::uninstallAll();
    read(*marketA, [&] {
        EXPECT_FALSE(tool->mCancelPending);
        EXPECT_EQ(tool->mCancelStatus, pelkOrderStatus::done);
        EXPECT_TRUE(tool->mPlacePending);  // replaced
        return 0;
    });
    EXPECT_EQ(ovtrading::state().mPlaceRing.size(), 1u);
}
