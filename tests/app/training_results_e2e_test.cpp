// Closed training markets settled and reported as the exchange settles
// them: every settled market of an event in the event screen's report,
// and a market that closed before its winner was flagged paid once the
// exchange flags it (void when it never does). The project's clock is
// moved, not waited for; the keep-alive loop's history pass is run
// directly.
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "app/app.h"
#include "app/closed_histories.h"
#include "app/connection_entry.h"
#include "exchange/closed_markets.h"
#include "foundation/clock.h"
#include "net/socket.h"
#include "tests/net/test_exchange.h"
#include "tests/sim/training_e2e_fixture.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

namespace {

void buildReport(pelkMarket* market) { gApp.prepareClosedMarketStatsHtml(market); }

class TrainingResults : public TrainingE2E {
protected:
    static constexpr int kSecond = 901;

    // The application's own wallet and mode switch.
    void installWallet() override { gApp.setTrainingWallet(100.0); }
    std::string switchMode(const std::string& mode) override
    {
        std::string asked = mode;
        return gApp.setOperatingMode(asked);
    }

    void SetUp() override
    {
        TrainingE2E::SetUp();
        ovWorkerServices::installSettlementReport(buildReport);
    }
    void TearDown() override
    {
        ovWorkerServices::installSettlementReport(nullptr);
        TrainingE2E::TearDown();
    }

    // A second market of the soccer event, followed.
    pelkMarket* second()
    {
        exchange.markets(
            R"({"load":[{"marketId":"1.901","catalogue":{"marketName":"Half Time",)"
            R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"HALF_TIME"},)"
            R"("runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}}]})");
        return follow(kSecond);
    }

    // A back of 10 matched at once at 3.0 on runner 11.
    void matchedBack(pelkMarket* market)
    {
        script(static_cast<int>(market->marketId), withOthers(runner(11, {{3.0, 100}}, {}, {})));
        poll(market);
        ASSERT_EQ(place(market, 11, kBack, 2.98, 10)->mPlacedSizeMatched, 10);
    }

    // The closed market leaves the cache for the closed list, as the status
    // loop retires it.
    void retire(pelkMarket* market)
    {
        poll(market);
        {
            pelkLockHold hold(market->marketLock, "e2e");
            ASSERT_EQ(market->statusCode, pelkMarket::kStatusClosed);
        }
        client->closedMarketList().marketAppend(client->marketRemove(market));
    }

    void later(time_t seconds)
    {
        now += seconds;
        clock.set(now);
        EXPECT_EQ(ovReadDueHistories(*client), 0);
    }

    static std::string stored(int marketId)
    {
        std::lock_guard hold(gApp.mReportsMutex);
        const auto found = gApp.mReports.find("1_" + std::to_string(marketId));
        return found == gApp.mReports.end() ? "(none)" : OVReport(found->second).asHtml();
    }

    // The report page of `list`, as the browser asks for it.
    static std::string page(const std::string& list)
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        {
            PELKSocket served(ends[0]);
            gApp.getClosedMarketStats(list.substr(0, list.find(',')), "1", list, &served);
        }
        std::string reply;
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends[1], buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<size_t>(got));
        ::close(ends[1]);
        return reply;
    }

    static size_t blocks(const std::string& text)
    {
        size_t count = 0;
        for (size_t at = 0; (at = text.find("Orvello Market Settlement", at)) != std::string::npos;
             ++at)
            ++count;
        return count;
    }

    time_t now = pelkClock::now();
    FrozenClock clock{now};
};

TEST_F(TrainingResults, EverySettledMarketOfTheEventIsReported)
{
    pelkMarket* other = second();
    ASSERT_NE(other, nullptr);
    matchedBack(soccer);
    matchedBack(other);
    EXPECT_EQ(wallet(), 80);
    for (pelkMarket* market : {soccer, other}) {
        exchange.settle(R"({"marketId":"1.)" + std::to_string(market->marketId)
                        + R"(","winners":[11]})");
        retire(market);
    }
    later(61);
    EXPECT_EQ(wallet(), 140);
    const std::string reply = page("900,901");
    EXPECT_EQ(blocks(reply), 2u) << reply;
}

TEST_F(TrainingResults, AMarketClosedBeforeItsResultIsSettledOnceTheResultComes)
{
    const struct {
        const char* name;
        time_t resultAfter;  // seconds after the close; 0: never
        double wallet;
        const char* reported;
    } rows[] = {
        {"winner flagged a minute after the close", 60, 120, "20.00"},
        {"no result within the hour", 0, 100, "No result was given"},
    };
    int marketId = 920;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        gApp.setTrainingWallet(100.0);
        exchange.markets(
            R"({"load":[{"marketId":"1.)" + std::to_string(++marketId)
            + R"(","catalogue":{"marketName":"Match Odds","eventType":{"id":"1","name":"Soccer"},)"
              R"("runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}}]})");
        pelkMarket* market = follow(marketId);
        ASSERT_NE(market, nullptr);
        matchedBack(market);
        EXPECT_EQ(wallet(), 90);
        script(marketId, withOthers(runner(11, {}, {}, {})), R"("status":"CLOSED")");
        retire(market);

        // Nothing is settled while the result is awaited.
        later(61);
        EXPECT_EQ(wallet(), 90);
        EXPECT_EQ(stored(marketId), "(none)");
        if (row.resultAfter != 0) {
            exchange.settle(R"({"marketId":"1.)" + std::to_string(marketId)
                            + R"(","winners":[11]})");
            later(29);  // the next read of its book is 30 s after the last
            EXPECT_EQ(wallet(), 90);
            later(1);
        } else {
            later(kResultWaitSeconds);
        }
        EXPECT_EQ(wallet(), row.wallet);
        const std::string report = stored(marketId);
        EXPECT_NE(report.find(row.reported), std::string::npos) << report;
        EXPECT_EQ(report.find("-10.00"), std::string::npos) << report;
    }
}

// The hour's end takes one last look at the book: a winner flagged after
// the last half-minute read is paid, not voided.
TEST_F(TrainingResults, AResultGivenInTheHoursLastHalfMinuteIsPaidNotVoided)
{
    exchange.markets(R"({"load":[{"marketId":"1.925","catalogue":{"marketName":"Match Odds",)"
                     R"("eventType":{"id":"1","name":"Soccer"},)"
                     R"("runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}}]})");
    pelkMarket* market = follow(925);
    ASSERT_NE(market, nullptr);
    matchedBack(market);
    script(925, withOthers(runner(11, {}, {}, {})), R"("status":"CLOSED")");
    retire(market);
    later(61);
    later(kResultWaitSeconds - 61 - 29);  // read at 3571 s: still none
    EXPECT_EQ(wallet(), 90);
    exchange.settle(R"({"marketId":"1.925","winners":[11]})");
    later(30);  // 3601 s: the hour is over
    EXPECT_EQ(wallet(), 120);
    const std::string report = stored(925);
    EXPECT_NE(report.find("20.00"), std::string::npos) << report;
}

// What waits at a close without a result lapses there, as at the
// exchange: its reserve comes back at once, not with the result an hour on.
TEST_F(TrainingResults, WaitingBetsLapseAtACloseWithoutAResult)
{
    exchange.markets(R"({"load":[{"marketId":"1.926","catalogue":{"marketName":"Match Odds",)"
                     R"("eventType":{"id":"1","name":"Soccer"},)"
                     R"("runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}}]})");
    pelkMarket* market = follow(926);
    ASSERT_NE(market, nullptr);
    script(926, withOthers(runner(11, {{2.0, 100}}, {}, {})));
    poll(market);
    ASSERT_EQ(place(market, 11, kBack, 3.0, 10)->mPlacedSizeMatched, 0);
    EXPECT_EQ(wallet(), 90);
    script(926, withOthers(runner(11, {}, {}, {})), R"("status":"CLOSED")");
    retire(market);
    later(61);
    EXPECT_EQ(wallet(), 100);
    exchange.settle(R"({"marketId":"1.926","winners":[11]})");
    later(30);
    EXPECT_EQ(wallet(), 100);
}

// Trading waits for the result the same way: the report is built from the
// exchange's cleared orders and the flagged winner, not from a close that
// flagged none.
class TradingResult : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        client = pelkBetfairNg::instance();
        ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
        ovWorkerServices::installSettlementReport(buildReport);
    }
    void TearDown() override
    {
        ovWorkerServices::installSettlementReport(nullptr);
        client.reset();
        pelkBetfairNg::terminate();
    }

    void later(time_t seconds)
    {
        now += seconds;
        clock.set(now);
        EXPECT_EQ(ovReadDueHistories(*client), 0);
    }

    static std::string stored()
    {
        std::lock_guard hold(gApp.mReportsMutex);
        const auto found = gApp.mReports.find("1_930");
        return found == gApp.mReports.end() ? "(none)" : OVReport(found->second).asHtml();
    }

    TempHome home;
    TestExchange exchange;
    std::shared_ptr<pelkBetfairNg> client;
    time_t now = pelkClock::now();
    FrozenClock clock{now};
};

TEST_F(TradingResult, TheReportWaitsForTheWinnerTheExchangeFlagsAfterTheClose)
{
    exchange.markets(
        R"({"load":[{"marketId":"1.930","catalogue":{"marketName":"Match Odds",)"
        R"("eventType":{"id":"1","name":"Soccer"},"runners":[{"selectionId":11},)"
        R"({"selectionId":12},{"selectionId":13}]},"book":{"runners":[{"selectionId":11,)"
        R"("ex":{"availableToBack":[{"price":3.0,"size":100}]}},{"selectionId":12},)"
        R"({"selectionId":13}]}}]})");
    pelkMarket* market = client->marketFind("e2e", 930, 1, true);
    ASSERT_NE(market, nullptr);
    ASSERT_EQ(market->getMarket(), 0);
    market->unlock("e2e");
    // A back of 10 matched at 3.0 at the exchange.
    exchange.orders(R"({"place":{"marketId":"1.930","instructions":[{"selectionId":11,)"
                    R"("side":"BACK","orderType":"LIMIT","limitOrder":{"size":10,"price":3.0,)"
                    R"("persistenceType":"LAPSE"}}]}})");
    ASSERT_EQ(market->getPrices(), 0);
    exchange.markets(R"({"move":[{"marketId":"1.930","book":{"status":"CLOSED"}}]})");
    ASSERT_EQ(market->getPrices(), 0);
    client->closedMarketList().marketAppend(client->marketRemove(market));

    later(61);
    EXPECT_EQ(exchange.count("listClearedOrders", "requests"), 0);
    EXPECT_EQ(stored(), "(none)");
    exchange.settle(R"({"marketId":"1.930","winners":[11]})");
    later(30);
    EXPECT_EQ(exchange.count("listClearedOrders", "requests"), 1);
    const std::string report = stored();
    EXPECT_NE(report.find("20.00"), std::string::npos) << report;
    EXPECT_EQ(report.find("-10.00"), std::string::npos) << report;
}

}  // namespace
