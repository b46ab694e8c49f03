// The application end to end, in process: the real gApp, exchange client and
// start-up function against the test exchange. Log in, follow two markets,
// keep the session alive, log out.
#include "app/connection_entry.h"
#include "tests/app/login_fixture.h"

using namespace workers_test;

namespace {

std::string bookWithPrices(int number)
{
    return R"({"load":[{"marketId":"1.)" + std::to_string(number)
           + R"(","book":{"runners":[)"
             R"({"selectionId":11,"ex":{"availableToBack":[{"price":2.5,"size":40}],)"
             R"("availableToLay":[{"price":2.6,"size":30}]}},)"
             R"({"selectionId":12,"ex":{"availableToBack":[{"price":4.0,"size":10}]}}]}}]})";
}

std::string names(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& name : list)
        text += name + " ";
    return text;
}

}  // namespace

class EndToEndTest : public LoginTest {
protected:
    // Caches a market as the market views do: built, catalogue pending.
    std::shared_ptr<pelkMarket> followPending(int number)
    {
        pelkMarket* found = client->marketFind("views", number, 1, true);
        if (!found)
            return nullptr;
        found->eventCatalogueToLoad = true;
        std::shared_ptr<pelkMarket> kept = found->keepAlive();
        found->unlock();
        return kept;
    }

    static bool catalogueLoaded(pelkMarket& m)
    {
        std::lock_guard hold(m.marketLock);
        return m.eventCatalogueLoaded && !m.eventCatalogueToLoad;
    }

    static double bestBack(pelkMarket& m, const std::string& key)
    {
        std::lock_guard hold(m.marketLock);
        const auto runner = m.runners.find(key);
        if (runner == m.runners.end())
            return 0;
        double amount = 0;
        return pelkMarket::getBestOdds(runner->second, false, amount);
    }
};

TEST_F(EndToEndTest, LoginFollowKeepAliveLogout)
{
    ovInstallServices();
    // A sanitizer's runtime thread starts with the first thread of the
    // process: let it start before the count.
    std::thread([] {}).join();
    const size_t before = threadNames().size();

    // Log in: every slot of the table runs.
    ASSERT_EQ(login_test::element(login(), "loginStatus"), "loggedin");
    const std::string token = liveToken();
    for (const OVWorkerSlot& row : workerSlotTable()) {
        SCOPED_TRACE(row.name);
        if (row.slot == 10) {  // no heartbeat in this slot
            EXPECT_TRUE(waitFor([] { return threadsNamed("ov-wrk-10") == 1; }));
            continue;
        }
        const long first = heartbeat(row.slot);
        EXPECT_TRUE(waitFor([&] { return heartbeat(row.slot) > first; }));
    }

    // A market followed and shown: slot 10 loads it, the browser opens it,
    // the price loops poll it.
    exchange.markets(bookWithPrices(1501));
    exchange.markets(bookWithPrices(1502));
    market = followPending(1501);
    ASSERT_TRUE(market);
    ASSERT_TRUE(waitFor([&] { return catalogueLoaded(*market); }));
    gApp.setInitialMarket(exchange.user(), "1501", "1", "", "");
    ASSERT_TRUE(waitFor([&] { return freshPrices(*market); }));
    EXPECT_TRUE(waitFor([&] { return bestBack(*market, "11-0") == 2.5; }));
    EXPECT_GT(count("listMarketBook"), 0);

    // A second one, not shown: loaded and polled by slot 10.
    std::shared_ptr<pelkMarket> other = followPending(1502);
    ASSERT_TRUE(other);
    EXPECT_TRUE(waitFor([&] { return catalogueLoaded(*other); }));
    EXPECT_TRUE(waitFor([&] { return bestBack(*other, "12-0") == 4.0; }));

    // The session kept alive once due.
    const int keepAlives = count("keepAlive");
    clock.set(600'000);
    EXPECT_TRUE(waitFor([&] { return count("keepAlive") > keepAlives; }));

    // Log out: the token goes to the identity service, the cache is empty
    // and nothing more reaches the exchange.
    other.reset();
    market.reset();
    EXPECT_EQ(gApp.logout(), OVRsuccess);
    const int requests = exchange.stat("requests");
    const std::vector<std::string> logouts = identityRequests("/api/logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_NE(logouts[0].find(token), std::string::npos);
    EXPECT_EQ(client->marketCount(), 0u);
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(exchange.stat("requests"), requests);
    EXPECT_TRUE(waitFor([&] { return threadNames().size() == before; }, 10))
        << names(threadNames()) << "; " << before << " before login";
}
