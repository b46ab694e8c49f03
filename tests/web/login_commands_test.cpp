// "/login" and "/logoff" handed to the base thread: parameters, rate,
// replies and audit lines.
#include "tests/support/capture_stdout.h"
#include "tests/web/login_fixture.h"
#include "foundation/trace.h"

using logintest::get;
using logintest::post;
using webtest::Connection;
using webtest::Reply;

namespace {

const std::string kLogoffReply = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

std::string element(const std::string& reply, const std::string& name)
{
    const std::string open = "<" + name + ">";
    const size_t start = reply.find(open);
    const size_t end = reply.find("</" + name + ">");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "?";
    return reply.substr(start + open.size(), end - start - open.size());
}

}  // namespace

TEST_F(LoginCommandsTest, MissingParametersAreRefusedFromTheBaseThreadAndTheConnectionStays)
{
    gVerboseInd.store(true);
    struct Case {
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {"Password=x&SecureCode=", "Username not specified."},
        {"Username=u&SecureCode=", "Password not provided."},
        {"Username=u&Password=x", "Security Code not provided."},
    };
    Connection connection;
    connection.handler->setClientIPAddress("127.0.0.1");  // as the accept loop sets it
    connection.start();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.body);
        connection.send(post("/login", each.body));
        const Reply reply = connection.reply();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.reason, each.text);
        EXPECT_NE(reply.body.find(std::string("<ErrorText>") + each.text + "</ErrorText>"),
                  std::string::npos);
    }
    // Still open: a following command is answered on it.
    connection.send(get("/getFavourites"));
    EXPECT_TRUE(connection.reply().complete);
    const std::string text = audit();
    EXPECT_NE(text.find("Warning: Login-1: Login attempt without username rejected! IP address "
                        "of client is 127.0.0.1"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Info: Login"), std::string::npos);
}

TEST_F(LoginCommandsTest, EveryLoginRestoresTheStoredRateUnbounded)
{
    EXPECT_EQ(gMaxRate.load(), 15);
    struct Case {
        const char* file;  // nullptr: no file
        int rate;
    };
    const Case cases[] = {{nullptr, 7}, {"12", 12}, {"50", 50}, {"abc", 0}, {"", 7}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.file ? each.file : "(none)");
        if (each.file) {
            ASSERT_TRUE(OVApp::saveFileData("MaxPollRate", each.file));
        }
        gMaxRate.store(-1);
        Connection connection;
        connection.start();
        connection.send(post("/login", "Password=x&SecureCode="));  // refused
        ASSERT_TRUE(connection.reply().complete);
        EXPECT_EQ(gMaxRate.load(), each.rate);
    }
}

TEST_F(LoginCommandsTest, LoginAnswersTheApplicationReplyAndLogoffOnTheSameConnection)
{
    gVerboseInd.store(true);
    Connection connection;
    connection.handler->setClientIPAddress("127.0.0.1");
    connection.start();
    connection.send(post("/login", credentials()));
    const Reply login = connection.reply(20000);
    ASSERT_TRUE(login.complete);
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.reason, "Success");
    EXPECT_TRUE(login.hasHeader("Content-Type: text/xml")) << login.head;
    EXPECT_EQ(element(login.body, "ErrorCode"), "0");
    EXPECT_EQ(element(login.body, "loginStatus"), "loggedin");
    EXPECT_EQ(gApp.isLoggedIn(), "true");
    // No CountryCode: the "uk" identity host took the login.
    EXPECT_EQ(exchange.count("login", "requests"), 1);
    EXPECT_NE(audit().find("Info: Login: Login attempt from IP address 127.0.0.1"),
              std::string::npos);

    connection.send(get("/logoff"));
    const Reply logoff = connection.reply(20000);
    ASSERT_TRUE(logoff.complete);
    EXPECT_EQ(logoff.status, 200);
    EXPECT_EQ(logoff.body, kLogoffReply);
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    {
        std::lock_guard hold(gWatchdogMutex);
        for (const auto& handle : gThreadIds)
            EXPECT_FALSE(handle) << "a worker still runs after the logoff reply";
    }

    // Logged out now: "/logoff" closes the connection with no byte.
    connection.send(get("/logoff"));
    EXPECT_TRUE(connection.closedWithoutMore());
}

TEST_F(LoginCommandsTest, SecretsStayOutOfTraceAuditAndStandardOutput)
{
    const std::string tracePath = pelkDataDirectory() + "login-trace.txt";
    gTrace.init(5, tracePath.c_str());
    gVerboseInd.store(true);
    exchange.session(R"({"code":"918273"})");
    {
        CaptureStdout output;
        Connection connection;
        connection.start();
        connection.send(post("/login", credentials("&SecureCode=918273")));
        const Reply reply = connection.reply(20000);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(element(reply.body, "loginStatus"), "loggedin");
        const std::string printed = output.finish();
        EXPECT_EQ(printed.find(exchange.password()), std::string::npos);
        EXPECT_EQ(printed.find("918273"), std::string::npos);
    }
    const std::string auditText = audit();
    EXPECT_FALSE(auditText.empty());
    for (const std::string& text : {auditText, logintest::fileText(tracePath)}) {
        EXPECT_EQ(text.find(exchange.password()), std::string::npos);
        EXPECT_EQ(text.find("918273"), std::string::npos);
    }
}
