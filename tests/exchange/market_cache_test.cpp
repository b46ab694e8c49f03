// The market cache and the closed-market list: keys and their order, the
// lock every look-up hands over, removal and retirement, the closed list's
// look-ups, stamps and pruning on a frozen calendar clock.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "exchange/closed_markets.h"
#include "exchange/market_poller.h"
#include "exchange/market_retirement.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/exchange/client_fixture.h"
#include "tests/support/frozen_clock.h"

namespace {

using MarketCache = ClientTest;

constexpr time_t kStart = 1'800'000'000;

// Whether another thread could take the market's lock now.
bool freeForOthers(pelkMarket* market)
{
    bool taken = false;
    std::thread other([&] {
        taken = market->marketLock.tryLock();
        if (taken)
            market->marketLock.unlock();
    });
    other.join();
    return taken;
}

// A market in the cache, unlocked, with its reference for the closed list.
std::shared_ptr<pelkMarket> retire(pelkBetfairNg& client, int number, int status)
{
    pelkMarket* market = client.marketFind("test", number, 1, true);
    if (!market)
        return nullptr;
    market->statusCode = status;
    market->unlock();
    return client.marketRemove(market);
}

}  // namespace

TEST_F(MarketCache, KeysAndLookUps)
{
    EXPECT_EQ(pelkBetfairNg::marketKey(123456789, 1), "123456789-1");
    EXPECT_EQ(pelkBetfairNg::exchangeMarketId(123456789, 1), "1.123456789");

    EXPECT_EQ(client->marketFind("test", 0, 1, true), nullptr);
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(client->marketFind("test", 123, 1, false), nullptr);

    pelkMarket* market = client->marketFind("test", 123, 1, true);
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(market->marketId, 123);
    EXPECT_EQ(market->exchangeId, 1);
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    EXPECT_EQ(client->marketCount(), 1u);
    EXPECT_NE(market->createdAt, 0);

    // The same object again; each look-up needs its own unlock.
    EXPECT_EQ(client->marketFindAndLock("test", 123, 1, false), market);
    EXPECT_EQ(market->marketLock.heldDepth(), 2);
    market->unlock();
    EXPECT_FALSE(freeForOthers(market));
    market->unlock();
    EXPECT_TRUE(freeForOthers(market));

    // Another exchange is another key.
    EXPECT_EQ(client->marketFind("test", 123, 2, false), nullptr);
    EXPECT_FALSE(client->isInPlayMarket(123, 1));
}

TEST_F(MarketCache, KeyedLookUpFollowsWhatTheKeyHoldsTurnByTurn)
{
    const std::string key = pelkBetfairNg::marketKey(77, 1);
    EXPECT_EQ(client->marketFindKeyed("test", key), nullptr);
    EXPECT_EQ(client->marketCount(), 0u);  // never creates

    pelkMarket* market = client->marketFind("test", 77, 1, true);
    market->unlock();
    EXPECT_EQ(client->marketFindKeyed("test", key), market);
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    market->unlock();
    EXPECT_EQ(client->marketFindKeyed("test", pelkBetfairNg::marketKey(77, 2)), nullptr);

    // Dropped, then built again under the same key: each turn finds what
    // the map holds now.
    client->marketDelete(market);
    EXPECT_EQ(client->marketFindKeyed("test", key), nullptr);
    pelkMarket* again = client->marketFind("test", 77, 1, true);
    again->unlock();
    EXPECT_EQ(client->marketFindKeyed("test", key), again);
    again->unlock();
}

TEST_F(MarketCache, WalkInKeyOrder)
{
    for (const int number : {9, 10, 200})
        client->marketFind("test", number, 1, true)->unlock();
    const int expected[] = {10, 200, 9};  // "10-1" < "200-1" < "9-1"
    for (int offset = 0; offset < 3; ++offset) {
        pelkMarket* market = client->marketAt("test", offset);
        ASSERT_NE(market, nullptr);
        EXPECT_EQ(market->marketId, expected[offset]);
        EXPECT_EQ(market->marketLock.heldDepth(), 1);
        market->unlock();
    }
    pelkMarket* first = client->marketAt("test", -5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->marketId, 10);
    first->unlock();
    EXPECT_EQ(client->marketAt("test", 3), nullptr);
}

TEST_F(MarketCache, RemoveHandsOverTheReferenceDeleteRetires)
{
    const long liveBefore = ngMarketRetirement::live();
    pelkMarket* market = client->marketFind("test", 5, 1, true);
    market->unlock();
    std::shared_ptr<pelkMarket> removed = client->marketRemove(market);
    EXPECT_EQ(removed.get(), market);
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(client->marketRemove(market), nullptr);  // no longer held
    EXPECT_EQ(client->marketFind("test", 5, 1, false), nullptr);
    removed.reset();  // the last reference: parked, then freed by a pass
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 1);
    ngMarketRetirement::reap();
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);

    // A market nobody holds goes at once, and its simulated twin with it,
    // before a new market of its key could make a twin of its own.
    static std::vector<long long> forgotten;
    forgotten.clear();
    pelkMarketServices::installSimulator(
        [](long long marketId, int) { forgotten.push_back(marketId); }, nullptr);
    client->marketDelete(nullptr);
    pelkMarket* other = client->marketFind("test", 6, 1, true);
    other->unlock();
    client->marketDelete(other);
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
    EXPECT_EQ(forgotten, std::vector<long long>{6});
    pelkMarketServices::installSimulator(nullptr, nullptr);
}

TEST_F(MarketCache, RetiredMarketGivesNoDataUnlockedAndSendsNothing)
{
    ASSERT_EQ(login(), 0);
    const int before = requests();
    const long liveBefore = ngMarketRetirement::live();
    pelkMarket* market = client->marketFind("test", 8, 1, true);
    client->marketDelete(market);  // as the logout does, while we hold it
    EXPECT_TRUE(market->isRetired());
    EXPECT_EQ(market->keepAlive(), nullptr);

    // Held by us: the reaper leaves it; our data stays readable.
    EXPECT_EQ(ngMarketRetirement::reap(), 0u);
    EXPECT_EQ(market->marketId, 8);
    EXPECT_EQ(market->getPrices(), -6);
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
    EXPECT_EQ(market->getMarket(), -6);
    EXPECT_EQ(market->marketLock.heldDepth(), 0);
    EXPECT_EQ(requests(), before);

    ngMarketRetirement::reap();
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
}

TEST_F(MarketCache, ClosedListFindsOnlyClosedMarketsAndStampsOnce)
{
    FrozenClock clock(kStart);
    closedMarkets& closed = client->closedMarketList();
    const std::shared_ptr<pelkMarket> open = retire(*client, 20, 0);
    const std::shared_ptr<pelkMarket> done = retire(*client, 21, pelkMarket::kStatusClosed);
    closed.marketAppend(open);
    closed.marketAppend(done);
    closed.marketAppend(nullptr);
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(open->closedAt, kStart);

    EXPECT_EQ(closed.marketFind(20, 1), nullptr);  // listed, but not closed
    EXPECT_EQ(closed.marketFind(21, 1), done);
    EXPECT_EQ(closed.marketFind(21, 2), nullptr);
    EXPECT_EQ(closed.marketAt(0), open);
    EXPECT_EQ(closed.marketAt(1), done);
    EXPECT_EQ(closed.marketAt(2), nullptr);
    EXPECT_EQ(closed.marketAt(-1), nullptr);
    // Handed out unlocked.
    EXPECT_EQ(done->marketLock.heldDepth(), 0);

    clock.set(kStart + 100);
    closed.marketAppend(done);
    closed.marketAppend(open);  // the same object is never listed twice
    EXPECT_EQ(closed.size(), 2);
    EXPECT_EQ(done->closedAt, kStart);

    // Held across calls by one thread: the lock is re-entrant.
    closed.lock();
    EXPECT_EQ(closed.marketAt(1), done);
    closed.unlock();
}

TEST_F(MarketCache, PruningDeletesEveryEntryPastTwoHoursWithItsPoller)
{
    FrozenClock clock(kStart);
    closedMarkets& closed = client->closedMarketList();
    const long liveBefore = ngMarketRetirement::live();
    // The first is never complete (retired unwatched); the second is.
    std::shared_ptr<pelkMarket> unwatched = retire(*client, 30, 0);
    std::shared_ptr<pelkMarket> complete = retire(*client, 31, pelkMarket::kStatusClosed);
    complete->betHistoryComplete = true;
    ASSERT_TRUE(client->bookPoller(30, 1, true));
    ASSERT_TRUE(client->bookPoller(31, 1, true));
    closed.marketAppend(unwatched);
    closed.marketAppend(complete);
    clock.set(kStart + 1000);
    std::shared_ptr<pelkMarket> late = retire(*client, 32, pelkMarket::kStatusClosed);
    closed.marketAppend(late);
    unwatched.reset();
    complete.reset();
    late.reset();

    clock.set(kStart + closedMarkets::kKeepSeconds);
    closed.marketDelete();
    EXPECT_EQ(closed.size(), 3);

    clock.set(kStart + closedMarkets::kKeepSeconds + 1);
    closed.marketDelete();
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.marketAt(0)->marketId, 32);
    EXPECT_EQ(client->bookPoller(30, 1, false), nullptr);
    EXPECT_EQ(client->bookPoller(31, 1, false), nullptr);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 1);  // only 32 is left

    clock.set(kStart + 1000 + closedMarkets::kKeepSeconds + 1);
    closed.marketDelete();
    EXPECT_EQ(closed.size(), 0);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);

    // Stamps out of order (the calendar set back between two appends): an
    // old entry behind a young one goes all the same.
    clock.set(kStart + 20'000);
    closed.marketAppend(retire(*client, 33, pelkMarket::kStatusClosed));
    clock.set(kStart + 10'000);
    closed.marketAppend(retire(*client, 34, pelkMarket::kStatusClosed));
    clock.set(kStart + 10'000 + closedMarkets::kKeepSeconds + 1);
    closed.marketDelete();
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.marketAt(0)->marketId, 33);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 1);
}

TEST_F(MarketCache, AClientThatEndsFreesItsMarketsAndBuildsNoClient)
{
    const long liveBefore = ngMarketRetirement::live();
    const long built = pelkBetfairNg::clientsBuilt();
    client->marketFind("test", 40, 1, true)->unlock();
    client->closedMarketList().marketAppend(retire(*client, 41, pelkMarket::kStatusClosed));
    ASSERT_TRUE(client->bookPoller(40, 1, true));
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore + 2);
    client.reset();
    pelkBetfairNg::terminate();
    EXPECT_EQ(pelkBetfairNg::clientsBuilt(), built);
    EXPECT_EQ(ngMarketRetirement::live(), liveBefore);
}
