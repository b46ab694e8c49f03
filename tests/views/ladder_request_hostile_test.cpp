// The ladder request's keyed look-up against a market that goes while the
// request waits for fresh prices: replaced under the same key at the first
// or a later turn, the reply is the new market's, never the old one's.
#include <gtest/gtest.h>

#include <string>

#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

constexpr long long kReplacedMarket = 7191;

pelkBetfairNg* gReplacingClient = nullptr;
int gReplaceAtTurn = 0;
int gTurn = 0;

void fill(pelkMarket& market, const char* state)
{
    market.set_mName("Race");
    market.set_mCurrencyCode("");
    market.set_mMarketStatusString(state);
    market.inPlayText = "true";
    market.numberOfWinners = 1;
    market.runners["11-0"].name.store("Alpha");
    market.displayOrder[0] = "11-0";
}

// The test's pause: at the chosen turn the market is deleted and a new
// one of the same key, with fresh prices, takes its place.
void replaceMarket(int)
{
    if (++gTurn != gReplaceAtTurn)
        return;
    if (pelkMarket* old = gReplacingClient->marketFind("test", kReplacedMarket, 1, false)) {
        gReplacingClient->marketDelete(old);
        old->unlock();
    }
    pelkMarket* made = gReplacingClient->marketFind("test", kReplacedMarket, 1, true);
    ASSERT_NE(made, nullptr);
    fill(*made, "suspended");
    made->freshPrices = true;
    made->unlock();
}

class LadderRequestHostile : public ViewsTest {
protected:
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        ViewsTest::TearDown();
    }
};

TEST_F(LadderRequestHostile, AMarketReplacedWhileTheRequestWaitsAnswersForTheNewOne)
{
    for (int turn : {1, 2, 9}) {
        pelkMarket* market = follow(kReplacedMarket);
        ASSERT_NE(market, nullptr);
        fill(*market, "open");
        market->freshPrices = false;
        market->unlock();
        gReplacingClient = client.get();
        gReplaceAtTurn = turn;
        gTurn = 0;
        ovviews::ladderSleep = &replaceMarket;
        std::string uniqueId = "tab";
        std::string tops[6];
        const std::string reply =
            ovviews::getLadderPrices(kReplacedMarket, 1, 20, "", tops, false, uniqueId);
        EXPECT_NE(reply.find("<marketState>suspended</marketState>"), std::string::npos)
            << "turn " << turn << ": " << reply;
        EXPECT_EQ(reply.find("<marketState>open</marketState>"), std::string::npos) << turn;
        EXPECT_EQ(gTurn, turn) << "fresh prices end the wait";
        if (pelkMarket* left = client->marketFind("test", kReplacedMarket, 1, false)) {
            client->marketDelete(left);
            left->unlock();
        }
    }
}

}  // namespace
