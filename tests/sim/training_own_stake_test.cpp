// The user's own waiting training stakes, shown in the live books, are not
// the market's: a waiting bet queues behind the others' money, and behind
// the user's own earlier bets (tests/sim/training_own_queue_test.cpp).
#include "tests/sim/training_e2e_fixture.h"

namespace {

using TrainingOwnStake = TrainingE2E;

TEST_F(TrainingOwnStake, QueueAheadLeavesOutTheUsersOwnStake)
{
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 50}}, {{3.0, 200}})));
    poll(soccer);
    pelkBetTools* back = place(soccer, 11, kBack, 3.0, 10);
    ASSERT_EQ(back->mPlaceStatus, pelkOrderStatus::done);
    poll(soccer);  // the bet's 10 is published into the book
    EXPECT_EQ(simulated(kSoccer, 1)->mQueueAhead, 50);

    // 12 of the others' money left at 3.0 (the book shows 22 with the
    // bet's own 10), 5 traded: the queue is the 12.
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 12}}, {{3.0, 205}})));
    poll(soccer);
    EXPECT_EQ(offered(soccer, "11-0", true, 3.0), 22);
    EXPECT_EQ(simulated(kSoccer, 1)->mQueueAhead, 12);

    // 15 more traded: 12 ahead, then 3 for the bet.
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 12}}, {{3.0, 220}})));
    poll(soccer);
    const pelkBet bet = record(soccer, 1);
    EXPECT_EQ(bet.status, 5);
    EXPECT_EQ(bet.matchedSize, 3);
    EXPECT_EQ(wallet(), 90);
}

}  // namespace
