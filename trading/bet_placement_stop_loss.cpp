// A ladder click in a stop-loss column: removes the runner's stop loss
// when it is at the clicked price, else puts it there. The stop guards the
// runner's position on its side: it closes at most what is open there when
// it fires, and sends nothing while nothing is.
#include <algorithm>
#include <memory>

#include "trading/bet_placement.h"
#include "trading/bet_commands.h"
#include "trading/bet_placement_steps.h"
#include "trading/closing_bets.h"
#include "trading/positions.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/market.h"

namespace {

const std::string kMarketNotFound = ovplacing::reply(-1, "Market not found");
const std::string kSelectionNotFound = ovplacing::reply(-2, "Selection not found");

// Trailing: the stop follows the last traded price L, its distance the
// ticks from L to the click when that lies on the losing side; a stop with
// no distance does not trail.
void trailFrom(pelkBetTools& tool, double lastTraded, double clicked)
{
    if (!tool.mStopLossTrailing || lastTraded == 0 || lastTraded == clicked)
        return;
    const ladderPrices& ladder = ladderPrices::shared();
    tool.mPrice = lastTraded;
    tool.mStopLossInTicks = true;
    const int distance = ladder.getIndex(lastTraded, false) - ladder.getIndex(clicked, false);
    if (tool.mSide == 1 && distance <= 0)
        tool.mStopLossValue = -distance;
    else if (tool.mSide == 0 && distance >= 0)
        tool.mStopLossValue = distance;
    if (tool.mStopLossValue == 0)
        tool.mStopLossTrailing = false;
}

// The reply to a stop on a runner with nothing open on its side (it waits
// for a position), or placed beyond the last traded price (it fires at the
// next tick): the page says so, as a click must never place a bet unseen,
// nor seem to guard what is not there.
std::string clickReply(const pelkBetTools& tool, double lastTraded, double open)
{
    const bool lay = tool.mStopLossSide == 1;
    const double stop = tool.mStopLossPrice;
    const bool hit = lastTraded > 0 && (lay ? lastTraded <= stop : lastTraded >= stop);
    std::string text;
    if (!(open >= 0.01)) {
        text = "Stop loss at " + AsDecimal(stop, true, 20, false) + " set, but the runner has no "
               + (lay ? "lay" : "back")
               + " position to close: it sends nothing until one is open, then closes at most "
                 "what is open.";
    } else if (hit) {
        text = "Stop loss at " + AsDecimal(stop, true, 20, false)
               + " fires at once: the last traded price " + AsDecimal(lastTraded, true, 20, false)
               + " is already beyond it. A " + (lay ? "back" : "lay") + " of "
               + AsDecimal(std::min(tool.mStopLossStake, open), true, -1, false) + " at "
               + AsDecimal(stop, true, 20, false) + " is being placed.";
    } else {
        return ovplacing::kSuccess;
    }
    std::string reply(kOVRSuccessHead);
    appendXMLElement(reply, "message", text);
    return reply + "</OVR>";
}

}  // namespace

std::string ovtrading::placeStopLoss(std::string marketId, std::string exchangeId,
                                     std::string selectionId, std::string side, std::string price,
                                     std::string amount, bool keepInPlay)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    const long long marketNumber = AsId(marketId);
    const int exchangeNumber = AsIntId(exchangeId);
    OVMarketHold market(client->marketFind("placeStopLoss", marketNumber, exchangeNumber, false));
    if (!market)
        return kMarketNotFound;
    if (market->findRunner(selectionId) == nullptr)
        return kSelectionNotFound;

    const double clicked = AsDouble(price);
    if (pelkBetTools* found = market->toolFind(selectionId, "stoploss", price, side)) {
        const bool samePrice = found->mStopLossPrice == clicked;
        const std::string key = found->getKey();  // `found` is not ours once the market goes
        market.release();
        cancelBet(marketId, exchangeId, key);
        if (samePrice)
            return ovplacing::kSuccess;  // the click took the stop loss away
        market.adopt(client->marketFind("placeStopLoss", marketNumber, exchangeNumber, false));
        if (!market)
            return kMarketNotFound;
    }
    pelkRunners* runner = market->findRunner(selectionId);
    if (runner == nullptr)
        return kSelectionNotFound;

    OVStoreLocks locks(*market.get(), "placeStopLoss");
    // One stop loss per runner.
    for (const auto& other : market->tools)
        if (other->mSelectionId == selectionId && !other->mFinished)
            other->mStopLoss = false;

    auto tool = std::make_shared<pelkBetTools>();
    tool->mSelectionId = selectionId;
    tool->mPrice = clicked;
    tool->mStake = AsDouble(amount);
    tool->mMarketId = market->marketId;
    tool->mExchangeId = market->exchangeId;
    // A click on the back column guards a lay, and the other way round.
    tool->mSide = side == "back" ? 1 : 0;
    tool->mPersistence = keepInPlay ? 1 : 0;
    market->copyStopLoss(*tool);
    tool->mStopLossSide = tool->mSide;
    tool->mStopLossLastLtp = clicked;
    tool->mStopLossArmed = true;
    tool->mStopLossPrice = clicked;
    tool->mStopLossStake = tool->mStake;
    tool->mPlacePending = false;
    tool->mPlaceRequested = 2;
    tool->mStopLossBetId = 0;
    tool->mStopLossSeenMatched = ovplacing::closingMatched(*runner, tool->mSide);
    tool->mStopLossValue = 0;
    trailFrom(*tool, runner->mLastPriceMatched.peek(), clicked);
    market->addTool(tool);
    ovtrading::calculatePositions(market.get(), true);
    const double open = ovClosing::openStake(*runner, tool->mStopLossSide);
    return clickReply(*tool, runner->mLastPriceMatched.peek(), open);
}
