#pragma once
// "/login" and "/logoff" on served connections with the application's base
// thread running in process, against a fresh test exchange instance in a
// temporary HOME. TearDown logs out, stops the base thread and the workers.
#include <pthread.h>

#include <fstream>
#include <iterator>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_log.h"
#include "app/entry.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "foundation/home.h"
#include "net/run_flag.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"
#include "tests/web/handler_fixture.h"
#include "web/login_commands.h"

namespace logintest {

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string post(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body;
}

inline std::string get(const std::string& pathAndQuery)
{
    return "GET " + pathAndQuery + " HTTP/1.1\r\n\r\n";
}

}  // namespace logintest

class LoginCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        ASSERT_TRUE(pelkBetfairNg::instance()->configurationError().empty());
        gIsRunningInd.store(1);
        startBaseThread();
    }

    void TearDown() override
    {
        gApp.logout();
        stopBaseThread();
        gVerboseInd.store(false);
        pelkBetfairNg::terminate();
    }

    void startBaseThread()
    {
        ASSERT_EQ(pthread_create(&mBase, nullptr, startAPIBaseThread, nullptr), 0);
        mBaseRunning = true;
    }

    // Clears the run flag and joins the base thread.
    void stopBaseThread()
    {
        gIsRunningInd.store(0);
        if (mBaseRunning)
            pthread_join(mBase, nullptr);
        mBaseRunning = false;
    }

    std::string credentials(const std::string& extra = "&SecureCode=")
    {
        return "Username=" + exchange.user() + "&Password=" + exchange.password() + extra;
    }

    std::string audit()
    {
        OVApp::log("flush", true);
        return logintest::fileText(pelkDataDirectory() + "OrvelloAudit.txt");
    }

    TempHome home;
    TestExchange exchange;
    pthread_t mBase{};
    bool mBaseRunning = false;
};
