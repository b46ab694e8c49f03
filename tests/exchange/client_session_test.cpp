// The identity session against the stateful exchange: login, keep-alive,
// liveness and logout, their refusals and the client's own failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "foundation/home.h"
#include "net/http_request.h"
#include "tests/exchange/client_fixture.h"

namespace {

using ClientSession = ClientTest;

// Builds the fields for exchange.script that make one reply carry `json` as its body. They come
// without outer braces, so a caller can put further fields in front. For example, {"a":1} becomes
// "body":"{\"a\":1}","times":1. After that one reply the exchange answers by itself again.
std::string scriptBody(const std::string& json)
{
    std::string escaped;
    for (char c : json) {
        // Backslashes need escaping as well as quotes: an \r written in `json` must reach the
        // client still as a JSON escape, and become a line break only when the client parses the
        // reply.
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return "\"body\":\"" + escaped + "\",\"times\":1";
}

}  // namespace

// Only "italy" gets a listener of its own, so the listener that saw a request tells which
// jurisdiction entry the client used.
TEST_F(ClientSession, JurisdictionPicksTheIdentityListener)
{
    const int italy = exchange.listenerPort("italy");
    ASSERT_GT(italy, 0);
    ASSERT_TRUE(exchange.writeConfig({{"italy", italy}}));
    // The configuration is read when a client is built, so the rewritten file has no effect on the
    // one made by SetUp.
    renewClient();

    // The name is matched exactly: "Italy" with a capital, an empty name and an unknown one all
    // fall back to the main listener instead of failing.
    struct Case {
        const char* jurisdiction;
        const char* listener;
    } cases[] = {{"italy", "italy"}, {"Italy", "main"}, {"", "main"}, {"atlantis", "main"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jurisdiction);
        ASSERT_EQ(login(c.jurisdiction), 0) << client->getLoginError();
        std::string listener;
        exchange.request(requests(), nullptr, &listener);
        EXPECT_EQ(listener, c.listener);
        // Logging out on each turn is needed: a login while logged in sends nothing, and the next
        // case would then read an old request's listener.
        ASSERT_EQ(client->logout(), 0);
        exchange.request(requests(), nullptr, &listener);
        EXPECT_EQ(listener, c.listener);  // the logout follows the login
    }

    // Logged in: nothing is sent, but the next logout goes to the host named.
    ASSERT_EQ(login("uk"), 0);
    const int before = requests();
    EXPECT_EQ(login("italy"), 0);
    EXPECT_EQ(requests(), before);
    ASSERT_EQ(client->logout(), 0);
    std::string listener;
    exchange.request(requests(), nullptr, &listener);
    EXPECT_EQ(listener, "italy");
}

TEST_F(ClientSession, PasswordAndCodeGoInOneField)
{
    // Every byte of the password reaches the exchange as it was typed.
    const std::string password = "p&ss=w+rd %41;\xC3\xA9";
    exchange.session(R"({"password":"p&ss=w+rd %41;\u00e9"})");
    ASSERT_EQ(client->login(exchange.user(), password, "", "uk"), 0) << client->getLoginError();
    ASSERT_EQ(client->logout(), 0);

    // The exchange now wants a code, and its password goes back to the one the fixture's login
    // sends, so the missing code is the only reason for the refusal.
    exchange.session(R"({"code":"123456","password":")" + exchange.password() + "\"}");
    // Without the code the exchange refuses: its status and error stay.
    EXPECT_EQ(login(), -1);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->getLoginStatus(), "LOGIN_RESTRICTED");
    EXPECT_EQ(client->getLoginError(), "STRONG_AUTH_CODE_REQUIRED");

    ASSERT_EQ(client->login(exchange.user(), exchange.password(), "123456", "uk"), 0);
    std::string body;
    headLines(requests(), &body);
    // The code is appended straight to the password, with no separator, and the two are encoded as
    // one value.
    EXPECT_NE(body.find("&password="
                        + pelkHTTPRequest::URIencode((exchange.password() + "123456").c_str())),
              std::string::npos)
        << body;
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->getLoginStatus(), "SUCCESS");
    EXPECT_EQ(client->getUsername(), exchange.user());

    // The session check comes before the credentials are used, so even a wrong password returns 0
    // here.
    EXPECT_EQ(client->login(exchange.user(), "wrong", "", "uk"), 0);  // logged in: nothing sent
}

// Being logged in depends on a usable token, not on the status: two of these replies say SUCCESS
// and still give -1. The status and error text of the reply are kept as they came, while an empty
// or broken reply gets the client's own status.
TEST_F(ClientSession, LoginFailuresLeaveTheClientLoggedOut)
{
    struct Case {
        const char* name;
        std::string script;
        const char* status;
        const char* error;  // null: the socket's own text, not empty
    } cases[] = {
        {"success without token", scriptBody(R"({"token":"","status":"SUCCESS","error":""})"),
         "SUCCESS", ""},
        {"refusal", scriptBody(R"({"token":"","status":"FAIL","error":"ACCOUNT_NOW_LOCKED"})"),
         "FAIL", "ACCOUNT_NOW_LOCKED"},
        {"empty reply", scriptBody(""), "ORVELLO_INTERNAL_ERROR",
         "Empty response from Betfair to login request."},
        // A token that would add lines to every later head is no token.
        {"token with a line break",
         scriptBody(R"({"token":"abc\r\nX-Evil: 1","status":"SUCCESS","error":""})"), "SUCCESS",
         ""},
        {"reset", R"("action":"reset","times":1)", "ORVELLO_INTERNAL_ERROR", nullptr},
    };
    // One client serves all the cases. Each must leave it logged out, or the next login would send
    // nothing and its script would go unused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exchange.script("/api/login", c.script);
        EXPECT_EQ(login(), -1);
        EXPECT_FALSE(client->isLoggedIn());
        EXPECT_EQ(client->getLoginStatus(), c.status);
        if (c.error) {
            EXPECT_EQ(client->getLoginError(), c.error);
        } else {
            EXPECT_FALSE(client->getLoginError().empty());
            // The socket's wording is not fixed, so the test asks only that there is some text and
            // that it does not contain the password.
            EXPECT_EQ(client->getLoginError().find(exchange.password()), std::string::npos);
        }
        int result = 0, code = 0;
        std::string text;
        client->getWallet(1, result, code, text);
        EXPECT_EQ(result, -1);
    }
    // Checked after the loop, so it covers the funds call of each case: all were turned down
    // before anything was sent.
    EXPECT_EQ(count("getAccountFunds"), 0);
}

// The difference is the client's time minus the exchange's: a reply dated one hour ahead gives
// about -3600 seconds. The tolerance of 5 covers the time the call takes and the whole seconds of
// an HTTP date.
TEST_F(ClientSession, ClockDifferenceFromTheLoginReplyDate)
{
    exchange.script("/api/login",
                    R"("date":"ahead",)"
                        + scriptBody(R"({"token":"t0k3n","status":"SUCCESS","error":""})"));
    ASSERT_EQ(login(), 0);
    EXPECT_NEAR(static_cast<double>(client->clockDifference()), -3600.0, 5.0);
}

TEST_F(ClientSession, RefusedConfigurationSendsNothing)
{
    const std::string path = pelkDataDirectory() + "exchange.conf";
    const std::function<void()> spoil[] = {
        [&] { ASSERT_EQ(chmod(path.c_str(), 0644), 0); },  // others may read the keys
        [&] { ASSERT_EQ(std::remove(path.c_str()), 0); },
        [&] {
            // Here the path exists but is no regular file, so a check for existence alone would
            // not catch it.
            ASSERT_TRUE(std::filesystem::remove(path) && std::filesystem::create_directory(path));
        },  // a folder
    };
    for (const auto& how : spoil) {
        // The previous turn may have left a file with open permissions, nothing at all, or a
        // folder. Removing any of these first lets writeConfig start from the same state each
        // time.
        std::filesystem::remove_all(path);
        ASSERT_TRUE(exchange.writeConfig());
        how();
        // The file must be spoiled before this, because the new client reads it while it is built.
        renewClient();
        ASSERT_FALSE(client->configurationError().empty());
        EXPECT_EQ(login(), -1);
        EXPECT_EQ(client->getLoginStatus(), "ORVELLO_INTERNAL_ERROR");
        EXPECT_EQ(client->getLoginError(), client->configurationError());
        // The refusal may explain what is wrong with the file but must not quote the key in it.
        EXPECT_EQ(client->getLoginError().find(exchange.tradingKey()), std::string::npos);
        EXPECT_FALSE(client->isLoggedIn());
        // The two calls differ when there is no session: a keep-alive reports -2 because it could
        // not be sent, while a logout has nothing to end and counts as done.
        EXPECT_EQ(client->keepAlive(true), -2);
        EXPECT_EQ(client->logout(), 0);
    }
    EXPECT_EQ(requests(), 0);
}

// The limit is inclusive: at 599 seconds after the login nothing is sent, at exactly 600 both
// keep-alives go out. A call that is not due still returns 0.
TEST_F(ClientSession, KeepAliveFallsDueAt600Seconds)
{
    useOffsetClock();
    ASSERT_EQ(login(), 0);
    const int afterLogin = requests();
    offsetClock->set(599'000);
    EXPECT_EQ(client->keepAlive(false), 0);
    EXPECT_EQ(requests(), afterLogin);

    offsetClock->set(600'000);
    EXPECT_EQ(client->keepAlive(false), 0);
    ASSERT_EQ(requests(), afterLogin + 2);  // trading, then training
    EXPECT_EQ(header(afterLogin + 1, "X-Application"), exchange.tradingKey());
    EXPECT_EQ(header(afterLogin + 2, "X-Application"), exchange.trainingKey());
    // The clock has not moved, so this shows that the replies reset the age; otherwise the same
    // 600 seconds would send two more requests.
    EXPECT_EQ(client->keepAlive(false), 0);  // just renewed
    EXPECT_EQ(requests(), afterLogin + 2);
}

TEST_F(ClientSession, AliveFor1200Seconds)
{
    useOffsetClock();
    ASSERT_EQ(login(), 0);
    const int afterLogin = requests();
    // At exactly 1200 seconds the session still counts as alive without asking the exchange. One
    // second later isAlive sends the keep-alives itself, one for trading and one for training, and
    // answers by their result.
    offsetClock->set(1'200'000);
    EXPECT_TRUE(client->isAlive());
    EXPECT_EQ(requests(), afterLogin);

    offsetClock->set(1'201'000);
    EXPECT_TRUE(client->isAlive());
    EXPECT_EQ(count("keepAlive"), 2);

    // A refused keep-alive makes it false; the calling operation gives -1.
    offsetClock->set(2'500'000);
    exchange.script("/api/keepAlive",
                    scriptBody(R"({"token":"","status":"FAIL","error":"INTERNAL_ERROR"})"));
    EXPECT_FALSE(client->isAlive());
    EXPECT_TRUE(client->isLoggedIn());
}

// A keep-alive returns -1 when the exchange refuses it and -2 when the client could not send it or
// got no usable reply. Of the refusals, NO_SESSION clears the tokens, while INTERNAL_ERROR leaves
// the session usable, as the funds call after it shows.
TEST_F(ClientSession, NoSessionEndsTheSessionOtherRefusalsKeepIt)
{
    ASSERT_EQ(login(), 0);
    exchange.script("/api/keepAlive",
                    scriptBody(R"({"token":"","status":"FAIL","error":"INTERNAL_ERROR"})"));
    EXPECT_EQ(client->keepAlive(true), -1);
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->getLoginError(), "INTERNAL_ERROR");
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    EXPECT_EQ(result, 0) << text;

    exchange.session(R"({"keep_alive":"NO_SESSION"})");
    EXPECT_EQ(client->keepAlive(true), -1);
    EXPECT_FALSE(client->isLoggedIn());
    EXPECT_EQ(client->getLoginStatus(), "FAIL");
    EXPECT_EQ(client->getLoginError(), "NO_SESSION");
    // Both tokens are gone: nothing more is sent.
    const int before = requests();
    EXPECT_EQ(client->keepAlive(true), -2);
    EXPECT_EQ(client->getLoginError(), "Not logged in or no session.");
    client->getWallet(1, result, code, text);
    EXPECT_EQ(result, -1);
    // Asking for the training headers shows that the training token was cleared too, not just the
    // trading one.
    pelkHTTPRequest request;
    client->prepareHeader(&request, true);
    EXPECT_EQ(request.getRequestHeader("X-Authentication"), "");
    EXPECT_EQ(request.getRequestHeader("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests(), before);
}

TEST_F(ClientSession, FailedKeepAliveRenewsEveryIdleRequest)
{
    ASSERT_EQ(login(), 0);
    int result = 0, code = 0;
    std::string text;
    // Requests are taken from the front and go back to the back, so calls made one after another
    // go round the whole pool.
    for (int i = 0; i < pelkBetfairNg::kPoolSize + 1; ++i) {
        client->getWallet(1, result, code, text);
        ASSERT_EQ(result, 0) << text;
    }
    // Every pooled request has its connection; the 15th call reused one.
    const int handshakes = exchange.stat("handshakes");

    exchange.faults(R"({"op":"keepAlive","kind":"reset"})");
    EXPECT_EQ(client->keepAlive(true), -2);
    EXPECT_EQ(client->getLoginStatus(), "ORVELLO_INTERNAL_ERROR");
    EXPECT_TRUE(client->isLoggedIn());
    const int afterKeepAlive = exchange.stat("handshakes");
    // The failed keep-alive accounts for one handshake. The count is read again here so that the
    // loop below measures only the pooled requests.
    EXPECT_EQ(afterKeepAlive, handshakes + 1);

    for (int i = 0; i < pelkBetfairNg::kPoolSize; ++i) {
        client->getWallet(1, result, code, text);
        ASSERT_EQ(result, 0) << text;
    }
    // One new handshake for each call means that no idle connection from before the failure was
    // used again. Had they been kept, the count would not have moved.
    EXPECT_EQ(exchange.stat("handshakes"), afterKeepAlive + pelkBetfairNg::kPoolSize);
}

// SUCCESS and NO_SESSION both end the session and return 0, since either way the exchange holds
// none. Any other answer here, even one without a status, returns -1 and keeps the tokens and the
// pools, so the logout can be tried again.
TEST_F(ClientSession, LogoutOutcomes)
{
    struct Case {
        const char* name;
        std::string script;  // empty: the exchange's own answer
        int result;
        bool loggedIn;  // and the pools kept
        const char* status;
        const char* error;
    } cases[] = {
        {"success", "", 0, false, "SUCCESS", ""},
        {"no session", scriptBody(R"({"token":"","status":"FAIL","error":"NO_SESSION"})"), 0, false,
         "FAIL", "NO_SESSION"},
        {"input validation", R"("body_sample":"keep_alive_fail.json","times":1)", -1, true, "FAIL",
         "INPUT_VALIDATION_ERROR"},
        {"internal error", scriptBody(R"({"token":"","status":"FAIL","error":"INTERNAL_ERROR"})"),
         -1, true, "FAIL", "INTERNAL_ERROR"},
        {"no status", scriptBody(R"({"token":""})"), -1, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renewClient();
        ASSERT_EQ(login(), 0);
        if (!c.script.empty())
            exchange.script("/api/logout", c.script);
        EXPECT_EQ(client->logout(), c.result);
        EXPECT_EQ(client->isLoggedIn(), c.loggedIn);
        EXPECT_EQ(client->getLoginStatus(), c.status);
        EXPECT_EQ(client->getLoginError(), c.error);

        // Ending the session empties the pools, so a null request here means logged out; a kept
        // session still has requests to hand out.
        pelkHTTPRequest* request = client->getConnection(1);
        EXPECT_EQ(request != nullptr, c.loggedIn);
        client->releaseConnection(1, request);
        int result = 0, code = 0;
        std::string text;
        client->getWallet(1, result, code, text);
        // Kept: the token still works (after a keep-alive, as the logout
        // reply reset its age). Ended: -1 as logged out.
        EXPECT_EQ(result, c.loggedIn ? 0 : -1) << text;
        // The script covered one reply, so this logout gets the exchange's own answer and ends a
        // session that the case had kept.
        client->logout();
    }

    // Logged out: nothing is sent.
    const int before = requests();
    EXPECT_EQ(client->logout(), 0);
    EXPECT_EQ(requests(), before);

    // The next login refills the emptied pools.
    ASSERT_EQ(login(), 0);
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    EXPECT_EQ(result, 0) << text;
}

// Each failure must leave the session in place for the next step to have one to work on. An empty
// reply gives -2 from a keep-alive but -1 from a logout, and the last logout, with nothing
// scripted, succeeds after three failures.
TEST_F(ClientSession, IdentityFailuresOfTheClientItself)
{
    ASSERT_EQ(login(), 0);
    exchange.script("/api/keepAlive", scriptBody(""));
    EXPECT_EQ(client->keepAlive(true), -2);
    EXPECT_EQ(client->getLoginError(), "Empty response from Betfair to keepAlive request.");
    exchange.script("/api/logout", scriptBody(""));
    EXPECT_EQ(client->logout(), -1);
    EXPECT_EQ(client->getLoginError(), "Empty response from Betfair to logout request.");
    EXPECT_TRUE(client->isLoggedIn());
    exchange.faults(R"({"op":"logout","kind":"reset"})");
    EXPECT_EQ(client->logout(), -1);
    EXPECT_EQ(client->getLoginStatus(), "ORVELLO_INTERNAL_ERROR");
    EXPECT_TRUE(client->isLoggedIn());
    EXPECT_EQ(client->logout(), 0);
    EXPECT_FALSE(client->isLoggedIn());
}
