// The markets holding current bets, refreshed from the exchange at most once
// per interval of the application's timer and listed from the exchange
// client's maps in between.
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/views/active_bet_markets.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/xml_cdata.h"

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

}  // namespace

std::string OVApp::getActiveBetMarkets()
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    std::string reply = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
    // One lock across the timer test, the refill and the listing: the
    // base thread and the account view's connection thread both come here.
    OVActiveBetsHold hold(*client);
    const bool due = mActiveBetsTimer.elapsed();
    if (firstListingOf(client) || due) {
        reply += getLoginStatusXml();
        refillMarkets(*client);
    }
    for (const auto& [name, market] : client->activeBetMarkets()) {
        reply += "<sport><exchange>" + AsString(market.exchangeId)
                 + "</exchange><event>0</event><market>" + AsString(market.marketId)
                 + "</market><menuText>";
        appendXMLCData(reply, name);
        reply += "</menuText><parentEvent>0</parentEvent></sport>";
    }
    reply += "</OVR>";
    return reply;
}
