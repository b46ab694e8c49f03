#pragma once
// The simulator against live markets made in the exchange client's cache
// (no login): the test fills their runners and books under the market lock.
// The training wallet is 100 at start: the in-memory double of
// sim_services.h here, the application's own in its tests (installWallet).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_services.h"
#include "sim/sim_wallet.h"
#include "sim/simulator.h"
#include "tests/sim/sim_services.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

class SimTest : public ::testing::Test {
protected:
    using PriceMap = pelkRunners::PriceMap;
    static constexpr int kMarket = 501;
    static constexpr int kOther = 502;
    static constexpr time_t kNow = 1'800'000'000;
    static constexpr int kBack = 0;
    static constexpr int kLay = 1;

    void SetUp() override
    {
        sim = simulator::instance();
        client = pelkBetfairNg::instance();
        installWallet();
    }

    // The wallet the simulator reaches, 100 stored.
    virtual void installWallet() { simTestWallet::install(100.0); }

    void TearDown() override
    {
        client.reset();
        pelkBetfairNg::terminate();
    }

    // A live market with these runner keys, unlocked.
    void makeMarket(int marketId, const std::vector<std::string>& keys, int winners = 1)
    {
        pelkMarket* market = client->marketFind("test", marketId, 1, true);
        ASSERT_NE(market, nullptr);
        market->numberOfWinners = winners;
        for (const std::string& key : keys)
            market->runners[key].set_selectionId(key);
        market->unlock();
    }

    // Replaces a runner's book: amounts available to back, to lay, traded.
    void setBook(int marketId, const std::string& key, const PriceMap& back, const PriceMap& lay,
                 const PriceMap& traded = {})
    {
        pelkMarket* market = client->marketFind("test", marketId, 1, false);
        ASSERT_NE(market, nullptr);
        pelkRunners& runner = market->runners[key];
        runner.backPrices = back;
        runner.layPrices = lay;
        runner.tradedVolume = traded;
        market->unlock();
    }

    void setRemoved(int marketId, const std::string& key)
    {
        pelkMarket* market = client->marketFind("test", marketId, 1, false);
        ASSERT_NE(market, nullptr);
        market->runners[key].removed = true;
        market->unlock();
    }

    // Destroys the live market (as a logout does): its simulated market goes.
    void destroyMarket(int marketId)
    {
        pelkMarket* market = client->marketFind("test", marketId, 1, false);
        ASSERT_NE(market, nullptr);
        market->unlock();
        client->marketDelete(market);
    }

    static std::unique_ptr<pelkBetTools> instruction(int marketId, const std::string& key, int side,
                                                     double price, double stake,
                                                     int persistence = 1)
    {
        auto tool = std::make_unique<pelkBetTools>();
        tool->mMarketId = marketId;
        tool->mExchangeId = 1;
        tool->mSelectionId = key;
        tool->mSide = side;
        tool->mPrice = price;
        tool->mStake = stake;
        tool->mPersistence = persistence;
        return tool;
    }

    // Places through the simulator; the instruction for its report fields.
    std::unique_ptr<pelkBetTools> place(int marketId, const std::string& key, int side,
                                        double price, double stake, int persistence = 1)
    {
        auto tool = instruction(marketId, key, side, price, stake, persistence);
        sim->placeBet(tool.get());
        return tool;
    }

    // The live market's bet store (it lives as long as the market).
    marketBets* store(int marketId)
    {
        pelkMarket* market = client->marketFind("test", marketId, 1, false);
        if (!market)
            return nullptr;
        marketBets* bets = market->bets.get();
        market->unlock();
        return bets;
    }

    // A status pass, entered as the exchange client does: nothing locked.
    void pass(int marketId) { sim->getBetStatus(store(marketId)); }

    // An update instruction for a bet of `size` at `price`, persistence 1,
    // changing nothing until the test says what.
    static std::unique_ptr<pelkBetTools> change(int marketId, long long betId, double price,
                                                double size)
    {
        auto tool = instruction(marketId, "", kBack, price, size);
        tool->mUpdateBetId = betId;
        tool->mUpdateOldPrice = tool->mUpdateNewPrice = price;
        tool->mUpdateSize = tool->mUpdateNewSize = size;
        tool->mUpdatePersistence = tool->mUpdateNewPersistence = 1;
        return tool;
    }

    // The live book of `marketId` moves: more traded at `price` on runner
    // `key`, other amounts on offer at random ones of `prices`; `removed`
    // takes the runner out.
    void moveBook(std::mt19937& random, int marketId, const std::string& key, double price,
                  const double (&prices)[5], bool removed = false)
    {
        pelkMarket* live = client->marketFind("book", marketId, 1, false);
        pelkRunners& runner = live->runners.at(key);
        runner.tradedVolume[price] += 1 + random() % 5;
        runner.backPrices[prices[random() % 5]] = random() % 3 ? 0 : 4;
        runner.layPrices[prices[random() % 5]] = random() % 3 ? 0 : 4;
        if (removed)
            runner.removed = true;
        live->unlock();
    }

    // The user cancels bet `betId`, whatever it holds.
    static void cancel(long long betId)
    {
        double cancelled = 0;
        double matched = 0;
        pelkMarketServices::cancelSimulatedBet(betId, cancelled, matched);
    }

    simBet* bet(int marketId, long long betId)
    {
        return sim->findMarket(marketId, 1)->betFind(betId);
    }
    static double wallet() { return simWalletServices::read(); }

    TempHome home;
    FrozenClock clock{kNow};
    simulator* sim = nullptr;
    std::shared_ptr<pelkBetfairNg> client;
};
