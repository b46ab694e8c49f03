// The ladder knows the bets' runners' text unchanged by its change number
// alone, while other threads walk the same kept text: the event poll (which
// writes betsSent itself), the bets command, a ladder window, and a writer
// changing what the runners' text shows (projected figures, the listing,
// the display order, a name, the currency) and the bets. On every check,
// under one hold of the market: a delta ladder leaves betsSent as the bets
// text written afresh with nothing kept. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/event_market_data_fixture.h"
#include "views/market_views.h"

namespace {

class BetsTailConcurrency : public EventPollTest {
protected:
    // The bets text, wallets and all, written with nothing kept; the
    // market's kept texts and sent copies are put back after. Under the
    // market lock.
    static std::string freshBets(pelkMarket& market)
    {
        const auto kept = market.betListsCache;
        market.betListsCache.reset();
        std::string text = ovviews::getBets(std::string(), std::string(), &market);
        market.betListsCache = kept;
        return text;
    }

    // One round of the writer: each kind of change the runners' text shows,
    // in turn, and a bet changed now and then.
    static void change(pelkMarket& market, int round)
    {
        switch (round % 7) {
        case 0: market.runners["11-0"].spBackStakeTaken = round % 13; break;
        case 1: market.runners["22-0"].set_mFarSPPrice(2.0 + (round % 5) * 0.5); break;
        case 2: market.numberOfWinners = round % 2 == 0 ? 1 : 2; break;
        case 3:
            if (round % 3 == 0)
                market.displayOrder[2] = "33-0";
            else
                market.displayOrder.erase(2);
            break;
        case 4: market.runners["22-0"].name.store(round % 2 == 0 ? "Beta" : "Beta <&> ]]>"); break;
        case 5: market.set_mCurrencyCode(round % 3 == 0 ? "EUR" : ""); break;
        default: {
            pelkLockHold bets(market.bets->betsLock);
            pelkBet& bet = *market.betCreate(9000 + round % 3);
            bet.selectionId = round % 2 == 0 ? "11-0" : "22-0";
            bet.price = 3.0 + 0.1 * (round % 4);
            bet.size = 4;
            bet.matchedSize = round % 2 == 0 ? 4 : 0;
            bet.unmatchedSize = 4 - bet.matchedSize;
            bet.averagePriceMatched = bet.price;
            bet.status = bet.matchedSize > 0 ? 5 : 4;
            bet.refreshed = true;
            bet.apiCalls = pelkBet::kOwnBetMark;
        }
        }
    }
};

TEST_F(BetsTailConcurrency, ADeltaLadderLeavesBetsSentAsTheBetsWrittenAfresh)
{
    addMarket(kMarket);
    with(kMarket, [](pelkMarket& m) {
        m.runners["33-0"].name.store("Gamma");
        m.ladders[0].putRunner("11-0", "Alpha", "");
    });
    std::atomic<bool> stop{false};
    std::atomic<int> malformed{0};
    std::atomic<int> checks{0};
    std::atomic<int> stale{0};
    std::string staleText;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int round = 0; !stop.load(); ++round) {
            with(kMarket, [&](pelkMarket& m) { change(m, round); });
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    threads.emplace_back([&] {
        Poll p;
        p.uniqueId = "E";
        for (int i = 0; !stop.load(); ++i) {
            p.delta = i % 4 != 0;
            if (!parses(poll(p)))
                ++malformed;
        }
    });
    threads.emplace_back([&] {
        while (!stop.load())
            if (!parses(ovviews::getBets(std::to_string(kMarket), "1", nullptr)))
                ++malformed;
    });
    threads.emplace_back([&] {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string uniqueId = "A";
        for (int i = 0; !stop.load(); ++i)
            if (!parses(ovviews::getLadderPrices(kMarket, 1, 20, "H", tops, i % 5 != 0, uniqueId)))
                ++malformed;
    });
    // The checker: a delta ladder and the fresh text under one hold.
    threads.emplace_back([&] {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string status;
        while (!stop.load()) {
            with(kMarket, [&](pelkMarket& m) {
                ovviews::getLadderPricesXML(&m, 20, "", tops, status, true);
                const std::string fresh = freshBets(m);
                if (m.betsSent != fresh && stale.fetch_add(1) == 0)
                    staleText = m.betsSent + "\n-- fresh --\n" + fresh;
            });
            ++checks;
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && checks.load() < 400)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_EQ(stale.load(), 0) << staleText;
    EXPECT_GT(checks.load(), 10);
}

}  // namespace
