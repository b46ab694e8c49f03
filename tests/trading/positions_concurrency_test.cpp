// The client's bet-status update inserts bets under betsLock without the
// market lock while the tools tick and the positions run under it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/betfair_ng.h"
#include "market/bet_id.h"
#include "market/tool_settings.h"
#include "tests/trading/trading_fixture.h"
#include "tests/support/temp_home.h"

using namespace trading_test;

// Three threads share one market. The inserter holds only the store's lock, while the ticker and
// the positions thread take the market lock and meet the inserter inside the store. The final
// totals show that no insert was lost or counted twice.
TEST_F(TradingTest, PositionsAndTicksBesideBetInserts)
{
    market.runners["2-0"].selectionId.store("2-0");
    // These entries match the coming bets in runner, price and size, so the threads have both
    // entries and bets to work through. The store keeps pointers into the instructions, so those
    // must stay alive throughout.
    for (int i = 0; i < 20; ++i) {
        auto tool = wantPlacement(i % 2 ? "1-0" : "2-0");
        tool->mInProgress.active = true;
        tool->mInProgress.deadline = kT + 100;
        tool->mInProgress.selectionId = tool->mSelectionId;
        tool->mInProgress.price = 3.0;
        tool->mInProgress.size = 10;
        market.bets->addInProgress(&tool->mInProgress);
    }

    std::atomic<bool> done{false};
    std::thread inserter([&] {
        for (long long id = 1; id <= 2000; ++id) {
            marketBets& store = *market.bets;
            // Held until the last field is written: betCreate has already put the bet in the
            // store, and without the lock another thread could read it half filled.
            store.lock();
            pelkBet& bet = *store.betCreate(id);
            bet.selectionId = id % 2 ? "1-0" : "2-0";
            // Every third bet is a lay, and the matched size runs from 0 to 6. Bet 5 adds 5 to the
            // back total and bet 6 adds 6 to the lay total.
            bet.betType = static_cast<int>(id % 3 == 0);
            bet.price = 3.0;
            bet.size = 10;
            bet.averagePriceMatched = 3.0;
            bet.matchedSize = static_cast<double>(id % 7);
            bet.status = 3;
            store.unlock();
        }
        done = true;
    });
    // One body serves both threads. The market lock is taken afresh on each pass so that the two
    // can alternate, and the ring is emptied after it is released so that queued instructions do
    // not pile up.
    const auto worker = [&](bool ticks) {
        while (!done.load()) {
            market.lock();
            if (ticks)
                ovtrading::checkTools(&market);
            else
                ovtrading::calculatePositions(&market, false);
            market.unlock();
            takeAll(OVOrderRing::place);
        }
    };
    std::thread ticker(worker, true);
    std::thread positions(worker, false);
    // The inserter ends first and sets the flag that lets the other two leave their loops.
    inserter.join();
    ticker.join();
    positions.join();

    market.lock();
    // The passes in the threads may have run before the last insert, so the totals are worked out
    // once more when nothing else is running.
    ovtrading::calculatePositions(&market, true);
    market.unlock();
    // The expected totals repeat the inserter's own rules. They are sums of small whole numbers,
    // which a double holds exactly, so the order of adding does not matter.
    double back = 0;
    double lay = 0;
    for (long long id = 1; id <= 2000; ++id)
        (id % 3 == 0 ? lay : back) += static_cast<double>(id % 7);
    EXPECT_DOUBLE_EQ(market.totalBackStake, back);
    EXPECT_DOUBLE_EQ(market.totalLayStake, lay);
}

// The same beside a browser connection issuing the bet and tool commands on
// a followed market: every command takes the market lock first and the
// store's locks in the one order, while bets are inserted without the
// market lock and the rings are drained as senders do.
TEST(CommandsBesideTicks, CommandsPositionsAndTicksBesideBetInserts)
{
    // There is no fixture here, so the test builds the home directory, clock, sender starter,
    // services and client itself and undoes the global ones at the end.
    TempHome home;
    FrozenClock clock{kT};
    setSenderStarter(&holdRun);
    pelkMarketServices::installExchange(nullptr, nullptr, &minimumStake);
    // Ends any client left from an earlier test, so that instance() starts with a new one.
    pelkBetfairNg::terminate();
    std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    // The market comes back locked, so its runners and ladder can be filled in at once; the unlock
    // below belongs to this call.
    pelkMarket* market = client->marketFind("test", 4321, 1, true);
    for (const char* key : {"1-0", "2-0"})
        market->runners[key].selectionId.store(key);
    market->ladders[0].putRunner("1-0", "One", "");
    // The threads use the plain pointer, and this reference keeps the market alive until they have
    // all been joined.
    std::shared_ptr<pelkMarket> keep = market->keepAlive();
    market->unlock();

    constexpr long long kBets = 1500;
    constexpr int kRounds = 60;
    // Two flags, because the threads stop in stages: the inserter sets the first, the command
    // thread waits for it, and then sets the second to stop the workers.
    std::atomic<bool> inserted{false};
    std::atomic<bool> done{false};
    std::thread inserter([&] {
        for (long long id = 1; id <= kBets; ++id) {
            marketBets& store = *market->bets;
            store.lock();
            pelkBet& bet = *store.betCreate(id);
            bet.selectionId = id % 2 ? "1-0" : "2-0";
            bet.betType = static_cast<int>(id % 3 == 0);
            bet.price = id % 5 ? 3.0 : 2.0;
            bet.size = 10;
            bet.unmatchedSize = 10;
            bet.status = id % 4 ? 4 : 5;
            store.unlock();
        }
        inserted = true;
    });
    const auto worker = [&](bool ticks) {
        while (!done.load()) {
            market->lock();
            if (ticks)
                ovtrading::checkTools(market);
            else
                ovtrading::calculatePositions(market, false);
            market->unlock();
            for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
                takeAll(ring);
        }
    };
    // Runs at least 60 rounds, and goes on for as long as bets are still being inserted, so the
    // commands overlap with the whole of the inserting.
    std::thread commands([&] {
        const std::string m = "4321";
        OVStopEntry stopEntry;
        stopEntry.setRunner("all");
        OVAutoHedge hedge;
        hedge.setRunner("");
        OVOCO oco;
        oco.setRunner("2-0");
        OVTickOffset tickOffset;
        tickOffset.setActive(true);
        for (int round = 0; round < kRounds || !inserted.load(); ++round) {
            // Walks through ids 1 to 1500 and starts again: round 0 gives 1, round 1499 gives
            // 1500, round 1500 gives 1. A command may come before its bet exists, so a missing bet
            // is exercised as well as a present one.
            const std::string bet = betIdToString(1 + round % kBets);
            ovtrading::repriceBet(m, "1", bet, "2.2", "12");
            ovtrading::nudgeBackLayBet(m, "1", bet, "3");
            ovtrading::lockBet(m, "1", bet, round % 2 == 0);
            ovtrading::movePriceBets(m, "1", "1-0", "back", "3.0", "3.05");
            ovtrading::cancelBet(m, "1", bet);
            ovtrading::cancelBet(m, "1", "L" + std::to_string(round));
            // Every third round leaves the runner empty, the others name one.
            ovtrading::cancelPriceBets(m, "1", round % 3 ? "1-0" : "", "both", "0");
            ovtrading::setStopEntry("1", m, stopEntry);
            ovtrading::setAutoHedge("1", m, hedge);
            ovtrading::setOco("1", m, oco);
            ovtrading::setTickOffset("1", m, tickOffset);
            // Unlike the commands above, this call works on a market its caller has already
            // locked.
            market->lock();
            pelkBetTools tool;
            tool.mSelectionId = "1-0";
            tool.mPrice = 3.0;
            tool.mStake = 10;
            ovtrading::applyTickOffsetTool(market, &tool, round % 2 == 0);
            market->unlock();
        }
        done = true;
    });
    std::thread ticker(worker, true);
    std::thread positions(worker, false);
    inserter.join();
    commands.join();
    ticker.join();
    positions.join();

    // The instructions and rings are cleared before the last positions pass, so nothing made by
    // the commands is still waiting at teardown.
    market->cancelTools();
    for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
        takeAll(ring);
    market->lock();
    ovtrading::calculatePositions(market, true);
    market->unlock();
    // Exactly the inserted bets remain: the commands neither removed one nor created another for
    // an id they did not find.
    EXPECT_EQ(market->bets->betsById.size(), static_cast<std::size_t>(kBets));
    // The market reference and the client go first; the sender starter and the services they may
    // still call are taken away only afterwards.
    keep.reset();
    client.reset();
    pelkBetfairNg::terminate();
    setSenderStarter(nullptr);
    pelkMarketServices::uninstallAll();
}
