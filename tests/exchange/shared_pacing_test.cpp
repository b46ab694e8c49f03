// Pacing belongs to the process and the exchange endpoint, not to one
// client: a client ended while still in use and the client after it share
// one set of pacers, so two full-rate pacers never run side by side.
#include <gtest/gtest.h>

#include <memory>

#include "exchange/throttle.h"
#include "tests/exchange/client_fixture.h"

namespace {

class SharedPacing : public ClientTest {};

TEST_F(SharedPacing, AClientEndedWhileInUseSharesThePacingOfTheNext)
{
    const std::shared_ptr<pelkBetfairNg> ended = client;  // still in use
    renewClient();
    ASSERT_NE(client.get(), ended.get());
    EXPECT_EQ(client->throttle(), ended->throttle());

    // A market's pacer built through one client is the other's.
    ASSERT_EQ(login(), 0);
    int calls = 0;
    double average = 0;
    client->throttle()->waitForTimeSlot("listMarketBook", "", 0, 77);
    ASSERT_NE(ended->throttle()->findPacer(77, "listMarketBook"), nullptr);
    ended->throttle()->getStats(77, calls, average);
    EXPECT_GE(average, 0);
}

TEST(SharedPacingEndpoints, OnePacingPerEndpoint)
{
    ngThrottle& first = ngThrottle::forEndpoint("https://one.example");
    EXPECT_EQ(&ngThrottle::forEndpoint("https://one.example"), &first);
    EXPECT_NE(&ngThrottle::forEndpoint("https://two.example"), &first);
}

}  // namespace
