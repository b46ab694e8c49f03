#pragma once
// The locks an order batch holds while it writes its outcome, taken after
// the exchange call in the system's order: the market (through the client's
// look-up; none when the market is not cached), its bets lock and its
// in-progress lock, then the outcome lock. Released in reverse.
//
// The outcome lock is innermost and process-wide: batches of one bet
// instruction (a cancel beside an update) may write it at once, also when
// its market is not cached. Nothing is taken while it is held.
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/order_status.h"

std::mutex& ngOrderOutcomeLock();

// What a report's status text settles: "SUCCESS" done, "FAILURE" failed,
// anything else ("TIMEOUT", none, another text) nothing.
inline pelkOrderStatus ngAnswerOf(const std::string& status)
{
    return status == "SUCCESS"   ? pelkOrderStatus::done
           : status == "FAILURE" ? pelkOrderStatus::failed
                                 : pelkOrderStatus::queued;
}

// A bet id text that is exactly a positive decimal number, else 0 (unknown:
// "null", none, past the range, trailing text).
inline long long ngExactBetId(const std::string& text)
{
    long long id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    return error == std::errc() && stop == end && id > 0 ? id : 0;
}

// The bet ids that more than one of `execution`'s reports name (`idOf`
// reads a report's): two instructions for one bet, or a reply that lies.
// Those reports cannot be told apart, so they settle nothing.
template <typename Execution, typename IdOf>
std::set<std::string> ngRepeatedReportIds(const Execution& execution, IdOf idOf)
{
    std::set<std::string> seen;
    std::set<std::string> repeated;
    for (const auto& report : execution.instructionReports)
        if (report && !seen.insert(idOf(*report)).second)
            repeated.insert(idOf(*report));
    return repeated;
}

// One status per bet instruction and batch, when an instruction asked for
// several bets: an unknown outcome outweighs a failure, a failure a success.
class ngOrderOutcomes {
public:
    // Writes `status` into `field` unless this batch gave the instruction a
    // weightier one already (queued, unknown, is written too: the
    // instruction entered the batch queued); false when it kept the earlier one.
    bool settle(pelkBetTools* owner, pelkOrderStatus& field, pelkOrderStatus status)
    {
        auto [at, added] = mGiven.emplace(owner, status);
        if (!added && weight(at->second) >= weight(status))
            return false;
        at->second = status;
        field = status;
        return true;
    }

private:
    static int weight(pelkOrderStatus status)
    {
        return status == pelkOrderStatus::queued ? 3 : status == pelkOrderStatus::failed ? 2 : 1;
    }
    std::map<pelkBetTools*, pelkOrderStatus> mGiven;
};

class ngOrderWriteBack {
public:
    ngOrderWriteBack(pelkBetfairNg& client, long long marketId, int exchangeId)
        : mMarket(client.marketFind("orders", marketId, exchangeId, false))
    {
        if (mMarket) {
            mMarket->bets->lock();
            mMarket->bets->progressLock.lock("orders");
        }
        ngOrderOutcomeLock().lock();
    }
    ~ngOrderWriteBack()
    {
        ngOrderOutcomeLock().unlock();
        if (mMarket) {
            mMarket->bets->progressLock.unlock("orders");
            mMarket->bets->unlock();
            mMarket->unlock("orders");
        }
    }
    ngOrderWriteBack(const ngOrderWriteBack&) = delete;
    ngOrderWriteBack& operator=(const ngOrderWriteBack&) = delete;

    // The market, locked; null when the client does not hold it.
    pelkMarket* market() const { return mMarket; }

private:
    pelkMarket* mMarket;
};

// The write-back of a batch of orders that name bets (`send`, the client's
// entries): under the write-back locks, each entry's `status` field settled
// from `report`. A whole "FAILURE" settles by `wholeFailure` of the entry's
// report; a whole "TIMEOUT", or a bet id answered twice (`idOf` reads a
// report's), leaves it unknown; else `settleOne(entry, found, settle)`
// settles it from its report (`found`, null when none names the bet)
// through `settle(status)`, which is false when an earlier outcome of the
// batch outweighs it.
template <typename Send, typename Execution, typename IdOf, typename WholeFailure,
          typename SettleOne>
void ngSettleNamedOrders(pelkBetfairNg& client, const Send& send, const Execution& report,
                         pelkOrderStatus pelkBetTools::*status, IdOf idOf,
                         WholeFailure wholeFailure, SettleOne settleOne)
{
    const std::set<std::string> repeated = ngRepeatedReportIds(report, idOf);
    ngOrderWriteBack writeBack(client, send.marketId, send.exchangeId);
    ngOrderOutcomes outcomes;
    for (const auto& entry : send.entries) {
        pelkBetTools& owner = *entry.owner;
        const std::string betId = std::to_string(entry.betId);
        const auto settle = [&](pelkOrderStatus given) {
            return outcomes.settle(&owner, owner.*status, given);
        };
        if (report.failed())
            settle(repeated.count(betId) ? pelkOrderStatus::queued
                                         : wholeFailure(report.reportFor(betId)));
        else if (report.timedOut() || repeated.count(betId))
            settle(pelkOrderStatus::queued);
        else
            settleOne(entry, report.reportFor(betId), settle);
    }
}
