// Exchange login and logout for the front end, the two logged-in queries and
// the uptime test of a self-restart.
//
// Locks: login and logout each hold loginMutex for their whole run, then,
// inside it, the mode lock, gWatchdogMutex and market locks, in that order.
// Nothing they wait for takes loginMutex: the workers never do, and the
// keep-alive refusal logs out on a thread of its own. The password and the
// two-step code go to the exchange client only; the session token never
// reaches a reply.
#include <pthread.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/ksdb.h"
#include "app/login_tables.h"
#include "trading/armed_tools.h"
#include "trading/order_senders.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/market.h"

namespace {

constexpr const char* kHedgeOffsetKey = "marketHedgeLtpOffset";
constexpr time_t kRestartUptime = 7800;
constexpr time_t kBrowserQuietSeconds = 120;

// The name shown in replies: the user name of the last successful login, up
// to its first "@". Guarded by loginMutex.
std::string& shownUserName()
{
    static std::string& name = *new std::string;
    return name;
}

std::string moneyText(double amount)
{
    const std::string text = AsMoney(amount, "", 15, true, true);
    return text == " " ? std::string("<![CDATA[") + "0.00]]>" : text;
}

struct LoginOutcome {
    int code = 0;
    double ukWallet = 0;
    std::string loginStatus;
    std::string userMessage;
};

void forgetCurrentMarket(OVApp& app)
{
    {
        std::lock_guard hold(app.mInitialMarket.mMutex);
        app.mInitialMarket.mUsername.clear();
        app.mInitialMarket.mMarket.clear();
        app.mInitialMarket.mExchange.clear();
        app.mInitialMarket.mEvent.clear();
        app.mInitialMarket.mMarketName.clear();
    }
    std::lock_guard hold(app.mCurrentMarketMutex);
    app.mCurrentMarketId = 0;
    app.mCurrentExchangeId = 0;
    app.mCurrentMarket.reset();
    app.mCurrentMarketBets = nullptr;
}

// The first cached market each time, until the cache is empty. A market
// still held by another thread is freed when that thread lets it go.
void deleteCachedMarkets(pelkBetfairNg& client)
{
    while (pelkMarket* market = client.marketAt("logout", 0)) {
        market->unlock("logout");
        client.marketDelete(market);
    }
}

void* logoutSessionThread(void* argument)
{
    std::unique_ptr<std::shared_ptr<pelkBetfairNg>> session(
        static_cast<std::shared_ptr<pelkBetfairNg>*>(argument));
    pthread_setname_np(pthread_self(), "ov-logout");
    try {
        gApp.logoutSession(*session);
    } catch (const std::exception& error) {
        if (gTrace.beginLine(3))
            gTrace << "logout " << error.what() << std::endl;
    }
    return nullptr;
}

}  // namespace

bool startSessionLogout(std::shared_ptr<pelkBetfairNg> session)
{
    auto* argument = new std::shared_ptr<pelkBetfairNg>(std::move(session));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, logoutSessionThread, argument) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        delete argument;
    return started;
}

std::string OVApp::login(const std::string& userName, const std::string& password,
                         const std::string& code, const std::string& jurisdiction)
{
    return loginBetfair(userName, password, code, jurisdiction);
}

std::string OVApp::loginBetfair(const std::string& userName, const std::string& password,
                                const std::string& code, const std::string& jurisdiction)
{
    std::lock_guard serial(loginMutex);
    gIsLoggingOut.store(false);
    setLoggingOut(false);
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    leaveTrainingForLogin(*client);

    LoginOutcome outcome;
    if (!loggedIn.load()) {
        outcome.code = client->login(userName, password, code, jurisdiction);
        const bool succeeded = outcome.code == 0 && client->getLoginStatus() == "SUCCESS"
                               && client->getLoginError().empty();
        if (succeeded) {
            std::string trading = "trading";
            setOperatingMode(trading);
            initThreads();
            emptyOrderRings();
            int errorCode = 0;
            std::string errorText;
            client->getAccountDetail(outcome.code, errorCode, errorText);
            if (threads_started.load()) {
                startWatchdogIfStale();
            } else {
                threads_started.store(true);
                startWorkerSet();
            }
            loggedIn.store(true);
            outcome.loginStatus = "loggedin";
            shownUserName() = userName.substr(0, userName.find('@'));
            client->getWallet(1, outcome.code, errorCode, errorText);
            double australian = 0;
            client->getBalances(outcome.ukWallet, australian);
            client->mMinimumStake.store(2.0);
            client->mMinimumStake.store(minimumStakeFor(client->currencyCode()));
            getTrainingWallet();
            loadHedgeMarketOffset();
        } else {
            const OVLoginRefusal refusal =
                loginRefusal(client->getLoginStatus(), client->getLoginError());
            outcome.loginStatus = refusal.loginStatus;
            outcome.userMessage = refusal.userMessage;
        }
    }
    if (loggedIn.load() && outcome.loginStatus.empty())
        outcome.loginStatus = "loggedin";

    std::string reply = ovReplyHead(outcome.code) + "<ukWallet>" + moneyText(outcome.ukWallet)
                        + "</ukWallet><loginStatus>" + outcome.loginStatus
                        + "</loginStatus><betfairToken><![CDATA[]]></betfairToken><username>";
    appendXMLCData(reply, shownUserName());
    reply += "</username><currencyCode>" + AsXMLText(client->currencyCode())
             + "</currencyCode><trainingWallet>" + moneyText(getTrainingWallet())
             + "</trainingWallet><operatingMode>" + getOperatingMode()
             + "</operatingMode><userMessage>";
    appendXMLCData(reply, outcome.userMessage);
    reply += "</userMessage></OVR>";
    return reply;
}

std::string OVApp::logout() { return logoutSession(nullptr); }

std::string OVApp::logoutSession(const std::shared_ptr<pelkBetfairNg>& session)
{
    std::lock_guard serial(loginMutex);
    if (isLoggingOut() || gIsLoggingOut.load() || !loggedIn.load())
        return OVRsuccess;
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    if (session && session != client)
        return OVRsuccess;  // that session has already gone
    // Counted before the workers stop: the tools a logout that succeeds ends.
    const ovtrading::OVArmedTools armed = ovtrading::armedToolsOnLiveMarkets(*client);
    gIsLoggingOut.store(true);
    setLoggingOut(true);
    forgetCurrentMarket(*this);
    {
        std::lock_guard hold(mActiveWindowMutex);
        mActiveWindow.clear();
    }
    stopWorkerSet();

    int result = 0;
    const bool expired = client->sessionRefused();
    if (client->isLoggedIn())
        result = client->logout();
    std::string ended;
    if (client->isLoggedIn()) {
        // The exchange kept the session: the workers run again and further
        // logouts do nothing until the next login call.
        setLoggingOut(false);
        ovResumeOrderRuns();  // runs started meanwhile left their requests queued
        threads_started.store(true);
        startWorkerSet();
    } else {
        // No order queued in this session may be sent in the next.
        emptyOrderRings();
        deleteCachedMarkets(*client);
        forgetCurrentMarket(*this);
        threads_started.store(false);
        loggedIn.store(false);
        pelkBetfairNg::terminate();
        ended = ovtrading::toolsEndedText(armed, expired ? "The session expired: the logout"
                                                         : "The logout");
    }
    std::string reply = ovReplyHead(result);
    if (!ended.empty()) {
        // The tools lived in this session; the positions they guarded stay.
        reply += "<message>";
        appendXMLCData(reply, ended);
        reply += "</message>";
    }
    return reply + "</OVR>";
}

std::string OVApp::isLoggedIn() { return loggedIn.load() ? "true" : "false"; }

bool OVApp::isLoggedOut() { return !pelkBetfairNg::instance()->isLoggedIn(); }

bool OVApp::needsRestart()
{
    const time_t now = pelkClock::now();
    if (now - gStartupTime.load() < kRestartUptime)
        return false;
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    time_t newestPoll = 0;
    bool anyTool = false;
    // By index, each market under its own lock: the map lock is never held
    // while a market lock is awaited.
    for (int index = 0;; ++index) {
        pelkMarket* market = client->marketAt("needsRestart", index);
        if (!market)
            break;
        if (market->statusCode != pelkMarket::kStatusClosed) {
            newestPoll = std::max(newestPoll, market->lastBrowserPoll);
            std::lock_guard tools(market->toolsLock);
            anyTool = anyTool || !market->tools.empty();
        }
        market->unlock("needsRestart");
    }
    return !anyTool && now - newestPoll >= kBrowserQuietSeconds;
}

void OVApp::loadHedgeMarketOffset()
{
    KSDB settings;
    const std::optional<std::string> read = settings.readSetting(kHedgeOffsetKey);
    if (!read) {
        // Not read: the default used, nothing stored over the user's offset.
        mHedgeLtpOffset.store(1);
        return;
    }
    std::string value = *read;
    if (value.empty()) {
        value = std::string(
            "1");  // move-assign: GCC 12 -O3 warns falsely (-Wrestrict) on a literal assign
        settings.saveSetting(kHedgeOffsetKey, value);
    }
    mHedgeLtpOffset.store(AsInt(value));
}
