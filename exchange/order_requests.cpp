/*
 * Copies order data between a bet instruction's fields and small value records, in both directions
 * for the three kinds of report and one way for a request. The readers and writers of one kind
 * mirror each other field by field, and ngStandIn depends on that: it builds a second instruction
 * by reading each report from the first and writing it into the new one. No lock is taken here, so
 * the caller must already hold what guards the instruction.
 */
#include "exchange/order_requests.h"

#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "market/bet_tools.h"

ngPlaceRequest ngPlaceRequest::of(const pelkBetTools& tool)
{
    ngPlaceRequest request;
    request.marketId = tool.mMarketId;
    request.exchangeId = tool.mExchangeId;
    request.selectionId = AsLong(tool.mSelectionId);
    request.side = tool.mSide;
    request.price = tool.mPrice;
    request.stake = tool.mStake;
    request.persistence = tool.mPersistence;
    return request;
}

// Stake goes before price in this call, the reverse of the order the record declares them in. Both
// are doubles, so swapping them would still compile.
std::string ngPlaceRequest::text() const
{
    return pelkBetfairNg::makePlaceLimitOrder(selectionId, 0, false,
                                              pelkBetfairNg::sideAsString(side), stake, price,
                                              pelkBetfairNg::persistenceAsString(persistence));
}

ngPlaceReport ngPlaceReportOf(const pelkBetTools& tool)
{
    ngPlaceReport report;
    report.status = tool.mPlaceStatus;
    report.betId = tool.mPlacedBetId;
    report.sizeMatched = tool.mPlacedSizeMatched;
    report.averagePrice = tool.mPlacedAvgPrice;
    report.outcomeUnknown = tool.mPlaceOutcomeUnknown;
    report.errorCode = tool.mPlaceErrorCode;
    return report;
}

ngUpdateReport ngUpdateReportOf(const pelkBetTools& tool)
{
    ngUpdateReport report;
    report.status = tool.mUpdateStatus;
    report.resultBetId = tool.mUpdateResultBetId;
    report.extraBetId = tool.mUpdateExtraBetId;
    report.movedBetId = tool.mUpdateMovedBetId;
    report.resultPrice = tool.mUpdateResultPrice;
    report.resultSize = tool.mUpdateResultSize;
    report.sizeCancelled = tool.mUpdateResultSizeCancelled;
    report.newPersistence = tool.mUpdateNewPersistence;
    return report;
}

ngCancelReport ngCancelReportOf(const pelkBetTools& tool)
{
    ngCancelReport report;
    report.status = tool.mCancelStatus;
    report.sizeCancelled = tool.mLastSizeCancelled;
    report.matchedSize = tool.mCancelMatchedSize;
    return report;
}

// Overwrites each field of its kind, so a fresh report resets the instruction to status none, bet
// id 0 and an empty error text. To change one field and keep the rest, start from ngPlaceReportOf.
void ngWriteReport(pelkBetTools& tool, const ngPlaceReport& report)
{
    tool.mPlaceStatus = report.status;
    tool.mPlacedBetId = report.betId;
    tool.mPlacedSizeMatched = report.sizeMatched;
    tool.mPlacedAvgPrice = report.averagePrice;
    tool.mPlaceOutcomeUnknown = report.outcomeUnknown;
    tool.mPlaceErrorCode = report.errorCode;
}

void ngWriteReport(pelkBetTools& tool, const ngUpdateReport& report)
{
    tool.mUpdateStatus = report.status;
    tool.mUpdateResultBetId = report.resultBetId;
    tool.mUpdateExtraBetId = report.extraBetId;
    tool.mUpdateMovedBetId = report.movedBetId;
    tool.mUpdateResultPrice = report.resultPrice;
    tool.mUpdateResultSize = report.resultSize;
    tool.mUpdateResultSizeCancelled = report.sizeCancelled;
    tool.mUpdateNewPersistence = report.newPersistence;
}

void ngWriteReport(pelkBetTools& tool, const ngCancelReport& report)
{
    tool.mCancelStatus = report.status;
    tool.mLastSizeCancelled = report.sizeCancelled;
    tool.mCancelMatchedSize = report.matchedSize;
}

std::unique_ptr<pelkBetTools> ngStandIn(const pelkBetTools& tool)
{
    auto standIn = std::make_unique<pelkBetTools>(pelkUnnumbered());
    standIn->mMarketId = tool.mMarketId;
    standIn->mExchangeId = tool.mExchangeId;
    standIn->mSelectionId = tool.mSelectionId;
    standIn->mSide = tool.mSide;
    standIn->mSmallStake = tool.mSmallStake;
    ngWriteReport(*standIn, ngPlaceReportOf(tool));
    ngWriteReport(*standIn, ngUpdateReportOf(tool));
    ngWriteReport(*standIn, ngCancelReportOf(tool));
    return standIn;
}
