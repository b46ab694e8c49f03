// The hedge scroll of the market grid and the market hedge offset.
#include <memory>
#include <vector>

#include "trading/bet_placement.h"
#include "trading/trading_state.h"
#include "trading/trading_services.h"
#include "trading/bet_placement_steps.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/ovr_reply.h"
#include "market/market.h"

namespace {

// The scroll's replies have no error text.
const std::string kBlankScroll = ovReplyCode(0)
                                 + "<hedgePrice> </hedgePrice><hedgeBetAmount> </hedgeBetAmount>"
                                   "<hedgeAmount> </hedgeAmount></OVR>";
constexpr const char* kMarketNotFound = ovFixedReply<-1, "Market Not Found">;
constexpr const char* kRunnerNotFound = ovFixedReply<-2, "Runner not found in market">;
constexpr long kWholeFrom = 20;

// The runner key of a grid element id of three parts "<a>_<b>_<c>": c, "-",
// b; empty unless the id has exactly three parts.
std::string runnerKeyOf(const std::string& elementId)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = elementId.find('_', start);
        parts.push_back(elementId.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (parts.size() != 3)
        return "";
    return parts[2] + "-" + parts[1];
}

// No currency; a width above 0 wraps every non-zero amount in CDATA.
std::string money(double amount) { return AsMoney(amount, "", 15, true, true); }

}  // namespace

std::string ovtrading::hedgeScrollRunner(std::string marketId, std::string exchangeId,
                                         std::string runnerId, std::string price,
                                         std::string direction)
{
    const double from = AsDouble(price);
    if (from == 0)
        return kBlankScroll;
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("hedgeScrollRunner", AsId(marketId), AsIntId(exchangeId), false));
    if (!market)
        return kMarketNotFound;
    const std::string key = runnerKeyOf(runnerId);
    pelkRunners* runner = key.empty() ? nullptr : market->findRunner(key);
    if (runner == nullptr)
        return kRunnerNotFound;

    // One tick; 0 off either end, where the hedge falls back to the last
    // traded price.
    const double to = ladderPrices::shared().betNudge(from, direction == "left" ? 0 : 1, 1);
    runner->calculateHedge(to);
    std::string reply = ovReplyCode(0) + "<hedgePrice>";
    reply += AsDecimal(to, true, kWholeFrom, true);
    reply += "</hedgePrice><hedgeBetAmount>";
    reply += money(runner->hedgeStake);
    reply += "</hedgeBetAmount>";
    if (runner->hedgeStake == 0)
        reply += "<hedgeAmount> </hedgeAmount>";
    else if (runner->hedgeProfit == 0)
        reply += "<hedgeAmount>0.00</hedgeAmount>";
    else
        reply += "<hedgeAmount>" + money(runner->hedgeProfit) + "</hedgeAmount>";
    reply += "</OVR>";

    runner->mScrollHedgeChosen = true;
    runner->set_gsmScrollHedgePrice(to);
    // The stored hedge goes back to the default price: only the reply and
    // the scroll price keep the nudged one.
    runner->calculateHedge(0);
    return reply;
}

std::string ovtrading::saveHedgeMarketOffset(int offset)
{
    const OVTradingServices& services = OVTradingServices::installed();
    if (!services.saveSetting("marketHedgeLtpOffset", AsString(offset)))
        return services.notSavedReply();
    state().mHedgeLtpOffset.store(offset);
    return ovplacing::kSuccess;
}
