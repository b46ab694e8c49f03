// The exchange's clock against this PC's, read from the Date of the login
// and keep-alive replies: exchange time = local time + offset, so that a
// countdown to an exchange time (start - now - offset) is the exchange's
// own. One slow reply (its Date old on arrival) moves nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "exchange/clock_offset.h"
#include "tests/exchange/client_fixture.h"

namespace {

class ExchangeClockOffset : public ClientTest {
protected:
    void TearDown() override
    {
        exchange.clock(R"({"real":true,"date_skew":0})");
        ClientTest::TearDown();
    }
    void setOffset(long seconds)
    {
        exchange.clock(R"({"offset":)" + std::to_string(seconds) + "}");
    }
    // Within a second: the Date header counts whole seconds.
    static void expectNear(long offset, long expected)
    {
        EXPECT_LE(std::labs(offset - expected), 1) << offset << " for " << expected;
    }
};

TEST_F(ExchangeClockOffset, LoginMeasuresTheExchangesClockMinusThisPcs)
{
    EXPECT_EQ(pelkBetfairNg::exchangeClockOffset(), 0);  // not measured yet
    for (long offset : {3600L, -40L}) {
        SCOPED_TRACE(offset);
        renewClient();
        setOffset(offset);
        ASSERT_EQ(login(), 0);
        expectNear(client->mServerClockOffset.load(), offset);
        expectNear(pelkBetfairNg::exchangeClockOffset(), offset);
        // The old reading of the local clock's lead, kept as it was.
        EXPECT_LE(std::labs(client->clockDifference() + offset), 1);
    }
}

TEST_F(ExchangeClockOffset, KeepAliveRefreshesItAndOneSlowReplyMovesNothing)
{
    setOffset(0);
    ASSERT_EQ(login(), 0);
    expectNear(client->mServerClockOffset.load(), 0);

    setOffset(3600);  // the exchange's clock put right an hour ahead
    ASSERT_EQ(client->keepAlive(true), 0);
    expectNear(client->mServerClockOffset.load(), 3600);

    // A reply 30 s on its way reads the exchange's clock 30 s behind.
    exchange.clock(R"({"date_skew":-30})");
    ASSERT_EQ(client->keepAlive(true), 0);
    exchange.clock(R"({"date_skew":0})");
    expectNear(client->mServerClockOffset.load(), 3600);
    ASSERT_EQ(client->keepAlive(true), 0);
    expectNear(client->mServerClockOffset.load(), 3600);
}

TEST(ClockOffsetReadings, LargestOfTheLastThree)
{
    ngClockOffset offset;
    EXPECT_EQ(offset.value(), 0);
    struct Step {
        int64_t reading;
        int64_t expected;
    } steps[] = {{-40, -40}, {-70, -40}, {-41, -40}, {-42, -41}, {-43, -41}, {-44, -42}};
    for (const Step& step : steps) {
        offset.add(step.reading);
        EXPECT_EQ(offset.value(), step.expected) << step.reading;
    }
}

}  // namespace
