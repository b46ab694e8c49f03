// The instruction numbers ("L" keys of the tools list and the bets views)
// that the client's own batches take: a cancel batch and a small stake's
// cut and move run on stand-ins, which must leave the numbering of the
// user's instructions as it was.
#include "foundation/conversions.h"
#include "market/order_status.h"
#include "tests/exchange/order_batches_fixture.h"

namespace {

using StandInNumbers = OrderBatchTest;

// The numbers the next instruction and its in-progress entry get (making
// one takes them).
struct Numbers {
    int tool;
    int entry;
};
Numbers nextNumbers()
{
    const pelkBetTools made;
    return {made.mToolId, made.mInProgress.inProgressId};
}

// Only the probe after `before` took numbers since.
void expectNoneTakenSince(const Numbers& before)
{
    const Numbers now = nextNumbers();
    EXPECT_EQ(now.tool, before.tool + 1);
    EXPECT_EQ(now.entry, before.entry + 1);
}

TEST_F(StandInNumbers, CancelBatchTakesNone)
{
    follow();
    const std::string first = standing(12, "BACK", 5, 6.0);
    const std::string second = standing(12, "BACK", 3, 6.0);
    pelkBetTools* bet = tool(12, 0, 5, 6.0);
    pelkBetTools* other = tool(12, 0, 3, 6.0);
    bet->mCancelStatus = pelkOrderStatus::queued;
    other->mCancelStatus = pelkOrderStatus::queued;
    const Numbers before = nextNumbers();
    EXPECT_EQ(client->cancelBetsNew(0, {AsLong(first), AsLong(second)}, {bet, other}), 0);
    expectNoneTakenSince(before);
    EXPECT_EQ(bet->mCancelStatus, pelkOrderStatus::done);
    EXPECT_EQ(other->mCancelStatus, pelkOrderStatus::done);
}

TEST_F(StandInNumbers, SmallStakeCutAndMoveTakeNone)
{
    follow();
    pelkBetTools* bet = tool(12, 0, 0.50, 4.0);
    bet->mSmallStake = true;
    const Numbers before = nextNumbers();
    EXPECT_EQ(client->placeBetsNewSmall({bet}), 0);
    expectNoneTakenSince(before);
    EXPECT_EQ(bet->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(bet->mCancelStatus, pelkOrderStatus::done);  // the cut
    EXPECT_EQ(bet->mUpdateStatus, pelkOrderStatus::done);  // the move
}

}  // namespace
