// Counting the armed tools of a market and naming the positions their end
// leaves open.
#include "trading/armed_tools.h"

#include <algorithm>

#include "exchange/betfair_ng.h"
#include "foundation/money.h"
#include "market/bet_tools.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/runners.h"
#include "trading/closing_bets.h"
#include "trading/moved_bets.h"
#include "trading/store_locks.h"
#include "trading/tool_descriptor.h"
#include "trading/tool_steps.h"

namespace {

using ovTools::betTerms;

// Markets whose tools still act: open or suspended (not inactive or closed).
bool isLive(const pelkMarket& market) { return market.statusCode == 0 || market.statusCode == 3; }

// A stop loss that watches a matched position (its bet matched, in part or
// whole, or a ladder stop over the runner's position): "stop loss at 3.90
// guarding Back 10.00 at 4.00". Empty for any other tool.
std::string guardedPosition(pelkMarket& market, const pelkBetTools& tool)
{
    if (!tool.mStopLoss || !tool.mStopLossArmed)
        return std::string();
    std::string text = "stop loss at " + AsDecimal(tool.mStopLossPrice, true, 20, false);
    // Its bet and the bets its moves made: what all of them matched.
    if (const ovMoved::Line line = ovMoved::follow(market, tool.mStopLossBetId); line.matched > 0)
        return text + " guarding "
               + betTerms(tool.mStopLossSide, line.matched, line.averagePrice());
    // A ladder stop: it closes at most the runner's position open on its
    // side, and guards nothing while nothing is open there.
    const pelkRunners* runner = market.findRunner(tool.mSelectionId);
    const double open = runner != nullptr ? ovClosing::openStake(*runner, tool.mStopLossSide) : 0;
    if (tool.mStopLossBetId != 0 || !(open >= 0.01))
        return std::string();
    return text + " guarding the position it would close with "
           + betTerms(tool.mStopLossSide == 1 ? 0 : 1, std::min(tool.mStopLossStake, open),
                      tool.mStopLossPrice);
}

}  // namespace

bool ovtrading::isArmedTool(const pelkBetTools& tool)
{
    if (tool.mFinished || tool.isDetached())
        return false;
    const auto table = ovTools::table();
    return std::any_of(table.begin(), table.end(), [&](const OVToolDescriptor* each) {
        return tool.*each->flag
               || (each->armedBeyondFlag != nullptr && each->armedBeyondFlag(tool));
    });
}

ovtrading::OVArmedTools ovtrading::armedToolsOf(pelkMarket& market)
{
    OVArmedTools armed;
    OVStoreLocks locks(market, "armedTools");
    for (const auto& tool : market.tools) {
        if (!tool || !isArmedTool(*tool))
            continue;
        ++armed.count;
        std::string position = guardedPosition(market, *tool);
        if (position.empty())
            continue;
        const auto runner = market.runners.find(tool->mSelectionId);
        armed.unprotected.push_back(
            {tool->mSelectionId,
             runner != market.runners.end() ? runner->second.name.peek() : std::string(),
             std::move(position)});
    }
    return armed;
}

std::string ovtrading::armedToolsText(int count)
{
    return std::to_string(count) + (count == 1 ? " armed trading tool" : " armed trading tools");
}

void ovtrading::noteToolsEnded(pelkMarket& market, const OVArmedTools& armed,
                               const std::string& cause)
{
    if (armed.count == 0)
        return;
    market.noteBetRefusal("", 0, cause + " ended " + armedToolsText(armed.count));
    // Under its runner, whose name the view shows before it.
    for (const OVGuardedPosition& position : armed.unprotected)
        market.noteBetRefusal(position.selectionId, 0,
                              "The " + position.text + " ended by " + cause
                                  + "; the position stays open");
}

ovtrading::OVArmedTools ovtrading::armedToolsOnLiveMarkets(pelkBetfairNg& client)
{
    OVArmedTools all;
    for (int i = 0;; ++i) {
        pelkMarket* market = client.marketAt("armedTools", i);
        if (market == nullptr)
            return all;
        if (isLive(*market)) {
            OVArmedTools armed = armedToolsOf(*market);
            all.count += armed.count;
            for (OVGuardedPosition& position : armed.unprotected)
                all.unprotected.push_back(std::move(position));
        }
        market->unlock("armedTools");
    }
}

std::string ovtrading::toolsEndedText(const OVArmedTools& armed, const std::string& cause)
{
    if (armed.count == 0)
        return std::string();
    std::string text = cause + " ended " + armedToolsText(armed.count) + ".";
    if (armed.unprotected.empty())
        return text;
    text += " Positions left unprotected:";
    const char* separator = " ";
    for (const OVGuardedPosition& position : armed.unprotected) {
        text += separator
                + (position.runnerName.empty() ? position.selectionId : position.runnerName) + " ("
                + position.text + ")";
        separator = "; ";
    }
    return text + ".";
}
