#pragma once
// Two markets built and changed alike, one of which loses its kept ladder
// texts before every poll: the twin tests hold their ladder replies equal
// byte for byte. Three runners; slots 0 and 1 on the first (two windows on
// one runner), slot 2 on the second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"

inline constexpr const char* kLadderTwinKeys[] = {"11-0", "22-0", "33-0"};

inline double ladderTwinPriceAt(int index) { return *ladderPrices::shared().getOdds(index); }

class LadderTwinTest : public ViewsTest {
protected:
    LadderTwinTest(long long kept, long long fresh)
        : numbers{kept, fresh}
    {
    }

    void SetUp() override
    {
        ViewsTest::SetUp();
        ovviews::ladderSleep = [](int) {};
        ovviews::ladderBuildThrows = false;
        ViewsApp::setTrainingFlag(false);
        for (long long number : numbers) {
            pelkMarket* market = follow(number);
            ASSERT_NE(market, nullptr);
            openRace(*market, kLadderTwinKeys);
            markets.push_back(market);
            put(number, 0, kLadderTwinKeys[0]);
            put(number, 1, kLadderTwinKeys[0]);
            put(number, 2, kLadderTwinKeys[1]);
        }
    }
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        gBetSimulator = false;
        for (pelkMarket* market : markets) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    static void put(long long number, int slot, const std::string& key)
    {
        std::string market = std::to_string(number);
        std::string exchangeId = "1";
        std::string selection = key;
        ovviews::addLadder(market, exchangeId, selection, slot);
    }

    // One change, the same on both markets.
    template <typename Change>
    void change(Change&& apply)
    {
        for (pelkMarket* market : markets)
            apply(*market);
    }

    // The kept market's reply; the second market loses its kept texts
    // first, and its reply must be the same.
    std::string poll(int rows, std::string* tops, bool delta, const std::string& hedge, int step)
    {
        markets[1]->ladderTextMemo.reset();
        std::string status[2];
        std::string body[2];
        for (int m = 0; m < 2; ++m) {
            std::string copy[6];
            for (int s = 0; s < 6; ++s)
                copy[s] = tops[s];
            body[m] = ovviews::getLadderPricesXML(markets[static_cast<size_t>(m)], rows, hedge,
                                                  copy, status[m], delta);
        }
        EXPECT_EQ(body[0], body[1]) << "step " << step;
        return body[0];
    }

    const long long numbers[2];
    std::vector<pelkMarket*> markets;
};
