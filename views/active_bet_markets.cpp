// The markets holding current bets, refreshed from the exchange at most once
// per interval of the application's timer and listed from the exchange
// client's maps in between.
#include <memory>
#include <mutex>
#include <string>

#include "views/market_views.h"
#include "views/view_services.h"
#include "views/active_bet_markets.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/xml_cdata.h"
#include "foundation/ovr_reply.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/simulator.h"

namespace {

// Under the active-bets lock. Markets of one name keep the ids of the bet
// with the highest id.
void refillMarkets(pelkBetfairNg& client)
{
    client.activeBets().clear();
    client.getCurrentBets(1, nullptr);  // an empty map after a failure is the answer
    auto& markets = client.activeBetMarkets();
    markets.clear();
    for (const auto& [betId, bet] : client.activeBets())
        markets[bet.marketName] = bfActiveBetMarketsC{bet.marketId, bet.exchangeId};
}

// True the first time it is asked about a client. A logout ends the client
// and the next login builds one with empty maps: those hold no refresh's
// list, so its first listing refreshes whatever the timer says. The weak
// reference keeps an ended client's control block, so a new client is never
// taken for it.
bool firstListingOf(const std::shared_ptr<pelkBetfairNg>& client)
{
    static auto* const lock = new std::mutex;  // never destroyed
    static auto* const listed = new std::weak_ptr<pelkBetfairNg>;
    std::lock_guard hold(*lock);
    if (!listed->owner_before(client) && !client.owner_before(*listed))
        return false;
    *listed = client;
    return true;
}

std::string item(int exchangeId, long long marketId, const std::string& name)
{
    std::string text = "<sport><exchange>" + AsString(exchangeId)
                       + "</exchange><event>0</event><market>" + AsString(marketId)
                       + "</market><menuText>";
    appendXMLCData(text, name);
    return text + "</menuText><parentEvent>0</parentEvent></sport>";
}

// Training: the followed markets holding simulated bets, named as the
// exchange's list names them (market, then the menu's last level). The
// simulator's look-up takes no market lock; each market is read alone.
std::string trainingMarkets(pelkBetfairNg& client)
{
    std::string list;
    for (const auto& [marketId, exchangeId] : simulator::instance()->marketsWithBets()) {
        pelkMarket* market = client.marketFind("getActiveBetMarkets", marketId, exchangeId, false);
        if (!market)
            continue;
        std::string name = market->mName.peek();
        const std::string& path = market->mMenuPath;
        if (const size_t last = path.rfind('\\'); !path.empty())
            name += " " + (last == std::string::npos ? path : path.substr(last + 1));
        market->unlock("getActiveBetMarkets");
        list += item(exchangeId, marketId, name);
    }
    return list;
}

}  // namespace

std::string ovviews::getActiveBetMarkets()
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    std::string reply(kOVRSuccessHead);
    // Training bets are the simulator's: the exchange's orders are not the
    // user's bets in this mode.
    if (gBetSimulator.load())
        return reply + trainingMarkets(*client) + "</OVR>";
    // One lock across the timer test, the refill and the listing: the
    // base thread and the account view's connection thread both come here.
    OVActiveBetsHold hold(*client);
    const bool due = OVViewServices::installed().activeBetsDue();
    if (firstListingOf(client) || due) {
        reply += loginStatusXml();
        refillMarkets(*client);
    }
    for (const auto& [name, market] : client->activeBetMarkets())
        reply += item(market.exchangeId, market.marketId, name);
    reply += "</OVR>";
    return reply;
}
