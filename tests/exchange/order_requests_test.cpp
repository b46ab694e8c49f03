// The client's order requests and reports: the one writer of each kind
// and its reader carry every field between a report and an instruction,
// and a stand-in starts with what its instruction holds.
#include <gtest/gtest.h>

#include "exchange/betfair_ng.h"
#include "exchange/order_requests.h"
#include "market/bet_tools.h"

namespace {

TEST(OrderRequests, APlacementTextIsTheInstructionsTerms)
{
    pelkBetTools tool;
    tool.mSelectionId = "47972";
    tool.mSide = 1;
    tool.mPrice = 3.05;
    tool.mStake = 1.5;
    tool.mPersistence = 2;
    const ngPlaceRequest request = ngPlaceRequest::of(tool);
    // The selection id is held as text and goes out as the number 47972, side 1 becomes "LAY" and
    // persistence 2 becomes "MARKET_ON_CLOSE". The stake comes before the price in the builder's
    // arguments, so 1.5 and 3.05 differ to expose a swap.
    EXPECT_EQ(request.text(), pelkBetfairNg::makePlaceLimitOrder(47972, 0, false, "LAY", 1.5, 3.05,
                                                                 "MARKET_ON_CLOSE"));
}

TEST(OrderRequests, EachWriterCarriesEveryFieldOfItsReportAndNoOther)
{
    pelkBetTools tool;
    // Values differ within and across the reports, so a field written to the wrong place reads
    // back wrong. The update's cancelled size is 1.25 and the cancel's 0.75, for instance, which
    // shows that the two are kept apart.
    const ngPlaceReport placed{pelkOrderStatus::done, 501, 1.5, 3.1, true, "MARKET_SUSPENDED"};
    const ngUpdateReport updated{pelkOrderStatus::cancelledOnly, 601, 602, 603, 2.5, 4, 1.25, 1};
    const ngCancelReport cancelled{pelkOrderStatus::failed, 0.75, 0.5};

    // The placement goes first and alone, because the two status checks only mean something while
    // nothing else has been written. Once the update and cancel reports are in, they would cover
    // any stray write.
    ngWriteReport(tool, placed);
    EXPECT_EQ(ngUpdateReportOf(tool).status, pelkOrderStatus::none);
    EXPECT_EQ(ngCancelReportOf(tool).status, pelkOrderStatus::none);
    ngWriteReport(tool, updated);
    ngWriteReport(tool, cancelled);

    // Read back only after all three writes, so this also fails if the update or cancel writer
    // touches a placement field.
    const ngPlaceReport placedBack = ngPlaceReportOf(tool);
    EXPECT_EQ(placedBack.status, placed.status);
    EXPECT_EQ(placedBack.betId, 501);
    EXPECT_EQ(placedBack.sizeMatched, 1.5);
    EXPECT_EQ(placedBack.averagePrice, 3.1);
    EXPECT_TRUE(placedBack.outcomeUnknown);
    EXPECT_EQ(placedBack.errorCode, "MARKET_SUSPENDED");
    const ngUpdateReport updatedBack = ngUpdateReportOf(tool);
    EXPECT_EQ(updatedBack.status, updated.status);
    EXPECT_EQ(updatedBack.resultBetId, 601);
    EXPECT_EQ(updatedBack.extraBetId, 602);
    EXPECT_EQ(updatedBack.movedBetId, 603);
    EXPECT_EQ(updatedBack.resultPrice, 2.5);
    EXPECT_EQ(updatedBack.resultSize, 4);
    EXPECT_EQ(updatedBack.sizeCancelled, 1.25);
    EXPECT_EQ(updatedBack.newPersistence, 1);
    const ngCancelReport cancelledBack = ngCancelReportOf(tool);
    EXPECT_EQ(cancelledBack.status, cancelled.status);
    EXPECT_EQ(cancelledBack.sizeCancelled, 0.75);
    EXPECT_EQ(cancelledBack.matchedSize, 0.5);
}

TEST(OrderRequests, AStandInStartsWithItsInstructionsMarketAndReports)
{
    pelkBetTools tool;
    tool.mMarketId = 500;
    tool.mExchangeId = 1;
    tool.mSelectionId = "11";
    tool.mSide = 1;
    tool.mSmallStake = true;
    ngWriteReport(tool, ngCancelReport{pelkOrderStatus::queued, 2, 0});
    ngWriteReport(tool, ngUpdateReport{pelkOrderStatus::done, 77});
    const std::unique_ptr<pelkBetTools> standIn = ngStandIn(tool);
    EXPECT_NE(standIn->mToolId, tool.mToolId);
    EXPECT_EQ(standIn->mMarketId, 500);
    EXPECT_EQ(standIn->mExchangeId, 1);
    EXPECT_EQ(standIn->mSelectionId, "11");
    EXPECT_EQ(standIn->mSide, 1);
    EXPECT_TRUE(standIn->mSmallStake);
    EXPECT_EQ(standIn->mCancelStatus, pelkOrderStatus::queued);
    EXPECT_EQ(standIn->mLastSizeCancelled, 2);
    EXPECT_EQ(standIn->mUpdateResultBetId, 77);
}

}  // namespace
