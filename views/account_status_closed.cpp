// Whether markets have closed with their bet history read (their settlement
// reports are ready), or with no market named, the two wallets.
#include <memory>
#include <string>
#include <vector>

#include "views/market_views.h"
#include "views/account_status.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "foundation/trace.h"
#include "foundation/ovr_reply.h"
#include "market/lock_hold.h"
#include "market/market.h"

namespace {

// The closed list hands out a reference; the mark is read under the
// market's lock, which is taken after the list's lock has been let go.
bool closedAndRead(closedMarkets& list, long long marketNumber, int exchangeId)
{
    const std::shared_ptr<pelkMarket> market = list.marketFind(marketNumber, exchangeId);
    if (!market)
        return false;
    pelkLockHold hold(market->marketLock, "isMarketClosed");
    return market->betHistoryComplete;
}

}  // namespace

bool ovviews::isMarketClosed(std::string marketId, std::string exchangeId,
                             std::string marketSummaryList, std::string& reply)
{
    if (gTrace.beginLine(3))
        gTrace << "isMarketClosed >>>" << std::endl;
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();

    if (marketSummaryList.empty() && (AsId(marketId) == 0 || AsIntId(exchangeId) == 0)) {
        double uk = 0;
        double aus = 0;
        client->getBalances(uk, aus);
        reply = ovReply(0, {},
                        "<isClosed>false</isClosed><ukWallet>" + walletText(uk)
                            + "</ukWallet><ausWallet>" + walletText(aus) + "</ausWallet>");
        return false;
    }

    std::vector<std::string> markets = SplitString(marketSummaryList, ",");
    if (markets.front().empty())
        markets.front() = marketId;
    const int exchange = AsIntId(exchangeId);
    bool closed = true;
    for (const std::string& market : markets) {
        if (!closedAndRead(client->closedMarketList(), AsId(market), exchange)) {
            closed = false;
            break;
        }
    }
    reply = closed ? ovFixedReply<0, "", "<isClosed>true</isClosed>">
                   : ovFixedReply<0, "", "<isClosed>false</isClosed>">;
    return closed;
}
