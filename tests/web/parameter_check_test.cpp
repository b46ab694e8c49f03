// The one parameter pass and login test of the browser commands, on a
// request object whose parameters are set directly.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"
#include "web/parameter_check.h"

using webtest::Connection;
using webtest::Reply;

namespace {

const char* refuseNegative(const std::string& value)
{
    return !value.empty() && value[0] == '-' ? "Amount must not be negative." : nullptr;
}

constexpr OVParam kTable[] = {
    ovRequired("Market", "Market not specified.", OVParamKind::number),
    ovRequired("Delta", "Delta not specified", OVParamKind::flag),
    ovOptional("TurboMarket", OVParamKind::number, "0"),
    ovRequired("Amount", "Amount not specified.", OVParamKind::text, refuseNegative),
    ovOptional("UniqueId"),
};

class ParameterCheckTest : public ::testing::Test {
protected:
    // Runs the pass over `pieces` as the parser would have split them.
    bool check(std::vector<std::string> pieces)
    {
        connection.handler->parameters = std::move(pieces);
        return ovCheckParameters(*connection.handler, kTable, values);
    }

    TempHome home;
    Connection connection;
    OVParamValues values;
};

}  // namespace

TEST_F(ParameterCheckTest, TheFirstMissingOrFailingParameterDecidesAndNothingAfterItIsRead)
{
    struct Case {
        std::vector<std::string> pieces;
        const char* text;
    };
    const Case cases[] = {
        {{}, "Market not specified."},
        {{"Delta=true", "Amount=1"}, "Market not specified."},
        {{"Market=5"}, "Delta not specified"},
        {{"Market=5", "Delta=true"}, "Amount not specified."},
        {{"Market=5", "Delta=true", "Amount=-1"}, "Amount must not be negative."},
        // Names compare whole and case-sensitive: "market" and "Marketx" are not "Market".
        {{"market=5", "Marketx=5", "Delta=true", "Amount=1"}, "Market not specified."},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        EXPECT_FALSE(check(each.pieces));
        const Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.reason, each.text);
        EXPECT_EQ(reply.body, webtest::errorBody(400, each.text));
        EXPECT_TRUE(reply.hasHeader("Connection: close"));
    }
}

TEST_F(ParameterCheckTest, KindsDefaultsAndGivenEmptyValues)
{
    ASSERT_TRUE(check({"Market=12abc", "Delta=true", "Amount=", "UniqueId=w%201"}));
    EXPECT_EQ(values.text("Market"), "12abc");
    EXPECT_EQ(values.number("Market"), 12);
    EXPECT_TRUE(values.flag("Delta"));
    EXPECT_EQ(values.text("TurboMarket"), "0");
    EXPECT_FALSE(values.given("TurboMarket"));
    EXPECT_EQ(values.number("TurboMarket"), 0);
    EXPECT_TRUE(values.given("Amount"));  // given empty counts as given
    EXPECT_EQ(values.text("Amount"), "");
    EXPECT_EQ(values.text("UniqueId"), "w 1");  // %-decoded
    EXPECT_FALSE(connection.readable(0));       // nothing answered

    // A flag is true only for exactly "true"; a number that is no number is 0;
    // the smallest int is read whole.
    struct Case {
        const char* market;
        int number;
        const char* delta;
        bool flag;
    };
    const Case cases[] = {
        {"Market=abc", 0, "Delta=TRUE", false},
        {"Market=-7", -7, "Delta=true ", false},
        {"Market=", 0, "Delta=", false},
        {"Market=-2147483648", -2147483647 - 1, "Delta=1", false},
        {"Market=007", 7, "Delta=yes", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.market);
        ASSERT_TRUE(check({each.market, each.delta, "Amount=1", "TurboMarket=3"}));
        EXPECT_EQ(values.number("Market"), each.number);
        EXPECT_EQ(values.flag("Delta"), each.flag);
        EXPECT_EQ(values.number("TurboMarket"), 3);
    }
    EXPECT_THROW(values.text("Runner"), std::out_of_range);
}

TEST_F(ParameterCheckTest, LoginTestsRefuseWithTheNotLoggedInReplyAndKeepTheConnection)
{
    // Never logged in: the full test refuses, the other two do not.
    EXPECT_FALSE(ovRefusedByLoginTest(*connection.handler, OVLoginTest::none));
    EXPECT_FALSE(ovRefusedByLoginTest(*connection.handler, OVLoginTest::logoutOnly));
    EXPECT_FALSE(connection.readable(0));
    EXPECT_TRUE(ovRefusedByLoginTest(*connection.handler, OVLoginTest::full));
    Reply reply = connection.reply();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.reason, "Success");
    EXPECT_EQ(reply.body, OVRnotLoggedIn);
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
    EXPECT_FALSE(reply.hasHeader("Connection: close"));

    // A logout under way: logout-only refuses too.
    gApp.setLoggingOut(true);
    EXPECT_TRUE(ovRefusedByLoginTest(*connection.handler, OVLoginTest::logoutOnly));
    EXPECT_EQ(connection.reply().body, OVRnotLoggedIn);
    EXPECT_FALSE(ovRefusedByLoginTest(*connection.handler, OVLoginTest::none));
    gApp.setLoggingOut(false);
}

TEST_F(ParameterCheckTest, RunCommandTestsLoginBeforeParametersAndSendsTheCallsText)
{
    int calls = 0;
    auto call = [&](const OVParamValues& v) {
        ++calls;
        return "<OVR>" + v.text("Market") + "|" + v.text("TurboMarket") + "</OVR>";
    };
    // Logged out, no parameter at all: the login reply, not a 400.
    connection.handler->parameters.clear();
    EXPECT_TRUE(ovRunCommand(*connection.handler, OVLoginTest::full, kTable, call));
    EXPECT_EQ(connection.reply().body, OVRnotLoggedIn);
    // Refused parameters: false, no call.
    EXPECT_FALSE(ovRunCommand(*connection.handler, OVLoginTest::none, kTable, call));
    EXPECT_EQ(connection.reply().status, 400);
    EXPECT_EQ(calls, 0);
    // Passed: the call's text unchanged with 200.
    connection.handler->parameters = {"Market=7", "Delta=false", "Amount=2"};
    EXPECT_TRUE(ovRunCommand(*connection.handler, OVLoginTest::none, kTable, call));
    const Reply reply = connection.reply();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<OVR>7|0</OVR>");
    EXPECT_EQ(calls, 1);
}
