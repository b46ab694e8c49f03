// The report built while the bet history read and the bet status update
// insert bets, a fetch serves the same market and the browser switches the
// current market, all at once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "market/lock_hold.h"
#include "tests/app/closed_market_report_fixture.h"

namespace {

TEST_F(ReportTest, BuildWhileBetsArriveAndFetchesRun)
{
    const auto closed = race();
    constexpr int kRounds = 60;
    std::atomic<bool> done{false};
    std::atomic<long long> nextId{100};

    auto insert = [&](bool withMarketLock) {
        // Bounded: each build walks every bet.
        for (long long id = nextId.fetch_add(1); !done.load() && id < 2000;
             id = nextId.fetch_add(1)) {
            if (withMarketLock)
                closed->lock("history");
            {
                pelkLockHold bets(closed->bets->betsLock, "history");
                pelkBet& bet = *closed->bets->betCreate(id);
                bet.marketId = closed->marketId;
                bet.selectionId = id % 2 ? "1-0" : "3-0";
                bet.betType = static_cast<int>(id % 2);
                bet.size = bet.matchedSize = 2;
                bet.averagePriceMatched = bet.price = 3;
                bet.status = 7;
                closed->bets->matchesByTime.emplace(kNow - id, id);
                closed->bets->hasBets = true;
            }
            if (withMarketLock)
                closed->unlock("history");
        }
    };

    std::vector<std::thread> threads;
    threads.emplace_back(insert, true);   // the history read's form
    threads.emplace_back(insert, false);  // the status update's form
    threads.emplace_back([&] {
        while (!done.load()) {
            const std::string reply = fetch("111", "1", "111,111");
            EXPECT_NE(reply.find("HTTP/1.1 200 Success"), std::string::npos);
        }
    });
    threads.emplace_back([&] {
        while (!done.load()) {
            std::lock_guard hold(gApp.mCurrentMarketMutex);
            gApp.mCurrentMarketId = 111;
            gApp.mCurrentExchangeId = 1;
        }
    });
    for (int round = 0; round < kRounds; ++round)
        gApp.prepareClosedMarketStatsHtml(closed.get());
    done = true;
    for (std::thread& thread : threads)
        thread.join();

    gApp.prepareClosedMarketStatsHtml(closed.get());
    const std::string page = fetch("111", "1", "");
    EXPECT_NE(page.find("2m Hcap"), std::string::npos);
    EXPECT_NE(page.find("</html>"), std::string::npos);
}

}  // namespace
