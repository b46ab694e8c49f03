// ovviews::getMarketInfo: one market's name, times, type, status, rules and
// amount matched, its catalogue loaded with retries first.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "views/market_views.h"
#include "views/view_services.h"
#include "views/market_info.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/escaping.h"
#include "foundation/money.h"
#include "foundation/timetext.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"

namespace {

// Retries after the first load, so a request makes at most four loads and, with the 500 ms
// default, pauses for at most 1.5 seconds in all.
constexpr int kExtraAttempts = 3;

// "(" market "," exchange ")" with the request's texts escaped.
std::string marketPair(const std::string& market, const std::string& exchange)
{
    std::string text = "(";
    appendXMLText(text, market);
    text += ",";
    appendXMLText(text, exchange);
    text += ")";
    return text;
}

// The reply's elements; the caller holds the market's lock.
void appendMarketInfo(std::string& out, pelkMarket& market, const std::string& marketText,
                      const std::string& exchangeText)
{
    const time_t display = market.mMarketDisplayTime.peek();
    // Empty when the description has no date or the display time is 0; the eventTime element is
    // then sent with an empty text.
    const std::string timeText =
        market.mMarketDescriptionHasDate.peek() && display != 0 ? TimeToHHMM(display) : "";
    const std::string& name = market.mName.peek();
    out += "<id>" + AsString(market.marketId) + "</id><name>";
    appendXMLCData(out, timeText + " " + name);
    out += "</name>";
    appendXMLElement(out, "eventTime", timeText);
    out += "<competiton></competiton>";
    appendXMLElement(out, "eventName", name);
    appendXMLElement(out, "marketType", market.getMarketType());
    appendXMLElement(out, "inPlay", market.get_mMarketStatusString());
    appendXMLElement(out, "exchange", exchangeText);
    appendXMLElement(out, "market", marketText);
    out += "<marketRules>";
    // cleanMarketDescription stored the rules percent-escaped, so they are unescaped here. After a
    // fresh load the cleaning has to come before this call.
    appendXMLCData(out, CGIUnescape(market.mMarketDescription.peek()));
    out += "</marketRules><matched>"
           + AsMoney(market.totalMatched, market.mCurrencyCode.peek(), 15, true, false)
           + "</matched><selection>" + AsString(static_cast<unsigned long>(market.runners.size()))
           + "</selection><layPercent>0</layPercent><backPercent>0</backPercent>";
}

}  // namespace

// Atomic, so it can be changed while requests are running; each retry reads it again.
std::atomic<int> ovviews::marketInfoRetryPauseMs{500};

std::string ovviews::getMarketInfo(std::string marketText, std::string exchangeText, bool /*flag*/)
{
    OVViewServices::installed().startWatchdogIfStale();
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    pelkMarket* const market =
        client->marketFind("getMarketInfo", AsId(marketText), AsIntId(exchangeText), true);
    if (!market)
        return ovReply(-1, "Could not create market" + marketPair(marketText, exchangeText),
                       loginStatusXml());

    // A failed load leaves the market unlocked: the reference keeps it for
    // the next attempt, which locks it again.
    const std::shared_ptr<pelkMarket> keep = market->keepAlive();
    // Must be read before getMarket, as it tells whether this request's load is the one that
    // brought the catalogue in and so has to clean the rules.
    bool wasLoaded = market->catalogueLoaded;
    int status = market->getMarket();
    // Without a reference of our own there is no retry: the market is unlocked during the pause
    // and could be gone after it.
    for (int attempt = 0; status != 0 && keep && attempt < kExtraAttempts; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(marketInfoRetryPauseMs.load()));
        market->lock("getMarketInfo");
        // Read again under the new lock, because another request may have loaded and cleaned the
        // catalogue during the pause. With the old value the rules would be escaped twice.
        wasLoaded = market->catalogueLoaded;
        status = market->getMarket();
    }
    // No unlock is needed on this path, since the failed load has already given the lock up.
    if (status != 0)
        return ovReply(-1,
                       "Could not retrieve market" + marketPair(marketText, exchangeText)
                           + " from Betfair API.",
                       loginStatusXml());

    OVMarketHold hold(market);  // a successful load leaves it locked once
    if (!wasLoaded)
        cleanMarketDescription(*market);
    // The reply is built while `hold` is in scope, so the values in it are read under one lock.
    std::string reply = std::string(kOVRSuccessHead) + loginStatusXml();
    appendMarketInfo(reply, *market, marketText, exchangeText);
    reply += "</OVR>";
    return reply;
}
