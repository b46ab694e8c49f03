// The event poll's one look at the bets while other threads change them:
// the ladder runner's bets stand twice in a full reply's event ladder (the
// runner's own text, then the ladder's), and both must be of one state of
// the store, however the bets change meanwhile. Beside the polls and the
// market's ladder and grid views: a writer that changes, matches and
// retires bets under betsLock alone (as the exchange client's update
// does), the training simulator placing bets and copying them into the
// store, books copied with the simulated amounts added and taken back, and
// the mode switched. Run under ThreadSanitizer: no report, no deadlock,
// every reply well formed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "market/bet_tools.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/event_market_data_fixture.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"

namespace {

class EventMarketDataBetsConcurrency : public EventPollTest {
protected:
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        ViewsApp::switchTraining(*client, false);
        EventPollTest::TearDown();
    }
};

// Every "<betsUnmatched>..</totalUnmatchedLay>" block of the reply's event
// ladder, in order.
std::vector<std::string> ladderBetBlocks(const std::string& reply)
{
    std::vector<std::string> blocks;
    const size_t ladder = reply.find("<gsmLadder>");
    if (ladder == std::string::npos)
        return blocks;
    const size_t end = reply.find("</gsmLadder>", ladder);
    constexpr std::string_view kClose = "</totalUnmatchedLay>";
    for (size_t at = reply.find("<betsUnmatched>", ladder); at < end;
         at = reply.find("<betsUnmatched>", at)) {
        const size_t close = reply.find(kClose, at);
        if (close == std::string::npos || close > end)
            break;
        blocks.push_back(reply.substr(at, close + kClose.size() - at));
        at = close;
    }
    return blocks;
}

// A book of the two runners, its prices moving with `round`.
ngMarketBook book(int round)
{
    ngMarketBook made;
    made.marketId = "1." + std::to_string(501);
    made.status = "OPEN";
    made.numberOfWinners = 1;
    for (int r = 0; r < 2; ++r) {
        ngRunner runner;
        runner.selectionId = 11 * (r + 1);
        runner.status = "ACTIVE";
        const double best = 2.0 + 0.02 * ((round + r) % 5);
        for (int level = 0; level < 4; ++level) {
            runner.ex.availableToBack.push_back({true, best - 0.02 * level, 10.0 + level});
            runner.ex.availableToLay.push_back({true, best + 0.02 * (level + 1), 12.0 + level});
        }
        runner.ex.tradedVolume.push_back({true, best, 100.0 + round});
        made.runners.push_back(std::move(runner));
    }
    return made;
}

TEST_F(EventMarketDataBetsConcurrency, AFullReplyShowsTheLadderRunnersBetsOfOneState)
{
    addMarket(kMarket);
    with(kMarket, [&](pelkMarket& m) {
        m.ladders[0].putRunner("11-0", "Alpha", "");
        for (int i = 0; i < 4; ++i) {
            pelkBet& bet = *m.betCreate(9000 + i);
            bet.selectionId = i % 2 ? "22-0" : "11-0";
            bet.price = 3.0 + 0.1 * i;
            bet.size = 4;
            bet.unmatchedSize = 4;
            bet.status = 4;
            bet.refreshed = true;
            bet.apiCalls = pelkBet::kOwnBetMark;
        }
    });
    std::shared_ptr<pelkMarket> held;
    with(kMarket, [&](pelkMarket& m) { held = m.keepAlive(); });
    ASSERT_TRUE(held);
    ViewsApp::setWallet(100000);

    std::atomic<bool> stop{false};
    std::atomic<int> malformed{0};
    std::atomic<int> torn{0};
    std::atomic<int> fullPolls{0};
    std::atomic<int> compared{0};
    std::string tornReply;
    std::vector<std::thread> threads;
    // Two windows on the one market, mostly full replies.
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            Poll p;
            p.uniqueId = w == 0 ? "A" : "B";
            p.hedge = w == 0 ? "H" : "";
            for (int i = 0; !stop.load(); ++i) {
                p.delta = i % 5 == 4;
                const std::string reply = poll(p);
                if (!parses(reply))
                    ++malformed;
                if (p.delta)
                    continue;
                ++fullPolls;
                const std::vector<std::string> blocks = ladderBetBlocks(reply);
                if (blocks.size() != 2)
                    continue;
                ++compared;
                if (blocks[0] != blocks[1] && torn.fetch_add(1) == 0)
                    tornReply = reply;
            }
        });
    // The market's other views, which walk the same ladders and bets.
    ovviews::ladderSleep = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    threads.emplace_back([&] {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string uniqueId = "C";
        for (int i = 0; !stop.load(); ++i) {
            const std::string ladder =
                ovviews::getLadderPrices(kMarket, 1, 20, "P", tops, i % 3 != 0, uniqueId);
            const std::string grid =
                ovviews::getMarketPrices(std::to_string(kMarket), "1", i % 2 != 0, "C");
            if (!parses(ladder) || !parses(grid))
                ++malformed;
        }
    });
    // The exchange client's side: bets changed, matched, made and retired
    // under betsLock alone.
    threads.emplace_back([&] {
        marketBets& store = *held->bets;
        for (long long round = 0; !stop.load(); ++round) {
            pelkLockHold bets(store.betsLock);
            pelkBet* bet = store.betCreate(9000 + round % 6);
            bet->selectionId = "11-0";
            bet->price = 3.0 + 0.01 * static_cast<double>(round % 50);
            bet->size = 4;
            bet->refreshed = true;
            bet->apiCalls = pelkBet::kOwnBetMark;
            if (round % 3 == 0) {
                bet->status = 5;
                bet->matchedSize = 4;
                bet->unmatchedSize = 0;
                bet->averagePriceMatched = bet->price;
                store.matchesByTime.emplace(kNow + round % 7, bet->betId);
            } else {
                bet->status = 4;
                bet->unmatchedSize = 1 + static_cast<double>(round % 4);
            }
            if (round % 11 == 0)
                store.retireBet(9000 + (round / 11) % 6);
            if (store.matchesByTime.size() > 20)
                store.matchesByTime.clear();
        }
    });
    // The training simulator: bets placed and their status copied into the
    // store, books copied with the simulated amounts added and taken back.
    threads.emplace_back([&] {
        for (int round = 0; !stop.load(); ++round) {
            if (round % 40 == 0)
                ViewsApp::switchTraining(*client, round % 80 == 0);
            pelkBetTools tool;
            tool.mMarketId = kMarket;
            tool.mExchangeId = 1;
            tool.mSelectionId = round % 2 ? "11-0" : "22-0";
            tool.mSide = round % 2;
            tool.mPrice = round % 3 ? 2.0 : 3.0;
            tool.mStake = 2;
            tool.mPersistence = 1;
            if (gBetSimulator.load())
                pelkMarketServices::placeSimulatedBet(tool);
            pelkBetfairNg::copyMarketBook(*held, book(round), true);
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (std::chrono::steady_clock::now() < end && fullPolls.load() < 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_EQ(torn.load(), 0) << tornReply;
    EXPECT_GT(compared.load(), 2);
}

}  // namespace
