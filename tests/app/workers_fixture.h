#pragma once
// The worker set against a fresh test exchange instance, logged in through
// the exchange client in a temporary HOME on the offset client clock (real
// pacing, ages moved by the test). TearDown stops whatever a test started:
// the worker set, loops run on test threads, and any watchdog still running.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/workers.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

namespace workers_test {

// Polls `done` every 10 ms for up to `seconds`.
inline bool waitFor(const std::function<bool()>& done, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Names of this process's threads.
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(in, name))
            names.push_back(name);
    }
    closedir(tasks);
    return names;
}

inline int threadsNamed(const std::string& name)
{
    int count = 0;
    for (const std::string& each : threadNames())
        count += each == name ? 1 : 0;
    return count;
}

inline std::string slotName(const char* prefix, int slot)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s-%02d", prefix, slot);
    return name;
}

inline long heartbeat(int slot)
{
    std::lock_guard hold(gWatchdogMutex);
    return gThreadArgs[static_cast<std::size_t>(slot)].heartbeat;
}

inline std::optional<pthread_t> handle(int slot)
{
    std::lock_guard hold(gWatchdogMutex);
    return gThreadIds[static_cast<std::size_t>(slot)];
}

// Whether a slot of the table shows more than one monitor or worker in one
// look at the threads.
inline bool slotDoubledNow()
{
    const std::vector<std::string> names = threadNames();
    for (const OVWorkerSlot& row : workerSlotTable()) {
        int monitors = 0;
        int workers = 0;
        for (const std::string& name : names) {
            monitors += name == slotName("ov-mon", row.slot) ? 1 : 0;
            workers += name == slotName("ov-wrk", row.slot) ? 1 : 0;
        }
        if (monitors > 1 || workers > 1)
            return true;
    }
    return false;
}

// No slot of the table has two monitors or two workers. A new thread
// carries its creator's name until it names itself, so a double must last
// over several looks 20 ms apart to count.
inline bool noSlotDoubled()
{
    for (int look = 0; look < 5; ++look) {
        if (!slotDoubledNow())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace workers_test

class WorkersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
        threadsBefore = workers_test::threadNames().size();
    }

    void TearDown() override
    {
        stopAll();
        clearCurrentMarket();
        market.reset();
        client.reset();
        pelkBetfairNg::terminate();
    }

    void login() { ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0); }

    // Ends every loop, monitor and watchdog this test started.
    void stopAll()
    {
        stopWorkerSet();
        for (std::thread& loop : loops)
            if (loop.joinable())
                loop.join();
        loops.clear();
        EXPECT_TRUE(workers_test::waitFor([] { return runningWatchdogs() == 0; }));
    }

    // Runs one loop on a test thread (stopAll ends it).
    void runLoop(void (OVApp::*loop)(int), int slot)
    {
        loops.emplace_back([loop, slot] { (gApp.*loop)(slot); });
    }

    // A cached market of the test exchange ("1.<number>"), runners 11-13.
    std::shared_ptr<pelkMarket> cacheMarket(long long number)
    {
        pelkMarket* found = client->marketFind("test", number, 1, true);
        if (!found)
            return nullptr;
        for (const char* key : {"11-0", "12-0", "13-0"})
            found->runners[key].set_selectionId(key);
        std::shared_ptr<pelkMarket> kept = found->keepAlive();
        found->unlock();
        return kept;
    }

    void loadExchangeMarket(long long number)
    {
        exchange.markets(R"({"load":[{"marketId":"1.)" + std::to_string(number)
                         + R"(","book":{"runners":[{"selectionId":11},{"selectionId":12},)"
                           R"({"selectionId":13}]}}]})");
    }

    void makeCurrent(const std::shared_ptr<pelkMarket>& current, int number)
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        gApp.mCurrentMarketId = number;
        gApp.mCurrentExchangeId = 1;
        gApp.mCurrentMarket = current;
        gApp.mCurrentMarketBets = current ? current->bets.get() : nullptr;
    }

    static void clearCurrentMarket()
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        gApp.mCurrentMarketId = 0;
        gApp.mCurrentExchangeId = 0;
        gApp.mCurrentMarket.reset();
        gApp.mCurrentMarketBets = nullptr;
    }

    static bool freshPrices(pelkMarket& m)
    {
        std::lock_guard hold(m.marketLock);
        return m.freshPrices;
    }

    int count(const std::string& operation) { return exchange.count(operation, "requests"); }

    TempHome home;
    OffsetNgClock clock{0};
    TestExchange exchange;
    std::shared_ptr<pelkBetfairNg> client;
    std::shared_ptr<pelkMarket> market;
    std::vector<std::thread> loops;
    std::size_t threadsBefore = 0;
};
