// The worker loops against what the start-up function installs, a slow
// exchange during a logout, and the history window at its edges.
#include "app/connection_entry.h"
#include "tests/app/login_fixture.h"
#include "tests/app/worker_loops_fixture.h"

using namespace workers_test;
using loops_test::idle;

namespace {

// A closed market on the closed list whose status changed `age` seconds
// before the (frozen) calendar clock, its winner flagged.
std::shared_ptr<pelkMarket> closedMarket(pelkBetfairNg& client, std::shared_ptr<pelkMarket> m,
                                         time_t age)
{
    {
        std::lock_guard hold(m->marketLock);
        m->statusCode = pelkMarket::kStatusClosed;
        m->statusChangedAt = pelkClock::now() - age;
        m->runners["11-0"].winner = true;
    }
    client.marketRemove(m.get());
    client.closedMarketList().marketAppend(m);
    return m;
}

int clearedRequestsFor(TestExchange& exchange, int number)
{
    int found = 0;
    const int total = exchange.stat("requests");
    for (int n = 1; n <= total; ++n) {
        const std::string raw = exchange.request(n);
        if (raw.find("listClearedOrders") != std::string::npos
            && raw.find("1." + std::to_string(number)) != std::string::npos)
            ++found;
    }
    return found;
}

}  // namespace

class WorkerLoopsEdges : public LoopsTest {
protected:
    void TearDown() override
    {
        LoopsTest::TearDown();
        pelkClock::useRealTime();
    }
};

// The program's own tools tick (the one the start-up function installs)
// reaches a market's instructions: a finished one leaves its market.
TEST_F(WorkerLoopsEdges, InstalledToolsTickStepsAMarketsTools)
{
    ovInstallServices();
    market = watchedMarket(1801);
    ASSERT_TRUE(market);
    auto finished = std::make_shared<pelkBetTools>();
    finished->mFinished = true;
    market->addTool(finished);
    runWatched(&OVApp::ToolsLoop, 5);
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard hold(market->marketLock);
            std::lock_guard tools(market->toolsLock);
            return market->tools.empty();
        },
        5));
    EXPECT_TRUE(finished->isDetached());
}

// The history is read strictly after 60 s and strictly before 600 s of the
// status change, on the frozen calendar clock.
TEST_F(WorkerLoopsEdges, HistoryWindowEdgesOnTheFrozenClock)
{
    pelkClock::freezeAtSeconds(pelkClock::now());
    struct Case {
        int number;
        time_t age;
        int reads;
    };
    const Case cases[] = {{1811, 60, 0}, {1812, 61, 1}, {1813, 599, 1}, {1814, 600, 0}};
    for (const Case& c : cases)
        closedMarket(*client, cacheMarket(c.number), c.age);
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    ASSERT_TRUE(waitFor([&] { return count("listClearedOrders") >= 2; }, 10));
    idle(1.0);
    for (const Case& c : cases)
        EXPECT_EQ(clearedRequestsFor(exchange, c.number), c.reads)
            << "closed " << c.age << " s ago";
}

// A logout does not wait for the rest of a history walk: the walk stops
// once the session is no longer live.
TEST_F(WorkerLoopsEdges, LogoutEndsTheHistoryWalk)
{
    exchange.faults(R"({"op":"listClearedOrders","kind":"delay","seconds":1.5,"times":100})");
    for (int number = 1821; number <= 1828; ++number)
        closedMarket(*client, cacheMarket(number), 120);
    runWatched(&OVApp::APIgetBetHistoryLoop, 13);
    ASSERT_TRUE(waitFor([&] { return count("listClearedOrders") >= 1; }, 10));
    gApp.setLoggingOut(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor([&] { return ended.load(); }, 20));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gApp.setLoggingOut(false);
    // One read in flight may finish, then the walk ends (not eight reads).
    EXPECT_LT(took, 5.0);
    EXPECT_LE(count("listClearedOrders"), 3);
}

// Slot 13's refusal logout and a browser logout at once: the keep-alive is
// refused ("NO_SESSION") while the browser's logout waits for slot 13. One
// logout does the work, the other does nothing, nothing hangs, and a new
// login afterwards stays logged in.
class WorkerLoopsRefusals : public LoginTest {};

TEST_F(WorkerLoopsRefusals, KeepAliveRefusedWhileALogoutRuns)
{
    ASSERT_EQ(login_test::element(login(), "loginStatus"), "loggedin");
    exchange.session(R"({"keep_alive":"NO_SESSION"})");
    exchange.faults(R"({"op":"keepAlive","kind":"hold"})");
    clock.set(600'000);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string state = exchange.faults("");
            const size_t held = state.find("\"held\"");
            return held != std::string::npos
                   && state.find("\"keepAlive\": ", held) != std::string::npos;
        },
        10));
    std::string reply;
    std::thread browser([&] { reply = gApp.logout(); });
    idle(0.5);  // the browser's logout now waits for slot 13
    exchange.release();
    browser.join();
    EXPECT_EQ(login_test::element(reply, "ErrorCode"), "0") << reply;
    EXPECT_EQ(gApp.isLoggedIn(), "false");
    EXPECT_EQ(client->marketCount(), 0u);
    for (int slot = 0; slot < kWorkerSlots; ++slot)
        EXPECT_FALSE(handle(slot)) << "slot " << slot;
    EXPECT_TRUE(waitFor([] { return threadsNamed("ov-logout") == 0; }, 10));

    exchange.session(R"({"keep_alive":null})");
    client = pelkBetfairNg::instance();
    ASSERT_EQ(login_test::element(login(), "loginStatus"), "loggedin");
    idle(2.5);
    EXPECT_EQ(gApp.isLoggedIn(), "true");
    EXPECT_FALSE(gApp.isLoggedOut());
}

// Slots 5, 9, 10 and 13 together with the installed entries, while another
// thread holds the markets' locks for a while and a view builds retired
// markets again: stale markets and the closed current market are retired
// while held, and every loop ends at the logout.
TEST_F(WorkerLoopsEdges, MarketsRetiredWhileAnotherThreadHoldsThem)
{
    ovInstallServices();
    std::vector<std::shared_ptr<pelkMarket>> held;
    for (int number = 1901; number <= 1905; ++number) {
        loadMarket(number);
        held.push_back(number <= 1903 ? staleMarket(number) : watchedMarket(number));
    }
    loadMarket(1906, "CLOSED");
    market = watchedMarket(1906);
    makeCurrent(market, 1906);
    publish(1906, R"({"marketId":"1.1906","status":"CLOSED","runners":[{"selectionId":11}]})");
    runLoop(&OVApp::ToolsLoop, 5);
    runLoop(&OVApp::APICheckMarketStatusLoop, 9);
    runLoop(&OVApp::startCheckBackgroundMarketsLoop, 10);
    runLoop(&OVApp::APIgetBetHistoryLoop, 13);

    std::atomic<bool> stop{false};
    std::thread holder([&] {
        for (int round = 0; !stop.load(); ++round) {
            const int number = 1901 + round % 6;
            // A view: finds (or builds again) the market and keeps it a while.
            if (pelkMarket* found = client->marketFind("view", number, 1, round % 3 == 0)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 ? 150 : 20));
                found->unlock();
            }
        }
    });
    EXPECT_TRUE(waitFor([&] { return closedCount() >= 4; }, 10)) << closedCount();
    stop.store(true);
    holder.join();
    const auto start = std::chrono::steady_clock::now();
    stopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    for (const auto& m : held) {
        std::lock_guard hold(m->marketLock);  // still valid: we hold each
        EXPECT_GT(m->marketId, 0);
    }
}
