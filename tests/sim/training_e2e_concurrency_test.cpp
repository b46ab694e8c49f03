// Training mode end to end against scripted books of the test exchange:
// placements through the exchange client's order entry, every poll a book
// copy and a status pass, settlement through the client's history request,
// and the logout. The figures are those a user would see in the store and
// the wallet; the fixture checks that no order reached the exchange.
#include "tests/sim/training_e2e_fixture.h"

using TrainingMode = TrainingE2E;

// A back at 3.0 joins behind the 50 already offered there. The 5 traded next would leave 45 ahead,
// but only 12 still stand at the price, so the queue drops to 12. Without that cut the following
// 15 traded would only shorten the queue and match nothing.
TEST_F(TrainingMode, QueueAheadIsCutToWhatStandsAtThePrice)
{
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 50}}, {{3.0, 200}})));
    poll(soccer);
    pelkBetTools* back = place(soccer, 11, kBack, 3.0, 10);
    ASSERT_EQ(back->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(back->mPlacedBetId, 1);
    // In the store's records 4 is a bet waiting with nothing matched, 5 one partly matched and 3
    // one fully matched.
    EXPECT_EQ(record(soccer, 1).status, 4);
    EXPECT_EQ(wallet(), 90);

    // 12 left at 3.0 (no published stake in the book yet), 5 traded.
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 12}}, {{3.0, 205}})));
    poll(soccer);
    EXPECT_EQ(offered(soccer, "11-0", true, 3.0), 12);
    EXPECT_EQ(simulated(kSoccer, 1)->mQueueAhead, 12);
    EXPECT_EQ(record(soccer, 1).status, 4);
    EXPECT_EQ(record(soccer, 1).matchedSize, 0);

    // 15 more traded: 12 ahead, then 3 for the bet.
    script(kSoccer, withOthers(runner(11, {{2.98, 100}}, {{3.0, 12}}, {{3.0, 220}})));
    poll(soccer);
    const pelkBet bet = record(soccer, 1);
    EXPECT_EQ(bet.status, 5);
    EXPECT_EQ(bet.matchedSize, 3);
    EXPECT_EQ(bet.unmatchedSize, 7);
    EXPECT_EQ(bet.averagePriceMatched, 3.0);
    // Matching part of a back leaves its worst case alone: 3 matched and 7 waiting still risk the
    // stake of 10.
    EXPECT_EQ(wallet(), 90);
}

// The lay at 4.0 reserves 10 x (4.0 - 1) = 30 and waits, since the nearest money to lay is at 4.1.
// Once 15 appears at 3.95, below its price, it is matched whole. As a waiting bet it gets its own
// price, 4.0 and not 3.95, so the wallet stays at 70.
TEST_F(TrainingMode, LayMoneyBeyondTheLayPriceMatchesItWhole)
{
    script(kSoccer, {runner(11, {}, {}, {}), runner(12, {{3.85, 40}}, {{4.1, 40}}, {}),
                     runner(13, {}, {}, {})});
    poll(soccer);
    pelkBetTools* lay = place(soccer, 12, kLay, 4.0, 10);
    ASSERT_EQ(lay->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(lay->mPlacedSizeMatched, 0);
    EXPECT_EQ(wallet(), 70);
    poll(soccer);
    EXPECT_EQ(record(soccer, lay->mPlacedBetId).status, 4);

    script(kSoccer, {runner(11, {}, {}, {}), runner(12, {{3.85, 40}}, {{3.95, 15}, {4.1, 40}}, {}),
                     runner(13, {}, {}, {})});
    poll(soccer);
    const pelkBet bet = record(soccer, lay->mPlacedBetId);
    EXPECT_EQ(bet.status, 3);
    EXPECT_EQ(bet.matchedSize, 10);
    EXPECT_EQ(bet.averagePriceMatched, 4.0);
    EXPECT_EQ(wallet(), 70);
}

TEST_F(TrainingMode, GoingInPlayLapsesWhatDoesNotPersist)
{
    // 5.0 lies between 4.5 and 5.5, so neither back can match, and the two reserve 20 together.
    script(kSoccer, withOthers(runner(11, {{4.5, 20}}, {{5.5, 20}}, {})));
    poll(soccer);
    pelkBetTools* lapse = place(soccer, 11, kBack, 5.0, 10, kLapse);
    pelkBetTools* persist = place(soccer, 11, kBack, 5.0, 10, kPersist);
    ASSERT_EQ(lapse->mPlaceStatus, pelkOrderStatus::done);
    ASSERT_EQ(persist->mPlaceStatus, pelkOrderStatus::done);
    poll(soccer);
    EXPECT_EQ(record(soccer, lapse->mPlacedBetId).status, 4);
    EXPECT_EQ(record(soccer, persist->mPlacedBetId).status, 4);

    // The ladders are unchanged, so only the turn in play can account for the first bet's new
    // status.
    script(kSoccer, withOthers(runner(11, {{4.5, 20}}, {{5.5, 20}}, {})),
           R"("inplay":true,"betDelay":1)");
    poll(soccer);
    EXPECT_EQ(record(soccer, lapse->mPlacedBetId).status, 2);
    EXPECT_EQ(record(soccer, persist->mPlacedBetId).status, 4);
    // The lapsed bet's reserve comes back with the next position.
    EXPECT_EQ(wallet(), 90);
}

// The back at 2.98 meets 100 already on offer at 3.0 and is filled at once at that better price,
// so its win pays 10 x 2 = 20. The lay at 2.0 never matches and leaves no record after settlement.
// The wallet goes from 80 to 120: the 20 reserved comes back and the profit of 20 is added.
TEST_F(TrainingMode, ClosedMarketSettlesIntoTheStoreAndTheWallet)
{
    script(kSoccer, withOthers(runner(11, {{3.0, 100}}, {}, {})));
    poll(soccer);
    pelkBetTools* back = place(soccer, 11, kBack, 2.98, 10);
    ASSERT_EQ(back->mPlacedBetId, 1);
    EXPECT_EQ(back->mPlacedSizeMatched, 10);
    EXPECT_EQ(back->mPlacedAvgPrice, 3.0);
    pelkBetTools* lay = place(soccer, 12, kLay, 2.0, 10);
    ASSERT_EQ(lay->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(lay->mPlacedSizeMatched, 0);
    // If runner 12 won, the back would lose 10 and the lay, if matched, another 10, so 20 is
    // reserved.
    EXPECT_EQ(wallet(), 80);
    poll(soccer);
    EXPECT_EQ(records(soccer), 2u);

    script(kSoccer,
           {runner(11, {}, {}, {}, "WINNER"), runner(12, {}, {}, {}, "LOSER"),
            runner(13, {}, {}, {}, "LOSER")},
           R"("status":"CLOSED")");
    // The poll brings in the closed status and the runners' results, which the history request
    // then settles by.
    poll(soccer);
    ASSERT_EQ(client->getBetHistory(soccer), 0);

    EXPECT_EQ(records(soccer), 1u);
    const pelkBet settled = record(soccer, 1);
    EXPECT_EQ(settled.status, 7);
    EXPECT_EQ(settled.settledProfit, 20);
    EXPECT_EQ(settled.settledResult, 20);
    EXPECT_EQ(settled.profitIfWin, 20);
    EXPECT_EQ(settled.matchedSize, 10);
    // A status of -1 means that the store holds no record for the id.
    EXPECT_EQ(record(soccer, lay->mPlacedBetId).status, -1);
    EXPECT_EQ(wallet(), 120);
    pelkLockHold hold(soccer->marketLock, "e2e");
    EXPECT_TRUE(soccer->betHistoryComplete);
}

// Adds a market of its own with four runners and two winners, so two lays on different runners can
// both lose. It starts with empty ladders, which keeps the lays waiting until a test offers money
// through book.
class TwoWinners : public TrainingE2E {
protected:
    void SetUp() override
    {
        TrainingE2E::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before the exchange is used.
        if (HasFatalFailure())
            return;
        ASSERT_NE(
            exchange
                .markets(R"({"load":[{"marketId":"1.910","catalogue":{"marketName":"Top 2",)"
                         R"("eventType":{"id":"1","name":"Soccer"},)"
                         R"("runners":[{"selectionId":21},{"selectionId":22},{"selectionId":23},)"
                         R"({"selectionId":24}]},"book":{"numberOfWinners":2}}]})")
                .find("1.910"),
            std::string::npos);
        market = follow(kTwoWinners);
        ASSERT_NE(market, nullptr);
        book(0);
        poll(market);
    }

    // Runners 21 and 22 with `layMoney` at 2.98 (none when 0).
    void book(double layMoney, const std::string& members = "",
              const std::vector<std::string>& statuses = {"ACTIVE", "ACTIVE", "ACTIVE", "ACTIVE"})
    {
        // 2.98 is just below the 3.0 at which the tests lay, so any money given here matches those
        // bets.
        const Ladder toLay = layMoney > 0 ? Ladder{{2.98, layMoney}} : Ladder{};
        script(kTwoWinners,
               {runner(21, {}, toLay, {}, statuses[0]), runner(22, {}, toLay, {}, statuses[1]),
                runner(23, {}, {}, {}, statuses[2]), runner(24, {}, {}, {}, statuses[3])},
               members);
    }

    pelkMarket* market = nullptr;
};

// Each lay risks 10 x 2 = 20. With two winners both can lose, so the reserves add up to 40; with a
// single winner only one of them could. At settlement the reserved 40 becomes the loss, and the
// wallet must stay at 60 rather than be charged again.
TEST_F(TwoWinners, BothWinnersOfTheLaysAreChargedOnce)
{
    pelkBetTools* first = place(market, 21, kLay, 3.0, 10);
    ASSERT_EQ(first->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 80);
    pelkBetTools* second = place(market, 22, kLay, 3.0, 10);
    ASSERT_EQ(second->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 60);

    book(50);
    poll(market);
    for (const pelkBetTools* lay : {first, second}) {
        const pelkBet bet = record(market, lay->mPlacedBetId);
        EXPECT_EQ(bet.status, 3);
        EXPECT_EQ(bet.matchedSize, 10);
        EXPECT_EQ(bet.averagePriceMatched, 3.0);
    }

    book(0, R"("status":"CLOSED")", {"WINNER", "WINNER", "LOSER", "LOSER"});
    poll(market);
    ASSERT_EQ(client->getBetHistory(market), 0);
    EXPECT_EQ(records(market), 2u);
    for (const pelkBetTools* lay : {first, second})
        EXPECT_EQ(record(market, lay->mPlacedBetId).settledProfit, -20);
    EXPECT_EQ(wallet(), 60);
}

// The first lay takes 20 of the 30. The second needs another 20 with 10 left, so it is refused and
// the wallet does not move.
TEST_F(TwoWinners, LayBeyondTheWalletIsRefused)
{
    simTestWallet::set(30);
    ASSERT_EQ(place(market, 21, kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 10);
    pelkBetTools* refused = place(market, 22, kLay, 3.0, 10);
    EXPECT_EQ(refused->mPlaceStatus, pelkOrderStatus::failed);
    poll(market);
    // The refused bet keeps its id and shows as refused.
    EXPECT_EQ(record(market, 2).status, 1);
    EXPECT_EQ(wallet(), 10);
}

// The lay's reserve of 20 returns only when the live market is destroyed, which ends its simulated
// market too. Logout, release of the client and termination therefore come first, and the wallet
// reaching 100 shows that the market has been freed.
TEST_F(TrainingMode, LogoutGivesTheReserveBack)
{
    script(kSoccer, withOthers(runner(11, {}, {}, {})));
    poll(soccer);
    ASSERT_EQ(place(soccer, 11, kLay, 3.0, 10)->mPlaceStatus, pelkOrderStatus::done);
    EXPECT_EQ(wallet(), 80);

    ASSERT_EQ(client->logout(), 0);
    // Cleared before the client goes, since the market it points to does not outlive the reaping
    // below.
    soccer = nullptr;
    client.reset();
    pelkBetfairNg::terminate();
    // The ended client's markets are freed by the next reaping.
    EXPECT_TRUE(eventually([] {
        ngMarketRetirement::reap();
        return wallet() == 100;
    })) << wallet();
}
