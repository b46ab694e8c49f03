// The trace at its most detailed level through a whole session holds no
// key, token or password.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/trace.h"
#include "tests/exchange/client_fixture.h"

using ClientTrace = ClientTest;

TEST_F(ClientTrace, HoldsNoKeyTokenOrPassword)
{
    const std::string file = home.file("trace.txt");
    // Tracing starts before the login, so the requests that carry the password and the code are
    // covered.
    gTrace.init(5, file.c_str());
    exchange.session(R"({"code":"908172"})");
    ASSERT_EQ(client->login(exchange.user(), exchange.password(), "908172", "uk"), 0);
    // Read while the session is live, because the logout below ends it and the search needs the
    // value.
    const std::string token = liveToken();
    ASSERT_FALSE(token.empty());
    // Makes the keep-alive due, so both application keys are sent while tracing.
    virtualClock->advance(600'000);
    ASSERT_EQ(client->keepAlive(false), 0);
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    ASSERT_EQ(result, 0);
    // Failed calls are traced along other paths, so a reset and, below, a refused login are
    // included.
    exchange.faults(R"({"op":"getAccountFunds","kind":"reset"})");
    client->getWallet(1, result, code, text);
    ASSERT_EQ(result, -3);
    ASSERT_EQ(client->logout(), 0);
    EXPECT_EQ(client->login(exchange.user(), "not-the-password", "", "uk"), -1);

    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string trace = contents.str();
    // These two come first because an empty trace would pass the search for secrets.
    EXPECT_NE(trace.find("getAccountFunds"), std::string::npos) << trace;
    EXPECT_NE(trace.find("logout"), std::string::npos);
    for (const std::string& secret :
         {exchange.password(), std::string("908172"), std::string("not-the-password"), token,
          exchange.tradingKey(), exchange.trainingKey()})
        EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
}
