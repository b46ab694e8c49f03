// Cancellation (cancelOrders) of bets or of part of their unmatched size,
// and an update's size reduction sent the same way (cancelOrdersUpdate),
// with their write-back into the bet instructions. Each (bet id, owner)
// pair of a batch gets the outcome of the report under that id.
#include <algorithm>
#include <string>

#include "app/trading/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "exchange/order_write_back.h"

using namespace ngOrderStatus;

int pelkBetfairNg::sendNamedOrders(BetOrdersStruct* batch, const std::string& operation, bool paced,
                                   OrderSend& send,
                                   const std::function<void(const OrderEntry&)>& atStart,
                                   const std::function<void(pelkXMLNode* root)>& read)
{
    if (!batch)
        return kSuccess;
    send = orderEntries(*batch, true);
    if (send.entries.empty()) {
        batch->result = kSuccess;
        return kSuccess;
    }
    if (atStart) {
        std::lock_guard outcome(ngOrderOutcomeLock());
        for (const OrderEntry& entry : send.entries)
            atStart(entry);
    }
    return sendOrders(*batch, send, operation, paced, nullptr, read);
}

int pelkBetfairNg::cancelOrders(BetOrdersStruct* batch)
{
    OrderSend send;
    Bet_CancelExecutionReport report;
    // No earlier result stands for this call: a stale size after a lost
    // reply would count a cancellation that may not have happened.
    const int result = sendNamedOrders(
        batch, "cancelOrders", false, send,
        [](const OrderEntry& entry) {
            entry.owner->mLastSizeCancelled = 0;
            entry.owner->mCancelMatchedSize = 0;
        },
        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result != kSuccess || send.entries.empty())
        return result;

    ngOrderWriteBack writeBack(*this, send.marketId, send.exchangeId);
    ngOrderOutcomes outcomes;
    for (const OrderEntry& entry : send.entries) {
        pelkBetTools& owner = *entry.owner;
        if (report.failed()) {
            outcomes.settle(&owner, owner.mCancelStatus, kFailed);
            continue;
        }
        if (report.timedOut()) {
            outcomes.settle(&owner, owner.mCancelStatus, kQueued);
            continue;
        }
        const Bet_CancelInstructionReport* cancelled =
            report.reportFor(std::to_string(entry.betId));
        const int status = cancelled ? ngAnswerOf(cancelled->status) : kFailed;
        outcomes.settle(&owner, owner.mCancelStatus, status);
        if (status == kDone && !owner.mSmallStake)
            owner.mLastSizeCancelled += cancelled->instruction.sizeReduction;
    }
    return kSuccess;
}

int pelkBetfairNg::cancelOrdersUpdate(BetOrdersStruct* batch)
{
    OrderSend send;
    Bet_CancelExecutionReport report;
    const int result = sendNamedOrders(
        batch, "cancelOrders", false, send,
        [](const OrderEntry& entry) { entry.owner->mUpdateResultSizeCancelled = 0; },
        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result != kSuccess || send.entries.empty())
        return result;

    ngOrderWriteBack writeBack(*this, send.marketId, send.exchangeId);
    ngOrderOutcomes outcomes;
    for (const OrderEntry& entry : send.entries) {
        pelkBetTools& owner = *entry.owner;
        if (report.failed()) {
            outcomes.settle(&owner, owner.mUpdateStatus, kFailed);
            continue;
        }
        const Bet_CancelInstructionReport* reduced = report.reportFor(std::to_string(entry.betId));
        const int status = reduced && !report.timedOut() ? ngAnswerOf(reduced->status) : kQueued;
        outcomes.settle(&owner, owner.mUpdateStatus, status);
        if (status == kDone)
            owner.mUpdateResultSizeCancelled += reduced->instruction.sizeReduction;
    }
    return kSuccess;
}

bool pelkBetfairNg::isInCancelBetList(long betId, std::vector<long long> betIds)
{
    return std::find(betIds.begin(), betIds.end(), betId) != betIds.end();
}
