/*
 * Pins down how tools are numbered and what a copy carries over. Each new tool takes the next
 * number from one counter shared by the whole process, and its key is "L" plus that number.
 * Copying by pointer and assigning both carry the settings across but take a fresh number and
 * reset the placement retries. The first test expects numbers 1 and 2, so it must run before
 * anything else in the process creates a tool.
 */
#include "market/bet_tools.h"

#include <gtest/gtest.h>

#include <thread>

TEST(BetTools, NumbersKeysAndDefaults)
{
    pelkBetTools first;
    pelkBetTools second;
    EXPECT_EQ(first.mToolId, 1);
    EXPECT_EQ(second.mToolId, 2);
    EXPECT_EQ(first.getKey(), "L1");
    EXPECT_FALSE(first.mInProgress.ownedByStore);
    EXPECT_EQ(first.mInProgress.marker, pelkBetsInProgress::kValidMarker);
    EXPECT_EQ(first.mMarketBets, nullptr);
    EXPECT_FALSE(first.mPlacePending || first.mUpdatePending || first.mCancelPending);
    EXPECT_FALSE(first.mStopLoss || first.mChaser || first.mFillOrKill || first.mLegArmed[1]);
    EXPECT_EQ(first.mPlaceStatus, pelkOrderStatus::none);
    EXPECT_EQ(first.mUpdateStatus, pelkOrderStatus::none);
    EXPECT_EQ(first.mCancelStatus, pelkOrderStatus::none);
    EXPECT_TRUE(first.mCancelBetIds.empty());

    // These fourteen temporaries use up 3 to 16; numbers of destroyed tools are not reused, so the
    // next key is L17.
    for (int i = 3; i < 17; ++i)
        pelkBetTools();
    EXPECT_EQ(pelkBetTools().getKey(), "L17");
}

TEST(BetTools, PointerCopyKeepsSettingsWithANewNumber)
{
    pelkBetTools source;
    source.mSelectionId = "12345-0";
    source.mPrice = 3.5;
    source.mPlaceRetries = 4;
    source.mStopLoss = true;
    source.mDripFeedBetIds = {7, 8};
    source.mInProgress.price = 3.5;

    pelkBetTools copy(&source);
    EXPECT_EQ(copy.mToolId, source.mToolId + 1);
    EXPECT_EQ(copy.mPlaceRetries, 0);
    EXPECT_EQ(copy.mSelectionId, "12345-0");
    EXPECT_EQ(copy.mPrice, 3.5);
    EXPECT_TRUE(copy.mStopLoss);
    EXPECT_EQ(copy.mDripFeedBetIds, source.mDripFeedBetIds);
    EXPECT_EQ(copy.mInProgress.inProgressId, source.mInProgress.inProgressId);
    EXPECT_EQ(copy.mInProgress.price, 3.5);
    EXPECT_EQ(pelkBetTools().mToolId, copy.mToolId + 1);  // the copy took one number
}

TEST(BetTools, AssignmentLeavesTheLocksAlone)
{
    pelkBetTools held;
    held.mDripFeedMutex.lock();
    pelkBetTools target;
    target = held;
    EXPECT_EQ(target.mDripFeedMutex.heldDepth(), 0);
    // Locking from a second thread shows the lock is really free: had assignment carried the held
    // state over, this thread would block and the join would never return.
    std::thread other([&] {
        target.mDripFeedMutex.lock();  // free: does not wait for `held`
        target.mDripFeedMutex.unlock();
    });
    other.join();
    held.mDripFeedMutex.unlock();
}

TEST(BetTools, AssignmentCopiesSettingsUnderANewNumber)
{
    pelkBetTools source;
    source.mSelectionId = "12345-0";
    source.mPrice = 3.5;
    source.mPlaceRetries = 4;
    pelkBetTools target;
    const int before = target.mToolId;

    // If source is n and target n + 1, target becomes n + 2 here and the next tool is n + 3.
    target = source;
    EXPECT_NE(target.mToolId, source.mToolId);
    EXPECT_NE(target.mToolId, before);
    EXPECT_EQ(target.getKey(), "L" + std::to_string(target.mToolId));
    EXPECT_EQ(target.mSelectionId, "12345-0");
    EXPECT_EQ(target.mPrice, 3.5);
    EXPECT_EQ(target.mPlaceRetries, 0);
    EXPECT_EQ(pelkBetTools().mToolId, target.mToolId + 1);  // the assignment took one number

    const int kept = target.mToolId;
    pelkBetTools& self = target;
    // Self-assignment is the exception to renumbering, so the tool's key stays valid.
    target = self;
    EXPECT_EQ(target.mToolId, kept);
}
