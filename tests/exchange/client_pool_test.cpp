// The request pools: handing out in turn, failing at once when empty,
// replacing a request whose last use failed.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/http_request.h"
#include "tests/exchange/client_fixture.h"

namespace {

using ClientPool = ClientTest;

}  // namespace

TEST_F(ClientPool, FourteenTakenLeaveNoneUntilOneComesBack)
{
    ASSERT_EQ(login(), 0);
    std::vector<pelkHTTPRequest*> taken;
    for (int i = 0; i < pelkBetfairNg::kPoolSize; ++i) {
        taken.push_back(client->getConnection(1));
        ASSERT_NE(taken.back(), nullptr);
    }
    EXPECT_EQ(client->getConnection(1), nullptr);
    EXPECT_EQ(client->getConnection(2), nullptr);

    int result = 0, code = 0;
    std::string text;
    client->getWallet(1, result, code, text);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(count("getAccountFunds"), 0);

    client->releaseConnection(1, taken.back());
    taken.pop_back();
    client->getWallet(1, result, code, text);
    EXPECT_EQ(result, 0) << text;
    for (pelkHTTPRequest* request : taken)
        client->releaseConnection(1, request);
}

TEST_F(ClientPool, RequestsComeBackAtTheBackAndFailedOnesAreReplaced)
{
    ASSERT_EQ(login(), 0);
    // A used request goes to the back and is handed out again in turn.
    int result = 0, code = 0;
    std::string text;
    pelkHTTPRequest* first = client->getConnection(1);
    client->releaseConnection(1, first);
    std::vector<pelkHTTPRequest*> turn;
    for (int i = 0; i < pelkBetfairNg::kPoolSize; ++i)
        turn.push_back(client->getConnection(1));
    // A never-connected request has no descriptor: it came back as a new one.
    EXPECT_EQ(std::count(turn.begin(), turn.end(), first), 0);
    for (pelkHTTPRequest* request : turn)
        client->releaseConnection(1, request);

    client->getWallet(1, result, code, text);
    ASSERT_EQ(result, 0);
    std::vector<pelkHTTPRequest*> all;
    for (int i = 0; i < pelkBetfairNg::kPoolSize; ++i)
        all.push_back(client->getConnection(1));
    pelkHTTPRequest* used = all.back();  // the one getWallet used, kept
    EXPECT_GE(used->getSocket()->getFd(), 0);
    EXPECT_EQ(used->getHttpStatus(), 200);

    // A failed call's request is never handed out again. It is told apart
    // by its time-out, not its address, which its replacement may reuse.
    constexpr int failingMark = 1;  // seconds; a fresh request has 2
    pelkHTTPRequest* failing = all.front();
    failing->clear();
    failing->getSocket()->setTimeout(failingMark);
    EXPECT_FALSE(
        failing->invokeRequest("https://localhost:1/x/", pelkHTTPRequest::methodPost, nullptr));
    for (pelkHTTPRequest* request : all)
        client->releaseConnection(1, request);
    for (int i = 0; i < pelkBetfairNg::kPoolSize; ++i) {
        pelkHTTPRequest* request = client->getConnection(1);
        EXPECT_NE(request->getSocket()->getTimeout(), failingMark);
        EXPECT_EQ(request->getSocket()->getLastError(), 0);
        EXPECT_GE(request->getHttpStatus(), 0);
        all[i] = request;
    }
    for (pelkHTTPRequest* request : all)
        client->releaseConnection(1, request);

    // A null hand-back adds a new request.
    client->releaseConnection(1, nullptr);
    int held = 0;
    std::vector<pelkHTTPRequest*> more;
    while (pelkHTTPRequest* request = client->getConnection(1)) {
        more.push_back(request);
        ++held;
    }
    EXPECT_EQ(held, pelkBetfairNg::kPoolSize + 1);
    for (pelkHTTPRequest* request : more)
        client->releaseConnection(1, request);
}

TEST_F(ClientPool, CallRingThatNothingFeeds)
{
    EXPECT_EQ(client->getAPICallsPerMinuteCount(), 0);
    for (int i = 0; i < 61; ++i)
        client->resetAPICallsPerSecondCount();
    EXPECT_EQ(client->getAPICallsPerMinuteCount(), 0);
}
