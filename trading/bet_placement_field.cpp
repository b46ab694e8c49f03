// Back-field and lay-field orders: a timed bet on one runner or on every
// runner of a market, with the field's tools.
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "trading/bet_placement.h"
#include "trading/tool_commands.h"
#include "trading/bet_placement_steps.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/tool_settings.h"

namespace {

const std::string kMarketNotFound = ovplacing::reply(1, "Market not found");
const std::string kRunnerNotFound = ovplacing::reply(2, "Runner not found");
const std::string kNotInPlay =
    ovplacing::reply(3, "Bet timer set to after a not-inplay market starts");
const std::string kNotANumber = ovplacing::reply(4, "Price and amount must be finite numbers");

// Hours, minutes and seconds from the browser in 64 bits, held to int.
int timerSeconds(const OVBackField& field)
{
    const long long seconds = static_cast<long long>(field.getHour()) * 3600
                              + static_cast<long long>(field.getMinute()) * 60 + field.getSecond();
    return seconds > INT_MAX ? INT_MAX : seconds < INT_MIN ? INT_MIN : static_cast<int>(seconds);
}

bool beforeTheStart(const OVBackField& field)
{
    return field.getPlusOrMinus() == "-" || field.isMinus();
}

// A copy's own runner: its stop loss sees that runner's matched total, a
// forced tick offset is worked out for it. False when the offset could not
// be attached (its runner is not in the market).
bool fitToRunner(pelkMarket& market, pelkBetTools& tool, const pelkRunners& runner, bool tickOffset)
{
    if (tool.mStopLoss)
        tool.mStopLossSeenMatched = ovplacing::closingMatched(runner, tool.mSide);
    return !tickOffset || ovtrading::applyTickOffsetTool(&market, &tool, true);
}

}  // namespace

std::string ovtrading::betRunnerBackLay(std::string marketId, std::string exchangeId,
                                        OVBackField& field)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("betRunnerBackLay", AsId(marketId), AsIntId(exchangeId), false));
    if (!market)
        return kMarketNotFound;
    std::string runnerKey = field.getRunner();
    if (runnerKey == "all")
        runnerKey.clear();
    pelkRunners* runner = runnerKey.empty() ? nullptr : market->findRunner(runnerKey);
    if (!runnerKey.empty() && runner == nullptr)
        return kRunnerNotFound;

    auto pattern = std::make_shared<pelkBetTools>();
    pattern->mSelectionId = runnerKey;
    pattern->mPrice = AsDouble(field.getPrice());
    pattern->mStake = AsDouble(field.getAmount());
    pattern->mMarketId = market->marketId;
    pattern->mExchangeId = market->exchangeId;
    pattern->mSide = field.isBack() ? 0 : 1;
    pattern->mPersistence = 0;
    // The field's texts come from the browser unchecked: a NaN price or an
    // infinite stake must never become an order.
    if (!std::isfinite(pattern->mPrice) || !std::isfinite(pattern->mStake))
        return kNotANumber;

    pattern->mTimerSeconds = timerSeconds(field);
    if (beforeTheStart(field)) {
        // So many seconds before the start, on the local clock.
        pattern->mTimerTime = market->localMarketTime() - pattern->mTimerSeconds;
    } else if (market->inPlayText == "true") {
        pattern->mTimerTime = 0;  // counted from going in play
    } else {
        return kNotInPlay;
    }

    if (field.isFillOrKill())
        market->copyFillOrKill(*pattern);
    if (field.isStopLoss()) {
        market->copyStopLoss(*pattern);
        pattern->mStopLoss = pattern->setStopLoss(0, 0);  // a stop off the ladder is dropped
        pattern->mStopLossBetId = 0;
        pattern->mStopLossSide = pattern->mSide;
    }
    if (field.isTickOffset())
        applyTickOffsetTool(market.get(), pattern.get(), false);

    pattern->mPlacePending = false;
    pattern->mPlaceRequested = 1;
    pattern->mTimedBet = true;
    ovplacing::fillInProgress(*pattern, 0);

    OVStoreLocks locks(*market.get(), "betRunnerBackLay");
    if (runner != nullptr) {
        if (!fitToRunner(*market.get(), *pattern, *runner, field.isTickOffset()))
            return ovplacing::kSuccess;  // dropped without an error
        market->bets->addInProgress(&pattern->mInProgress);
        market->addTool(pattern);
        return ovplacing::kSuccess;
    }
    std::vector<std::shared_ptr<pelkBetTools>> copies;
    for (auto& [key, each] : market->runners) {
        if (each.removed)
            continue;
        auto copy = std::make_shared<pelkBetTools>(pattern.get());
        copy->mSelectionId = key;
        copy->mInProgress.selectionId = key;
        if (fitToRunner(*market.get(), *copy, each, field.isTickOffset()))
            copies.push_back(std::move(copy));
    }
    for (const auto& copy : copies) {
        market->bets->addInProgress(&copy->mInProgress);
        market->addTool(copy);
    }
    return ovplacing::kSuccess;
}
