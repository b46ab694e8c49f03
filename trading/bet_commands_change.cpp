// Changing bets from the browser: moving a runner's bets to another price,
// repricing or resizing one bet, nudging it along the ladder, and keeping
// it in play or letting it lapse.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "trading/bet_commands.h"
#include "trading/trading_state.h"
#include "trading/bet_commands_support.h"
#include "market/bet_tools.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/ovr_reply.h"
#include "market/bet.h"
#include "market/ladder.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "trading/store_locks.h"

using namespace ovcommands;

namespace {

constexpr int kNotReported = 0;     // a bet the exchange has not reported yet
constexpr int kHighestNudge = 348;  // a nudge never reaches 1.01

// An update of the bet as it stands: same price, size and persistence.
std::shared_ptr<pelkBetTools> updateOf(const pelkMarket& market, const pelkBet& bet)
{
    std::shared_ptr<pelkBetTools> update = newInstruction(market);
    update->mMarketId = bet.marketId != 0 ? bet.marketId : market.marketId;
    update->mExchangeId = bet.exchangeId != 0 ? bet.exchangeId : market.exchangeId;
    // The bet's own terms: an extra stake is placed with them.
    update->mSelectionId = bet.selectionId;
    update->mSide = bet.betType;
    update->mPersistence = bet.locked;
    update->mPrice = bet.price;
    update->mStake = bet.unmatchedSize;
    update->mUpdatePending = true;
    update->mUpdateRequested = 0;
    update->mUpdateBetId = bet.betId;
    update->mUpdateOldPrice = bet.price;
    update->mUpdateNewPrice = bet.price;
    update->mUpdateSize = bet.size;
    update->mUpdateNewSize = bet.size;
    update->mUpdatePersistence = bet.locked;
    update->mUpdateNewPersistence = bet.locked;
    return update;
}

// A cancel of the bet: a size reduction when `newSize` is below `size`,
// else (both 0) a full cancellation.
std::shared_ptr<pelkBetTools> cancelOf(const pelkMarket& market, const pelkBet& bet)
{
    std::shared_ptr<pelkBetTools> cancel = newInstruction(market);
    cancel->mMarketId = bet.marketId != 0 ? bet.marketId : market.marketId;
    cancel->mExchangeId = bet.exchangeId != 0 ? bet.exchangeId : market.exchangeId;
    cancel->mSelectionId = bet.selectionId;
    cancel->mSide = bet.betType;
    cancel->mPersistence = bet.locked;
    cancel->mCancelPending = true;
    cancel->mCancelRequested = 0;
    cancel->mCancelBetIds.push_back(bet.betId);
    return cancel;
}

// The new price and size for an open bet of the held market; the caller
// holds the market lock and betsLock.
void reprice(pelkMarket& market, const pelkBet& bet, double price, double size)
{
    std::shared_ptr<pelkBetTools> tool;
    double shownSize = 0;
    if (price != bet.price) {
        tool = updateOf(market, bet);
        tool->mUpdateNewPrice = price;
        tool->mUpdateNewSize = size;
        shownSize = size != bet.size ? size - bet.size : size - bet.matchedSize;
    } else if (size < bet.size) {
        tool = cancelOf(market, bet);
        tool->mUpdateSize = bet.size;
        tool->mUpdateNewSize = size;
        tool->mReplaceAfterCancel = false;
        price = bet.price;
        shownSize = 0;
    } else {
        // Cancelled, then placed again whole at the new size.
        tool = cancelOf(market, bet);
        tool->mUpdateSize = 0;
        tool->mUpdateNewSize = 0;
        tool->mReplaceAfterCancel = true;
        tool->mPrice = price;
        tool->mStake = size;
        tool->mPlaceRequested = 0;
        shownSize = size - bet.size;
    }
    listInProgress(market, *tool, bet, price, shownSize);
    market.addTool(tool);
}

// The ladder rows of `price` on the first of the six front-end ladders
// showing the runner are written again by its next reply.
void resendLadderRow(pelkMarket& market, const std::string& selectionId, bool back, double price)
{
    for (int slot = 0; slot < 6; ++slot) {
        pelkLadder& ladder = market.ladders[static_cast<std::size_t>(slot)];
        if (ladder.selectionId.peek() != selectionId)
            continue;
        ladder
            .rows[static_cast<std::size_t>(ovtrading::state().mLadderPrices.getIndex(price, false))]
            .invalidateSide(back);
        return;
    }
}

constexpr const char* kReplyStillMoving = ovFixedReply<
    -5, "The bet is still on its way to its new price: move it again once it stands there">;

// Whether a bet of the runner's side at `price` is on its way: a move from
// it or to it, or a placement at it, not yet seen standing there. A drag
// from that price would find no bet (or the old one) and move nothing.
// Under the market lock and the store's lock set.
bool movingAt(pelkMarket& market, const std::string& selectionId, int side, double price)
{
    marketBets& store = *market.bets;
    const auto standsAt = [&](long long betId) {
        const pelkBet* bet = store.betFind(betId, false);
        return bet != nullptr && bet->price == price;
    };
    for (const auto& tool : market.tools) {
        if (!tool || tool->isDetached() || tool->mSelectionId != selectionId || tool->mSide != side)
            continue;
        if (tool->mUpdatePending
            && (tool->mUpdateNewPrice == price || standsAt(tool->mUpdateBetId)))
            return true;
        if (tool->mCancelPending && tool->mReplaceAfterCancel
            && (tool->mPrice == price
                || std::any_of(tool->mCancelBetIds.begin(), tool->mCancelBetIds.end(), standsAt)))
            return true;
        if (tool->mPlacePending && tool->mPrice == price)
            return true;
        // Done, but its bet not yet seen: the store holds no bet for it.
        const pelkBetsInProgress& entry = tool->mInProgress;
        if (tool->mAwaitingBetLink && entry.linkedBetId == 0
            && (entry.betId == 0 || store.betFind(entry.betId, false) == nullptr)
            && (entry.price == price || standsAt(tool->mUpdateBetId))
            && std::find(store.inProgress.begin(), store.inProgress.end(), &entry)
                   != store.inProgress.end())
            return true;
    }
    return false;
}

}  // namespace

std::string ovtrading::movePriceBets(const std::string& marketId, const std::string& exchangeId,
                                     const std::string& selectionId, const std::string& side,
                                     const std::string& oldPrice, const std::string& newPrice)
{
    const double from = AsDouble(oldPrice);
    const double to = AsDouble(newPrice);
    const int betType = side == "lay" ? 1 : 0;
    HeldMarket market("movePriceBets", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return kReplyNoMarket;
    resendLadderRow(*market, selectionId, betType == 0, from);
    resendLadderRow(*market, selectionId, betType == 0, to);

    if (!std::isfinite(to))
        return kReplyDone;  // "nan" or "inf" is no price to move to
    marketBets& store = *market->bets;
    OVStoreLocks locks(*market, "movePriceBets");
    if (movingAt(*market, selectionId, betType, from))
        return kReplyStillMoving;
    for (const auto& [id, bet] : store.betsById) {
        if (bet->selectionId != selectionId || bet->betType != betType || bet->price != from
            || !isOpen(bet->status))
            continue;
        std::shared_ptr<pelkBetTools> update = updateOf(*market, *bet);
        update->mUpdateNewPrice = to;
        update->mPrice = to;
        listInProgress(*market, *update, *bet, to, bet->unmatchedSize);
        market->addTool(update);
    }
    return kReplyDone;
}

std::string ovtrading::repriceBet(const std::string& marketId, const std::string& exchangeId,
                                  const std::string& betId, const std::string& price,
                                  const std::string& size)
{
    const double newPrice = AsDouble(price);
    const double newSize = AsDouble(size);
    HeldMarket market("repriceBet", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return kReplyNoMarket;
    pelkLockHold bets(market->bets->betsLock, "repriceBet");
    const pelkBet* bet = market->betFind(betId);
    if (bet == nullptr)
        return kReplyNoBet;
    if (!isOpen(bet->status))
        return kReplyComplete;
    // "nan" or "inf" is no price or size: the bet would be cancelled and
    // never placed again.
    if (std::isfinite(newPrice) && std::isfinite(newSize))
        reprice(*market, *bet, newPrice, newSize);
    return kReplyDone;
}

std::string ovtrading::nudgeBackLayBet(const std::string& marketId, const std::string& exchangeId,
                                       const std::string& betId, const std::string& move)
{
    const int64_t steps = ladderStepsOf(move);
    HeldMarket market("nudgeBackLayBet", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return kReplyNoMarket;
    pelkLockHold bets(market->bets->betsLock, "nudgeBackLayBet");
    pelkBet* bet = market->betFind(betId);
    if (bet == nullptr)
        return kReplyNoBet;
    // In 64 bits: the step count is any number the browser sent, bounded.
    ladderPrices& prices = state().mLadderPrices;
    const int64_t from = prices.getIndex(bet->price, false);
    int64_t to = bet->betType == 1 ? from - steps : from + steps;
    to = to < 0 ? 0 : to > kHighestNudge ? kHighestNudge : to;
    const double price = *prices.getOdds(static_cast<int>(to));
    if (price == bet->price)
        return kReplyDone;
    if (bet->status == kNotReported) {
        bet->price = price;
    } else if (isOpen(bet->status)) {
        // The market and the bet stay held: the bet cannot change between
        // the nudge and its update.
        reprice(*market, *bet, price, bet->size);
    }
    return kReplyDone;
}

std::string ovtrading::lockBet(const std::string& marketId, const std::string& exchangeId,
                               const std::string& betId, bool lock)
{
    HeldMarket market("lockBet", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return kReplyNoMarket;
    pelkLockHold bets(market->bets->betsLock, "lockBet");
    const pelkBet* bet = market->betFind(betId);
    if (bet == nullptr)
        return kReplyNoBet;
    const int persistence = lock ? 1 : 0;
    if (bet->locked == persistence || !isOpen(bet->status))
        return kReplyDone;
    std::shared_ptr<pelkBetTools> update = updateOf(*market, *bet);
    update->mUpdateNewPersistence = persistence;
    market->addTool(update);
    return kReplyDone;
}
