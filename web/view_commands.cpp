// The eight information commands run on the base thread (handed over by
// the dispatch only while logged in, base_thread_commands.cpp): the
// closed-market report, the menus and the market and runner details. The
// marked ones test the login again, since a logout may begin between the
// hand-over and the run. Each checks its parameters, calls one builder and
// sends its text; the menus also keep the navigation state.
#include <string>

#include "app/app.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "web/handler.h"
#include "web/parameter_check.h"
#include "web/view_commands.h"

namespace {

constexpr OVParam kClosedMarketStats[] = {
    ovRequired("marketId", "Market not specified."),
    ovRequired("exchangeId", "Exchange not specified."),
    ovOptional("MarketSummaryList"),
};
constexpr OVParam kMarketRunners[] = {
    ovRequired("Username", "Username not specified."),  // required, not used
    ovRequired("Market", "MarketId not specified."),
    ovRequired("Exchange", "Exchange not specified."),
};
constexpr OVParam kRunnerSilk[] = {
    ovRequired("Exchange", "Exchange not specified."),
    ovRequired("Market", "Market not specified."),
    ovRequired("Runner", "Runner not specified."),
};
constexpr OVParam kMarketInfoMarket[] = {ovRequired("Market", "MarketId not specified.")};
constexpr OVParam kMarketInfoExchange[] = {ovRequired("Exchange", "Exchange not specified.")};
constexpr OVParam kSubMenu[] = {
    ovRequired("Exchange", "Exchange not specified."),
    ovRequired("Event", "Event not specified."),
    ovRequired("MenuText", "MenuText not specified."),
};

// An exchange-prefixed market id ("1.234567", "1_234567") becomes the bare
// number: the text from its third character on. A text of two characters
// or fewer holding "." or "_" has no such part and becomes empty.
std::string bareMarketNumber(const std::string& text)
{
    if (text.find_first_of("._") == std::string::npos)
        return text;
    return text.size() > 2 ? text.substr(2) : std::string();
}

// The entry "/getInitialMarket" replays to every front end opened later:
// the browser's texts are escaped so that no value can break it.
std::string subMenuEntry(const OVParamValues& values, const std::string& parentEvent)
{
    std::string entry = "<subMenu>";
    appendXMLElement(entry, "exchange", values.text("Exchange"));
    appendXMLElement(entry, "event", values.text("Event"));
    appendXMLElement(entry, "parentEvent", parentEvent);
    entry += "<market>0</market><menuText>";
    appendXMLCData(entry, values.text("MenuText"));
    entry += "</menuText></subMenu>";
    return entry;
}

}  // namespace

std::string ovShowMenu(std::string reply, const char* activeMenu)
{
    gApp.clearSubMenus();
    gApp.setMenuParentEvent("0");
    gApp.setActiveMenu(activeMenu);
    gApp.setLastMenu(OVHandler::extractLastMenu(reply));
    return reply;
}

bool OVHandler::getClosedMarketStats()
{
    // No second login test: the reports stay readable once the logout began.
    OVParamValues values;
    if (!ovCheckParameters(*this, kClosedMarketStats, values))
        return false;
    // The builder writes its own HTML reply on this connection.
    gApp.getClosedMarketStats(values.text("marketId"), values.text("exchangeId"),
                              values.text("MarketSummaryList"), this);
    return true;
}

bool OVHandler::getActiveBetMarkets()
{
    return ovRunCommand(*this, OVLoginTest::full, {}, [](const OVParamValues&) {
        return ovShowMenu(gApp.getActiveBetMarkets(), "activebets");
    });
}

bool OVHandler::getNextHorseRace()
{
    return ovRunCommand(*this, OVLoginTest::full, {},
                        [](const OVParamValues&) { return gApp.getNextHorseRace(); });
}

bool OVHandler::getMarketRunners()
{
    return ovRunCommand(*this, OVLoginTest::full, kMarketRunners, [](const OVParamValues& v) {
        return gApp.getMarketRunners(v.text("Market"), v.text("Exchange"));
    });
}

bool OVHandler::getRunnerSilk()
{
    return ovRunCommand(*this, OVLoginTest::none, kRunnerSilk, [](const OVParamValues& v) {
        return gApp.getRunnerSilk(v.text("Market"), v.text("Exchange"), v.text("Runner"));
    });
}

bool OVHandler::getMarketInfo()
{
    if (ovRefusedByLoginTest(*this, OVLoginTest::full))
        return true;
    // The market is normalised before "Exchange" is read.
    OVParamValues market;
    if (!ovCheckParameters(*this, kMarketInfoMarket, market))
        return false;
    const std::string number = bareMarketNumber(market.text("Market"));
    OVParamValues exchange;
    if (!ovCheckParameters(*this, kMarketInfoExchange, exchange))
        return false;
    ovRespondXML(*this, gApp.getMarketInfo(number, exchange.text("Exchange"), false));
    return true;
}

bool OVHandler::getSubMenu()
{
    return ovRunCommand(*this, OVLoginTest::none, kSubMenu, [](const OVParamValues& v) {
        gApp.pushSubMenu(subMenuEntry(v, gApp.getMenuParentEvent()));
        std::string event = v.text("Event");
        gApp.setMenuParentEvent(event);
        std::string reply = gApp.getMenu(event);
        gApp.setLastMenu(extractLastMenu(reply));
        return reply;
    });
}

bool OVHandler::getAllSports()
{
    return ovRunCommand(*this, OVLoginTest::full, {}, [](const OVParamValues&) {
        std::string sports;
        return ovShowMenu(gApp.getMenu(sports), "allsports");
    });
}
