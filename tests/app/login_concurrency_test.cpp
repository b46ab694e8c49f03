// Login and logout with the worker set running: the session prepared and
// ended, refusals, and logins and logouts that meet on several threads.
#include <atomic>
#include <fstream>
#include <iterator>

#include "app/app_log.h"
#include "foundation/clock.h"
#include "foundation/home.h"
#include "foundation/trace.h"
#include "tests/app/login_fixture.h"
#include "tests/support/capture_stdout.h"

using namespace workers_test;
using login_test::element;

namespace {

// Polls the exchange's fault state until the operation shows the wanted count. The search starts
// at the "held" key, so the same operation listed earlier in the text, under another heading,
// isn't mistaken for it.
bool waitForHeld(TestExchange& exchange, const std::string& operation, int n)
{
    const std::string wanted = "\"" + operation + "\": " + std::to_string(n);
    return waitFor([&] {
        const std::string state = exchange.faults("");
        const size_t held = state.find("\"held\"");
        return held != std::string::npos && state.find(wanted, held) != std::string::npos;
    });
}

// Goes by the names of the live threads, where rfind(prefix, 0) == 0 means "starts with". It sees
// threads that still run even if their slot has already been cleared.
bool noWorkerRuns()
{
    for (const std::string& name : threadNames())
        if (name.rfind("ov-mon", 0) == 0 || name.rfind("ov-wrk", 0) == 0
            || name.rfind("ov-idle", 0) == 0)
            return false;
    return true;
}

// Gives an empty string for a missing file, so a test that looks for the absence of some text must
// also check that the file has content.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class LoginConcurrencyTest : public LoginTest {};

TEST_F(LoginConcurrencyTest, SuccessPreparesTheSessionAndStartsTheWorkersOnce)
{
    exchange.session(R"({"user":"alice@example.com","code":"424242"})");
    exchange.account(R"({"funds":{"UK":{"availableToBetBalance":1234.5}},)"
                     R"("details":{"currencyCode":"SGD"}})");
    // Switched on beforehand so that "trading" in the reply can only come from the login turning
    // it off.
    gApp.mTrainingMode.store(true);
    const std::string reply = gApp.login("alice@example.com", exchange.password(), "424242", "uk");
    EXPECT_EQ(element(reply, "ErrorCode"), "0");
    // The balance of 1234.5 is shown with a thousands separator and two decimals.
    EXPECT_EQ(element(reply, "ukWallet"), "<![CDATA[1,234.50]]>");
    EXPECT_EQ(element(reply, "loginStatus"), "loggedin");
    EXPECT_EQ(element(reply, "betfairToken"), "<![CDATA[]]>");
    EXPECT_EQ(element(reply, "username"), "<![CDATA[alice]]>");
    EXPECT_EQ(element(reply, "currencyCode"), "SGD");
    EXPECT_EQ(element(reply, "operatingMode"), "trading");
    EXPECT_EQ(element(reply, "userMessage"), "<![CDATA[]]>");
    EXPECT_EQ(pelkBetfairNg::instance()->mMinimumStake.load(), 6.0);
    EXPECT_EQ(gApp.isLoggedIn(), "true");
    EXPECT_FALSE(gApp.isLoggedOut());
    EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 1);

    const std::vector<std::string> logins = identityRequests("/api/login");
    ASSERT_EQ(logins.size(), 1u);
    // The one-time code travels in the password field, joined straight onto the password.
    EXPECT_NE(logins[0].find("password=" + exchange.password() + "424242"), std::string::npos);
    EXPECT_TRUE(everySlotRunsOnce());

    // Remembers which thread sits in each slot. Finding the same handles after the second login
    // proves that no worker was stopped and started again.
    std::vector<pthread_t> handles;
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        handles.push_back(handle(slot).value_or(pthread_t{}));
    gApp.mTrainingMode.store(true);
    // The wrong password does no harm because a session is already live: the login succeeds
    // without asking the identity service, yet still turns training mode off.
    const std::string again = gApp.login("alice@example.com", "ignored", "", "uk");
    EXPECT_EQ(element(again, "ErrorCode"), "0");
    EXPECT_EQ(element(again, "loginStatus"), "loggedin");
    EXPECT_EQ(element(again, "username"), "<![CDATA[alice]]>");
    EXPECT_EQ(identityRequests("/api/login").size(), 1u);
    EXPECT_FALSE(gApp.mTrainingMode.load());
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_TRUE(
            pthread_equal(handles[static_cast<size_t>(slot)], handle(slot).value_or(pthread_t{})))
            << "slot " << slot;
}

TEST_F(LoginConcurrencyTest, LogoutEndsTheSessionJoinsTheWorkersAndForgetsTheMarkets)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    // Taken now because the logout ends the session, and the request it sent must carry this very
    // token.
    const std::string token = liveToken();
    ASSERT_FALSE(token.empty());
    market = cacheMarket(700);
    makeCurrent(market, 700);
    // The test lets go of its own handle before the logout, so that nothing here still holds the
    // market.
    market.reset();
    ASSERT_TRUE(everySlotRunsOnce());

    EXPECT_EQ(gApp.logout(), OVRsuccess);
    const std::vector<std::string> logouts = identityRequests("/api/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_NE(logouts[0].find("X-Authentication: " + token + "\r\n"), std::string::npos);
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_FALSE(handle(slot)) << "slot " << slot;
    EXPECT_TRUE(waitFor(noWorkerRuns, 2));
    EXPECT_FALSE(threads_started.load());
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(pelkBetfairNg::instance()->marketCount(), 0u);
    // Logout puts a new client object in place of the old one, so both are checked for leftover
    // markets.
    EXPECT_NE(pelkBetfairNg::instance(), client);
    {
        // The id and the pointer are read under their mutex, as a pair.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        EXPECT_EQ(gApp.mCurrentMarketId, 0);
        EXPECT_FALSE(gApp.mCurrentMarket);
    }
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    EXPECT_TRUE(gApp.isLoggedOut());

    // A second login has to work after a full stop and must bring up one complete set of workers
    // again.
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    EXPECT_TRUE(everySlotRunsOnce());
}

TEST_F(LoginConcurrencyTest, RefusedExchangeLogoutRestartsTheWorkers)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    ASSERT_TRUE(everySlotRunsOnce());
    // The refusal is scripted for one request only. The logout must then report an error, keep the
    // session and bring back the workers.
    exchange.script("/api/logout", R"("body_sample":"keep_alive_fail.json","times":1)");
    EXPECT_EQ(gApp.logout(), "<OVR><ErrorCode>-1</ErrorCode><ErrorText></ErrorText></OVR>");
    EXPECT_EQ(gApp.isLoggedIn(), "true");
    EXPECT_FALSE(gApp.isLoggedOut());
    EXPECT_TRUE(threads_started.load());
    EXPECT_TRUE(everySlotRunsOnce());

    EXPECT_EQ(gApp.logout(), OVRsuccess);
    // The second logout answers success without another request to the identity service, and the
    // worker set is still running afterwards.
    EXPECT_EQ(identityRequests("/api/logout").size(), 1u);
    EXPECT_TRUE(everySlotRunsOnce());
}

TEST_F(LoginConcurrencyTest, TwoLogoutsAtOnceReachTheIdentityServiceOnce)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    std::string first;
    std::string second;
    std::thread a([&] { first = gApp.logout(); });
    std::thread b([&] { second = gApp.logout(); });
    a.join();
    b.join();
    // Either thread may get there first. The other must find the session ended and report success
    // without sending a request of its own.
    EXPECT_EQ(identityRequests("/api/logout").size(), 1u);
    EXPECT_EQ(first, OVRsuccess);
    EXPECT_EQ(second, OVRsuccess);
    EXPECT_EQ(gApp.isLoggedIn(), "false");
}

TEST_F(LoginConcurrencyTest, LoginDuringAHeldLogoutWaitsThenStartsOneFreshSet)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    ASSERT_TRUE(everySlotRunsOnce());
    // The exchange keeps the logout request unanswered until release(), which holds the logout
    // open halfway. Waiting for one held request makes sure the login starts during it.
    exchange.faults(R"({"op":"logout","kind":"hold"})");
    std::string logoutReply;
    std::thread logoutThread([&] { logoutReply = gApp.logout(); });
    ASSERT_TRUE(waitForHeld(exchange, "logout", 1));

    std::atomic<bool> loginDone{false};
    std::string loginReply;
    std::thread loginThread([&] {
        loginReply = login();
        loginDone.store(true);
    });
    // Gives a login that doesn't wait the time to finish and be caught. A slow machine can't make
    // the check fail, since a login that has not run yet isn't done either.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(loginDone.load());  // waits for the logout
    // The logout is still waiting for its answer, so the workers must have been stopped before the
    // request was sent.
    EXPECT_TRUE(noWorkerRuns());
    // Has to come before the joins, because both threads are waiting for this answer.
    exchange.release();
    logoutThread.join();
    loginThread.join();

    EXPECT_EQ(logoutReply, OVRsuccess);
    EXPECT_EQ(element(loginReply, "loginStatus"), "loggedin");
    EXPECT_EQ(identityRequests("/api/login").size(), 2u);
    EXPECT_TRUE(pelkBetfairNg::instance()->isLoggedIn());
    EXPECT_TRUE(everySlotRunsOnce());
}

TEST_F(LoginConcurrencyTest, StaleSessionLogoutLeavesTheNextSessionLoggedIn)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    // Keeps the old client alive after it is replaced, so the comparison at the end can't be
    // fooled by a new object at the same address.
    const std::shared_ptr<pelkBetfairNg> refused = pelkBetfairNg::instance();

    // The keep-alive refusal's logout queues behind a logout and a new login.
    loginMutex.lock();
    ASSERT_TRUE(startSessionLogout(refused));
    // The queued thread must exist before the session changes. It can't go on until this thread,
    // which runs the logout and the new login itself, gives up loginMutex.
    ASSERT_TRUE(waitFor([] { return threadsNamed("ov-logout") == 1; }));
    EXPECT_EQ(gApp.logout(), OVRsuccess);
    EXPECT_EQ(element(login(), "loginStatus"), "loggedin");
    loginMutex.unlock();
    EXPECT_TRUE(waitFor([] { return threadsNamed("ov-logout") == 0; }));

    EXPECT_EQ(gApp.isLoggedIn(), "true");
    EXPECT_TRUE(pelkBetfairNg::instance()->isLoggedIn());
    EXPECT_NE(pelkBetfairNg::instance(), refused);
    // The one request is from the direct logout. The late one finds that its session is no longer
    // the current one and sends nothing.
    EXPECT_EQ(identityRequests("/api/logout").size(), 1u);
    EXPECT_TRUE(everySlotRunsOnce());
}

TEST_F(LoginConcurrencyTest, SessionLogoutOfTheCurrentSessionLogsOut)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    // The counterpart of the stale case: here the client passed in is the current one, so the
    // session does end. It happens on another thread, hence the waiting.
    ASSERT_TRUE(startSessionLogout(pelkBetfairNg::instance()));
    EXPECT_TRUE(waitFor([] { return gApp.isLoggedIn() == "false"; }));
    EXPECT_TRUE(waitFor(noWorkerRuns));
    EXPECT_EQ(identityRequests("/api/logout").size(), 1u);
}

TEST_F(LoginConcurrencyTest, NeedsRestartWhileTheBookPollerUpdatesMarkets)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    loadExchangeMarket(710);
    market = cacheMarket(710);
    makeCurrent(market, 710);
    gStartupTime.store(pelkClock::now() - 8000);
    // Calls needsRestart() without pause for a second and a half while the book poller writes to
    // the same market. Its answers don't matter here, only that both can run together, and the
    // fresh prices at the end show that the poller got its turn.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int answers = 0;
    while (std::chrono::steady_clock::now() < end) {
        gApp.needsRestart();
        ++answers;
    }
    EXPECT_GT(answers, 0);
    EXPECT_TRUE(freshPrices(*market));
}

TEST_F(LoginConcurrencyTest, LogoutDeletesMarketsWhileAThreadHoldsOneLocked)
{
    ASSERT_EQ(element(login(), "loginStatus"), "loggedin");
    std::atomic<bool> holding{false};
    std::atomic<bool> logoutStarted{false};
    std::thread holder([&] {
        pelkMarket* held = client->marketFindAndLock("holder", 720, 1, true);
        // Set even when no market was found, so the main thread gets past its wait and joins this
        // one.
        holding.store(true);
        if (!held) {
            ADD_FAILURE() << "no market";
            return;
        }
        waitFor([&] { return logoutStarted.load(); });
        // Leaves the logout time to reach the market while it is still locked, which is the moment
        // under test.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Still ours while locked: a logout must not free it under us.
        held->freshPrices = !held->freshPrices;
        held->runners["11-0"].set_selectionId("11-0");
        // The last touch of the market: once it is unlocked, the logout may delete it.
        held->unlock("holder");
    });
    ASSERT_TRUE(waitFor([&] { return holding.load(); }));
    std::thread logoutThread([&] {
        logoutStarted.store(true);
        EXPECT_EQ(gApp.logout(), OVRsuccess);
    });
    holder.join();
    logoutThread.join();
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(gApp.isLoggedIn(), "false");
}

TEST_F(LoginConcurrencyTest, SecretsStayOutOfTraceAuditAndStandardOutput)
{
    // Tracing and the verbose flag are turned on before the login, so whatever they print falls
    // within the capture.
    gTrace.init(5, nullptr);
    gVerboseInd.store(true);
    exchange.session(R"({"code":"987123"})");
    std::string token;
    {
        CaptureStdout output;
        ASSERT_EQ(element(login(exchange.password(), "987123"), "loginStatus"), "loggedin");
        // Can only be read while the session lives, and is needed after the logout to search for
        // it.
        token = liveToken();
        gApp.getLoginStatusXml();
        EXPECT_EQ(gApp.logout(), OVRsuccess);
        const std::string printed = output.finish();
        EXPECT_EQ(printed.find(exchange.password()), std::string::npos);
        EXPECT_EQ(printed.find(token), std::string::npos);
    }
    // An empty token would be found at position 0 of any text and make the searches below
    // meaningless.
    ASSERT_FALSE(token.empty());
    gApp.log("closing", true);
    for (const char* file : {"OVEAudit.txt", "OrvelloAudit.txt"}) {
        SCOPED_TRACE(file);
        const std::string text = fileText(pelkDataDirectory() + file);
        EXPECT_EQ(text.find(exchange.password()), std::string::npos);
        EXPECT_EQ(text.find("987123"), std::string::npos);
        EXPECT_EQ(text.find(token), std::string::npos);
    }
    // Shows that the searches above had something to look through, as a missing file would have
    // passed them too.
    EXPECT_FALSE(fileText(pelkDataDirectory() + "OVEAudit.txt").empty());
}
