// The single bet of a grid or ladder click, and the drip feed.
#include <cmath>
#include <memory>

#include "trading/bet_placement.h"
#include "trading/tool_commands.h"
#include "trading/bet_placement_steps.h"
#include "market/bet_tools.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "market/market.h"
#include "market/market_services.h"
#include "market/tool_settings.h"

namespace {

const std::string kMarketNotFound = ovplacing::reply(-1, "Market Not Found");
const std::string kSelectionNotFound = ovplacing::reply(-1, "Selection Not Found");
const std::string kBadSide = ovplacing::reply(-3, "Side must be back or lay");
const std::string kNoBalance = ovplacing::reply(-3, "No Balance Available");
const std::string kBelowMinimum = ovplacing::reply(-3, "Unable to place below minimum bet");
const std::string kBadStake = ovplacing::reply(-3, "Stake must be a finite number above 0");

// The stake the stake set index makes of the amount at `price`; the wallet
// is read only for index 4 (`wallet` < 0: not read yet).
double stakeFor(int index, int side, double price, double amount, double wallet)
{
    const ladderPrices& ladder = ladderPrices::shared();
    switch (index) {
    case 1: return side == 0 ? amount : amount / (price - 1);  // a lay's amount is its liability
    case 2: return amount / ladder.tickSize(price);
    case 3: return price * amount / ladder.tickSize(price);
    case 4: {
        const double stake = wallet * amount / 100;
        return side == 0 ? stake : stake / (price - 1);
    }
    default: return amount;
    }
}

// The wallet of the market's exchange.
double walletOf(int exchangeId)
{
    double first = 0;
    double second = 0;
    pelkBetfairNg::instance()->getBalances(first, second);
    return exchangeId == 1 ? first : second;
}

}  // namespace

std::string ovtrading::betRunner(std::string marketId, std::string exchangeId,
                                 std::string selectionId, std::string side, std::string price,
                                 std::string amount, std::string stakeSetIndex, bool keepInPlay)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("betRunner", AsId(marketId), AsIntId(exchangeId), false));
    if (!market)
        return kMarketNotFound;
    pelkRunners* runner = market->findRunner(selectionId);
    if (runner == nullptr)
        return kSelectionNotFound;
    const int sideCode = ovplacing::sideOf(side);
    if (sideCode < 0)
        return kBadSide;  // a bet on a side nobody chose is never made
    if (gTrace.beginLine(0))
        gTrace << "betRunner"
               << " "
               << "normal " << side << " bet received at " << price << std::endl;

    const double priceValue = AsDouble(price);
    const int index = AsInt(stakeSetIndex);
    double wallet = 0;
    if (index == 4) {
        wallet = walletOf(market->exchangeId);
        if (!(wallet > 0))
            return kNoBalance;
    }
    const double stake =
        AsTwoPlaceDecimal(stakeFor(index, sideCode, priceValue, AsDouble(amount), wallet));
    // A lay's liability at price 1 (or a NaN read) makes no stake to send.
    if (!std::isfinite(stake) || !(stake > 0))
        return kBadStake;

    // Training: what the simulator would certainly refuse is answered now.
    if (gBetSimulator.load())
        if (const char* refusal = pelkMarketServices::certainRefusal(*market.get(), selectionId,
                                                                     sideCode, priceValue, stake))
            return ovplacing::reply(-3, std::string("Training bet refused: ") + refusal + ".");

    auto tool = std::make_shared<pelkBetTools>();
    tool->mSelectionId = selectionId;
    tool->mPrice = priceValue;
    tool->mStake = stake;
    tool->mMarketId = AsId(marketId);
    tool->mExchangeId = AsIntId(exchangeId);
    tool->mSide = sideCode;
    tool->mPersistence = keepInPlay ? 1 : 0;

    const double minimum = client->mMinimumStake.load();
    if (ovplacing::refusesSmallBack(*runner, sideCode, stake, minimum)) {
        refreshLadderRow(*market.get(), selectionId, priceValue, sideCode);
        return kBelowMinimum;
    }

    tool->mPlacePending = true;
    tool->mPlaceRequested = 0;
    market->copyToolSettings(*tool);
    if (tool->mStopLoss) {
        // One stop loss per runner: a live one elsewhere keeps its place.
        OVStoreLocks locks(*market.get(), "betRunner");
        for (const auto& other : market->tools)
            if (other->mSelectionId == selectionId && !other->mFinished && other->mStopLoss)
                tool->mStopLoss = false;
    }
    if (tool->mStopLoss) {
        tool->mStopLoss = tool->setStopLoss(0, 0);  // a stop off the ladder is dropped
        tool->mStopLossBetId = 0;
        tool->mStopLossSide = sideCode;
        tool->mStopLossSeenMatched = ovplacing::closingMatched(*runner, sideCode);
    }
    applyTickOffsetTool(market.get(), tool.get(), false);
    ovplacing::fillInProgress(*tool, ovplacing::placementDeadline(*market.get(), stake, minimum));
    ovplacing::attachPlacement(*market.get(), tool);
    market.release();

    // The next tick queues the placement; this run sends what is queued by then.
    startSenderRun(OVOrderRing::place);
    return ovplacing::kSuccess;
}

void ovtrading::betRunnerDripFeed(std::string marketId, std::string exchangeId, OVDripFeed& feed)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("betRunnerDripFeed", AsId(marketId), AsIntId(exchangeId), false));
    if (!market || market->findRunner(feed.getRunner()) == nullptr)
        return;
    auto tool = std::make_shared<pelkBetTools>();
    tool->mDripFeed = true;
    tool->mDripFeedSelectionId = feed.getRunner();
    tool->mDripFeedSide = feed.isBack() ? 0 : 1;
    tool->mDripFeedAmount = AsDouble(feed.getAmount());
    tool->mDripFeedTotal = AsDouble(feed.getTotal());
    tool->mDripFeedSeconds = feed.getSecond();
    tool->mDripFeedLastTime = 0;  // the first slice goes at once
    tool->mDripFeedDone = 0;
    tool->mPrice = 0;
    tool->mMarketId = AsId(marketId);
    tool->mExchangeId = AsIntId(exchangeId);
    // Browser texts, unchecked: a slice or a total that is no number is never fed.
    if (!std::isfinite(tool->mDripFeedAmount) || !std::isfinite(tool->mDripFeedTotal))
        return;
    OVStoreLocks locks(*market.get(), "betRunnerDripFeed");
    market->addTool(tool);
}
