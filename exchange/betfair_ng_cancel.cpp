// Cancellation (cancelOrders) of bets or of part of their unmatched size,
// and an update's size reduction sent the same way (cancelOrdersUpdate),
// with their write-back into the bet instructions. Each (bet id, owner)
// pair of a batch gets the outcome of the report under that id (one id
// answered twice settles nothing: the reports cannot be told apart).
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "exchange/order_write_back.h"
#include "foundation/doc/doc_document.h"

namespace {

// The size a "SUCCESS" report gives as cancelled when it can be believed:
// not negative and no more than the reduction asked for (a whole cancel
// asks none); else -1, and the report settles nothing. The engine adds
// this size to what it places again.
double believedSize(const Bet_CancelInstructionReport& report, const std::string& sentText)
{
    const double size = report.instruction.sizeReduction;
    if (!(size >= 0))
        return -1;
    double asked = 0;
    pelkXMLDoc sent;
    if (sent.parseJSONFromCString(sentText.c_str(), static_cast<long>(sentText.size())))
        if (pelkXMLNode* root = sent.getRootNode())
            if (pelkXMLNode* reduction = root->find("sizeReduction", false); reduction->found())
                reduction->getValue(asked);
    return asked > 0 && size > asked + 0.005 ? -1 : size;
}

// A report's status, and the size it cancelled when that is done.
pelkOrderStatus cancelOutcome(const Bet_CancelInstructionReport* report,
                              const std::string& sentText, pelkOrderStatus missing, double& size)
{
    if (!report)
        return missing;
    const pelkOrderStatus status = ngAnswerOf(report->status);
    if (status != pelkOrderStatus::done)
        return status;
    size = believedSize(*report, sentText);
    return size < 0 ? pelkOrderStatus::queued : pelkOrderStatus::done;
}

// A whole "FAILURE" is definite unless a report under it says the bet was
// cancelled: a reply at odds with itself settles nothing.
pelkOrderStatus wholeFailure(const Bet_CancelInstructionReport* report)
{
    return report && ngAnswerOf(report->status) == pelkOrderStatus::done ? pelkOrderStatus::queued
                                                                         : pelkOrderStatus::failed;
}

// Settles an entry by its report (`missing`: the status of a bet no report
// names). A done cancel adds its size into the owner's `sized` field once
// per owner and bet; a small-stake owner's only where `smallStakes`.
auto cancelSettler(pelkOrderStatus missing, double pelkBetTools::*sized, bool smallStakes)
{
    return [=, counted = std::set<std::pair<pelkBetTools*, long long>>()](
               const auto& entry, const Bet_CancelInstructionReport* found,
               const auto& settle) mutable {
        pelkBetTools& owner = *entry.owner;
        double size = 0;
        const pelkOrderStatus status = cancelOutcome(found, *entry.text, missing, size);
        settle(status);
        if (status == pelkOrderStatus::done && (smallStakes || !owner.mSmallStake)
            && counted.emplace(&owner, entry.betId).second)
            owner.*sized += size;
    };
}

// The bet id a report names.
std::string idOf(const Bet_CancelInstructionReport& report) { return report.instruction.betId; }

}  // namespace

int pelkBetfairNg::sendNamedOrders(BetOrdersStruct* batch, const std::string& operation, bool paced,
                                   pelkOrderStatus pelkBetTools::*status, OrderSend& send,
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
    return sendOrders(*batch, send, operation, paced, status, nullptr, read);
}

int pelkBetfairNg::cancelOrders(BetOrdersStruct* batch)
{
    OrderSend send;
    Bet_CancelExecutionReport report;
    // No earlier result stands for this call: a stale size after a lost
    // reply would count a cancellation that may not have happened.
    const int result = sendNamedOrders(
        batch, "cancelOrders", false, &pelkBetTools::mCancelStatus, send,
        [](const OrderEntry& entry) {
            entry.owner->mLastSizeCancelled = 0;
            entry.owner->mCancelMatchedSize = 0;
        },
        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result != kSuccess || send.entries.empty())
        return result;

    ngSettleNamedOrders(
        *this, send, report, &pelkBetTools::mCancelStatus, idOf, wholeFailure,
        cancelSettler(pelkOrderStatus::failed, &pelkBetTools::mLastSizeCancelled, false));
    return kSuccess;
}

int pelkBetfairNg::cancelOrdersUpdate(BetOrdersStruct* batch)
{
    OrderSend send;
    Bet_CancelExecutionReport report;
    const int result = sendNamedOrders(
        batch, "cancelOrders", false, &pelkBetTools::mUpdateStatus, send,
        [](const OrderEntry& entry) { entry.owner->mUpdateResultSizeCancelled = 0; },
        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result != kSuccess || send.entries.empty())
        return result;

    ngSettleNamedOrders(
        *this, send, report, &pelkBetTools::mUpdateStatus, idOf, wholeFailure,
        cancelSettler(pelkOrderStatus::queued, &pelkBetTools::mUpdateResultSizeCancelled, true));
    return kSuccess;
}

bool pelkBetfairNg::isInCancelBetList(long betId, std::vector<long long> betIds)
{
    return std::find(betIds.begin(), betIds.end(), betId) != betIds.end();
}
