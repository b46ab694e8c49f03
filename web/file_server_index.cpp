// OVHandler: the index page. Its query chooses the market the front end
// opens first; its placeholders are filled and the absolute loopback
// origins cut out, so the page works on whichever port served it.
#include "app/app.h"
#include "foundation/escaping.h"
#include "app/build_version.h"
#include "web/handler.h"
#include "web/loopback_guard.h"

namespace {

// A request value as page text: the five HTML-significant characters as
// character references.
std::string asPageText(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

void OVHandler::setInitialMarketFromQuery(std::string& exchange, std::string& event,
                                          std::string& market)
{
    // Another site may open the page (a link, a typed address), never
    // choose or clear the market it opens on: its query is ignored when the
    // request would be refused as a command.
    if (ovCheckLoopbackRequest(headerLines, true, OVListeningPorts::current())
        != OVGuardVerdict::pass) {
        exchange = std::string("0");
        return;
    }
    if (!getParameter("Exchange", exchange))
        exchange = std::string(
            "0");  // move-assign: GCC 12 -O3 warns falsely (-Wrestrict) on a literal assign
    if (getParameter("Market", market) && market == "0")
        gApp.clearInitialMarket();
    if (getParameter("Event", event) && event == "0")
        gApp.clearInitialMarket();
    std::string tab;
    if (!getParameter("openThisTab", tab) && market.empty())
        gApp.clearInitialMarket();
    if (!exchange.empty() && !market.empty() && market != "0")
        gApp.setInitialMarket(OVApp::getUsername(), market, exchange, event, "");
}

void OVHandler::fillIndexPage(std::string& page, const std::string& exchange,
                              const std::string& event, const std::string& market,
                              const std::string& username)
{
    // One left-to-right pass each: a value holding its own placeholder is
    // inserted once per occurrence.
    ReplaceStringInPlace(page, "REPLACEINITIALEXCHANGEID", asPageText(exchange));
    ReplaceStringInPlace(page, "REPLACEINITIALEVENTID", asPageText(event));
    ReplaceStringInPlace(page, "REPLACEINITIALMARKETID", asPageText(market));
    ReplaceStringInPlace(page, "REPLACEINITIALUSERNAME", username);
    ReplaceStringInPlace(page, "REPLACEVERSION", gBuildVersion);
    ReplaceStringInPlace(page, "http://127.0.0.1:9080", "");
    ReplaceStringInPlace(page, "http://127.0.0.1:9085", "");
}
