// A suspended horse-racing book: the ladders keep what the last open book
// and its cross-matched offers made them, read after read, and the next
// open book makes them afresh.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "exchange/betfair_ng.h"
#include "tests/exchange/prices_book_fixture.h"

namespace {

using PricesSuspended = PricesBookTest;

std::string book(const std::string& status)
{
    return R"({"marketId":"1.777001","status":")" + status
           + R"(","numberOfWinners":1,"runners":[)"
             R"({"selectionId":11,"ex":{"availableToBack":[{"price":1.5,"size":100}],"availableToLay":[{"price":1.52,"size":100}]}},)"
             R"({"selectionId":12,"ex":{"availableToBack":[{"price":2.9,"size":100}],"availableToLay":[{"price":3.2,"size":100}]}}]})";
}

struct Ladders {
    pelkRunners::PriceMap back, lay;
    bool operator==(const Ladders&) const = default;
};

TEST_F(PricesSuspended, LaddersKeepTheirLastContentsWithTheCrossOffersAddedOnce)
{
    market->eventTypeId = 7;
    market->runners.erase("13-0");  // a runner without prices leaves no cross price
    const auto ladders = [&] {
        std::map<std::string, Ladders> all;
        for (const auto& [key, runner] : market->runners)
            all[key] = {runner.backPrices, runner.layPrices};
        return all;
    };

    publish(book("OPEN"));
    ASSERT_EQ(copy(), 0);
    const std::map<std::string, Ladders> open = ladders();
    // The book's own offers and at least one cross-matched offer.
    ASSERT_EQ(open.at("11-0").back.size(), 2u);
    EXPECT_EQ(open.at("11-0").back.at(1.5), 100);

    publish(book("SUSPENDED"));
    for (int read = 0; read < 8; ++read) {
        SCOPED_TRACE(read);
        ASSERT_EQ(copy(), 0);
        EXPECT_EQ(market->statusCode, 3);
        EXPECT_EQ(ladders(), open);
    }

    publish(book("OPEN"));
    ASSERT_EQ(copy(), 0);
    EXPECT_EQ(market->statusCode, 0);
    EXPECT_EQ(ladders(), open);
}

}  // namespace
