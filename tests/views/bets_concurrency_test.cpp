// The bets views on one thread while the tools tick runs on another and a
// bet-status writer (betsLock only, no market lock, as the exchange
// client's update) changes the store on a third.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "market/bet_tools.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "trading/tools_tick.h"
#include "views/market_views.h"

namespace {

// One thread rewrites bets under betsLock, a second runs checkTools under the market lock, and the
// test's own thread asks for the bets view and a ladder's bets a hundred times. Inside the loop
// just the opening of the bets reply is checked; whether a whole reply parses is checked once both
// threads have been joined.
constexpr int kMarket = 7103;

// One bet-status update: a bet created or rewritten under betsLock alone.
void writeOne(marketBets& store, long long id)
{
    pelkLockHold bets(store.betsLock);
    // The fields follow from the id, so a later lap writes the same figures again: id 8 is a back
    // bet on 22-0 at 2.1 with 2 matched, hence status 5.
    pelkBet& bet = *store.betCreate(id);
    bet.apiCalls = pelkBet::kOwnBetMark;
    bet.selectionId = id % 2 ? "11-0" : "22-0";
    bet.betType = static_cast<int>(id % 2);
    bet.price = 2.0 + static_cast<double>(id % 7) / 10;
    bet.unmatchedSize = 5;
    bet.matchedSize = static_cast<double>(id % 3);
    bet.averagePriceMatched = bet.price;
    bet.status = bet.matchedSize > 0 ? 5 : 4;
    // The time list can hold the same bet more than once. Ids start at 1, so a stored date is not
    // zero and a rewritten bet gets no second entry.
    if (bet.matchedSize > 0 && bet.matchedDate == 0) {
        bet.matchedDate = static_cast<time_t>(id);
        store.matchesByTime.emplace(bet.matchedDate, id);
    }
}

class BetsConcurrency : public ViewsTest {};

TEST_F(BetsConcurrency, ViewsToolsTickAndBetStatusWriter)
{
    pelkMarket* market = follow(kMarket);
    ASSERT_NE(market, nullptr);
    market->set_mName("Race 1");
    market->numberOfWinners = 1;
    market->inPlayText = "false";
    market->displayOrder = {{0, "11-0"}, {1, "22-0"}};
    market->runners["11-0"].name.store("Alpha");
    market->runners["22-0"].name.store("Beta");
    for (int i = 0; i < 4; ++i) {
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = i % 2 ? "11-0" : "22-0";
        tool->mTimedBet = true;  // waits for its time: stays attached
        tool->mTimerSeconds = 3600;
        tool->mTimerTime = kNow + 3600;
        tool->mStake = 2;
        tool->mPrice = 3;
        market->addTool(tool);
    }
    pelkLadder& ladder = market->ladders[0];
    ladder.putRunner("11-0", "Alpha", "");
    // The threads reach the market through this shared pointer after the hold taken by follow is
    // given up.
    std::shared_ptr<pelkMarket> hold = market->keepAlive();
    // The ticker takes the market lock for itself and would wait for as long as this thread kept
    // it.
    market->unlock();

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        long long id = 1;
        while (!stop.load()) {
            writeOne(*hold->bets, id);
            // Ids run from 1 to 200 and start again, since 200 % 200 + 1 is 1, so the store stops
            // growing after the first lap.
            id = id % 200 + 1;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread ticker([&] {
        while (!stop.load()) {
            hold->lock();
            ovtrading::checkTools(hold.get());
            hold->unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    for (int i = 0; i < 100; ++i) {
        // With no market passed, the view looks it up by number, so this call is made without a
        // hold of the market.
        const std::string bets = ovviews::getBets(std::to_string(kMarket), "1", nullptr);
        EXPECT_EQ(bets.rfind("<OVR><ErrorCode>0</ErrorCode>", 0), 0u);
        hold->lock();
        // Even rounds ask for a delta and odd ones for the full text. The ladder keeps what it
        // sent last, so it is used under the market lock.
        ovviews::getLadderBets(hold.get(), &ladder, i % 2 == 0);
        hold->unlock();
    }
    stop = true;
    writer.join();
    ticker.join();

    hold->lock();
    EXPECT_TRUE(parses("<r>" + ovviews::getBets("", "", hold.get()) + "</r>"));
    // The timed tools were set an hour ahead and are still attached, so they are dropped here
    // under the lock.
    hold->cancelTools();
    hold->unlock();
}

}  // namespace
