// Two windows poll the event screens of two markets (each the other's
// listed market too) while books are copied into both, the tools tick runs
// over both and a thread switches the current market between them. Run
// under ThreadSanitizer: no report, no deadlock, every reply well formed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "market/market.h"
#include "tests/views/event_market_data_fixture.h"
#include "tests/views/views_services.h"
#include "trading/tools_tick.h"

namespace {

using EventMarketDataConcurrency = EventPollTest;

// Builds a one-market book reply as JSON text, so the test goes through the same parse and publish
// steps for each round. Number 501 gives marketId "1.501", and version, matched totals and traded
// size grow with `round`, so successive books differ.
std::string bookReply(int number, int round)
{
    std::string text = R"([{"marketId":"1.)" + std::to_string(number)
                       + R"(","status":"OPEN","betDelay":0,"inplay":false,"numberOfWinners":1,)"
                         R"("totalMatched":1000.0,"version":)"
                       + std::to_string(100 + round) + R"(,"runners":[)";
    for (int r = 0; r < 2; ++r) {
        // Back prices cycle through five steps, the second runner one step ahead: in round 4 the
        // first runner gets 2.08 and the second 2.00. The lay price is put 0.02 above, so back and
        // lay never cross.
        const double price = 2.0 + 0.02 * ((round + r) % 5);
        text += std::string(r ? "," : "") + R"({"selectionId":)" + std::to_string(11 * (r + 1))
                + R"(,"handicap":0.0,"status":"ACTIVE","lastPriceTraded":)" + std::to_string(price)
                + R"(,"totalMatched":)" + std::to_string(500 + round)
                + R"(,"ex":{"availableToBack":[{"price":)" + std::to_string(price) + R"(,"size":)"
                + std::to_string(10 + round % 7) + R"(}],"availableToLay":[{"price":)"
                + std::to_string(price + 0.02) + R"(,"size":12.0}],"tradedVolume":[{"price":)"
                + std::to_string(price) + R"(,"size":)" + std::to_string(100 + round) + "}]}}";
    }
    return text + "]}]";
}

// Both markets are filled before a thread starts. The threads then share only atomics, the
// constant market numbers and the client's own state, and report bad replies through a counter
// that is checked after the join.
TEST_F(EventMarketDataConcurrency, PollsBooksToolsAndCurrentMarket)
{
    const int markets[2] = {kMarket, 502};
    for (const int number : markets) {
        addMarket(number);
        with(number, [&](pelkMarket& m) {
            // Gives the tools tick a stop-loss to look at on runner 11-0; its price of 1.5 lies
            // below the 2.00 to 2.08 that the books bring.
            auto stop = std::make_shared<pelkBetTools>();
            stop->mSelectionId = "11-0";
            stop->mStopLoss = true;
            stop->mStopLossPrice = 1.5;
            stop->mStopLossStake = 2;
            m.addTool(stop);
            // The ids become 5010 and 5020, so the two markets' bets never share one.
            pelkBet& bet = *m.betCreate(number * 10);
            bet.selectionId = "11-0";
            bet.price = 3.0;
            bet.unmatchedSize = 2;
            bet.status = 4;
            bet.apiCalls = pelkBet::kOwnBetMark;
        });
    }

    std::atomic<bool> stop{false};
    std::atomic<int> malformed{0};
    std::atomic<int> polls{0};
    std::vector<std::thread> threads;
    // `w` is captured by value because the loop changes it while the threads run. The windows list
    // the markets in opposite order and each has its ladder on a different one.
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            Poll p;
            p.list = w == 0 ? "501,502" : "502,501";
            p.ladderMarket = markets[w];
            p.uniqueId = w == 0 ? "A" : "B";
            p.hedge = w == 0 ? "H" : "P";
            for (int i = 0; !stop.load(); ++i) {
                // The periods 4 and 3 are coprime, so twelve polls cover full and delta replies
                // with either runner selected: poll 0 is full with 22, poll 4 full with 11.
                p.delta = i % 4 != 0;
                p.selection = i % 3 == 0 ? 22 : 11;
                if (!parses(poll(p)))
                    ++malformed;
                ++polls;
            }
        });
    threads.emplace_back([&] {
        for (int round = 0; !stop.load(); ++round)
            for (const int number : markets) {
                const auto poller = client->bookPoller(number, 1, true);
                pelkXMLDoc doc;
                const std::string text = bookReply(number, round);
                ASSERT_TRUE(doc.parseJSONFromCString(text.data(), static_cast<long>(text.size())));
                ngMarket::Claim claim;
                // Without a claim there is nothing to publish under, so this market waits for the
                // next round.
                if (poller->claimSlot(claim) != 0)
                    continue;
                poller->publishReply(claim, doc);
                int slot = -1;
                const auto book = poller->getCurrentMarketBook(slot);
                pelkMarket* market = client->marketFind("book", number, 1, false);
                if (market == nullptr)
                    continue;
                // The shared pointer is taken while the market is still locked; it keeps the
                // object alive for the copy, which runs after the unlock.
                const std::shared_ptr<pelkMarket> held = market->keepAlive();
                market->unlock();
                if (book && held)
                    pelkBetfairNg::copyMarketBook(*held, *book, true);
            }
    });
    threads.emplace_back([&] {
        while (!stop.load())
            for (const int number : markets)
                if (pelkMarket* market = client->marketFind("tools", number, 1, false)) {
                    // The tick runs with the market still locked by marketFind, so the unlock must
                    // follow it.
                    ovtrading::checkTools(market);
                    market->unlock();
                }
    });
    threads.emplace_back([&] {
        for (int i = 0; !stop.load(); ++i)
            ViewsApp::setCurrentMarket(markets[i % 2]);
    });

    // Ends at 400 polls or after 1.5 seconds, whichever comes first, so a slow sanitizer run stays
    // bounded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end && polls.load() < 400)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Must precede the joins, since each thread loops until it sees the flag.
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(malformed.load(), 0);
    // With no polls the malformed count would be zero too, so this proves the windows really ran.
    EXPECT_GT(polls.load(), 2);
}

}  // namespace
