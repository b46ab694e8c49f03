#include <gtest/gtest.h>

#include <string>

#include "market/market.h"
#include "tests/support/frozen_clock.h"

namespace {

class PriceTextsTest : public ::testing::Test {
protected:
    PriceTextsTest()
    {
        market.runners["1234-0"].selectionId.store("1234-0");
        market.runners["5678-0"].selectionId.store("5678-0");
        market.runners["9999-0"].selectionId.store("9999-0");
    }

    void setText(std::string text) { market.compressedPrices.setSource(text.data(), true); }

    pelkMarket market{1234567, 1};
};

// Nine header fields (id, currency, status, delay, five more), the removed
// runner, then runner records with their price records (price, amount,
// type, depth); the last field of the text is a depth.
const char* const kMarketPrices =
    "1234567~GBP~SUSPENDED~0~a~b~c~d~e~9999-0~"
    ":1234~0~150.5~3.5~0~1~false~0~0~0|3.5~100~L~1~3.6~50~B~1~3.4~1.5~L~2"
    ":5678~1~20~0~0~1~false~0~0~0|4.0~30~B~1";

}  // namespace

TEST_F(PriceTextsTest, MarketPricesFillTheRunners)
{
    FrozenClock frozen(1700000000);
    setText(kMarketPrices);
    EXPECT_EQ(market.parseMarketPrices(), 0);
    EXPECT_EQ(market.marketLock.heldDepth(), 0);

    EXPECT_EQ(market.mCurrencyCode.peek(), "GBP");
    EXPECT_EQ(market.statusCode, 3);
    EXPECT_EQ(market.mMarketStatusString.peek(), "suspended");
    EXPECT_EQ(market.statusChangedAt, 1700000000);
    EXPECT_EQ(market.inPlaySince, 0);
    EXPECT_FALSE(market.firstBook);
    EXPECT_TRUE(market.runners["9999-0"].removed);
    EXPECT_EQ(market.catalogueOrder.at(0), "1234-0");
    EXPECT_EQ(market.catalogueOrder.at(1), "5678-0");
    EXPECT_DOUBLE_EQ(market.totalMatched, 170.5);

    const pelkRunners& first = market.runners["1234-0"];
    EXPECT_EQ(first.mLastPriceMatched.peek(), 3.5);
    EXPECT_EQ(first.backPrices, (pelkRunners::PriceMap{{3.5, 100}}));  // 1.5 is too small
    EXPECT_EQ(first.layPrices, (pelkRunners::PriceMap{{3.6, 50}}));
    EXPECT_EQ(first.bestBackPrice, 3.5);
    EXPECT_EQ(first.bestLayPrice, 3.6);
    EXPECT_DOUBLE_EQ(first.backBookPercent, 100 / 3.5);
    const pelkRunners& second = market.runners["5678-0"];
    EXPECT_EQ(second.layPrices, (pelkRunners::PriceMap{{4.0, 30}}));  // the last record counts
    EXPECT_DOUBLE_EQ(market.backAmountTotal, 100);
    EXPECT_DOUBLE_EQ(market.layAmountTotal, 80);
    EXPECT_EQ(market.backOverround, 0);  // a runner has no back price
    EXPECT_EQ(market.layOverround, 0);   // nor has the removed runner a lay price
}

TEST_F(PriceTextsTest, MarketStatusTable)
{
    const struct {
        const char* status;
        int result;
        int code;
    } cases[] = {
        {"OPEN", 0, 0},      {"INACTIVE", 0, 1}, {"CLOSED", 0, 2},
        {"SUSPENDED", 0, 3}, {"open", -1, 0},    {"WHATEVER", -1, 0},
    };
    for (const auto& c : cases) {
        pelkMarket fresh(1, 1);
        std::string text = std::string("1~GBP~") + c.status + "~0~a~b~c~d~e";
        fresh.compressedPrices.setSource(text.data(), true);
        EXPECT_EQ(fresh.parseMarketPrices(), c.result) << c.status;
        EXPECT_EQ(fresh.statusCode, c.code) << c.status;
        EXPECT_EQ(fresh.marketLock.heldDepth(), 0) << c.status;
    }
    pelkMarket market(1, 1);
    market.statusCode = 7;
    EXPECT_EQ(market.convertMarketStatus(), "unknown");
    EXPECT_EQ(market.mMarketStatusString.peek(), "unknown");
}

TEST_F(PriceTextsTest, AmbiguousRunnerIsRefused)
{
    market.runners["1234-1"].selectionId.store("1234-1");
    setText(kMarketPrices);
    EXPECT_EQ(market.parseMarketPrices(), -1);
    EXPECT_EQ(market.marketLock.heldDepth(), 0);
}

TEST_F(PriceTextsTest, CompletePricesFillTheRunners)
{
    FrozenClock frozen(1700000000);
    market.set_mMarketTime(1699999000);
    market.numberOfWinners = 1;
    // Header: id and delay; no removed runner; one record (key from fields 0
    // and 7), price records of price, back, lay, SP back and SP lay.
    setText("1234567~5~:1234~0~150.5~3.5~0~1~false~0~4.1~4.2~0"
            "|3.5~100~0.0~5~0~3.6~0.0~50~0~7~3.7~1~1.5~0.0~0.0");
    EXPECT_EQ(market.parsePrices(), 0);
    EXPECT_EQ(market.marketLock.heldDepth(), 0);

    EXPECT_EQ(market.mInPlayDelay.peek(), 5);
    EXPECT_EQ(market.inPlaySince, 1699999000);  // in play at the first book
    EXPECT_EQ(market.inPlayText, "true");
    const pelkRunners& runner = market.runners["1234-0"];
    EXPECT_EQ(runner.backPrices, (pelkRunners::PriceMap{{3.5, 100}}));
    EXPECT_EQ(runner.layPrices, (pelkRunners::PriceMap{{3.6, 50}}));  // below 2 skipped
    EXPECT_EQ(runner.spBackStakeTaken, 5);
    EXPECT_EQ(runner.spLayLiabilityTaken, 7);
    EXPECT_EQ(runner.mFarSPPrice.peek(), 4.1);
    EXPECT_EQ(runner.mNearSPPrice.peek(), 4.2);
    EXPECT_EQ(market.bookOrder, market.catalogueOrder);
    EXPECT_EQ(market.bookOrder.at(0), "1234-0");
}

TEST_F(PriceTextsTest, EmptyCompleteTextIsNotRead)
{
    market.totalMatched = 42;
    EXPECT_EQ(market.parsePrices(), 0);
    EXPECT_EQ(market.totalMatched, 42);
}

// "nan" texts make no level: a NaN price cannot key a price map (it would
// take the place of every other price) and a NaN amount is not at least 2.
TEST_F(PriceTextsTest, NotANumberMakesNoLevel)
{
    setText("1234567~0~:1234~0~10~3.5~0~1~false~0~0~0~0"
            "|nan~100~100~0~0~3.5~nan~nan~0~0~3.6~50~60~0~0");
    EXPECT_EQ(market.parsePrices(), 0);
    const pelkRunners& runner = market.runners["1234-0"];
    EXPECT_EQ(runner.backPrices, (pelkRunners::PriceMap{{3.6, 50}}));
    EXPECT_EQ(runner.layPrices, (pelkRunners::PriceMap{{3.6, 60}}));
    EXPECT_EQ(runner.backPriceList, (std::vector<double>{3.6}));
    EXPECT_DOUBLE_EQ(market.backAmountTotal, 50);
    EXPECT_DOUBLE_EQ(market.layAmountTotal, 60);
}
