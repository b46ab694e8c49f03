// A login refused before the exchange could answer tells the user why: a
// refused exchange.conf and a certificate that fails its check each reach
// the login reply's userMessage, not the trace alone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/web/login_fixture.h"

namespace {

using logintest::post;
using webtest::Connection;
using webtest::Reply;

class LoginRefusal : public LoginCommandsTest {
protected:
    // The "/login" reply's userMessage, its CDATA unwrapped.
    std::string refusal()
    {
        Connection connection;
        connection.handler->setClientIPAddress("127.0.0.1");
        connection.start();
        connection.send(post("/login", credentials()));
        const Reply reply = connection.reply(30000);
        EXPECT_TRUE(reply.complete);
        EXPECT_EQ(reply.status, 200);
        EXPECT_NE(reply.body.find("<loginStatus></loginStatus>"), std::string::npos) << reply.body;
        const std::string open = "<userMessage><![CDATA[";
        const size_t start = reply.body.find(open);
        const size_t end = reply.body.find("]]></userMessage>");
        if (start == std::string::npos || end == std::string::npos)
            return "?" + reply.body;
        return reply.body.substr(start + open.size(), end - start - open.size());
    }
};

TEST_F(LoginRefusal, ARefusedConfigurationSaysHowToMendIt)
{
    const std::string path = pelkDataDirectory() + "exchange.conf";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    pelkBetfairNg::terminate();  // the next login reads the file again
    const std::string message = refusal();
    EXPECT_EQ(message.rfind("Cannot log in: " + path + ": readable or writable by group", 0), 0u)
        << message;
    EXPECT_NE(message.find("run chmod 600 " + path), std::string::npos) << message;
    EXPECT_EQ(exchange.count("login", "requests"), 0);
}

TEST_F(LoginRefusal, ACertificateThatFailsItsCheckIsNamed)
{
    const struct {
        const char* cert;
        const char* message;
    } cases[] = {
        {"wrongname",
         "Cannot log in: HTTP POST failed: the exchange's certificate does not name the host "
         "localhost."},
        {"untrusted",
         "Cannot log in: HTTP POST failed: the exchange's certificate is not trusted ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cert);
        TestExchange other(c.cert);
        ASSERT_TRUE(other.ready());
        ASSERT_TRUE(other.writeConfig());
        pelkBetfairNg::terminate();
        const std::string message = refusal();
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_EQ(other.stat("requests"), 0);
    }
}

}  // namespace
