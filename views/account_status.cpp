// The account status: currency, main wallet and the number of markets with
// current bets (in training: training bets, and the training wallet).
#include <memory>
#include <string>

#include "views/market_views.h"
#include "views/view_services.h"
#include "views/active_bet_markets.h"
#include "views/account_status.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_text.h"
#include "market/market_services.h"
#include "sim/simulator.h"

std::string walletText(double balance)
{
    return balance == 0 ? std::string("<![CDATA[0.00]]>") : AsMoney(balance, "", 15, true, true);
}

std::string ovviews::getAccountStatus()
{
    getActiveBetMarkets();  // refreshes the markets with bets, at most once per interval
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    double uk = 0;
    double aus = 0;
    client->getBalances(uk, aus);

    std::string reply = "<AccountStatus><status>0</status>";
    if (client->isLoggedIn()) {
        appendXMLElement(reply, "currencyCode", client->currencyCode());
        reply += "<ukWallet>" + walletText(uk) + "</ukWallet>";
        size_t markets = 0;
        if (gBetSimulator.load()) {
            markets = simulator::instance()->marketsWithBets().size();
        } else {
            OVActiveBetsHold hold(*client);
            markets = client->activeBetMarkets().size();
        }
        reply +=
            "<activeMarkets>" + AsString(static_cast<unsigned long>(markets)) + "</activeMarkets>";
        // Training: the page's header follows the wallet the simulator
        // settles into, not only the one its own commands set.
        if (gBetSimulator.load())
            reply += "<trainingWallet>"
                     + AsString(OVViewServices::installed().trainingWallet(), true)
                     + "</trainingWallet>";
    }
    reply += "</AccountStatus>";
    return reply;
}
