// The login's tables, a refused login, a logout with nothing to end, and the
// uptime test of a self-restart. None of these starts a worker.
#include <gtest/gtest.h>

#include "app/login_tables.h"
#include "market/bet_tools.h"
#include "market/market_services.h"
#include "sim/simulator.h"
#include "tests/app/login_fixture.h"
#include "tests/support/frozen_clock.h"

using login_test::element;

// Status and error together pick the answer, not the error alone. KYC_SUSPEND has its own text
// under LIMITED_ACCESS but gets the general "reported the following problem" text under FAIL, and
// PENDING_AUTH does the same between LIMITED_ACCESS and LOGIN_RESTRICTED. The lookup is called
// directly, so this test needs no exchange.
TEST(LoginTables, RefusalsByStatusAndError)
{
    // The two login statuses a refusal carries. In these rows the link form goes with the weak
    // password, INTERNAL_ERROR and errors that have no text of their own under that status; the
    // other refusals take the plain form.
    const std::string issue = "betfair-issue";
    const std::string link = "betfair-issue-link";
    // Expected under all three refusing statuses. The comparison is exact, so the double spaces
    // count.
    const std::string weak =
        "Betfair deem that your password is too weak.  You must visit the Betfair website and "
        "login and change your password before you can use Orvello.";
    // The first two fields go in, the last two are expected back. The closing rows fix the edges:
    // an empty error under FAIL still refuses, with the general text ending after its colon and
    // space, while SUCCESS, an empty status, lower-case "fail" and TRANSPORT_FAILURE leave both
    // results empty, even beside an error that is known under FAIL.
    struct Row {
        const char* status;
        const char* error;
        std::string loginStatus;
        std::string message;
    } rows[] = {
        {"LIMITED_ACCESS", "PENDING_AUTH", issue,
         "Your account is not yet authorized to use Orvello NG.  Please contact Betfair."},
        {"LIMITED_ACCESS", "SECURITY_QUESTION_WRONG_3X", issue,
         "Your Betfair security question has been answered incorrectly three times.  Please "
         "contact Betfair."},
        {"LIMITED_ACCESS", "KYC_SUSPEND", issue,
         "KYC (know-your-customer) suspended.  Please contact Betfair."},
        {"LIMITED_ACCESS", "SUSPENDED", issue,
         "Your Betfair account is suspended.  Please contact Betfair."},
        {"LIMITED_ACCESS", "WEAK_PASSWORD_ACKNOWLEDGE", link, weak},
        {"LIMITED_ACCESS", "SOMETHING_NEW", link,
         "Betfair API servers have reported the following problem: SOMETHING_NEW"},
        {"LOGIN_RESTRICTED", "STRONG_AUTH_CODE_REQUIRED", issue,
         "May have two-step authentication on your Betfair account. Please click on the "
         "two-step option below."},
        {"LOGIN_RESTRICTED", "DENMARK_MIGRATION_REQUIRED", issue,
         "Denmark migration required before you can login to Orvello. Please contact Betfair."},
        {"LOGIN_RESTRICTED", "DANISH_AUTHORIZATION_REQUIRED", issue,
         "Danish authorization required before you can login to Orvello. Please contact "
         "Betfair."},
        {"LOGIN_RESTRICTED", "SPAIN_MIGRATION_REQUIRED", issue,
         "Spain migration required before you can login to Orvello. Please contact Betfair."},
        {"LOGIN_RESTRICTED", "SPANISH_TERMS_ACCEPTANCE_REQUIRED", issue,
         "The latest spanish terms and conditions version must be accepted before you can login "
         "to Orvello."},
        {"LOGIN_RESTRICTED", "ITALY_MIGRATION_REQUIRED", issue,
         "Italy migration required before you can login to Orvello.  Please contact Betfair."},
        {"LOGIN_RESTRICTED", "ITALIAN_CONTRACT_ACCEPTANCE_REQUIRED", issue,
         "The latest Italian contract version must be accepted before you can login to "
         "Orvello."},
        {"LOGIN_RESTRICTED", "CHANGE_PASSWORD_REQUIRED", issue,
         "Betfair require you to change your password before you can login to Orvello."},
        {"LOGIN_RESTRICTED", "PERSONAL_MESSAGE_REQUIRED", issue,
         "Betfair indicate that you must read your personal message(s) before you can login to "
         "Orvello."},
        {"LOGIN_RESTRICTED", "INTERNATIONAL_TERMS_ACCEPTANCE_REQUIRED", issue,
         "Betfair require you to login to your account via their web site to accept new terms "
         "and conditions before you can use Orvello."},
        {"LOGIN_RESTRICTED", "WEAK_PASSWORD_ACKNOWLEDGE", link, weak},
        {"LOGIN_RESTRICTED", "PENDING_AUTH", link,
         "Betfair API servers have reported the following problem: PENDING_AUTH"},
        {"FAIL", "TRADING_MASTER", issue,
         "You cannot login to Orvello with your Trading Master Account."},
        {"FAIL", "TRADING_MASTER_SUSPENDED", issue, "Your Trading Master Account is suspended."},
        {"FAIL", "AGENT_CLIENT_MASTER", issue,
         "You cannot login to Orvello with your Agent Client Master account."},
        {"FAIL", "AGENT_CLIENT_MASTER_SUSPENDED", issue, "Your Agent Client Master is suspended."},
        {"FAIL", "DENMARK_MIGRATION_REQUIRED", issue,
         "Denmark migration is required before you can login to Orvello.  Please contact "
         "Betfair."},
        {"FAIL", "INVALID_PIN", issue, "Invalid PIN code."},
        {"FAIL", "INVALID_USERNAME_OR_PASSWORD", issue,
         "Either your username or password are incorrect."},
        {"FAIL", "PIN_DELETED_ON_FAILED_COUNT_EXCEEDED", issue,
         "Betfair have deleted your PIN code due to too many failed attempts.  Please contact "
         "Betfair."},
        {"FAIL", "UNRECOGNIZED_DEVICE", issue,
         "Betfair advise that this is an Unrecognized Device.  Please contact Betfair."},
        {"FAIL", "DUPLICATE_CARDS", issue,
         "Betfair advise that there are duplicate cards on your account. Please contact "
         "Betfair."},
        {"FAIL", "ACCOUNT_NOW_LOCKED", issue,
         "Your account has just been locked by Betfair.  Please contact Betfair."},
        {"FAIL", "ACCOUNT_ALREADY_LOCKED", issue,
         "Your account is already locked by Betfair.  Please contact Betfair."},
        {"FAIL", "SECURITY_RESTRICTED_LOCATION", issue,
         "Your account is restricted by Betfair due to security concerns.  Please contact "
         "Betfair."},
        {"FAIL", "BETTING_RESTRICTED_LOCATION", issue,
         "Your cannot use Orvello from a location where betting is restricted.  Please contact "
         "Betfair."},
        {"FAIL", "INVALID_CONNECTIVITY_TO_REGULATOR", issue,
         "The regulator cannot be accessed due to technical problems.  Please contact Betfair."},
        {"FAIL", "INVALID_CONNECTIVITY_TO_REGULATOR_IT", issue,
         "The Italian regulator cannot be accessed due to technical problems.  Please contact "
         "Betfair."},
        {"FAIL", "INVALID_CONNECTIVITY_TO_REGULATOR_DK", issue,
         "The Danish regulator cannot be accessed due to technical problems.  Please contact "
         "Betfair."},
        {"FAIL", "NOT_AUTHORIZED_BY_REGULATOR", issue,
         "Betfair indicate that due to the regulators' policies you have not been authorized to "
         "use Orvello in the regulator's jurisdictions."},
        {"FAIL", "NOT_AUTHORIZED_BY_REGULATOR_DK", issue,
         "Betfair indicate that due to the Danish regulators' policies you have not been "
         "authorized to use Orvello in the regulator's jurisdictions."},
        {"FAIL", "NOT_AUTHORIZED_BY_REGULATOR_IT", issue,
         "Betfair indicate that due to the Italian regulators' policies you have not been "
         "authorized to use Orvello in the regulator's jurisdictions."},
        {"FAIL", "TELBET_TERMS_CONDITIONS_NA", issue,
         "Telbet terms and conditions rejected. Please contact Betfair."},
        {"FAIL", "CLOSED", issue, "Your account is closed."},
        {"FAIL", "SELF_EXCLUDED", issue, "Your account is self-excluded."},
        {"FAIL", "NOT_AUTHORIZED_FOR_DOMAIN_ES", issue, "Not authorized for domain ES."},
        {"FAIL", "NOT_AUTHORIZED_FOR_DOMAIN_IT", issue, "Not authorized for domain IT."},
        {"FAIL", "NOT_AUTHORIZED_FOR_DOMAIN_COM", issue, "Not authorized for domain COM."},
        {"FAIL", "AUTHORIZED_ONLY_FOR_DOMAIN_ES", issue, "Only authorized for domain ES."},
        {"FAIL", "WEAK_PASSWORD_ACKNOWLEDGE", link, weak},
        {"FAIL", "INTERNAL_ERROR", link,
         "Betfair API servers are reporting an INTERNAL ERROR. Try again in a few minutes."},
        {"FAIL", "", link, "Betfair API servers have reported the following problem: "},
        {"FAIL", "KYC_SUSPEND", link,
         "Betfair API servers have reported the following problem: KYC_SUSPEND"},
        {"SUCCESS", "", "", ""},
        {"", "INVALID_USERNAME_OR_PASSWORD", "", ""},
        {"fail", "INVALID_PIN", "", ""},
        {"TRANSPORT_FAILURE", "anything", "", ""},
    };
    for (const Row& row : rows) {
        // All rows share the same two expectations, so the trace is what tells which pair failed.
        SCOPED_TRACE(std::string(row.status) + " / " + row.error);
        const OVLoginRefusal refusal = loginRefusal(row.status, row.error);
        EXPECT_EQ(refusal.loginStatus, row.loginStatus);
        EXPECT_EQ(refusal.userMessage, row.message);
    }
}

// A code that is not in the table gets 2, so adding a currency with a higher minimum needs its own
// entry.
TEST(LoginTables, MinimumStakeByCurrency)
{
    // The last four rows show that the match is exact: "SGD" gives 6, but "sgd" and "SGD " with a
    // trailing space fall back to 2, as do an unknown and an empty code.
    const std::pair<const char*, double> rows[] = {
        {"£", 2},   {"GBP", 2},  {"STG", 2},  {"€", 2},   {"EUR", 2},  {"US$", 4},  {"USD", 4},
        {"AUD", 5}, {"HK$", 25}, {"HKD", 25}, {"CAD", 6}, {"DKK", 30}, {"NOK", 30}, {"SEK", 30},
        {"SGD", 6}, {"XYZ", 2},  {"", 2},     {"sgd", 2}, {"SGD ", 2},
    };
    // The quotes make an empty code or a trailing space visible in the failure text.
    for (const auto& [code, stake] : rows)
        EXPECT_EQ(minimumStakeFor(code), stake) << "'" << code << "'";
}

// Takes a refusal the whole way, from the exchange's answer through the table to the reply, and
// checks the state left behind as well as the text.
TEST_F(LoginTest, WrongPasswordIsRefusedWithTheUsersMessage)
{
    // Raised by hand so that the checks below can show that even a refused login leaves training
    // mode.
    gApp.mTrainingMode.store(true);
    const std::string reply = login("not-the-password");
    EXPECT_EQ(element(reply, "ErrorCode"), "-1");
    // The reason travels in loginStatus and userMessage, not here. A missing element would read as
    // "?", so this also proves that ErrorText is present.
    EXPECT_EQ(element(reply, "ErrorText"), "");
    EXPECT_EQ(element(reply, "loginStatus"), "betfair-issue");
    // The content comes back raw from element(), so the CDATA wrapper is part of the expected
    // value. The text inside is the table's row for FAIL with INVALID_USERNAME_OR_PASSWORD.
    EXPECT_EQ(element(reply, "userMessage"),
              "<![CDATA[Either your username or password are incorrect.]]>");
    // A refusal keeps the token and wallet elements in the reply, with an empty token and a zero
    // balance.
    EXPECT_EQ(element(reply, "betfairToken"), "<![CDATA[]]>");
    EXPECT_EQ(element(reply, "ukWallet"), "<![CDATA[0.00]]>");
    EXPECT_EQ(element(reply, "operatingMode"), "trading");
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    EXPECT_TRUE(gApp.isLoggedOut());
    EXPECT_FALSE(gApp.mTrainingMode.load());
    // No handle in slot 1 means that the refusal started no worker there.
    EXPECT_FALSE(workers_test::handle(1));
    // The password must not be echoed anywhere in the reply, so the whole text is searched.
    EXPECT_EQ(reply.find("not-the-password"), std::string::npos);
}

TEST_F(LoginTest, RefusalTextFromTheExchangeIsEscaped)
{
    // Sets the answer the exchange gives to the next login. The error holds "]]>", which would end
    // a CDATA section early, and it has no text of its own, so it is appended to the general
    // message.
    exchange.session(R"({"login_answer":{"token":"","status":"FAIL","error":"X]]><b>&"}})");
    const std::string reply = login();
    EXPECT_EQ(element(reply, "loginStatus"), "betfair-issue-link");
    // The "]]>" is split over two sections: the first ends after "X]]", the second opens with ">".
    // A parser joins them to "X]]><b>&" again, and the markup characters need no escape inside
    // CDATA.
    EXPECT_EQ(element(reply, "userMessage"),
              "<![CDATA[Betfair API servers have reported the following problem: "
              "X]]]]><![CDATA[><b>&]]>");
}

// With no session there is nothing to tell the exchange, yet the caller still gets success and not
// an error.
TEST_F(LoginTest, LogoutWithNothingToEndAnswersPlainSuccess)
{
    EXPECT_EQ(gApp.logout(), OVRsuccess);
    // The exchange's own record of requests is searched, so this proves that no logout call was
    // sent.
    EXPECT_TRUE(identityRequests("/api/logout").empty());
    EXPECT_FALSE(gIsLoggingOut.load());
}

TEST_F(LoginTest, NeedsRestartAfter7800sWhenNothingIsWatched)
{
    // A fixed start makes each age below exact to the second.
    constexpr time_t kStart = 1'700'000'000;
    // One second short of the limit. At 7799 s the answer is no and at 7800 s it is yes, so the
    // limit itself counts.
    FrozenClock frozen(kStart + 7799);
    gStartupTime.store(kStart);
    EXPECT_FALSE(gApp.needsRestart());
    frozen.set(kStart + 7800);
    EXPECT_TRUE(gApp.needsRestart());  // no market cached

    // Being cached does not hold off a restart; it takes a tool or a recent poll. The clock now
    // stays at kStart + 7800, so from here only the market's state decides.
    market = cacheMarket(600);
    ASSERT_TRUE(market);
    EXPECT_TRUE(gApp.needsRestart());  // never polled, no tool

    // Status 0 is open, 2 closed and 3 suspended, as the names say. The closed row has both a tool
    // and a poll one second old and still allows the restart.
    struct Case {
        const char* name;
        int status;
        time_t pollAge;  // 0: never polled
        bool tool;
        bool restart;
    } cases[] = {
        {"open, tool", 0, 0, true, false},
        {"open, polled 119 s ago", 0, 119, false, false},
        {"open, polled 120 s ago", 0, 120, false, true},
        {"suspended, tool", 3, 0, true, false},
        {"closed, tool, polled now", 2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The block ends the hold before needsRestart is called.
            std::lock_guard hold(market->marketLock);
            market->statusCode = c.status;
            // Turns an age into a time: 119 becomes kStart + 7681, which still counts as watched,
            // and 120 becomes kStart + 7680, which does not. An age of 0 stays 0 and is not turned
            // into "polled now".
            market->lastBrowserPoll = c.pollAge ? kStart + 7800 - c.pollAge : 0;
        }
        if (c.tool)
            market->addTool(new pelkBetTools());
        EXPECT_EQ(gApp.needsRestart(), c.restart);
        // One market serves all the cases. A tool left from the first row would hold off the
        // restart that the "polled 120 s ago" row expects.
        market->cancelTools();
    }
}

// A login while training (the -s start, or a second login) leaves training
// as a switch does: the training bets go and their reserve comes back.
TEST_F(LoginTest, LoginOutOfTrainingDropsTheTrainingBets)
{
    ASSERT_EQ(login_test::element(login(), "loginStatus"), "loggedin");
    simulator::instance();
    gApp.setTrainingWallet(100.0);
    // The mode is passed by reference and may be rewritten with the mode in force, so it needs a
    // named string. An empty answer means the switch was made.
    std::string mode = "training";
    ASSERT_EQ(gApp.setOperatingMode(mode), "");
    const std::shared_ptr<pelkMarket> market = cacheMarket(1200);
    ASSERT_TRUE(market);
    // Kept until the end of the test, because its mPlacedBetId is needed to look for the bet after
    // the second login.
    pelkBetTools lay;
    lay.mMarketId = 1200;
    lay.mExchangeId = 1;
    lay.mSelectionId = "11-0";
    lay.mSide = 1;
    lay.mPrice = 3.0;
    lay.mStake = 10;
    ASSERT_TRUE(simulator::instance()->placeBet(&lay));
    // The lay risks 10 x (3.0 - 1) = 20, which is held back from the 100.
    EXPECT_EQ(gApp.getTrainingWallet(), 80);

    // The reply is not checked here; what counts is the state that this second login leaves.
    login();
    EXPECT_EQ(gApp.getOperatingMode(), "trading");
    EXPECT_FALSE(gBetSimulator.load());
    // The 20 held for the lay is back.
    EXPECT_EQ(gApp.getTrainingWallet(), 100);
    // No value means that the simulator no longer has the bet to cancel.
    EXPECT_FALSE(simulator::instance()->cancelBet(lay.mPlacedBetId).has_value());
}
