#pragma once
// The poll rig with the price loop's pacing: each market's books come
// through the client's real pacer ("listMarketBook" of the market, then the
// global slot), as the price worker asks for them, so a poll that reads the
// call-rate figures meets a pacer that sleeps. Beside the rig's current
// market, further markets (on the same server, each with six runners on
// ladders) get their own paced feeders, so ladder windows of several
// markets can be measured.
//
// Threads: one feeder thread per market; stop() ends them all.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "exchange/throttle.h"
#include "tests/web/poll_path_rig.h"

namespace pollpath {

// Hands a market's books over as the price loop reads them: each waits for
// the market's book pacer and the global one first.
class PacedFeeder {
public:
    PacedFeeder(std::shared_ptr<pelkBetfairNg> client, BookFeeder& books, int market)
        : mClient(std::move(client)),
          mBooks(books),
          mMarket(market)
    {
    }
    ~PacedFeeder() { stop(); }

    void start()
    {
        mRunning = true;
        mThread = std::thread([this] {
            while (mRunning.load()) {
                mClient->throttle()->waitForTimeSlot("listMarketBook", "", 1, mMarket);
                mBooks.feed();
            }
        });
    }
    void stop()
    {
        mRunning = false;
        if (mThread.joinable())
            mThread.join();
    }

private:
    std::shared_ptr<pelkBetfairNg> mClient;
    BookFeeder& mBooks;
    const int mMarket;
    std::atomic<bool> mRunning{false};
    std::thread mThread;
};

// The rig's market and `extra` further ones, all fed through the pacer.
class PacedMarkets {
public:
    // Empty on success, else why not. The rig has started; the rig's
    // market is the first.
    std::string start(std::shared_ptr<pelkBetfairNg> client, Rig& rig)
    {
        mClient = std::move(client);
        markets.push_back(rig.targets);
        mPaced.push_back(std::make_unique<PacedFeeder>(mClient, *rig.feeder, rig.targets.market));
        return std::string();
    }
    // Adds markets until there are `count`; extra markets get 13, 14, ...
    // runners (their market numbers differ by that). Not while feeding.
    std::string grow(TestExchange& exchange, Rig& rig, int count)
    {
        while (static_cast<int>(markets.size()) < count) {
            const int runners = rig.runners() + static_cast<int>(markets.size());
            if (const std::string why = addMarket(exchange, rig.port(), runners); !why.empty())
                return why;
        }
        return std::string();
    }
    // Feeds the first `count` markets (the rig's first) until stop().
    void feed(int count)
    {
        for (int m = 0; m < count && m < static_cast<int>(mPaced.size()); ++m)
            mPaced[static_cast<size_t>(m)]->start();
    }
    void stop()
    {
        for (auto& paced : mPaced)
            paced->stop();
    }
    ~PacedMarkets() { stop(); }

    // Books handed over so far to market `m` (the rig's is 0).
    long fed(const Rig& rig, int m) const
    {
        return m == 0 ? rig.feeder->fed() : mBooks[static_cast<size_t>(m - 1)]->fed();
    }

    std::vector<Targets> markets;  // the rig's first

private:
    std::string addMarket(TestExchange& exchange, int port, int runners)
    {
        Targets targets;
        targets.market = marketNumber(runners);
        if (exchange.markets(catalogueLoad(runners)).find(std::to_string(targets.market))
            == std::string::npos)
            return "the test exchange did not load market " + std::to_string(targets.market);
        pelkMarket* market = mClient->marketFind("rig", targets.market, 1, true);
        if (!market)
            return "the market was not created";
        if (market->getMarket() != 0)
            return "the catalogue did not load";
        market->unlock("rig");
        auto books = std::make_unique<BookFeeder>(mClient, runners, kLadderSteps);
        if (!books->feed())
            return "the first book was not copied";
        const std::string number = std::to_string(targets.market);
        if (gApp.getMarketRunners(number, "1").find("<ErrorCode>0</ErrorCode>")
            == std::string::npos)
            return "the market's runners";
        PollClient setup(port);
        PollClient::Reply reply;
        for (int l = 1; l <= kLadders; ++l) {
            if (!setup.get("/addLadder?Exchange=1&Market=" + number + "&Runner=" + runnerKey(l - 1)
                               + "&Ladder=" + std::to_string(l),
                           reply)
                || reply.body.find("<ErrorCode>0</ErrorCode>") == std::string::npos)
                return "/addLadder on market " + number + ": " + reply.body;
        }
        mPaced.push_back(std::make_unique<PacedFeeder>(mClient, *books, targets.market));
        mBooks.push_back(std::move(books));
        markets.push_back(targets);
        return std::string();
    }

    std::shared_ptr<pelkBetfairNg> mClient;
    std::vector<std::unique_ptr<BookFeeder>> mBooks;
    std::vector<std::unique_ptr<PacedFeeder>> mPaced;
};

}  // namespace pollpath
