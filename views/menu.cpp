// The navigation menu: the list of sports at the root, the exchange client's
// items below any other node.
#include <map>
#include <memory>
#include <string>

#include "views/market_views.h"
#include "views/view_services.h"
#include "views/menu.h"
#include "exchange/betfair_ng.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/event_type.h"

namespace {

// Holds the client's menu lock (re-entrant) for one scope: the list of
// sports is rebuilt under it.
class MenuHold {
public:
    explicit MenuHold(pelkBetfairNg& client)
        : mClient(client)
    {
        mClient.lockMenu();
    }
    ~MenuHold() { mClient.unlockMenu(); }
    MenuHold(const MenuHold&) = delete;
    MenuHold& operator=(const MenuHold&) = delete;

private:
    pelkBetfairNg& mClient;
};

// One item per sport name, in byte order of the names; of several sports
// with one name, the later in the client's list.
void appendSports(std::string& out, pelkBetfairNg& client)
{
    MenuHold hold(client);
    const auto& sports = client.eventTypes(1);
    std::map<std::string, const pelkEventType*> byName;
    for (const auto& sport : sports)
        byName[sport->getEventName()] = sport.get();
    for (const auto& [name, sport] : byName) {
        out += "<sport><exchange>0</exchange><market>0</market><parentEvent>0</parentEvent><event>";
        appendXMLText(out, sport->getEventId());
        out += "</event><menuText>";
        appendXMLCData(out, name);
        out += "</menuText></sport>";
    }
}

}  // namespace

std::string menuErrorText(int code)
{
    switch (code) {
    case -1: return "Not logged in";
    case -2: return "Please restart server";
    case -3: return "Request to Betfair failed";
    case -4: return "Response from Betfair empty.";
    default: return "";
    }
}

std::string ovviews::getMenu(std::string& node)
{
    OVViewServices::installed().startWatchdogIfStale();  // nothing waits for it
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int errorCode = 0;
    std::string errorText;
    if (node.empty() || node == "0") {
        const int code = client->getAllEventTypes(1, errorCode, errorText);
        if (code != 0)
            return ovReply(0, menuErrorText(code), loginStatusXml());
        std::string reply = std::string(kOVRSuccessHead) + loginStatusXml();
        appendSports(reply, *client);
        reply += "</OVR>";
        return reply;
    }
    // The code is not looked at: a failure answers an empty menu.
    int result = 0;
    std::string reply(kOVRSuccessHead);
    reply += client->getMenuAsXML(1, node, result, errorCode, errorText);
    reply += loginStatusXml();
    reply += "</OVR>";
    return reply;
}
