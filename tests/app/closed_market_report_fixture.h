#pragma once
// Closed markets for the settlement report: built in the exchange client's
// cache, filled, then moved to its closed list; and the report page read
// back through a loopback TCP connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "exchange/closed_markets.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "net/socket.h"
#include "tests/views/views_fixture.h"

class ReportTest : public ViewsTest {
protected:
    // 14:30:00 UTC on the fixture's day.
    static constexpr time_t kRaceTime = kNow - 600;

    struct Bet {
        long long id;
        const char* runner;
        int betType;  // 0 back, 1 lay
        double size;
        double price;
        int status;
        std::vector<time_t> times;  // entries of the time index
    };

    void SetUp() override
    {
        ViewsTest::SetUp();
        exchange.account(R"({"details":{"currencyCode":"GBP"}})");
        int result = 0;
        int code = 0;
        std::string text;
        client->getAccountDetail(result, code, text);
    }

    void TearDown() override
    {
        {
            std::lock_guard hold(gApp.mCurrentMarketMutex);
            gApp.mCurrentMarketId = 0;
            gApp.mCurrentExchangeId = 0;
            gApp.mCurrentMarket.reset();
            gApp.mCurrentMarketBets = nullptr;
        }
        ViewsTest::TearDown();
    }

    // A followed market, locked, with runners in catalogue order:
    // {key, name, winner}.
    struct Runner {
        const char* key;
        const char* name;
        bool winner;
    };
    pelkMarket* market(int number, const std::string& name, time_t displayTime,
                       const std::vector<Runner>& runners)
    {
        pelkMarket* made = follow(number);
        EXPECT_NE(made, nullptr);
        made->set_mName(name);
        made->set_mMarketDisplayTime(displayTime);
        int index = 0;
        for (const Runner& runner : runners) {
            pelkRunners& entry = made->runners[runner.key];
            entry.selectionId.store(runner.key);
            entry.name.store(runner.name);
            entry.winner = runner.winner;
            made->catalogueOrder[index++] = runner.key;
        }
        return made;
    }

    // Bets as the history read leaves them; the market is locked.
    static void addBets(pelkMarket& market, const std::vector<Bet>& bets)
    {
        for (const Bet& bet : bets) {
            pelkBet& made = *market.betCreate(bet.id);
            made.marketId = market.marketId;
            made.exchangeId = market.exchangeId;
            made.selectionId = bet.runner;
            made.betType = bet.betType;
            made.size = bet.size;
            made.price = bet.price;
            made.averagePriceMatched = bet.status == 4 ? 0 : bet.price;
            made.matchedSize = bet.status == 4 ? 0 : bet.size;
            made.unmatchedSize = bet.status == 4 ? bet.size : 0;
            made.status = bet.status;
            for (time_t at : bet.times)
                market.bets->matchesByTime.emplace(at, bet.id);
        }
        market.bets->hasBets = true;
    }

    // Unlocks the market and moves it to the closed list; the list's reference.
    std::shared_ptr<pelkMarket> close(pelkMarket* market)
    {
        market->statusCode = pelkMarket::kStatusClosed;
        market->betHistoryComplete = true;
        market->unlock();
        std::shared_ptr<pelkMarket> kept = client->marketRemove(market);
        client->closedMarketList().marketAppend(kept);
        return kept;
    }

    // The fixture race: Zeta wins; a lay on it, a back on it listed twice in
    // the time index, a back on Beta, a lay on alpha, an unmatched back.
    std::shared_ptr<pelkMarket> race(int number = 111)
    {
        pelkMarket* made =
            market(number, "2m Hcap", kRaceTime,
                   {{"1-0", "Zeta", true}, {"2-0", "alpha", false}, {"3-0", "Beta", false}});
        addBets(*made, {
                           {1, "1-0", 1, 10, 3.5, 7, {kNow - 1200}},
                           {2, "3-0", 0, 5, 4.0, 7, {kNow - 1800}},
                           {3, "1-0", 0, 4, 2.0, 7, {kNow - 2400, kNow - 1195}},
                           {4, "2-0", 1, 6, 1.5, 7, {kNow - 3000}},
                           {5, "3-0", 0, 8, 9.0, 4, {kNow - 100}},
                       });
        return close(made);
    }

    // The whole reply to one request, read until the server side closes.
    static std::string fetch(const std::string& marketId, const std::string& exchangeId,
                             const std::string& list)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const int browser = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(browser, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        {
            PELKSocket connection(served);
            gApp.getClosedMarketStats(marketId, exchangeId, list, &connection);
        }
        std::string reply;
        char buffer[4096];
        for (ssize_t got; (got = ::read(browser, buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<size_t>(got));
        ::close(browser);
        return reply;
    }

    static std::string bodyOf(const std::string& reply)
    {
        const size_t end = reply.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : reply.substr(end + 4);
    }

    static std::string headOf(const std::string& reply)
    {
        return reply.substr(0, reply.find("\r\n\r\n") + 2);
    }
};
