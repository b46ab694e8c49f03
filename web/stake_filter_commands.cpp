// The settings the front end keeps on the server: its stake sets and panel
// switches, its menu filters, and the account status line. None needs a
// login; the user name only has to exist (the settings are one per
// installation).
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/ksdb.h"
#include "foundation/xml_text.h"
#include "web/handler.h"
#include "web/parameter_check.h"
#include "app/stakes.h"

namespace {

constexpr const char* kNoUserName = "Username not specified.";
constexpr const char* kNoFilters = "Filters not specified.  Failed to save filters.";
constexpr int kStakeSets = 5;

// The panel switches in the order the front end reads them back.
constexpr const char* kPanelFlags[] = {
    "openTools",      "openUnmatchedBets", "openMatchedBets",  "openPL",
    "openSP",         "openRunnerGraph",   "openMarketInfo",   "openRules",
    "showTools",      "showUnmatchedBets", "showMatchedBets",  "showPL",
    "showSP",         "showRunnerGraph",   "showMarketInfo",   "showRules",
    "netRight",       "keepInPlay",        "ladderAutoCentre", "ladderUnmatchedColumn",
    "rightTicks",     "soundStatus",       "colourStatus",     "ladderReversed",
    "stakeLiability", "betfairAPIDefault",
};

// "Username" as sent, else the local user name; false, with the 400 reply
// sent, when neither gives one.
bool settleUserName(OVHandler& handler, std::string& userName)
{
    if (!handler.getParameter("Username", userName) || userName.empty())
        userName = OVApp::getUsername();
    if (!userName.empty())
        return true;
    handler.respondInvalidQuery(kNoUserName, 400);
    return false;
}

// The sets named "Name1" to "Name5", in that order. One record serves
// every set: a button a set does not send keeps the earlier set's value.
std::vector<OVStakes> stakeSetsOf(const OVHandler& handler)
{
    std::vector<OVStakes> sets;
    OVStakes record;
    for (int set = 1; set <= kStakeSets; ++set) {
        const std::string prefix = "Name" + std::to_string(set);
        std::string value;
        if (!handler.getParameter(prefix, value))
            continue;
        record.setName(value);
        for (int button = 1; button <= OVStakes::kButtons; ++button)
            if (handler.getParameter(prefix + "Button" + std::to_string(button), value))
                record.setValue(button - 1, value);
        sets.push_back(record);
    }
    return sets;
}

// The 26 switches as elements, an absent one empty. The values are the
// browser's: escaped, so a "<" cannot break the text the front end parses.
std::string panelFlagsOf(const OVHandler& handler)
{
    std::string flags;
    for (const char* name : kPanelFlags) {
        std::string value;
        handler.getParameter(name, value);
        appendXMLElement(flags, name, value);
    }
    return flags;
}

}  // namespace

bool OVHandler::getGlobalStakes()
{
    std::string userName;
    if (!settleUserName(*this, userName))
        return false;
    ovRespondXML(*this, gApp.getGlobalStakes(userName));
    return true;
}

bool OVHandler::setGlobalStakes()
{
    // Present is enough, also empty; no local name stands in here.
    std::string userName;
    if (!getParameter("Username", userName)) {
        respondInvalidQuery(kNoUserName, 400);
        return false;
    }
    std::vector<OVStakes> sets = stakeSetsOf(*this);
    std::string flags = panelFlagsOf(*this);
    if (!gApp.setGlobalStakes(userName, sets, flags)) {
        ovRespondXML(*this, KSDB::notSavedReply());
        return true;
    }
    respondSuccess();
    return true;
}

bool OVHandler::getFilters()
{
    std::string userName;
    if (!settleUserName(*this, userName))
        return false;
    ovRespondXML(*this, gApp.getFilterSettings(userName));
    return true;
}

bool OVHandler::setFilters()
{
    std::string userName;
    if (!settleUserName(*this, userName))
        return false;
    std::string filters;
    if (!getParameter("Filters", filters) || filters.empty()) {
        respondInvalidQuery(kNoFilters, 400);
        return false;
    }
    ovRespondXML(*this, gApp.setFilterSettings(userName, std::move(filters)));
    return true;
}

bool OVHandler::getAccountStatus()
{
    return ovRunCommand(*this, OVLoginTest::full, {},
                        [](const OVParamValues&) { return gApp.getAccountStatus(); });
}
