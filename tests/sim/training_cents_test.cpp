// Training money is compared in whole cents: a bet whose worst case is
// exactly the wallet is taken, and leaves it at 0.
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using TrainingCents = SimTest;

TEST_F(TrainingCents, AWorstCaseOfExactlyTheWalletIsTaken)
{
    struct Bet {
        const char* runner;
        int side;
        double price;
        double stake;
    };
    const struct {
        const char* name;
        double wallet;
        std::vector<Bet> bets;
        pelkOrderStatus lastStatus;  // the last bet's place status
        double after;
    } rows[] = {
        {"wallet 1.00, lay 10 at 1.10", 1.00, {{"11-0", kLay, 1.10, 10}}, pelkOrderStatus::done, 0},
        {"wallet 0.50, lay 5 at 1.10", 0.50, {{"11-0", kLay, 1.10, 5}}, pelkOrderStatus::done, 0},
        {"wallet 0.30, backs 0.10 and 0.20 on two runners",
         0.30,
         {{"11-0", kBack, 3.0, 0.10}, {"12-0", kBack, 3.0, 0.20}},
         pelkOrderStatus::done,
         0},
        {"wallet 0.99, lay 10 at 1.10",
         0.99,
         {{"11-0", kLay, 1.10, 10}},
         pelkOrderStatus::failed,
         0.99},
        // Far past the cents a double holds: charged, never cut to that range.
        {"wallet 10^17, back 1 at 3.0",
         1e17,
         {{"11-0", kBack, 3.0, 1}},
         pelkOrderStatus::done,
         1e17 - 1},
        {"wallet 5 x 10^16, lay 10^15 at 1000",
         5e16,
         {{"11-0", kLay, 1000, 1e15}},
         pelkOrderStatus::failed,
         5e16},
    };
    int marketId = 610;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeMarket(++marketId, {"11-0", "12-0", "13-0"});
        simTestWallet::set(row.wallet);
        pelkOrderStatus status = pelkOrderStatus::none;
        for (const Bet& bet : row.bets)
            status = place(marketId, bet.runner, bet.side, bet.price, bet.stake)->mPlaceStatus;
        EXPECT_EQ(status, row.lastStatus);
        EXPECT_EQ(wallet(), row.after);
    }
}

}  // namespace
