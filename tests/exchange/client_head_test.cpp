// The client's addresses and request heads, as the exchange saw them.
#include <gtest/gtest.h>

#include "market/market_services.h"
#include "net/http_request.h"
#include "tests/exchange/client_fixture.h"

// The first argument picks the exchange and the bool picks betting (true) or account (false).
// Exchanges 1 and 2 share both addresses, and the other numbers tried, 3 and 0, give an empty
// string instead of a default host. No login is made here: the addresses and tables are already
// there once the client is built.
TEST_F(ClientTest, UrlPrefixesAndTables)
{
    const std::string host = exchange.https();
    EXPECT_EQ(client->getUrlPrefix(1, true), host + "/exchange/betting/rest/v1.0");
    EXPECT_EQ(client->getUrlPrefix(1, false), host + "/exchange/account/rest/v1.0");
    EXPECT_EQ(client->getUrlPrefix(2, true), host + "/exchange/betting/rest/v1.0");
    EXPECT_EQ(client->getUrlPrefix(2, false), host + "/exchange/account/rest/v1.0");
    EXPECT_EQ(client->getUrlPrefix(3, true), "");
    EXPECT_EQ(client->getUrlPrefix(0, false), "");

    // Identity entries hold host and port without a scheme. With no overrides given to
    // writeConfig, all five jurisdictions lead to the same listener.
    const std::string identity = "localhost:" + std::to_string(exchange.httpsPort());
    ASSERT_EQ(client->countryMap.size(), 5u);
    for (const char* jurisdiction : {"uk", "italy", "spain", "romania", "sweden"})
        EXPECT_EQ(client->countryMap.at(jurisdiction), identity);

    // The exact size makes a new or dropped entry fail here, and the lookup of "each way" below
    // shows that the keys are case-sensitive.
    EXPECT_EQ(pelkBetfairNg::marketMap.size(), 11u);
    EXPECT_EQ(pelkBetfairNg::marketMap.at("Each Way"), "(ew)");
    EXPECT_EQ(pelkBetfairNg::marketMap.at("2 TBP"), "(2-tbp)");
    EXPECT_EQ(pelkBetfairNg::marketMap.at("Reverse FC"), "(rev-fc)");
    EXPECT_EQ(pelkBetfairNg::marketMap.count("each way"), 0u);
    EXPECT_EQ(client->getAPIBetCallsPerHourCount(), 0);
}

// Heads are compared as whole lists, so a missing, extra or reordered header fails, not just a
// wrong value.
TEST_F(ClientTest, HeadsLoggedOutLoggedInAndInTraining)
{
    ASSERT_EQ(login(), 0);
    std::string body;
    const std::vector<std::string> loginHead = headLines(requests(), &body);
    // A login has no token to send yet, so this head has no X-Authentication line, and it does not
    // ask for gzip either.
    EXPECT_EQ(loginHead, (std::vector<std::string>{
                             "POST /api/login HTTP/1.1",
                             "Host: localhost",
                             "Accept: application/json",
                             "X-Application: " + exchange.tradingKey(),
                             "Accept-Charset: UTF-8",
                             "Content-Type: application/x-www-form-urlencoded",
                             "Content-Length: " + std::to_string(body.size()),
                         }));
    EXPECT_EQ(body, "username=" + pelkHTTPRequest::URIencode(exchange.user().c_str())
                        + "&password=" + pelkHTTPRequest::URIencode(exchange.password().c_str()));

    // The token is read from the exchange's own state, so the comparison below does not depend on
    // what the client believes it holds.
    const std::string token = liveToken();
    ASSERT_FALSE(token.empty());
    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    ASSERT_EQ(result, 0) << text;
    // Content-Length 15 is the size of {"wallet":"UK"}: two braces, eight characters for the
    // quoted name, a colon and four for the quoted value.
    EXPECT_EQ(headLines(requests(), &body),
              (std::vector<std::string>{
                  "POST /exchange/account/rest/v1.0/getAccountFunds/ HTTP/1.1",
                  "Host: localhost",
                  "Accept: application/json",
                  "X-Application: " + exchange.tradingKey(),
                  "Accept-Charset: UTF-8",
                  "Content-Type: application/json",
                  "X-Authentication: " + token,
                  "Accept-Encoding: gzip",
                  "Content-Length: 15",
              }));
    EXPECT_EQ(body, R"({"wallet":"UK"})");

    client->trainingMode(true);
    EXPECT_TRUE(client->trainingMode());
    client->getWallet(1, result, code, text);
    ASSERT_EQ(result, 0) << text;
    EXPECT_EQ(header(requests(), "X-Application"), exchange.trainingKey());
    EXPECT_EQ(header(requests(), "X-Authentication"), token);  // a login copies it

    // The bool asks for the training key and token without the flag.
    client->trainingMode(false);
    // This request is outside the pool and is never sent; only its headers are read. Preparing it
    // twice also shows that the second key takes the place of the first.
    pelkHTTPRequest request;
    client->prepareHeader(&request, true);
    EXPECT_EQ(request.getRequestHeader("X-Application"), exchange.trainingKey());
    client->prepareHeader(&request, false);
    EXPECT_EQ(request.getRequestHeader("X-Application"), exchange.tradingKey());
}

TEST_F(ClientTest, KeepAliveKeyFollowsItsArgument)
{
    ASSERT_EQ(login(), 0);
    const std::string token = liveToken();

    // For training: sent at once, whatever the flag, with the training key.
    ASSERT_EQ(client->keepAlive(true), 0);
    // With no body there is no Content-Type line, and X-Application comes after Accept-Charset
    // here, unlike in the other two heads.
    EXPECT_EQ(headLines(requests()), (std::vector<std::string>{
                                         "POST /api/keepAlive HTTP/1.1",
                                         "Host: localhost",
                                         "Accept: application/json",
                                         "Accept-Charset: UTF-8",
                                         "X-Application: " + exchange.trainingKey(),
                                         "X-Authentication: " + token,
                                         "Content-Length: 0",
                                     }));

    // For trading while the flag is set: the trading key, then the training
    // keep-alive that follows every trading one.
    client->trainingMode(true);
    // The argument is in milliseconds: 600 seconds make the trading keep-alive due. Without the
    // advance, keepAlive(false) would return 0 and send nothing.
    virtualClock->advance(600'000);
    const int before = requests();
    ASSERT_EQ(client->keepAlive(false), 0);
    ASSERT_EQ(requests(), before + 2);
    // Requests are numbered from 1, so the count is also the number of the latest one, and before
    // + 1 is the first sent after the count was taken.
    EXPECT_EQ(header(before + 1, "X-Application"), exchange.tradingKey());
    EXPECT_EQ(header(before + 2, "X-Application"), exchange.trainingKey());
}

TEST_F(ClientTest, MinimumStakeIsInstalledAsAMarketService)
{
    EXPECT_DOUBLE_EQ(pelkMarketServices::minimumStake(), 2.0);
    client->mMinimumStake = 5.0;  // set after login by the application
    // The service reads the client's field at the time of the call, so a later change shows
    // without installing anything again.
    EXPECT_DOUBLE_EQ(pelkMarketServices::minimumStake(), 5.0);

    // No client: what a new one starts with, and none is built to say so.
    client.reset();
    pelkBetfairNg::terminate();
    const long built = pelkBetfairNg::clientsBuilt();
    EXPECT_DOUBLE_EQ(pelkMarketServices::minimumStake(), 2.0);
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), built);
    // The 5.0 belonged to the ended client; its successor starts again at 2.0.
    client = pelkBetfairNg::instance();
    EXPECT_DOUBLE_EQ(pelkMarketServices::minimumStake(), 2.0);
}
