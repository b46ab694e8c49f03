// The place sender against the scripted exchange: batching, crossing,
// refusals answered at once, re-queues of placements certainly not placed,
// emptied slots and detached instructions.
#include <cmath>

#include "tests/trading/senders_fixture.h"

using senders_test::Call;

namespace {

// Two placements on runner 11-0, queued in this order. A side of 0 is a back and 1 a lay, and
// oneCall says whether both may share one exchange call.
struct CrossingCase {
    const char* name;
    int firstSide;
    double firstPrice;
    int secondSide;
    double secondPrice;
    bool oneCall;
};

}  // namespace

TEST_F(SendersTest, CrossingPlacementsOfOneRunnerGoInSeparateCalls)
{
    // The pair crosses when the back's price is at or below the lay's, whichever was queued first:
    // back 2.0 meets lay 2.0 or 2.1, so two calls are due, while lay 1.9 lies under back 2.0 and
    // shares its call. Two backs never cross, even at one price.
    const CrossingCase cases[] = {
        {"back 2.0 then lay 2.0", 0, 2.0, 1, 2.0, false},
        {"back 2.0 then lay 1.9", 0, 2.0, 1, 1.9, true},
        {"lay 2.1 then back 2.0", 1, 2.1, 0, 2.0, false},
        {"lay 1.9 then back 2.0", 1, 1.9, 0, 2.0, true},
        {"same side, same price", 0, 2.0, 0, 2.0, true},
    };
    for (const CrossingCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The call counts below are per row, so what the row before sent must not be counted.
        senders_test::OrderFake::install();
        auto first = place(*marketA, row.firstSide, row.firstPrice);
        auto second = place(*marketA, row.secondSide, row.secondPrice);
        // The fixture's starter only counts runs, so both placements are on the ring before the
        // first run looks at it. That makes the split a matter of crossing, not of timing.
        drain(OVOrderRing::place);
        const auto calls = sent(Call::place);
        if (row.oneCall) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], (std::vector<int>{first->mToolId, second->mToolId}));
        } else {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0], std::vector<int>{first->mToolId});
            EXPECT_EQ(calls[1], std::vector<int>{second->mToolId});
        }
        EXPECT_FALSE(first->mPlacePending);
        EXPECT_FALSE(second->mPlacePending);
    }
}

// Covers what ends a batch: its size, and a placement for another market.
TEST_F(SendersTest, BatchesHoldSixtyOfOneMarketAndSmallStakesRideAlong)
{
    std::vector<std::shared_ptr<pelkBetTools>> tools;
    // The stakes alternate between two runners, which does not split a batch. All are backs at
    // 3.0, so nothing crosses and only the limit of 60 can push tools[60] into the second run.
    for (int i = 0; i < 61; ++i)
        tools.push_back(place(*marketA, 0, 3.0, 10, i % 2 ? "11-0" : "12-0"));
    EXPECT_EQ(senders_test::gRunsStarted[0].load(), 61);  // one run per request
    runOnce(OVOrderRing::place);
    runOnce(OVOrderRing::place);
    const auto calls = sent(Call::place);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].size(), 60u);
    EXPECT_EQ(calls[1], std::vector<int>{tools[60]->mToolId});

    // A, A, B, A: the first run stops at B; B and the last A follow alone.
    senders_test::OrderFake::install();
    auto a1 = place(*marketA);
    auto a2 = place(*marketA);
    auto b = place(*marketB);
    // Though a3 would fit beside a1 and a2, it is not pulled ahead of b: batches keep the ring's
    // order.
    auto a3 = place(*marketA);
    EXPECT_EQ(drain(OVOrderRing::place), 3);
    EXPECT_EQ(sent(Call::place), (std::vector<std::vector<int>>{
                                     {a1->mToolId, a2->mToolId}, {b->mToolId}, {a3->mToolId}}));

    // A stake below the minimum for B behind normal ones for A: the same
    // run, in the small-stake call.
    senders_test::OrderFake::install();
    auto normal = place(*marketA, 0, 3.0, 10);
    // The stake of 0.5 is under the minimum of 2.0 set in SetUp. The mark is checked before any
    // run, so it has to be set by the time the placement is queued.
    auto small = place(*marketB, 0, 3.0, 0.5);
    EXPECT_TRUE(small->mSmallStake);
    EXPECT_EQ(drain(OVOrderRing::place), 1);
    EXPECT_EQ(sent(Call::place), std::vector<std::vector<int>>{{normal->mToolId}});
    EXPECT_EQ(sent(Call::placeSmall), std::vector<std::vector<int>>{{small->mToolId}});
    EXPECT_FALSE(small->mPlacePending);
    EXPECT_EQ(small->mPlaceStatus, pelkOrderStatus::done);
}

TEST_F(SendersTest, RefusedAtOnceWithoutACall)
{
    struct Case {
        const char* name;
        double price;
        double stake;
        bool withdrawn;
    };
    // The two prices lie just outside Betfair's odds range of 1.01 to 1000. The NaN rows matter
    // because each ordered comparison with NaN is false, so a test such as stake <= 0 alone would
    // let them through.
    const Case cases[] = {
        {"price 1.00", 1.00, 10, false},
        {"price 1000.5", 1000.5, 10, false},
        {"stake 0", 3.0, 0, false},
        {"stake below 0", 3.0, -5, false},
        {"stake no number", 3.0, std::nan(""), false},
        {"price no number", std::nan(""), 10, false},
        {"withdrawn runner", 3.0, 10, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        senders_test::OrderFake::install();
        // Written on each row, false included, since the market is shared by all of them.
        underLocks(*marketA, [&] { marketA->runners["12-0"].removed = row.withdrawn; });
        auto tool = place(*marketA, 0, row.price, row.stake, "12-0");
        drain(OVOrderRing::place);
        // Counts calls of every kind: stakes of 0 and -5 are also below the minimum and must not
        // slip out through the small-stake call.
        EXPECT_EQ(fake->batches().size(), 0u);
        EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::failed);
        EXPECT_FALSE(tool->mPlacePending);  // its one result came
        EXPECT_EQ(tool->mPlaceRetries, 0);
    }
}

TEST_F(SendersTest, OnlyAPlacementCertainlyNotPlacedIsQueuedAgain)
{
    // The answer the fake gives on each call, and how many calls must follow from it.
    struct Case {
        const char* name;
        pelkOrderStatus status;
        bool unknown;
        int calls;  // until the one result
    };
    const Case cases[] = {
        {"refused as a whole", pelkOrderStatus::failed, false, 3},
        {"its own report refused, or not sent", pelkOrderStatus::queued, false, 3},
        {"outcome unknown", pelkOrderStatus::queued, true, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        senders_test::OrderFake::install();
        fake->answerPlace([&](pelkBetTools& tool) {
            tool.mPlaceStatus = row.status;
            tool.mPlaceOutcomeUnknown = row.unknown;
        });
        auto tool = place(*marketA);
        // If re-queuing never ended, drain would stop after 50 runs and the check for an empty
        // ring would fail.
        drain(OVOrderRing::place);
        EXPECT_EQ(fake->calls(Call::place), row.calls);
        EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
        if (row.unknown) {
            // The bet may stand: its entry waits in the store, nothing is sent again.
            EXPECT_EQ(tool->mPlaceRetries, 0);
            EXPECT_TRUE(tool->mPlacePending);
            EXPECT_TRUE(read(*marketA, [&] { return tool->mInProgress.active; }));
            EXPECT_EQ(read(*marketA, [&] { return marketA->bets->inProgress.size(); }), 1u);
        } else {
            // Three calls are the first and two re-queues, so the counter stands for failed calls,
            // not for re-queues.
            EXPECT_EQ(tool->mPlaceRetries, 3);
            EXPECT_EQ(tool->mPlaceStatus, pelkOrderStatus::failed);
            EXPECT_FALSE(tool->mPlacePending);
        }
    }
}

TEST_F(SendersTest, EmptiedSlotsAndDetachedInstructionsAreNotSent)
{
    auto emptied = place(*marketA);
    // Must come before the next placement is queued, or that request would be emptied too. The run
    // then meets an empty slot, a detached instruction and a live one, and has to get past the
    // first two.
    ovtrading::state()
        .mPlaceRing.emptySlots();  // a new session: the position stays, the request goes
    auto detached = place(*marketA);
    marketA->cancelTools();  // a cancel-all lets it go while queued
    auto live = place(*marketB);
    drain(OVOrderRing::place);
    EXPECT_EQ(sent(Call::place), std::vector<std::vector<int>>{{live->mToolId}});
    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_EQ(detached.use_count(), 1);  // no ring or batch holds it
}

TEST_F(SendersTest, InstructionQueuedTwiceIsSentOnce)
{
    auto placement = place(*marketA);
    underLocks(*marketA, [&] { placement->placeBet(); });
    auto change = update(*marketA, 77);
    underLocks(*marketA, [&] { change->updateBet(); });
    // Read inside the update call itself: had the duplicate been answered while the batch was
    // gathered, the instruction would no longer be pending here.
    bool pendingWhenSent = false;  // no early result came before its call
    fake->answerUpdate([&](pelkBetTools& tool) {
        pendingWhenSent = tool.mUpdatePending;
        tool.mUpdateStatus = pelkOrderStatus::done;
    });
    drain(OVOrderRing::place);
    drain(OVOrderRing::update);
    // Comparing whole lists catches both kinds of repeat, a second call and the same number twice
    // in one batch.
    EXPECT_EQ(sent(Call::place), std::vector<std::vector<int>>{{placement->mToolId}});
    EXPECT_EQ(sent(Call::update), std::vector<std::vector<int>>{{change->mToolId}});
    EXPECT_EQ(placement->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_FALSE(placement->mPlacePending);
    EXPECT_TRUE(pendingWhenSent);
    EXPECT_EQ(change->mUpdateStatus, pelkOrderStatus::done);  // its own outcome, not a duplicate's
    EXPECT_FALSE(change->mUpdatePending);
}
