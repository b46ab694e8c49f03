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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// Id and name of each of this process's threads.
inline std::vector<std::pair<std::string, std::string>> threadIdsAndNames()
{
    std::vector<std::pair<std::string, std::string>> threads;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return threads;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(in, name))
            threads.emplace_back(entry->d_name, name);
    }
    closedir(tasks);
    return threads;
}

// Names of this process's threads.
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (auto& [id, name] : threadIdsAndNames())
        names.push_back(std::move(name));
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

// The slot threads (id and name) whose name another thread shares in one
// look at the threads.
inline std::set<std::pair<std::string, std::string>> slotDoublesNow()
{
    std::set<std::string> slotNames;
    for (const OVWorkerSlot& row : workerSlotTable()) {
        slotNames.insert(slotName("ov-mon", row.slot));
        slotNames.insert(slotName("ov-wrk", row.slot));
    }
    std::map<std::string, std::set<std::string>> idsByName;
    for (const auto& [id, name] : threadIdsAndNames())
        if (slotNames.contains(name))
            idsByName[name].insert(id);
    std::set<std::pair<std::string, std::string>> doubles;
    for (const auto& [name, ids] : idsByName)
        if (ids.size() > 1)
            for (const std::string& id : ids)
                doubles.emplace(id, name);
    return doubles;
}

// No slot of the table has two monitors or two workers. A new thread
// carries its creator's name until it is named, and on a loaded machine its
// creator may run again only much later: a double counts only when the same
// threads keep one slot name through 2 s of looks 20 ms apart.
inline bool noSlotDoubled()
{
    std::set<std::pair<std::string, std::string>> lasting = slotDoublesNow();
    for (int look = 0; look < 100 && !lasting.empty(); ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::set<std::pair<std::string, std::string>> now = slotDoublesNow();
        std::erase_if(lasting, [&](const auto& thread) { return !now.contains(thread); });
        std::map<std::string, int> sharing;
        for (const auto& [id, name] : lasting)
            ++sharing[name];
        std::erase_if(lasting, [&](const auto& thread) { return sharing[thread.second] < 2; });
    }
    return lasting.empty();
}

// Every slot of the table comes to run one monitor and one worker.
inline bool everySlotRunsOnce()
{
    for (const OVWorkerSlot& row : workerSlotTable())
        if (!waitFor([&] {
                return threadsNamed(slotName("ov-mon", row.slot)) == 1
                       && threadsNamed(slotName("ov-wrk", row.slot)) == 1;
            }))
            return false;
    return noSlotDoubled();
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
