// Replacement (replaceOrders: an unmatched bet moved to a new price, which
// the exchange does by cancelling it and placing a new bet) and the update
// of a bet's persistence (updateOrders, the one paced order operation), with
// their write-back into the bet instructions' update fields.
#include <map>
#include <set>
#include <string>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "exchange/order_write_back.h"

namespace {

// The outcome of one replacement report: 3 cancelled and placed again, 8
// cancelled and not placed, 4 not cancelled (or nothing was left to
// cancel), 2 whenever a part's outcome is not known (a placed part without
// a bet id too: a new bet may stand). A report "FAILURE" whose cancel part
// was done is 8: the bet is gone.
pelkOrderStatus replaceOutcome(const Bet_ReplaceInstructionReport& report)
{
    if (report.status == "TIMEOUT")
        return pelkOrderStatus::queued;
    const bool failed = report.status == "FAILURE";
    const Bet_CancelInstructionReport& cancel = report.cancelInstructionReport;
    const pelkOrderStatus cancelled = ngAnswerOf(cancel.status);
    if (cancelled == pelkOrderStatus::done && !(cancel.sizeCancelled >= 0))
        return pelkOrderStatus::queued;  // no cancel gives that size: the reply lies
    if (cancelled != pelkOrderStatus::done || cancel.sizeCancelled <= 0)
        return cancelled == pelkOrderStatus::queued && !failed ? pelkOrderStatus::queued
                                                               : pelkOrderStatus::failed;
    const Bet_PlaceInstructionReport& place = report.placeInstructionReport;
    const pelkOrderStatus placed = ngAnswerOf(place.status);
    if (placed == pelkOrderStatus::failed || (failed && place.status.empty()))
        return pelkOrderStatus::cancelledOnly;
    if (placed == pelkOrderStatus::done && !failed && ngExactBetId(place.betId) > 0)
        return pelkOrderStatus::done;
    return pelkOrderStatus::queued;
}

// A whole "FAILURE" is definite unless a report under it says a part was
// done (the bet cancelled, a new bet named): a reply at odds with itself
// settles nothing.
pelkOrderStatus wholeFailure(const Bet_ReplaceInstructionReport* report)
{
    return report
                   && (ngAnswerOf(report->cancelInstructionReport.status) == pelkOrderStatus::done
                       || ngExactBetId(report->placeInstructionReport.betId) > 0)
               ? pelkOrderStatus::queued
               : pelkOrderStatus::failed;
}

pelkOrderStatus wholeFailure(const Bet_UpdateInstructionReport* report)
{
    return report && ngAnswerOf(report->status) == pelkOrderStatus::done ? pelkOrderStatus::queued
                                                                         : pelkOrderStatus::failed;
}

}  // namespace

int pelkBetfairNg::repriceOrders(BetOrdersStruct* batch)
{
    OrderSend send;
    Bet_ReplaceExecutionReport report;
    const int result =
        sendNamedOrders(batch, "replaceOrders", false, &pelkBetTools::mUpdateStatus, send, nullptr,
                        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result != kSuccess || send.entries.empty())
        return result;

    // A new bet id reported for two bets replaced belongs to one at most,
    // and one naming a bet this batch replaces is no new bet.
    std::map<long long, std::set<std::string>> newBets;
    for (const auto& [replacedId, replaced] : report.byBetId())
        if (const long long id = ngExactBetId(replaced->placeInstructionReport.betId))
            newBets[id].insert(replacedId);
    for (const OrderEntry& entry : send.entries)
        newBets[entry.betId].insert("sent");
    ngSettleNamedOrders(
        *this, send, report, &pelkBetTools::mUpdateStatus,
        [](const Bet_ReplaceInstructionReport& one) {
            return one.cancelInstructionReport.instruction.betId;
        },
        [](const Bet_ReplaceInstructionReport* one) { return wholeFailure(one); },
        [&](const OrderEntry& entry, const Bet_ReplaceInstructionReport* replaced,
            const auto& settle) {
            if (!replaced) {
                settle(pelkOrderStatus::queued);
                return;
            }
            pelkOrderStatus status = replaceOutcome(*replaced);
            if (status == pelkOrderStatus::done
                && newBets[ngExactBetId(replaced->placeInstructionReport.betId)].size() > 1)
                status = pelkOrderStatus::queued;
            if (!settle(status))
                return;
            pelkBetTools& owner = *entry.owner;
            if (status == pelkOrderStatus::done || status == pelkOrderStatus::cancelledOnly)
                owner.mUpdateResultSizeCancelled = replaced->cancelInstructionReport.sizeCancelled;
            if (status == pelkOrderStatus::done) {
                const Bet_PlaceInstructionReport& placed = replaced->placeInstructionReport;
                owner.mUpdateResultBetId = ngExactBetId(placed.betId);
                owner.mUpdateResultPrice = placed.instruction.limitOrder.price;
                owner.mUpdateResultSize = placed.instruction.limitOrder.size;
            }
        });
    return kSuccess;
}

int pelkBetfairNg::updateOrders(BetOrdersStruct* batch)
{
    OrderSend send;
    Bet_UpdateExecutionReport report;
    const int result =
        sendNamedOrders(batch, "updateOrders", true, &pelkBetTools::mUpdateStatus, send, nullptr,
                        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result != kSuccess || send.entries.empty())
        return result;

    ngSettleNamedOrders(
        *this, send, report, &pelkBetTools::mUpdateStatus,
        [](const Bet_UpdateInstructionReport& one) { return one.instruction.betId; },
        [](const Bet_UpdateInstructionReport* one) { return wholeFailure(one); },
        [](const OrderEntry& entry, const Bet_UpdateInstructionReport* updated,
           const auto& settle) {
            const pelkOrderStatus status =
                updated ? ngAnswerOf(updated->status) : pelkOrderStatus::queued;
            if (!settle(status) || status != pelkOrderStatus::done)
                return;
            pelkBetTools& owner = *entry.owner;
            const std::string& persistence = updated->instruction.newPersistenceType;
            if (persistence == "LAPSE")
                owner.mUpdateNewPersistence = 0;
            else if (persistence == "PERSIST")
                owner.mUpdateNewPersistence = 1;
            else if (persistence == "MARKET_ON_CLOSE")
                owner.mUpdateNewPersistence = 2;
        });
    return kSuccess;
}
