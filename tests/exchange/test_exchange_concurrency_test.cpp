// The local test exchange as the client meets it, through pelkHTTPRequest:
// its identity service, account operations, refusals, faults, records,
// clock and listeners, at the hosts and keys of the "exchange.conf" that
// TestExchange writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "exchange/exchange_config.h"
#include "foundation/clock.h"
#include "net/http_request.h"
#include "tests/net/test_exchange.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

namespace {

// Calls that are not about time-outs wait generously: a loaded machine can
// hold the test exchange up for a moment.
constexpr int kPatientSeconds = 15;

std::string member(pelkXMLDoc& document, const std::string& name)
{
    // The search finds the name at any depth. Where a test has to tell an absent member from an
    // empty one, it asks notFound() on the node instead.
    return document.find("//" + name)->getValue();
}

class ExchangeService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        gTimeout = kPatientSeconds;
        // The order matters: load reads the file that writeConfig has just written, and the hosts
        // and keys in it belong to the running exchange. A test that writes the configuration
        // again has to load it again too.
        ASSERT_TRUE(exchange.writeConfig());
        config = ngExchangeConfig::load();
        ASSERT_TRUE(config.ok()) << config.error();
    }

    std::string identity(const std::string& path, const std::string& jurisdiction = "uk") const
    {
        // The host may carry a port, as in localhost:8443, so the path is simply appended and must
        // begin with a slash.
        return "https://" + config.identityHost(jurisdiction) + path;
    }
    std::string account(const std::string& operation) const
    {
        return config.endpoint(1) + "/exchange/account/rest/v1.0/" + operation + "/";
    }

    // A login as the client sends it: form fields, the key, no token.
    bool login(pelkHTTPRequest& request, const std::string& password,
               const std::string& jurisdiction = "uk")
    {
        // Clearing first lets a test use one request object for several calls without headers or
        // fields left from the call before. The time-out is set afterwards, for this call.
        request.clear();
        request.addRequestHeader("Accept", "application/json");
        request.addRequestHeader("X-Application", config.tradingKey());
        request.addRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        request.setParameter("username", exchange.user());
        request.setParameter("password", password);
        request.getSocket()->setTimeout(kPatientSeconds);
        // True means that an answer arrived, not that the login succeeded: a wrong password also
        // returns true, with FAIL in the reply.
        return request.invokeRequest(identity("/api/login", jurisdiction),
                                     pelkHTTPRequest::methodPost, nullptr);
    }

    // The token of a successful login, or empty.
    std::string logIn()
    {
        pelkHTTPRequest request;
        // A call that gets no answer gives an empty token, and so does a refused login, whose
        // token is empty in the reply.
        return login(request, exchange.password()) ? member(request.reply, "token") : "";
    }

    // A call with the client's logged-in head.
    bool call(pelkHTTPRequest& request, const std::string& url, const std::string& key,
              const std::string& token, const std::string& body = "{}",
              int timeout = kPatientSeconds)
    {
        request.clear();
        request.addRequestHeader("Accept", "application/json");
        request.addRequestHeader("X-Application", key);
        request.addRequestHeader("Accept-Charset", "UTF-8");
        request.addRequestHeader("Content-Type", "application/json");
        // Without a token the header is left out altogether, which is how the tests send a call
        // that is not logged in.
        if (!token.empty())
            request.addRequestHeader("X-Authentication", token);
        request.addRequestHeader("Accept-Encoding", "gzip");
        // The body "{}" is the default. Keep-alive, logout and the details call pass an empty
        // string instead.
        request.setJSONParameter(body);
        request.getSocket()->setTimeout(timeout);
        // As with login, an HTTP error status still counts as an answer. False means that no whole
        // reply came, for example after a reset or a time-out.
        return request.invokeRequest(url, pelkHTTPRequest::methodPost, nullptr);
    }

    // home is declared first, so it is set up before the exchange and removed after it. The
    // configuration file written by the exchange therefore has its directory for as long as the
    // exchange exists.
    TempHome home;
    TestExchange exchange;
    ngExchangeConfig config;
};

}  // namespace

TEST_F(ExchangeService, LoginWithPasswordAndCodeAndRefusals)
{
    pelkHTTPRequest request;
    ASSERT_TRUE(login(request, exchange.password()));
    EXPECT_EQ(request.getHttpStatus(), 200);
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
    EXPECT_EQ(member(request.reply, "error"), "");
    EXPECT_FALSE(member(request.reply, "token").empty());

    ASSERT_TRUE(login(request, exchange.password() + "x"));
    EXPECT_EQ(member(request.reply, "status"), "FAIL");
    EXPECT_EQ(member(request.reply, "error"), "INVALID_USERNAME_OR_PASSWORD");
    EXPECT_EQ(member(request.reply, "token"), "");

    // With a two-step code the password field holds password and code.
    exchange.session("{\"code\":\"123456\"}");
    ASSERT_TRUE(login(request, exchange.password()));
    EXPECT_EQ(member(request.reply, "status"), "LOGIN_RESTRICTED");
    EXPECT_EQ(member(request.reply, "error"), "STRONG_AUTH_CODE_REQUIRED");
    ASSERT_TRUE(login(request, exchange.password() + "123456"));
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
    // Recorded requests count from 1. The logins so far were the good one, the wrong password, the
    // one without a code and this one, so it is number 4.
    EXPECT_NE(exchange.request(4).find("&password=" + exchange.password() + "123456"),
              std::string::npos);

    // What a test sets: a success without a token.
    exchange.session("{\"login_answer\":{\"status\":\"SUCCESS\"}}");
    ASSERT_TRUE(login(request, exchange.password() + "123456"));
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
    // The token is checked with notFound() because an empty value would not prove that the member
    // is absent.
    EXPECT_TRUE(request.reply["//token"]->notFound());
    // Refused logins count as well: three succeeded, one had a wrong password and one lacked the
    // code, which makes 5.
    EXPECT_EQ(exchange.count("login", "requests"), 5);
}

TEST_F(ExchangeService, ABadHeadGetsTheErrorObject)
{
    const std::string token = logIn();
    ASSERT_FALSE(token.empty());
    struct Case {
        std::string key;
        std::string token;
        const char* errorCode;
    } cases[] = {
        {config.tradingKey(), "", "INVALID_SESSION_INFORMATION"},
        {config.tradingKey(), token + "x", "INVALID_SESSION_INFORMATION"},
        {"AAAABBBBCCCCDDDD", token, "INVALID_APP_KEY"},
        {"", token, "INVALID_APP_KEY"},
    };
    pelkHTTPRequest request;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorCode);
        ASSERT_TRUE(call(request, account("getAccountFunds"), c.key, c.token));
        EXPECT_EQ(request.getHttpStatus(), 400);
        EXPECT_EQ(member(request.reply, "errorCode"), c.errorCode);
        EXPECT_EQ(member(request.reply, "exceptionname"), "AccountAPINGException");
    }
    // Either key opens the same session.
    ASSERT_TRUE(call(request, account("getAccountFunds"), config.trainingKey(), token));
    EXPECT_EQ(request.getHttpStatus(), 200);

    // The menu file is a GET with the same head; an unknown operation is 404.
    const std::string menu =
        config.endpoint(1) + "/exchange/betting/rest/v1/en/navigation/menu.json";
    // The order of the two heads matters: the refused call comes last, so its reply is the one
    // still in request when the error code is read after the loop.
    for (const std::string& head : {token, std::string()}) {
        request.clear();
        request.addRequestHeader("X-Application", config.tradingKey());
        if (!head.empty())
            request.addRequestHeader("X-Authentication", head);
        ASSERT_TRUE(request.invokeRequest(menu, pelkHTTPRequest::methodGet, nullptr));
        EXPECT_EQ(request.getHttpStatus(), head.empty() ? 400 : 200);
    }
    EXPECT_EQ(member(request.reply, "errorCode"), "INVALID_SESSION_INFORMATION");
    EXPECT_EQ(exchange.count("menu", "requests"), 2);
    ASSERT_TRUE(call(request, config.endpoint(1) + "/exchange/betting/rest/v1.0/noSuchOperation/",
                     config.tradingKey(), token));
    EXPECT_EQ(request.getHttpStatus(), 404);
    // An operation under the betting path names APINGException, while the account calls above name
    // AccountAPINGException.
    EXPECT_EQ(member(request.reply, "exceptionname"), "APINGException");
}

TEST_F(ExchangeService, ScriptsWinOverStateOnTheirPath)
{
    // The password sent is the right one, so the refusal can come only from the script. Its status
    // text also differs from the plain FAIL that the exchange's own login state gives for a wrong
    // password.
    exchange.script("/api/login", "\"body_sample\":\"login_interactive_fail.json\",\"times\":1");
    pelkHTTPRequest request;
    ASSERT_TRUE(login(request, exchange.password()));
    EXPECT_EQ(member(request.reply, "status"), "INVALID_USERNAME_OR_PASSWORD");
    ASSERT_TRUE(login(request, exchange.password()));  // the script is spent
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
}

TEST_F(ExchangeService, KeepAliveLogoutAndEndedSessions)
{
    const std::string token = logIn();
    pelkHTTPRequest request;
    ASSERT_TRUE(call(request, identity("/api/keepAlive"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
    EXPECT_EQ(member(request.reply, "token"), token);

    // The forced answer leaves the session itself alone. After null takes it back, the logout
    // below still succeeds, which it could not do with a session that had ended.
    exchange.session("{\"keep_alive\":\"NO_SESSION\"}");
    ASSERT_TRUE(call(request, identity("/api/keepAlive"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "status"), "FAIL");
    EXPECT_EQ(member(request.reply, "error"), "NO_SESSION");
    exchange.session("{\"keep_alive\":null}");

    ASSERT_TRUE(call(request, identity("/api/logout"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
    ASSERT_TRUE(call(request, identity("/api/logout"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "status"), "FAIL");
    EXPECT_EQ(member(request.reply, "error"), "NO_SESSION");
    // The same token is now refused by the account service too, with that service's own error code
    // in place of NO_SESSION.
    ASSERT_TRUE(call(request, account("getAccountDetails"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "errorCode"), "INVALID_SESSION_INFORMATION");

    // Tokens the test expires end every session.
    const std::string second = logIn();
    exchange.session("{\"expire\":true}");
    ASSERT_TRUE(call(request, identity("/api/keepAlive"), config.tradingKey(), second, ""));
    EXPECT_EQ(member(request.reply, "error"), "NO_SESSION");
    ASSERT_TRUE(call(request, account("getAccountDetails"), config.tradingKey(), second, ""));
    EXPECT_EQ(request.getHttpStatus(), 400);
}

TEST_F(ExchangeService, ARefusedLogoutKeepsTheSessionAndCarriesTheToken)
{
    const std::string token = logIn();
    pelkHTTPRequest request;
    // An unknown key is refused as at login and keep-alive; the session goes on.
    ASSERT_TRUE(call(request, identity("/api/logout"), "0123456789abcdef", token, ""));
    EXPECT_EQ(member(request.reply, "status"), "FAIL");
    EXPECT_EQ(member(request.reply, "error"), "INVALID_APP_KEY");
    EXPECT_EQ(member(request.reply, "token"), token);
    ASSERT_TRUE(call(request, account("getAccountDetails"), config.tradingKey(), token, ""));
    EXPECT_EQ(request.getHttpStatus(), 200);

    ASSERT_TRUE(call(request, identity("/api/logout"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "status"), "SUCCESS");
    // A session already ended: refused with the token that was sent.
    ASSERT_TRUE(call(request, identity("/api/logout"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "error"), "NO_SESSION");
    // The token comes back although its session is gone, so the reply repeats what was sent and
    // does not look it up among the open sessions.
    EXPECT_EQ(member(request.reply, "token"), token);
}

TEST_F(ExchangeService, FundsAndDetailsAsSetWithGzipAndTheRecordedRequest)
{
    // A member set to null is left out of the reply, which the test checks with notFound() on
    // retainedCommission. Numbers keep the form they were set in: 1234.5 stays 1234.5 and -20 has
    // no decimals.
    exchange.account("{\"funds\":{\"UK\":{\"availableToBetBalance\":1234.5,\"exposure\":-20,"
                     "\"retainedCommission\":null}},"
                     "\"details\":{\"currencyCode\":\"NOK\",\"localeCode\":\"nb_NO\"}}");
    const std::string token = logIn();
    pelkHTTPRequest request;
    ASSERT_TRUE(call(request, account("getAccountFunds"), config.tradingKey(), token,
                     "{\"wallet\":\"UK\"}"));
    EXPECT_EQ(request.getHttpStatus(), 200);
    // The header shows that the reply travelled compressed. The members read after it show that
    // the client unpacked it before parsing.
    EXPECT_NE(request.getSocket()->getResponseHeaders().find("Content-Encoding: gzip"),
              std::string::npos);
    EXPECT_EQ(member(request.reply, "availableToBetBalance"), "1234.5");
    EXPECT_EQ(member(request.reply, "exposure"), "-20");
    EXPECT_TRUE(request.reply["//retainedCommission"]->notFound());

    ASSERT_TRUE(call(request, account("getAccountFunds"), config.tradingKey(), token,
                     "{\"wallet\":\"AUSTRALIAN\"}"));
    // No funds were set for this wallet, so it answers a balance of zero, while an unknown wallet
    // name is refused.
    EXPECT_EQ(member(request.reply, "availableToBetBalance"), "0.0");
    ASSERT_TRUE(call(request, account("getAccountFunds"), config.tradingKey(), token,
                     "{\"wallet\":\"MOON\"}"));
    EXPECT_EQ(member(request.reply, "errorCode"), "INVALID_INPUT_DATA");

    // The details call carries no body.
    ASSERT_TRUE(call(request, account("getAccountDetails"), config.tradingKey(), token, ""));
    EXPECT_EQ(member(request.reply, "currencyCode"), "NOK");
    EXPECT_EQ(member(request.reply, "localeCode"), "nb_NO");

    // Head and body as they arrived, with their listener.
    int connection = 0;
    std::string listener;
    // The login was request 1, so the first funds call is request 2.
    const std::string sent = exchange.request(2, &connection, &listener);
    // rfind with position 0 tests whether the text starts with the request line; it does not
    // search the rest.
    EXPECT_EQ(sent.rfind("POST /exchange/account/rest/v1.0/getAccountFunds/ HTTP/1.1\r\n", 0), 0u)
        << sent;
    EXPECT_NE(sent.find("X-Application: " + config.tradingKey() + "\r\n"), std::string::npos);
    EXPECT_NE(sent.find("X-Authentication: " + token + "\r\n"), std::string::npos);
    // The body {"wallet":"UK"} is 15 characters long. Comparing the last 15 shows that the request
    // ends with it and that nothing follows.
    EXPECT_EQ(sent.substr(sent.size() - 15), "{\"wallet\":\"UK\"}");
    EXPECT_EQ(listener, "main");
    // The count of 3 includes the call for the unknown wallet, although it was refused.
    EXPECT_EQ(exchange.count("getAccountFunds", "requests"), 3);
    EXPECT_EQ(exchange.count("getAccountDetails", "requests"), 1);

    // Resetting empties the counts of single operations as well as the total.
    exchange.reset();
    EXPECT_EQ(exchange.count("getAccountFunds", "requests"), 0);
    EXPECT_EQ(exchange.stat("requests"), 0);
}

TEST_F(ExchangeService, ABodyThatIsNotAJsonObjectIsRefusedAndCounted)
{
    const std::string token = logIn();
    pelkHTTPRequest request;
    // In order: a list, an object cut short, a string, null, bytes that are not UTF-8, and very
    // deep nesting. The first, third and fourth are valid JSON but not objects, so parsing without
    // an error is not enough to be accepted.
    const std::string bodies[] = {
        "[1,2]", "{\"wallet\":", "\"UK\"",
        "null",  "\xff\xfe{}",   std::string(100000, '[')};  // nested past the parser's depth
    for (const std::string& body : bodies) {
        // The trace shows at most 20 characters, since the last body is 100000 long.
        SCOPED_TRACE(body.substr(0, 20));
        ASSERT_TRUE(call(request, account("getAccountFunds"), config.tradingKey(), token, body));
        EXPECT_EQ(request.getHttpStatus(), 400);
        EXPECT_EQ(member(request.reply, "errorCode"), "INVALID_INPUT_DATA");
    }
    EXPECT_EQ(exchange.count("getAccountFunds", "refused"), 6);
    // Refused calls are part of the requests count and not kept apart from it, so both numbers are
    // 6.
    EXPECT_EQ(exchange.count("getAccountFunds", "requests"), 6);
}

TEST_F(ExchangeService, EachFaultKindAlsoAfterLettingOneThrough)
{
    const std::string token = logIn();
    // A row says what the client sees of one fault. Malformed JSON still arrives as an answer with
    // status 200 and fails only in the parser, while a truncated gzip body already makes the call
    // itself fail.
    struct Case {
        const char* fault;
        bool answered;  // invokeRequest succeeds
        int status;     // when answered
        bool parsed;    // the reply is a document
    } cases[] = {
        {"\"kind\":\"stall\"", false, 0, false},
        {"\"kind\":\"reset\"", false, 0, false},
        {"\"kind\":\"close\"", false, 0, false},
        {"\"kind\":\"status\",\"status\":503", true, 503, true},  // HTML reads as XML
        {"\"kind\":\"status\",\"status\":429,\"body\":\"json\"", true, 429, true},
        {"\"kind\":\"malformed_json\"", true, 200, false},
        {"\"kind\":\"truncated_gzip\"", false, 0, false},
        {"\"kind\":\"delay\",\"seconds\":0.2", true, 200, true},
        {"\"kind\":\"drip\",\"seconds\":0.001", true, 200, true},
    };
    for (const Case& c : cases) {
        // With skip 1 the fault lets one call through whole and strikes the second; with skip 0 it
        // strikes the first.
        for (int skip : {0, 1}) {
            SCOPED_TRACE(std::string(c.fault) + " skip " + std::to_string(skip));
            exchange.faults("{\"op\":\"getAccountFunds\"," + std::string(c.fault)
                            + ",\"skip\":" + std::to_string(skip) + "}");
            pelkHTTPRequest request;
            for (int i = 0; i < skip; ++i) {
                ASSERT_TRUE(call(request, account("getAccountFunds"), config.tradingKey(), token));
                EXPECT_EQ(request.getHttpStatus(), 200);
            }
            CaptureStdout out;  // the parsers report malformed replies there
            // The time-out of 2 seconds keeps the stall case short and still leaves room for the
            // delay of 0.2 seconds, which has to be answered.
            const bool answered =
                call(request, account("getAccountFunds"), config.tradingKey(), token, "{}", 2);
            // The capture ends before the checks, because gtest prints their failures to standard
            // output.
            out.finish();
            EXPECT_EQ(answered, c.answered);
            if (answered) {
                EXPECT_EQ(request.getHttpStatus(), c.status);
                EXPECT_EQ(request.reply.getRootNode() != nullptr, c.parsed);
            }
            // The fault is spent: the next call is answered whole.
            pelkHTTPRequest next;
            // A separate request object makes sure that nothing of the struck call, such as its
            // connection, is used for this one.
            ASSERT_TRUE(call(next, account("getAccountFunds"), config.tradingKey(), token));
            EXPECT_EQ(next.getHttpStatus(), 200);
            EXPECT_EQ(member(next.reply, "wallet"), "UK");
        }
    }
    exchange.faults("{\"op\":\"getAccountFunds\",\"kind\":\"status\",\"status\":502}");
    pelkHTTPRequest html;
    ASSERT_TRUE(call(html, account("getAccountFunds"), config.tradingKey(), token));
    EXPECT_NE(html.getSocket()->getResponseHeaders().find("Content-Type: text/html"),
              std::string::npos);
    // The HTML error page is read by the same parser as the JSON replies, so its heading can be
    // looked up like a member.
    EXPECT_EQ(member(html.reply, "h1"), "Bad Gateway");
}

TEST_F(ExchangeService, FaultsStrikeBeforeTheOperationOrAfterItTookEffect)
{
    pelkHTTPRequest request;
    for (const char* when : {"before", "after"}) {
        SCOPED_TRACE(when);
        // A fresh login in each round, because a logout struck after it took effect leaves its
        // token unusable.
        const std::string token = logIn();
        exchange.faults(std::string("{\"op\":\"logout\",\"kind\":\"reset\",\"when\":\"") + when
                        + "\"}");
        // The client sees the same failure in both rounds and cannot tell whether it was logged
        // out. Keep-alive on the same token is what tells the two apart.
        EXPECT_FALSE(call(request, identity("/api/logout"), config.tradingKey(), token, "", 2));
        ASSERT_TRUE(call(request, identity("/api/keepAlive"), config.tradingKey(), token, ""));
        // Struck before, the session lives on; after, the logout took effect.
        EXPECT_EQ(member(request.reply, "status"),
                  std::string(when) == "before" ? "SUCCESS" : "FAIL");
    }
    // A bad fault is refused whole.
    EXPECT_NE(
        exchange.faults("{\"op\":\"logout\",\"kind\":\"explode\"}").find("unknown fault kind"),
        std::string::npos);
    // The two resets are spent and the bad fault was not stored, so the list is empty.
    EXPECT_NE(exchange.faults("").find("\"faults\": []"), std::string::npos);
}

TEST_F(ExchangeService, HeldRequestsWaitForTheirRelease)
{
    const std::string token = logIn();
    // The fault covers two calls, one for each thread started below.
    exchange.faults("{\"op\":\"getAccountFunds\",\"kind\":\"hold\",\"times\":2}");
    std::atomic<int> done{0};
    // Each thread has its own request object. done is shared between them and therefore atomic,
    // and it counts only calls that were answered with status 200.
    auto send = [&] {
        pelkHTTPRequest request;
        if (call(request, account("getAccountFunds"), config.tradingKey(), token)
            && request.getHttpStatus() == 200)
            ++done;
    };
    // Until both threads are joined the test uses EXPECT and not ASSERT: an ASSERT that fails
    // would return and destroy threads still joinable, which ends the whole program.
    std::thread first(send), second(send);
    const int64_t end = pelkClock::monotonicMilliseconds() + kPatientSeconds * 1000;
    // The exchange reports how many calls it holds. The loop waits until that is 2, or gives up
    // after 15 seconds, so the checks below do not run before both calls have arrived.
    while (exchange.faults("").find("\"getAccountFunds\": 2") == std::string::npos
           && pelkClock::monotonicMilliseconds() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(done.load(), 0);
    EXPECT_EQ(exchange.count("getAccountFunds", "max_in_flight"), 2);
    EXPECT_NE(exchange.release("{\"count\":-1}").find("\"error\""),
              std::string::npos);  // lets none go

    // Of the two held calls this frees one, and the release without arguments frees the one left.
    // Both must go before the joins, which would otherwise wait for the calls to time out.
    EXPECT_NE(exchange.release("{\"op\":\"getAccountFunds\",\"count\":1}").find("\"released\": 1"),
              std::string::npos);
    EXPECT_NE(exchange.release().find("\"released\": 1"), std::string::npos);
    first.join();
    second.join();
    // done is read after the joins, when both threads have finished counting. The release that
    // follows finds nothing held any more.
    EXPECT_EQ(done.load(), 2);
    EXPECT_NE(exchange.release().find("\"released\": 0"), std::string::npos);
}

TEST_F(ExchangeService, TheInstanceClockGivesTheDate)
{
    exchange.clock("{\"freeze\":1600000000}");
    // The local clock is set 100 seconds ahead of the exchange's. The difference is local time
    // minus the Date header, 1600000100 - 1600000000 = 100.
    FrozenClock local(1600000100);
    pelkHTTPRequest request;
    ASSERT_TRUE(login(request, exchange.password()));
    EXPECT_NE(
        request.getSocket()->getResponseHeaders().find("Date: Sun, 13 Sep 2020 12:26:40 GMT\r\n"),
        std::string::npos)
        << request.getSocket()->getResponseHeaders();
    EXPECT_EQ(request.getSocket()->localTimeDifference(), 100);

    exchange.clock("{\"date_skew\":30}");
    ASSERT_TRUE(login(request, exchange.password()));
    // The skew moves the Date header to 1600000030, which leaves 70. The instance clock itself
    // does not move and still reports 1600000000.0.
    EXPECT_EQ(request.getSocket()->localTimeDifference(), 70);
    EXPECT_NE(exchange.clock("").find("\"now\": 1600000000.0"), std::string::npos);
    // A clock past any date the exchange can write is refused, the old one kept.
    EXPECT_NE(exchange.clock("{\"freeze\":1e300}").find("within the years"), std::string::npos);
    EXPECT_NE(exchange.clock("").find("\"now\": 1600000000.0"), std::string::npos);
}

TEST_F(ExchangeService, TwoListenersShareOneSession)
{
    const int italy = exchange.listenerPort("italy");
    ASSERT_GT(italy, 0);
    ASSERT_NE(italy, exchange.httpsPort());
    // The second port goes into the file under its jurisdiction name. The configuration loaded in
    // SetUp does not know it, so it has to be loaded again.
    ASSERT_TRUE(exchange.writeConfig({{"italy", italy}}));
    config = ngExchangeConfig::load();
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config.identityHost("italy"), "localhost:" + std::to_string(italy));

    pelkHTTPRequest request;
    // The login goes through the second listener and the account call through the main one. The
    // token works on both, and the records of requests 1 and 2 name the listener that each used.
    ASSERT_TRUE(login(request, exchange.password(), "italy"));
    const std::string token = member(request.reply, "token");
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(call(request, account("getAccountFunds"), config.tradingKey(), token));
    EXPECT_EQ(request.getHttpStatus(), 200);

    std::string first, second;
    exchange.request(1, nullptr, &first);
    exchange.request(2, nullptr, &second);
    EXPECT_EQ(first, "italy");
    EXPECT_EQ(second, "main");
    EXPECT_EQ(exchange.request(1).find(":" + std::to_string(italy)),
              std::string::npos);  // Host has no port
}
