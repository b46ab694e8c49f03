// The event poll's market list as outside input: an id listed twice is
// served once, and an id past the int range names no market (it used to
// wrap onto a small number and poll, or create, that market).
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>

#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/views/event_market_data_fixture.h"

namespace {

using EventMarketDataListInput = EventPollTest;

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(EventMarketDataListInput, MarketListedTwiceIsServedOnce)
{
    addMarket(kMarket);
    with(kMarket, [](pelkMarket& m) {
        pelkBet& b = *m.betCreate(101);
        b.selectionId = "11-0";
        b.price = 3.0;
        b.unmatchedSize = 4;
        b.status = 4;
        b.apiCalls = pelkBet::kOwnBetMark;
    });
    for (const bool delta : {false, true}) {
        Poll p;
        p.delta = delta;
        p.list = "501,501,0501";
        const std::string reply = poll(p);
        EXPECT_LE(count(reply, "<gsmLadder>"), 1U) << reply;
        EXPECT_LE(count(reply, "<ukWallet>"), 1U) << reply;
        EXPECT_LE(count(reply, "<marketId>501</marketId>"), 1U) << reply;
        EXPECT_LE(count(reply, "<gsmMarketId>501</gsmMarketId>"), 1U) << reply;
        if (!delta) {
            EXPECT_EQ(count(reply, "<gsmLadder>"), 1U) << reply;
            EXPECT_EQ(count(reply, "<marketId>501</marketId>"), 1U) << reply;
        }
    }
}

TEST_F(EventMarketDataListInput, IdsPastTheIntRangeNameNoMarket)
{
    addMarket(kMarket);
    const unsigned int before = client->marketCount();
    Poll p;
    p.delta = false;
    p.ladderMarket = 0;
    // 2^32 + 501 and 2^32 + 777 name markets of their own now; one past
    // every long names none; none is cut to a 32-bit number.
    p.list = "4294967797,4294967993,99999999999999999999999";
    EXPECT_EQ(poll(p), std::string(kHead) + "</OVR>");
    EXPECT_EQ(client->marketCount(), before + 2);
    EXPECT_EQ(client->marketFind("test", 777, 1, false), nullptr) << "created";
    EXPECT_NE(client->marketFind("test", 4294967797LL, 1, false), nullptr);
}

}  // namespace

namespace {

// Rows and top rows at the int limits, over a book of prices and amounts
// that are not finite: every reply ends well, under the sanitizers.
TEST_F(EventMarketDataListInput, LadderLimitsAndNonFiniteBook)
{
    addMarket(kMarket);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf, 1e300}) {
        withRunner("11-0", [&](pelkRunners& r) {
            r.set_mLastPriceMatched(bad);
            r.set_mTotalAmountMatched(bad);
            r.bestBackPrice = bad;
            r.backPrices[3.0] = bad;
            r.backPrices[bad] = 5;
            r.layPrices[3.05] = bad;
            r.tradedVolume[3.0] = bad;
            r.backAmountTop10 = bad;
            r.layAmountTop10 = 1;
        });
        for (const int rows : {INT_MIN, -1, 0, 20, INT_MAX})
            for (const int top : {INT_MIN, -1, 0, 349, 350, INT_MAX})
                for (const bool delta : {false, true}) {
                    Poll p;
                    p.delta = delta;
                    p.rows = rows;
                    p.topRow = top;
                    const std::string reply = poll(p);
                    ASSERT_GE(reply.size(), 6U);
                    EXPECT_EQ(reply.substr(reply.size() - 6), "</OVR>");
                    EXPECT_EQ(reply.find("<ErrorCode>0</ErrorCode>"), 5U);
                }
    }
}

}  // namespace
