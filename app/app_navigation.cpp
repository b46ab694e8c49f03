// The remembered market, the navigation state, the active window and the
// application status replies.
//
// Locks: mInitialMarket.mMutex (not re-entrant) guards the remembered texts
// and the navigation state; mCurrentMarketMutex the current market. No
// market lock is held while either is held, and the two are never held
// together.
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/market.h"

namespace {

constexpr const char* kVideoYes = "<showVideoOption>YES</showVideoOption>";
constexpr const char* kVideoNo = "<showVideoOption>NO</showVideoOption>";

// Chooses the showVideoOption element: YES for event types 7 and 13, NO for others and for a
// market that is not found.
bool racing(int eventTypeId) { return eventTypeId == 7 || eventTypeId == 13; }

}  // namespace

// Replaces the four market texts with placeholders instead of emptying them, so getInitialMarket
// then replies with ids of 0 and the name dummy. The user name, the navigation state and the
// current market stay as they are.
void OVApp::clearInitialMarket()
{
    std::lock_guard hold(mInitialMarket.mMutex);
    // assign(1, '0'), not = "0": GCC 12 warns falsely (-Wrestrict) on that form
    mInitialMarket.mMarket.assign(1, '0');
    mInitialMarket.mExchange.assign(1, '0');
    mInitialMarket.mEvent.assign(1, '0');
    mInitialMarket.mMarketName = "dummy";
}

// Remembers a market and makes it the current one, unless its status is 2 or the closed list holds
// it. A refusal is still a success reply, with the video option at NO, and leaves the previously
// remembered market untouched. A market found in neither place is accepted: its ids are kept, with
// no market object behind them.
std::string OVApp::setInitialMarket(const std::string& userName, const std::string& market,
                                    const std::string& exchange, const std::string& event,
                                    const std::string& marketName)
{
    const std::string head(kOVRSuccessHead);
    const std::string refused = head + kVideoNo + "</OVR>";
    const long long number = AsId(market);
    const int exchangeId = AsIntId(exchange);
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();

    std::shared_ptr<pelkMarket> found;
    marketBets* store = nullptr;
    bool isRacing = false;
    // marketFind returns the market locked. What is needed later is copied out before the unlock,
    // which must come before the early return and before the mutexes below are taken.
    if (pelkMarket* locked = client->marketFind("setInitialMarket", number, exchangeId, false)) {
        const int status = locked->statusCode;
        isRacing = racing(locked->eventTypeId);
        found = locked->keepAlive();
        store = locked->bets.get();
        locked->unlock();
        if (status == 2)
            return refused;
    }
    if (client->closedMarketList().marketFind(number, exchangeId))
        return refused;
    // The store belongs to the market. When keepAlive gives no reference, nothing would keep the
    // store in existence, so its pointer is dropped as well.
    if (!found)
        store = nullptr;

    {
        std::lock_guard hold(mInitialMarket.mMutex);
        mInitialMarket.mUsername = userName;
        mInitialMarket.mMarket = market;
        mInitialMarket.mExchange = exchange;
        mInitialMarket.mEvent = event;
        mInitialMarket.mMarketName = marketName;
    }
    {
        // Ids, market and store change under one hold, so a reader taking this lock never sees the
        // id of one market with the store of another. The raw store pointer relies on
        // mCurrentMarket holding the market.
        std::lock_guard hold(mCurrentMarketMutex);
        mCurrentMarketId = number;
        mCurrentExchangeId = exchangeId;
        mCurrentMarket = std::move(found);
        mCurrentMarketBets = store;
        mSecondMarketId = 0;
    }
    return head + (isRacing ? kVideoYes : kVideoNo) + "</OVR>";
}

// Gathers the wallet, user, currency and mode first, so the mutex is held only while texts are
// appended. It is released for the market lookup and taken again for the menus, which may
// therefore be newer than the market texts above them.
std::string OVApp::getInitialMarket()
{
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    if (!client->isLoggedIn())
        return ovFixedReply<-1, "Not Logged In", "<username></username>">;

    // getTrainingWallet takes the wallet lock and may read the settings store, so it runs before
    // the mutex is taken.
    const std::string wallet = AsMoney(getTrainingWallet(), "", 15, true, true);
    std::string userName = client->getUsername();
    // Shows the name up to its first @, as the login reply does: ann@home becomes ann, and a name
    // without one stays whole.
    if (const size_t at = userName.find('@'); at != std::string::npos)
        userName.resize(at);
    const std::string currency = client->currencyCode();
    const std::string mode = getOperatingMode();

    std::string reply(kOVRSuccessHead);
    long long number = 0;
    int exchangeId = 0;
    {
        std::lock_guard hold(mInitialMarket.mMutex);
        appendXMLElement(reply, "username", userName);
        appendXMLElement(reply, "currencyCode", currency);
        appendXMLElement(reply, "exchange", mInitialMarket.mExchange);
        appendXMLElement(reply, "event", mInitialMarket.mEvent);
        appendXMLElement(reply, "market", mInitialMarket.mMarket);
        reply += "<marketName>";
        appendXMLCData(reply, mInitialMarket.mMarketName);
        reply += "</marketName>";
        // Converted under the lock, so the lookup below uses the same market that the reply has
        // just named.
        number = AsId(mInitialMarket.mMarket);
        exchangeId = AsIntId(mInitialMarket.mExchange);
    }
    reply += "<operatingMode>" + mode + "</operatingMode>";
    reply += "<trainingWallet>" + wallet + "</trainingWallet>";

    bool isRacing = false;
    if (pelkMarket* market = client->marketFind("getInitialMarket", number, exchangeId, false)) {
        isRacing = racing(market->eventTypeId);
        market->unlock();
    }
    reply += isRacing ? kVideoYes : kVideoNo;

    {
        std::lock_guard hold(mInitialMarket.mMutex);
        // An empty active menu leaves out the whole navigation element, even if sub-menus are
        // stored.
        if (!mActiveMenu.empty()) {
            reply += "<navigation>";
            appendXMLElement(reply, "activeMenu", mActiveMenu);
            // Sub-menus and the last menu go in exactly as stored, in the order pushed, so callers
            // must supply them as finished XML.
            for (const std::string& entry : mSubMenus)
                reply += entry;
            reply += mLastMenu;
            reply += "</navigation>";
        }
    }
    reply += "</OVR>";
    return reply;
}

std::string OVApp::setActiveWindow(std::string& id)
{
    {
        std::lock_guard hold(mActiveWindowMutex);
        mActiveWindow = id;
    }
    return OVRsuccess;
}

std::string OVApp::getActiveWindow()
{
    pelkBetfairNg::instance();
    // Fetched before the lock, so mActiveWindowMutex is held only for the copy of the id.
    const std::string status = getLoginStatusXml();
    std::string reply(kOVRSuccessHead);
    {
        std::lock_guard hold(mActiveWindowMutex);
        appendXMLElement(reply, "uniqueId", mActiveWindow);
    }
    return reply + status + "</OVR>";
}

// Asks the exchange client, not the loggedIn flag that isLoggedIn reads. The words here are login
// and logout, unlike the loggedin of the login reply.
std::string OVApp::appStatus()
{
    const bool in = pelkBetfairNg::instance()->isLoggedIn();
    return std::string("<OVR><loginStatus>") + (in ? "login" : "logout") + "</loginStatus></OVR>";
}

void OVApp::setActiveMenu(std::string menu)
{
    std::lock_guard hold(mInitialMarket.mMutex);
    mActiveMenu = std::move(menu);
}

std::string OVApp::getActiveMenu()
{
    std::lock_guard hold(mInitialMarket.mMutex);
    return mActiveMenu;
}

// Call this before pushing a new list, or its entries follow the old ones. The active menu, last
// menu and parent event are not touched.
void OVApp::clearSubMenus()
{
    std::lock_guard hold(mInitialMarket.mMutex);
    mSubMenus.clear();
}

void OVApp::pushSubMenu(std::string entry)
{
    std::lock_guard hold(mInitialMarket.mMutex);
    mSubMenus.push_back(std::move(entry));
}

// Joins the entries in push order with no separator; the result is empty when there are none.
std::string OVApp::getSubMenus()
{
    std::lock_guard hold(mInitialMarket.mMutex);
    std::string joined;
    for (const std::string& entry : mSubMenus)
        joined += entry;
    return joined;
}

void OVApp::setLastMenu(std::string menu)
{
    std::lock_guard hold(mInitialMarket.mMutex);
    mLastMenu = std::move(menu);
}

// Returns a copy made under the lock, so the caller may use it without holding anything.
std::string OVApp::getLastMenu()
{
    std::lock_guard hold(mInitialMarket.mMutex);
    return mLastMenu;
}

// Kept for getMenuParentEvent alone among the replies here: getInitialMarket does not send it.
void OVApp::setMenuParentEvent(std::string event)
{
    std::lock_guard hold(mInitialMarket.mMutex);
    mMenuParentEvent = std::move(event);
}

std::string OVApp::getMenuParentEvent()
{
    std::lock_guard hold(mInitialMarket.mMutex);
    return mMenuParentEvent;
}
