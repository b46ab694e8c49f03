// The tick offset: for every newly matched part of the watched bet, a
// closing bet on the other side at the offset price.
//
// The closing instruction is attached to the market's tool list (the tick
// walks the list by index, so it may grow here) with its placement
// requested once: it leaves the list with its in-progress entry once
// finished, like any instruction, and no later step places it again.
//
// A moved bet keeps its tick offset: the offset watches every bet the
// moves made (moved_bets.h), and its closing price moves with the bet by
// as many ticks as the bet moved.
#include <algorithm>
#include <memory>
#include <mutex>

#include "trading/tool_descriptor.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/market_bets.h"
#include "market/market_services.h"

namespace {

// How long an entry shows in progress: the bet delay and a grace, three
// times that for a stake the small-stake route places in three steps.
constexpr time_t kEntryGrace = 12;

// The newly matched part of the line beyond `handled`, which the earlier
// bets matched first: its stake and its value (size x price matched).
struct NewPart {
    double size = 0;
    double value = 0;
};

NewPart newPart(marketBets& store, const ovMoved::Line& line, double handled)
{
    NewPart part;
    for (const long long id : line.ids) {
        const pelkBet* bet = store.betFind(id, false);
        if (bet == nullptr)
            continue;
        const double taken = std::min(handled, bet->matchedSize);
        handled -= taken;
        const double fresh = bet->matchedSize - taken;
        part.size += fresh;
        part.value += fresh * bet->averagePriceMatched;
    }
    return part;
}

bool stepTickOffset(pelkBetTools& tool, pelkMarket* market, time_t now)
{
    if (market == nullptr || tool.mPlacePending)
        return true;
    const ovMoved::Line line = ovMoved::follow(*market, tool.mTickOffsetBetId);
    const pelkBet* bet = line.anyBet;
    if (bet == nullptr)
        return true;
    if (bet->status == 2 && line.matched <= tool.mTickOffsetHandled && line.complete()) {
        tool.mTickOffset = false;  // complete with nothing more matched
        return true;
    }
    if (line.currentBet != nullptr && line.currentBet->price != tool.mTickOffsetRefPrice
        && line.current != tool.mTickOffsetBetId && tool.mTickOffsetRefPrice > 0) {
        // The bet was moved: the closing price keeps its distance in ticks.
        const ladderPrices& ladder = ladderPrices::shared();
        const int moved = ladder.getIndex(line.currentBet->price, false)
                          - ladder.getIndex(tool.mTickOffsetRefPrice, false);
        tool.mTickOffsetPrice = *ladder.getOdds(
            ladderPrices::clampIndex(ladder.getIndex(tool.mTickOffsetPrice, false) + moved));
        tool.mTickOffsetRefPrice = line.currentBet->price;
    }
    if (line.matched > tool.mTickOffsetHandled && line.matched >= tool.mTickOffsetMinMatched) {
        const NewPart part = newPart(*tool.mMarketBets, line, tool.mTickOffsetHandled);
        auto closing = std::make_shared<pelkBetTools>();
        pelkBetTools& c = *closing;
        c.mStake = line.matched - tool.mTickOffsetHandled;
        c.mPrice = tool.mTickOffsetPrice;
        c.mSide = bet->betType == 0 ? 1 : 0;
        c.mSelectionId = bet->selectionId;
        c.mPersistence = bet->locked;
        c.mMarketId = tool.mMarketId;
        c.mExchangeId = tool.mExchangeId;
        // Its own offset moves with the watched bet's price since the offset was set.
        const ladderPrices& ladder = ladderPrices::shared();
        c.mTickOffsetPrice = *ladder.getOdds(
            ladder.getIndex(tool.mTickOffsetPrice + bet->price - tool.mTickOffsetRefPrice, true));
        c.mTickOffsetRefPrice = bet->price;
        if (tool.mTickOffsetHedge && c.mTickOffsetPrice > 0)
            c.mStake = part.value / c.mTickOffsetPrice;
        if (c.mStake >= 0.01) {
            tool.mTickOffsetHandled = c.mTickOffsetHandled = line.matched;
            c.mPersistence = market->inPlayText == "false" ? 0 : 1;
            if (now == 0)
                now = pelkClock::now();
            const bool small = c.mStake < pelkMarketServices::minimumStake();
            pelkBetsInProgress& entry = c.mInProgress;
            entry.price = entry.pendingPrice = c.mPrice;
            entry.size = entry.pendingSize = c.mStake;
            entry.selectionId = c.mSelectionId;
            entry.betType = c.mSide;
            entry.locked = c.mPersistence;
            entry.betId = 0;
            entry.deadline = now + (market->mInPlayDelay.peek() + kEntryGrace) * (small ? 3 : 1);
            c.mTickOffsetOwner = tool.weak_from_this();
            {
                std::lock_guard<PELKBaseMutex> hold(tool.mTickOffsetMutex);
                tool.mTickOffsetClosers.push_back(closing);
            }
            market->addTool(closing);
            tool.mMarketBets->addInProgress(&entry);
            ovTools::place(c);
        }
        // A closing stake under 0.01 is not placed: the next increase takes it up.
    }
    if (line.complete())
        tool.mTickOffset = false;  // the watched bet (and every bet its moves made) is complete
    return false;
}

void tickOffsetPlaced(pelkBetTools& tool, const OVPlacedBet& bet)
{
    if (tool.mTickOffset || tool.mTickOffsetBetId != 0) {
        std::lock_guard<PELKBaseMutex> hold(tool.mTickOffsetMutex);
        if (tool.mTickOffsetBetId == 0)
            tool.mTickOffsetBetId = bet.origin;
        else
            tool.mTickOffsetBetIds.push_back(bet.betId);
    }
    // A closing bet: its watcher's stop loss cancels it if it fires.
    if (const std::shared_ptr<pelkBetTools> owner = tool.mTickOffsetOwner.lock()) {
        std::lock_guard<PELKBaseMutex> hold(owner->mTickOffsetMutex);
        owner->mTickOffsetClosingBetIds.push_back(bet.betId);
    }
}

// Another instruction cancels the watched bet (or a bet its moves made):
// the offset stops; it cancels one of its further bets (or a bet their
// moves made): all of them go, with the bets their moves made.
void tickOffsetOthersCancel(pelkBetTools& tool, const std::vector<long long>& cancelled,
                            pelkMarket& market, std::vector<long long>& added)
{
    if (!tool.mTickOffset)
        return;
    std::lock_guard<PELKBaseMutex> hold(tool.mTickOffsetMutex);
    const std::vector<long long>& further = tool.mTickOffsetBetIds;
    for (const long long betId : cancelled) {
        if (ovMoved::inLine(*market.bets, tool.mTickOffsetBetId, betId)) {
            tool.mTickOffset = false;
            return;
        }
        const bool takesFurther = std::any_of(further.begin(), further.end(), [&](long long id) {
            return ovMoved::inLine(*market.bets, id, betId);
        });
        if (takesFurther) {
            tool.mTickOffset = false;
            for (const long long id : further) {
                const std::vector<long long> line = ovMoved::lineIds(*market.bets, id);
                added.insert(added.end(), line.begin(), line.end());
            }
            return;
        }
    }
}

int listTickOffset(const pelkBetTools& tool, pelkMarket&, OVToolListItem (&items)[2])
{
    OVToolListItem& item = items[0];
    ovToolList::appendPlainPrice(item.price, tool.mPrice);
    ovToolList::setBet(item, tool.mSide, tool.mStake);
    item.toolText = tool.mTickOffsetHedge ? "T.O.h" : "T.O.";
    item.line += "TO";
    return 1;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kTickOffsetTool{
    .name = "tick offset",
    .flag = &pelkToolFlags::mTickOffset,
    .holdsActive = true,
    .step = stepTickOffset,
    .placed = tickOffsetPlaced,
    .othersCancel = tickOffsetOthersCancel,
    .listRank = 5,
    .list = listTickOffset,
    .ridingLetter = 't',
};

}  // namespace ovTools
