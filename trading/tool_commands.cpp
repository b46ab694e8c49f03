// The tool panels' records handed to a followed market: the defaults of
// fill or kill, tick offset, chaser and stop loss, and the OCO and stop
// entry instructions with their defaults.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "trading/tool_commands.h"
#include "trading/bet_commands_support.h"
#include "market/bet_tools.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/tool_settings.h"

using namespace ovcommands;

namespace {

// Copies a record into the held market's default of its kind.
template <typename Record>
void storeDefault(const char* tag, const std::string& exchangeId, const std::string& marketId,
                  Record pelkMarket::*member, const Record& settings)
{
    HeldMarket market(tag, AsId(marketId), AsIntId(exchangeId));
    if (market)
        (*market).*member = settings;
}

// One leg of a trigger order from the record's texts of that leg.
struct LegTexts {
    std::string op;
    std::string trigger;
    std::string stake;
    std::string price;
    std::string ticks;
    std::string showPrice;
};

void fillLeg(pelkBetTools& tool, std::size_t leg, const LegTexts& texts)
{
    tool.mLegArmed[leg] = true;
    tool.mLegOperator[leg] = texts.op;  // stored as sent: only lt, eq and gt fire
    tool.mLegTriggerPrice[leg] = AsDouble(texts.trigger);
    tool.mLegStake[leg] = AsDouble(texts.stake);
    tool.mLegPrice[leg] = AsDouble(texts.price);
    tool.mLegTicks[leg] = static_cast<int>(ladderStepsOf(texts.ticks));
    tool.mLegFixedPrice[leg] = texts.showPrice == "true";
}

// The panels' texts come unchecked: an armed leg whose trigger, stake or
// price reads as no finite number would fire at once ("inf" under "lt") or
// send an order of no real size. Such a record makes no instruction.
bool hasFiniteLegs(const pelkBetTools& tool)
{
    for (std::size_t leg = 0; leg < tool.mLegArmed.size(); ++leg)
        if (tool.mLegArmed[leg]
            && !(std::isfinite(tool.mLegTriggerPrice[leg]) && std::isfinite(tool.mLegStake[leg])
                 && std::isfinite(tool.mLegPrice[leg])))
            return false;
    return true;
}

template <typename Record>
std::shared_ptr<pelkBetTools> triggerOrder(const pelkMarket& market, const Record& settings)
{
    std::shared_ptr<pelkBetTools> tool = newInstruction(market);
    tool->mStopEntry = true;
    tool->mSelectionId = settings.getRunner();
    tool->mSide = settings.getBackOrLay() == "BACK" ? 0 : 1;
    tool->mPersistence = 0;
    fillLeg(*tool, 0,
            {settings.getOperator1(), settings.getPriceCondition1(), settings.getAmount1(),
             settings.getPrice1(), settings.getLTPPrice1(), settings.getShowPrice1()});
    return tool;
}

// Attaches under the store's betsLock and progressLock, the order of the
// tools tick (addTool takes toolsLock inside them).
void attachLocked(pelkMarket& market, const std::vector<std::shared_ptr<pelkBetTools>>& tools)
{
    pelkLockHold bets(market.bets->betsLock, "attachLocked");
    pelkLockHold progress(market.bets->progressLock, "attachLocked");
    pelkLockHold held(market.toolsLock, "attachLocked");
    for (const auto& tool : tools)
        market.addTool(tool);
}

}  // namespace

void ovtrading::setFillOrKill(const std::string& exchangeId, const std::string& marketId,
                              const OVFillOrKill& settings)
{
    storeDefault("setFillOrKill", exchangeId, marketId, &pelkMarket::fillOrKill, settings);
}

void ovtrading::setTickOffset(const std::string& exchangeId, const std::string& marketId,
                              const OVTickOffset& settings)
{
    storeDefault("setTickOffset", exchangeId, marketId, &pelkMarket::tickOffset, settings);
}

void ovtrading::setChaser(const std::string& exchangeId, const std::string& marketId,
                          const OVChaser& settings)
{
    storeDefault("setChaser", exchangeId, marketId, &pelkMarket::chaser, settings);
}

void ovtrading::setStopLoss(const std::string& exchangeId, const std::string& marketId,
                            const OVStopLoss& settings)
{
    storeDefault("setStopLoss", exchangeId, marketId, &pelkMarket::stopLoss, settings);
}

void ovtrading::setOco(const std::string& exchangeId, const std::string& marketId,
                       const OVOCO& settings)
{
    HeldMarket market("setOco", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return;
    market->oco = settings;
    if (market->findRunner(settings.getRunner()) == nullptr)
        return;
    std::shared_ptr<pelkBetTools> tool = triggerOrder(*market, settings);
    fillLeg(*tool, 1,
            {settings.getOperator2(), settings.getPriceCondition2(), settings.getAmount2(),
             settings.getPrice2(), settings.getLTPPrice2(), settings.getShowPrice2()});
    if (!hasFiniteLegs(*tool))
        return;
    attachLocked(*market, {tool});
}

void ovtrading::setStopEntry(const std::string& exchangeId, const std::string& marketId,
                             const OVStopEntry& settings)
{
    HeldMarket market("setStopEntry", AsId(marketId), AsIntId(exchangeId));
    if (!market)
        return;
    market->stopEntry = settings;
    const std::string& runner = settings.getRunner();
    const bool everyRunner = runner.empty() || runner == "all";
    if (!everyRunner && market->findRunner(runner) == nullptr)
        return;
    std::shared_ptr<pelkBetTools> tool = triggerOrder(*market, settings);
    if (!hasFiniteLegs(*tool))
        return;
    attachLocked(*market, everyRunner ? perRunner(*market, *tool)
                                      : std::vector<std::shared_ptr<pelkBetTools>>{tool});
}
