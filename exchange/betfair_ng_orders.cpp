// Order instruction texts, the frame every order batch is sent through, its
// thread entry, and placement (placeOrders) with its write-back into the
// bet instructions and the market's bet store.
//
// No order is sent twice: nothing here sends a batch again, and the request
// layer resends only what cannot have reached the exchange. An outcome that
// is not definite leaves the owner queued and, for a placement, marked
// (mPlaceOutcomeUnknown); the bet-status update and the current orders tell
// what stands.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/order_records.h"
#include "exchange/order_requests.h"
#include "exchange/order_write_back.h"
#include "exchange/timeout_cap.h"
#include "foundation/conversions.h"
#include "foundation/json_string.h"
#include "foundation/money.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "net/http_request.h"

namespace {

// Two decimals, half up on hundredths, "-" before a negative value.
std::string money(double value) { return AsDecimal(value, true, -1, false); }

std::string quoted(const std::string& text) { return AsJSONString(text); }

std::string betIdHead(const std::string& betId) { return "{ \"betId\": " + quoted(betId); }

// A placement's report is the instruction's when what it echoes of it is
// what was sent (runner, side, size, price, persistence; a member it leaves
// out is not compared): a report out of step settles nothing.
bool reportsInstruction(const Bet_PlaceInstructionReport& report, const std::string& sentText)
{
    const Bet_PlaceInstruction sent = ReadSentPlaceInstruction(sentText);
    const Bet_PlaceInstruction& echo = report.instruction;
    const auto same = [](double echoed, double given) {
        return echoed == 0 || std::abs(echoed - given) < 0.005;  // sent with two decimals
    };
    return (echo.selectionId == 0 || echo.selectionId == sent.selectionId)
           && (echo.side.empty() || echo.side == sent.side)
           && same(echo.limitOrder.size, sent.limitOrder.size)
           && same(echo.limitOrder.price, sent.limitOrder.price)
           && (echo.limitOrder.persistenceType.empty()
               || echo.limitOrder.persistenceType == sent.limitOrder.persistenceType);
}

// The report's bet id when it is exactly a positive decimal number, else 0
// ("null", none, past the range, trailing text).
long long namedBetId(const Bet_PlaceInstructionReport& report)
{
    const char* end = report.betId.data() + report.betId.size();
    long long id = 0;
    const auto [stop, error] = std::from_chars(report.betId.data(), end, id);
    return error == std::errc() && stop == end && id > 0 ? id : 0;
}

// The bet id of a "SUCCESS" report, else 0 (unknown).
long long placedBetId(const Bet_PlaceInstructionReport& report)
{
    return report.status == "SUCCESS" ? namedBetId(report) : 0;
}

// Why a failed request placed nothing: the instruction's own code, unless
// it only points at the request's ("ERROR_IN_ORDER": the request's code,
// MARKET_SUSPENDED say, tells why).
std::string refusalCode(const Bet_PlaceExecutionReport& report,
                        const Bet_PlaceInstructionReport* placed)
{
    if (placed && !placed->errorCode.empty()
        && (placed->errorCode != "ERROR_IN_ORDER" || report.errorCode.empty()))
        return placed->errorCode;
    return report.errorCode;
}

// The bet ids the reports at the batch's positions give, sorted: one id for
// two instructions belongs to one at most, so it settles neither.
class PlacedIds {
public:
    PlacedIds(const Bet_PlaceExecutionReport& report, size_t entries)
    {
        mIds.reserve(entries);
        for (size_t position = 0; position < entries; ++position)
            if (const Bet_PlaceInstructionReport* placed = report.at(position))
                if (const long long id = placedBetId(*placed))
                    mIds.push_back(id);
        std::sort(mIds.begin(), mIds.end());
    }
    bool repeated(long long id) const
    {
        const auto [first, last] = std::equal_range(mIds.begin(), mIds.end(), id);
        return last - first > 1;
    }

private:
    std::vector<long long> mIds;
};

// What a placement report settles for the instruction at its position.
enum class Settled {
    unknown,     // nothing: it stays queued (and marked)
    refusedAll,  // the request failed as a whole: nothing of it took effect
    refusedOwn,  // its own report "FAILURE", naming no bet
    placed,      // a bet of its own
};

// `inStep`: the report answers the instruction sent at its position.
// `betId` gets the placed bet's id.
Settled settledBy(const Bet_PlaceExecutionReport& report, const Bet_PlaceInstructionReport* placed,
                  bool inStep, const PlacedIds& placedIds, long long& betId)
{
    if (report.failed())  // definite, unless its report names a bet: unknown
        return placed && namedBetId(*placed) != 0 ? Settled::unknown : Settled::refusedAll;
    if (report.timedOut() || !placed || !inStep)
        return Settled::unknown;
    if (placed->status == "FAILURE" && namedBetId(*placed) == 0)
        return Settled::refusedOwn;
    betId = placedBetId(*placed);
    // "TIMEOUT", no bet id, one id twice: unknown
    return betId == 0 || placedIds.repeated(betId) ? Settled::unknown : Settled::placed;
}

// The new bet's record in the store, filled from the instruction and its
// report. Under the market, betsLock and progressLock.
void recordPlacedBet(pelkMarket& market, pelkBetTools& owner, long long betId,
                     const Bet_PlaceInstructionReport& report)
{
    pelkBetsInProgress& entry = owner.mInProgress;
    if (entry.betId != 0 && entry.betId != betId)
        if (pelkBet* earlier = market.betFind(entry.betId, false))
            earlier->toolLink = 0;
    if (owner.mSmallStake)
        return;  // the small-stake stages own their entry and bets
    if (pelkBet* bet = market.betFind(betId, true)) {
        bet->toolLink = entry.inProgressId;
        bet->averagePriceMatched = report.averagePriceMatched;
        bet->matchedSize = report.sizeMatched;
        bet->placedPrice = owner.mPrice;
        bet->price = owner.mPrice;
        bet->unmatchedSize = owner.mStake - bet->matchedSize;
        // A change before the next book read sizes its extra stake from this.
        bet->size = owner.mStake;
        bet->apiCalls = pelkBet::kOwnBetMark;
        bet->status = bet->matchedSize > 0 ? (bet->unmatchedSize > 0 ? 5 : 3) : 4;
        bet->selectionId = AsCombinedString(AsLong(owner.mSelectionId), 0);
        bet->betType = owner.mSide;
        bet->locked = owner.mPersistence;
    }
    entry.betId = betId;
    entry.active = true;
}

}  // namespace

std::mutex& ngOrderOutcomeLock()
{
    static auto* lock = new std::mutex;  // never destroyed: detached threads
    return *lock;
}

// ---- instruction texts -------------------------------------------------------------

std::string pelkBetfairNg::makePlaceLimitOrder(int64_t selectionId, double handicap,
                                               bool withHandicap, const std::string& side,
                                               double size, double price,
                                               const std::string& persistence)
{
    // Written into one buffer: a placement makes one text per instruction.
    std::string text;
    text.reserve(160);
    text += R"({ "orderType": "LIMIT", "selectionId": )";
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, selectionId).ptr);
    if (withHandicap) {
        text += R"(, "handicap": )";
        text += AsString(AsTwoPlaceDecimal(handicap), true);
    }
    text += R"(, "side": )";
    appendJSONString(text, ToUpper(side));
    text += R"(, "limitOrder": { "size": )";
    text += money(size);
    text += R"(, "price": )";
    text += money(price);
    text += R"(, "persistenceType": )";
    appendJSONString(text, ToUpper(persistence));
    text += " }}";
    return text;
}

std::string pelkBetfairNg::makeCancelInstruction(const std::string& betId)
{
    return betIdHead(betId) + " }";
}

std::string pelkBetfairNg::makeCancelPartialInstruction(const std::string& betId, double reduction)
{
    if (reduction == 0)
        return "";
    return betIdHead(betId) + ", \"sizeReduction\": " + money(reduction) + " }";
}

std::string pelkBetfairNg::makeRepriceBet(const std::string& betId, double newPrice)
{
    return betIdHead(betId) + ", \"newPrice\": " + money(newPrice) + " }";
}

std::string pelkBetfairNg::makeUpdatePersistenceBet(const std::string& betId,
                                                    const std::string& persistence)
{
    return betIdHead(betId) + ", \"newPersistenceType\": " + quoted(ToUpper(persistence)) + " }";
}

std::string pelkBetfairNg::persistenceAsString(int persistence)
{
    switch (persistence) {
    case 1: return "PERSIST";
    case 2: return "MARKET_ON_CLOSE";
    default: return "LAPSE";
    }
}

std::string pelkBetfairNg::sideAsString(int side) { return side == 1 ? "LAY" : "BACK"; }

// ---- the order frame -----------------------------------------------------------------

pelkBetfairNg::OrderSend pelkBetfairNg::orderEntries(const BetOrdersStruct& batch, bool needsBetId)
{
    OrderSend send;
    if (!batch.tools || !batch.instructions)
        return send;
    pelkBetTools* first = nullptr;
    for (pelkBetTools* tool : *batch.tools)
        if (tool) {
            first = tool;
            break;
        }
    if (!first)
        return send;
    send.marketId = first->mMarketId;
    send.exchangeId = first->mExchangeId;
    const std::vector<pelkBetTools*>& owners = batch.owners ? *batch.owners : *batch.tools;
    const std::vector<std::string>& texts = *batch.instructions;
    send.entries.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        pelkBetTools* owner = i < owners.size() ? owners[i] : nullptr;
        if (!owner || texts[i].empty() || owner->mMarketId != send.marketId
            || owner->mExchangeId != send.exchangeId)
            continue;
        long long betId = 0;
        if (needsBetId) {
            if (!batch.betIds || i >= batch.betIds->size())
                continue;
            betId = AsLong((*batch.betIds)[i]);
            if (betId < 1)
                continue;
        }
        const bool repeated =
            needsBetId && std::any_of(send.entries.begin(), send.entries.end(), [&](const auto& e) {
                return e.betId == betId && *e.text == texts[i];
            });
        send.entries.push_back({owner, &texts[i], betId, !repeated});
    }
    return send;
}

int pelkBetfairNg::sendOrders(BetOrdersStruct& batch, const OrderSend& send,
                              const std::string& operation, bool paced,
                              pelkOrderStatus pelkBetTools::*status,
                              const std::function<void()>& beforeSend,
                              const std::function<void(pelkXMLNode* root)>& read)
{
    // Nothing left this machine: told apart from a lost reply, so the
    // engine knows the order is not at the exchange.
    const auto notSent = [&] {
        if (status) {
            ngOrderWriteBack writeBack(*this, send.marketId, send.exchangeId);
            for (const OrderEntry& entry : send.entries)
                entry.owner->*status = pelkOrderStatus::notSent;
        }
        batch.result = kNotLoggedIn;
        return kNotLoggedIn;
    };
    const int result = [&] {
        {
            const SessionState state = session();
            if (!state.loggedIn || state.sessionToken.empty())
                return notSent();
        }
        // Paced before a request is taken: callers waiting for their slot
        // must not empty the pool for calls allowed to go.
        if (paced)
            mThrottle.waitForTimeSlot(operation, "", 1, send.marketId);
        PooledRequest pooled(*this, send.exchangeId);
        if (!pooled)
            return notSent();
        pelkHTTPRequest& request = *pooled.get();
        prepareHeader(&request, false);
        std::vector<const std::string*> texts;
        texts.reserve(send.entries.size());
        for (const OrderEntry& entry : send.entries)
            if (entry.sent)
                texts.push_back(entry.text);
        const std::string body = BetOrdersBody(send.exchangeId, send.marketId, texts);
        request.setJSONParameter(body);
        request.getSocket()->setTimeout(ngTimeoutCap::apply(kOrdersTimeout));
        if (beforeSend)
            beforeSend();
        // Not written whole, also after the request layer's one more try
        // (a refused connection): the exchange cannot have taken it.
        if (!request.invokeRequest(getUrlPrefix(send.exchangeId, true) + "/" + operation + "/",
                                   pelkHTTPRequest::methodPost, nullptr))
            return request.getSocket()->requestWritten() ? kNetworkError : notSent();
        if (request.getHttpStatus() >= 400 || !request.reply.getRootNode())
            return kBadReply;
        read(request.reply.getRootNode());
        return kSuccess;
    }();
    if (gTrace.beginLine(5))
        gTrace << operation << " result " << result << " instructions " << send.entries.size()
               << std::endl;
    return result;
}

// ---- placement ---------------------------------------------------------------------------

int pelkBetfairNg::placeOrders(BetOrdersStruct* batch, bool forUpdate)
{
    if (!batch)
        return kSuccess;
    const OrderSend send = orderEntries(*batch, false);
    if (send.entries.empty()) {
        batch->result = kSuccess;
        return kSuccess;
    }
    const auto markAll = [&](bool unknown) {
        if (forUpdate)
            return;  // an update's outcome stays queued; nothing re-queues it
        std::lock_guard outcome(ngOrderOutcomeLock());
        for (const OrderEntry& entry : send.entries)
            entry.owner->mPlaceOutcomeUnknown = unknown;
    };
    markAll(false);

    Bet_PlaceExecutionReport report;
    const int result = sendOrders(
        *batch, send, "placeOrders", false,
        // A placement's own "not placed" is its queued status without the
        // unknown-outcome mark, which is set only once the request goes.
        forUpdate ? &pelkBetTools::mUpdateStatus : nullptr, [&] { markAll(true); },
        [&](pelkXMLNode* root) { report.fromJson(root); });
    if (result == kNotLoggedIn && !forUpdate) {
        // Nothing reached the exchange: certainly not placed, and told as
        // not sent rather than refused.
        markAll(false);
        ngOrderWriteBack writeBack(*this, send.marketId, send.exchangeId);
        for (const OrderEntry& entry : send.entries)
            entry.owner->mPlaceStatus = pelkOrderStatus::notSent;
    }
    if (result != kSuccess)
        return result;

    // Read before the locks: which reports are in step, which ids repeat.
    const PlacedIds placedIds(report, send.entries.size());
    std::vector<bool> inStep(send.entries.size());
    for (size_t position = 0; position < send.entries.size(); ++position)
        if (const Bet_PlaceInstructionReport* placed = report.at(position))
            inStep[position] = reportsInstruction(*placed, *send.entries[position].text);

    ngOrderWriteBack writeBack(*this, send.marketId, send.exchangeId);
    for (size_t position = 0; position < send.entries.size(); ++position) {
        pelkBetTools& owner = *send.entries[position].owner;
        const Bet_PlaceInstructionReport* placed = report.at(position);
        long long betId = 0;
        const Settled settled = settledBy(report, placed, inStep[position], placedIds, betId);
        if (settled == Settled::unknown)
            continue;
        if (forUpdate) {
            ngUpdateReport outcome = ngUpdateReportOf(owner);
            outcome.status = pelkOrderStatus::failed;
            if (settled == Settled::placed) {
                outcome.status = pelkOrderStatus::done;
                outcome.resultBetId = betId;
                outcome.resultSize = placed->instruction.limitOrder.size;
                outcome.resultPrice = placed->instruction.limitOrder.price;
            }
            ngWriteReport(owner, outcome);
            continue;
        }
        ngPlaceReport outcome = ngPlaceReportOf(owner);
        outcome.outcomeUnknown = false;
        if (settled == Settled::refusedAll) {
            outcome.status = pelkOrderStatus::failed;
            outcome.errorCode = refusalCode(report, placed);
        } else if (settled == Settled::refusedOwn) {
            outcome.errorCode = placed->errorCode;  // certainly not placed: stays queued
        } else {
            outcome.status = pelkOrderStatus::done;
            outcome.betId = betId;
            outcome.sizeMatched = placed->sizeMatched;
            outcome.averagePrice = placed->averagePriceMatched;
        }
        ngWriteReport(owner, outcome);
        if (settled != Settled::placed)
            continue;
        if (writeBack.market())
            recordPlacedBet(*writeBack.market(), owner, betId, *placed);
        if (owner.mInProgress.price == kBottomPrice)
            ++gBetAtMin;
        else if (owner.mInProgress.price == kTopPrice)
            ++gBetAtMax;
    }
    return kSuccess;
}

// ---- the thread entry ------------------------------------------------------------------

void* processOrdersThread(void* batch)
{
    auto* orders = static_cast<BetOrdersStruct*>(batch);
    if (!orders)
        return batch;
    try {
        const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
        const std::string& operation = orders->operation;
        if (operation == "placeUpdate")
            client->placeOrders(orders, true);
        else if (operation == "place")
            client->placeOrders(orders, false);
        else if (operation == "cancel")
            client->cancelOrders(orders);
        else if (operation == "cancelUpdate")
            client->cancelOrdersUpdate(orders);
        else if (operation == "update")
            client->updateOrders(orders);
        else if (operation == "reprice")
            client->repriceOrders(orders);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "processOrdersThread " << error.what() << std::endl;
    } catch (...) {
        if (gTrace.beginLine(3))
            gTrace << "processOrdersThread unknown exception" << std::endl;
    }
    return batch;
}
