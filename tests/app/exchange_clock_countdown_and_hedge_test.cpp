// The exchange's clock away from the PC's, end to end: the login reads the
// offset from the exchange's Date, the market views count down to the off
// as the exchange counts it, and a hedge timed before the off fires at that
// moment of the exchange's clock, not of the PC's.
#include "tests/trading/tools_e2e_fixture.h"

#include <cstdlib>
#include <string>

#include "market/tool_settings.h"

namespace {

using Sent = std::vector<std::string>;

class ExchangeClockE2E : public ToolsE2E, public ::testing::WithParamInterface<time_t> {
protected:
    ExchangeClockE2E() { exchangeLead = GetParam(); }

    // The application's own entries stay: the views read its mode and window.
    void installServices() override {}

    // The countdown of a view's reply in seconds, negative once the off is
    // past; kNoCountdown when the reply has none.
    static constexpr long kNoCountdown = 1L << 40;
    static long countdown(const std::string& reply)
    {
        const size_t at = reply.find("<countDownInd>");
        if (at == std::string::npos)
            return kNoCountdown;
        const auto field = [&](const std::string& name) {
            const std::string open = "<" + name + ">";
            const size_t from = reply.find(open, at);
            return from == std::string::npos ? -1L : std::atol(reply.c_str() + from + open.size());
        };
        const long hours = field("hour"), minutes = field("minute"), seconds = field("seconds");
        if (hours < 0 || minutes < 0 || seconds < 0)
            return kNoCountdown;
        const long magnitude = hours * 3600 + minutes * 60 + seconds;
        return reply.compare(at, 18, "<countDownInd>true") == 0 ? magnitude : -magnitude;
    }

    std::string grid() { return gApp.getMarketPrices("900", "1", false, "tab-1"); }
    std::string ladder()
    {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string uniqueId = "tab-1";
        return gApp.getLadderPrices(kMarket, 1, 20, "", tops, false, uniqueId);
    }
    std::string event()
    {
        return gApp.getEventMarketData(false, 20, "", 1000, kMarket, 1, 11, 0, "900", 0, "tab-1");
    }

    // The countdown of every view, within 2 s of `expected`.
    void expectViewsShow(long expected)
    {
        for (const auto& [view, reply] : {std::pair{"grid", grid()}, std::pair{"ladder", ladder()},
                                          std::pair{"event", event()}}) {
            const long shown = countdown(reply);
            ASSERT_NE(shown, kNoCountdown) << view << ": " << reply;
            EXPECT_LE(std::labs(shown - expected), 2) << view << " shows " << shown;
        }
    }

    void openViews()
    {
        std::string market = "900", exchangeId = "1", runner = "11-0";
        ASSERT_NE(gApp.addLadder(market, exchangeId, runner, 0).find("<ErrorCode>0</ErrorCode>"),
                  std::string::npos);
        event();  // the first poll describes the market, the next ones count down
    }

    // The exchange turns the market in play; the next book poll sees it.
    void goInPlay()
    {
        const std::string reply = exchange.markets(
            R"({"move":[{"marketId":"1.900","book":{"inplay":true,"betDelay":5}}]})");
        ASSERT_NE(reply.find("1.900"), std::string::npos) << reply;
        ASSERT_EQ(market->getPrices(), 0);
    }
};

TEST_P(ExchangeClockE2E, LoginMeasuresTheLead)
{
    EXPECT_EQ(client->mServerClockOffset.load(), exchangeLead);
}

TEST_P(ExchangeClockE2E, ViewsCountDownToTheOffOnTheExchangesClock)
{
    openViews();
    for (int step : {0, 3000, 595, 10}) {
        advance(step);
        // The market starts at kOff + lead on the exchange's clock, which
        // reads now + lead.
        const long exchangeToOff = static_cast<long>(kOff - now);
        SCOPED_TRACE("exchange's time to the off " + std::to_string(exchangeToOff));
        expectViewsShow(exchangeToOff);
    }
}

// Offs away from the schedule, all moments on the PC's clock (the
// exchange's reads `exchangeLead` more): the market goes in play 90 s late,
// 10 s early, or is in play at the first book the client sees.
TEST_P(ExchangeClockE2E, ViewsCountFromALateOffAsTheExchangeSawIt)
{
    openViews();
    advance(3600 + 60);
    ASSERT_EQ(market->getPrices(), 0);  // not in play yet
    expectViewsShow(-60);               // counted from the scheduled start meanwhile
    advance(30);
    goInPlay();
    advance(20);
    expectViewsShow(-20);
}

TEST_P(ExchangeClockE2E, ViewsCountFromTheScheduleAfterAnEarlyOff)
{
    openViews();
    advance(3600 - 10);
    ASSERT_EQ(market->getPrices(), 0);
    goInPlay();
    advance(20);
    expectViewsShow(-10);
}

TEST_P(ExchangeClockE2E, ViewsCountFromTheScheduleWhenTheFirstBookIsInPlay)
{
    openViews();
    advance(3600 + 30);
    goInPlay();  // the client's first book: when it went in play is not known
    advance(15);
    expectViewsShow(-45);
}

TEST_P(ExchangeClockE2E, HedgeBeforeTheOffFiresAtItsExchangeTime)
{
    ASSERT_NE(gApp.betRunner("900", "1", "11-0", "back", "2.0", "10", "0", false)
                  .find("<ErrorCode>0</ErrorCode>"),
              std::string::npos);
    ASSERT_EQ(step(), Sent{"placeOrders 11 BACK 10@2"});
    fill(betIds().back(), 10);
    ltp(11, 2.0);
    EXPECT_EQ(settle(), Sent{});

    autoHedge();
    // 30 s before the off on the exchange's clock: one tick early sends
    // nothing, the tick at that moment sends the hedge.
    advance(3569);
    EXPECT_EQ(settle(), Sent{});
    advance(1);
    EXPECT_EQ(settle(), Sent{"placeOrders 11 LAY 10@2"});
    EXPECT_EQ(settle(), Sent{});
}

INSTANTIATE_TEST_SUITE_P(Lead, ExchangeClockE2E, ::testing::Values(time_t{3600}, time_t{-40}),
                         [](const ::testing::TestParamInfo<time_t>& info) {
                             return info.param > 0 ? std::string("HourAhead")
                                                   : std::string("FortySecondsBehind");
                         });

}  // namespace
