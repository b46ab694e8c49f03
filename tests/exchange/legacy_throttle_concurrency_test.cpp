#include "exchange/legacy_throttle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loads and readers on several threads meet under the legacy lock: a reader
// sees a whole table (19 rows or, while the other text is in, 1) and the
// version that came with it.
TEST(LegacyTableThreads, LoadsAndReadsSeeWholeTables)
{
    bfThrottle table;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i)
            table.loadDefaultThrottle();
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            std::string text = "2\nOnly,1,1,1,1,1,1,1,1";
            table.init(text);
        }
    });
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                const size_t rows = table.size();
                EXPECT_TRUE(rows == 0 || rows == 1 || rows == 19) << rows;
                EXPECT_GE(bfThrottle::setting.load(), 0);
            }
        });
    }
    threads[0].join();
    threads[1].join();
    stop.store(true);
    for (size_t i = 2; i < threads.size(); ++i)
        threads[i].join();
    EXPECT_TRUE(table.isLoaded());
    EXPECT_EQ(bfThrottle::setting.load(), 0);
}

}  // namespace
