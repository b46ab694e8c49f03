// Menu rebuilds while readers walk the list of sports under the menu lock
// and ask for event markets: a reader sees one whole list or the other, never
// a half-built one, and every look-up answers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/exchange/menu_fixture.h"

namespace {

using MenuConcurrency = MenuTest;

// The whole list for menuJSON(), in the form sports() returns. The file itself has only 1, 7, 4339
// and 2; entries 14, 13 and 15 are added after their sports when the menu is built.
constexpr const char* kSports =
    "1:Soccer|14:Soccer Fixtures|7:Horse Racing|13:Horse Racing - Todays Card|"
    "4339:Greyhound Racing|15:Greyhounds - Todays Card|2:Tennis";
constexpr const char* kOtherSports = "4339:Dogs|15:Greyhounds - Todays Card";

}  // namespace

// Four readers compare the list with the two complete texts while this thread swaps the menus, so
// a list mixing both counts as torn.
TEST_F(MenuConcurrency, ReloadWhileReadersHoldTheMenuLock)
{
    loadMarkets();
    postMenu();
    ASSERT_EQ(login(), 0);
    ASSERT_EQ(loadMenu(), 0);
    const std::string otherMenu =
        R"({"id":0,"name":"R","type":"G","children":[{"id":"4339","name":"Dogs","type":"EVENT_TYPE","children":[)"
        R"({"id":"1.6001","name":"A1 480m","type":"MARKET"}]}]})";

    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0}, failedLookUps{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            while (!done.load()) {
                // One hold covers the whole walk, so a rebuild cannot replace the list between two
                // sports. It ends before getMenuMarkets(), which is called without the lock.
                client->lockMenu();
                std::string seen;
                for (const auto& sport : client->eventTypes(1))
                    seen += (seen.empty() ? "" : "|") + sport->getEventId() + ":"
                            + sport->getEventName();
                client->unlockMenu();
                if (seen != kSports && seen != kOtherSports)
                    ++torn;
                int result = 0, code = 0;
                std::string text;
                // Event 30100 is absent from the other menu, yet its look-up must still give
                // result 0 and a list while that menu is installed.
                const auto markets = client->getMenuMarkets(1, r % 2 ? "4339" : "30100",
                                                            R"("EVENT")", result, code, text);
                if (result != 0 || !markets)
                    ++failedLookUps;
                ++reads;
            }
        });
    // Even rounds install the other menu and odd rounds the full one. The last round, 19, is odd,
    // so the checks after the loop expect the full menu.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(client->createMenuMap(parse(i % 2 ? menuJSON() : otherMenu)));
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failedLookUps.load(), 0);
    EXPECT_EQ(sports(), kSports);
    // The menu's race has an empty start time, so this value can only come from the exchange's
    // catalogue.
    EXPECT_EQ(member("1_6001", "startTime"), greyhoundCatalogueStart());
    EXPECT_TRUE(MenuAccess::mapsBelongToDocument(*client));
}

TEST_F(MenuConcurrency, ThreadsLoadingAnEmptyMenuTogether)
{
    loadMarkets();
    postMenu();
    ASSERT_EQ(login(), 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back([&] {
            int code = 0;
            std::string text;
            for (int i = 0; i < 3; ++i)
                if (client->getAllEventTypes(1, code, text) != 0)
                    ++failures;
        });
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(failures.load(), 0);
    // Each thread saw the menu empty at most once; later calls found it fresh.
    EXPECT_GE(count("menu"), 1);
    // Twelve calls are made in all, but each of the four threads can cause one load at most.
    EXPECT_LE(count("menu"), 4);
    EXPECT_EQ(sports(), kSports);
    EXPECT_EQ(member("1_6001", "startTime"), greyhoundCatalogueStart());
    EXPECT_TRUE(MenuAccess::mapsBelongToDocument(*client));
}
