#pragma once
// The exchange client's own view of an instruction's orders: what it asks
// (a request, read from the instruction once) and what it learns (a report
// per kind of request). The entry points run their batches on these and
// hand each instruction its outcome through the one writer of its kind, so
// the instruction fields an outcome touches are named here only.
//
// Who locks: a report is read from and written into an instruction under
// the order write-back's lock set (order_write_back.h); a request is read
// under the market's entry lock.
#include <memory>
#include <string>

#include "market/order_status.h"

class pelkBetTools;

// A new bet: its runner, side, price, stake and persistence.
struct ngPlaceRequest {
    long long marketId = 0;
    int exchangeId = 0;
    long long selectionId = 0;
    int side = 0;  // 0 back, 1 lay
    double price = 0;
    double stake = 0;
    int persistence = 0;  // 0 LAPSE, 1 PERSIST, 2 MARKET_ON_CLOSE

    static ngPlaceRequest of(const pelkBetTools& tool);
    // The placeOrders instruction text.
    std::string text() const;
};

// A placement's outcome.
struct ngPlaceReport {
    pelkOrderStatus status = pelkOrderStatus::none;
    long long betId = 0;
    double sizeMatched = 0;
    double averagePrice = 0;
    bool outcomeUnknown = false;  // a bet may stand
    std::string errorCode;        // the exchange's reason for a refusal
};

// A change's outcome (price, size, persistence), each part's batch
// reported into one.
struct ngUpdateReport {
    pelkOrderStatus status = pelkOrderStatus::none;
    long long resultBetId = 0;
    long long extraBetId = 0;  // the bet the extra stake made
    long long movedBetId = 0;  // the bet a price change left under an id of its own
    double resultPrice = 0;
    double resultSize = 0;
    double sizeCancelled = 0;
    int newPersistence = 0;
};

// A cancellation's outcome.
struct ngCancelReport {
    pelkOrderStatus status = pelkOrderStatus::none;
    double sizeCancelled = 0;
    double matchedSize = 0;  // what the cancelled bet had matched (training)
};

ngPlaceReport ngPlaceReportOf(const pelkBetTools& tool);
ngUpdateReport ngUpdateReportOf(const pelkBetTools& tool);
ngCancelReport ngCancelReportOf(const pelkBetTools& tool);

// The writers: the only code of the client's entry points that puts an
// outcome into an instruction.
void ngWriteReport(pelkBetTools& tool, const ngPlaceReport& report);
void ngWriteReport(pelkBetTools& tool, const ngUpdateReport& report);
void ngWriteReport(pelkBetTools& tool, const ngCancelReport& report);

// An instruction the client runs a batch for in another's place, so the
// batch's outcome lands in the stand-in until the entry point hands it on:
// the market, runner, side, the small-stake flag (it changes how a cancel
// counts its size) and the reports `tool` holds now. It takes no
// instruction number, so the user's instructions are numbered as before.
std::unique_ptr<pelkBetTools> ngStandIn(const pelkBetTools& tool);
