// Cancelling bets from the browser: by runner, side and price, or one bet;
// and switching one instruction's tools off.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "trading/armed_tools.h"
#include "trading/bet_commands.h"
#include "trading/bet_commands_support.h"
#include "trading/bet_tools_engine.h"
#include "trading/moved_bets.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "trading/tool_descriptor.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "market/bet_id.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

using namespace ovcommands;

namespace {

bool sideMatches(const std::string& side, int betType)
{
    return side == "both" || (side == "back" && betType == 0) || (side == "lay" && betType == 1);
}

// An instruction's number exactly as its key writes it. "L0..." is the key
// of a bet in progress (instruction numbers have no leading zero), and any
// other text would be read as some instruction's number: "L12x" or
// "L4294967308" as 12.
bool isInstructionNumber(std::string_view digits)
{
    int number = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    return !digits.empty() && digits.front() >= '1' && digits.front() <= '9' && error == std::errc()
           && stop == end;
}

// Every tool ends, with what counts it as armed beyond its flag (the mode
// switch and the logout count armed legs).
void switchToolsOff(pelkBetTools& tool)
{
    for (const OVToolDescriptor* each : ovTools::table()) {
        tool.*each->flag = false;
        if (each->end != nullptr)
            each->end(tool);
    }
}

// A Cancel all takes a stop's closing bet: the stop has fired and is over,
// so the user is told that its position stays open.
void noteStopLeftOpen(pelkMarket& market, const std::string& selectionId, long long betId, int side,
                      double stake, double price)
{
    std::string text = side == 1 ? "Lay " : "Back ";
    text += AsDecimal(stake, true, -1, false) + " at " + AsDecimal(price, true, 20, false);
    market.noteBetRefusal(selectionId, betId,
                          "Stop loss: its closing bet, " + text
                              + ", cancelled by Cancel all; the position stays open");
}

bool isListed(const marketBets& store, const pelkBetsInProgress* entry)
{
    return std::find(store.inProgress.begin(), store.inProgress.end(), entry)
           != store.inProgress.end();
}

// Marks the instructions of the scope whose placement or change is queued
// or in flight (mCancelOnArrival), and keeps a bet being cancelled to be
// placed anew from being placed. One whose outcome is unknown and that
// the cancel-all lets go (`detaching`) leaves an entry that cancels its
// bet once a book shows it. Under the store's lock set.
void markOnItsWay(pelkMarket& market, const std::string& selectionId, const std::string& side,
                  double price, bool detaching)
{
    OVStoreLocks locks(market, "cancelPriceBets");
    for (const auto& tool : market.tools) {
        // A bet being cancelled to be placed anew (a larger stake at its
        // price, a drip feed's reprice) would be placed after the cancel-all.
        const bool placesAnew = tool && tool->mCancelPending && tool->mReplaceAfterCancel;
        if (!tool || (!tool->mPlacePending && !tool->mUpdatePending && !placesAnew))
            continue;
        if (!selectionId.empty() && tool->mSelectionId != selectionId)
            continue;
        const bool atPrice = price == 0 || tool->mPrice == price
                             || (tool->mUpdatePending && tool->mUpdateNewPrice == price);
        if (!atPrice || !sideMatches(side, tool->mSide))
            continue;
        if (placesAnew && !tool->mPlacePending) {
            tool->mReplaceAfterCancel = false;  // its cancel goes on, nothing placed anew
            continue;
        }
        tool->mCancelOnArrival = true;
        if (tool->mStopLossFiring)
            noteStopLeftOpen(market, tool->mSelectionId, 0, tool->mSide, tool->mStake,
                             tool->mPrice);
        // Its entry is listed once the unknown outcome was delivered; before
        // that the sender leaves the entry when it delivers.
        if (detaching && tool->mPlaceOutcomeUnknown && isListed(*market.bets, &tool->mInProgress))
            ovtrading::leaveUnknownBetToCancel(*tool, market);
    }
}

}  // namespace

std::string ovtrading::cancelPriceBets(const std::string& marketId, const std::string& exchangeId,
                                       const std::string& selectionId, const std::string& side,
                                       const std::string& price)
{
    HeldMarket market("cancelPriceBets", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return kReplyNoMarket;
    const double wanted = AsDouble(price);  // 0: any price

    // A placement or change on its way makes a bet no list shows yet: it
    // goes as soon as its id is known.
    markOnItsWay(*market, selectionId, side, wanted, selectionId.empty());
    // Every instruction goes first: detached, so one still queued in a ring
    // is not freed under it and its late results start nothing. Taken
    // before the store's locks (the cancel takes the market lock itself).
    if (selectionId.empty()) {
        const ovtrading::OVArmedTools armed = ovtrading::armedToolsOf(*market);
        market->cancelTools();
        ovtrading::noteToolsEnded(*market, armed, "Cancel all");
    }

    std::shared_ptr<pelkBetTools> cancel = newInstruction(*market);
    cancel->mCancelPending = true;
    cancel->mCancelRequested = 0;
    cancel->mUpdateSize = 0;
    cancel->mUpdateNewSize = 0;
    marketBets& store = *market->bets;
    pelkLockHold bets(store.betsLock, "cancelPriceBets");
    pelkLockHold progress(store.progressLock, "cancelPriceBets");
    for (const auto& [id, bet] : store.betsById) {
        if ((selectionId.empty() || selectionId == bet->selectionId)
            && (wanted == 0 || wanted == bet->price) && sideMatches(side, bet->betType)
            && isOpen(bet->status)) {
            cancel->mCancelBetIds.push_back(id);
            if (store.stopClosingBets.count(id) != 0)
                noteStopLeftOpen(*market, bet->selectionId, id, bet->betType, bet->unmatchedSize,
                                 bet->price);
        }
    }
    if (!cancel->mCancelBetIds.empty())
        market->addTool(cancel);
    return kReplyDone;
}

std::string ovtrading::cancelBet(const std::string& marketId, const std::string& exchangeId,
                                 const std::string& id)
{
    HeldMarket market("cancelBet", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return kReplyNoMarket;
    if (pelkMarket::isTool(id)) {
        std::string key = id;
        if (key.back() == 'b')
            key.pop_back();
        if (!isInstructionNumber(std::string_view(key).substr(1)))
            return kReplyDone;
        // An attached instruction changes state under its lock set.
        OVStoreLocks locks(*market, "cancelBet");
        if (pelkBetTools* tool = market->toolFind(key))
            switchToolsOff(*tool);
        return kReplyDone;
    }
    const long long betId = stringToBetId(id);
    // Id 0 names no bet; a cancel of no bet must never reach the exchange.
    if (betId == 0)
        return kReplyDone;
    {
        // A move of the bet on its way would leave the bet it makes
        // standing: that bet goes as soon as it stands.
        OVStoreLocks locks(*market, "cancelBet");
        ovMoved::stopMovesOf(*market, betId);
    }
    std::shared_ptr<pelkBetTools> cancel = newInstruction(*market);
    cancel->mCancelPending = true;
    cancel->mCancelRequested = 0;
    cancel->mUpdateSize = 0;
    cancel->mUpdateNewSize = 0;
    cancel->mCancelBetIds.push_back(betId);
    market->addTool(cancel);
    return kReplyDone;
}
