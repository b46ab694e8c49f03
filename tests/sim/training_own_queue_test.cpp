// The user's own waiting bets queue behind each other in the order placed,
// and one traded amount fills them once in all: never more than what went
// beyond the others' queue.
#include <string>
#include <tuple>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using TrainingOwnQueue = SimTest;

TEST_F(TrainingOwnQueue, OneTradedAmountFillsTheUsersBetsOnceInPlacementOrder)
{
    struct Bet {
        double price;
        double stake;
        double filled;  // after the trade
    };
    const struct {
        const char* name;
        double ahead;  // the others' money to lay at 3.0
        std::vector<Bet> bets;
        double tradedAt;
        double traded;
    } rows[] = {
        {"backs 10 and 5 at 3.0, 20 ahead, 30 traded", 20, {{3.0, 10, 10}, {3.0, 5, 0}}, 3.0, 30},
        {"backs 10 and 10 at 3.0, none ahead, 10 traded",
         0,
         {{3.0, 10, 10}, {3.0, 10, 0}},
         3.0,
         10},
        {"backs 10 at 3.0 and 3.05, 10 traded at 3.05",
         0,
         {{3.0, 10, 10}, {3.05, 10, 0}},
         3.05,
         10},
    };
    int marketId = 600;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeMarket(++marketId, {"11-0", "12-0", "13-0"});
        // Nothing to back above the prices: every back waits.
        const PriceMap lay = row.ahead > 0 ? PriceMap{{3.0, row.ahead}} : PriceMap{};
        setBook(marketId, "11-0", {{2.98, 100}}, lay);
        std::vector<long long> ids;
        for (const Bet& bet : row.bets) {
            auto placed = place(marketId, "11-0", kBack, bet.price, bet.stake);
            ASSERT_EQ(placed->mPlaceStatus, pelkOrderStatus::done);
            ids.push_back(placed->mPlacedBetId);
        }
        pass(marketId);
        setBook(marketId, "11-0", {{2.98, 100}}, lay, {{row.tradedAt, row.traded}});
        pass(marketId);
        for (size_t i = 0; i < row.bets.size(); ++i)
            EXPECT_EQ(bet(marketId, ids[i])->mSizeMatched, row.bets[i].filled) << "bet " << i;
    }
}

// The later bet fills once the earlier one at its price is full, from what
// trades after it.
TEST_F(TrainingOwnQueue, TheLaterBetAtThePriceFillsAfterTheEarlierOne)
{
    makeMarket(kMarket, {"11-0", "12-0", "13-0"});
    setBook(kMarket, "11-0", {{2.98, 100}}, {{3.0, 20}});
    const long long first = place(kMarket, "11-0", kBack, 3.0, 10)->mPlacedBetId;
    const long long second = place(kMarket, "11-0", kBack, 3.0, 5)->mPlacedBetId;
    pass(kMarket);
    for (const auto& [traded, firstFilled, secondFilled] :
         std::vector<std::tuple<double, double, double>>{{25, 5, 0}, {32, 10, 2}, {40, 10, 5}}) {
        SCOPED_TRACE(traded);
        setBook(kMarket, "11-0", {{2.98, 100}}, {{3.0, 20}}, {{3.0, traded}});
        pass(kMarket);
        EXPECT_EQ(bet(kMarket, first)->mSizeMatched, firstFilled);
        EXPECT_EQ(bet(kMarket, second)->mSizeMatched, secondFilled);
    }
}

}  // namespace
