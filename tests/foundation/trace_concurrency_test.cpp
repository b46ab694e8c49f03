/*
 * Several threads write numbered lines through the one global gTrace while also calling init()
 * again. Once they have all joined, the file is read back and each line must match a fixed shape.
 * The thread and line numbers found must equal the full expected set, so a torn, lost or doubled
 * line fails the test.
 */
#include "foundation/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_home.h"

namespace {
constexpr int kThreads = 8;
constexpr int kLines = 1000;
}  // namespace

TEST(TraceConcurrency, LinesOfManyThreadsStayWhole)
{
    TempHome home;
    std::filesystem::create_directory(home.file(".Orvello"));
    gTrace.init(4, nullptr);

    // All threads write their first line together: the file must be opened
    // (and emptied) exactly once.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ready] {
            ++ready;
            while (ready < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < kLines; ++i) {
                // i % 5 runs from 0 to 4, so at trace level 4 all 1000 lines of each thread are
                // due in the file.
                if (gTrace.beginLine(i % 5))
                    gTrace << "worker " << t << " line " << i << " of " << kLines << " end"
                           << std::endl;
                if (gTrace.beginLine(5))  // filtered out
                    gTrace << "never" << std::endl;
                if (i % 100 == 0)
                    gTrace.init(4, nullptr);  // level changes race the readers
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::ifstream in(home.file(".Orvello/OVEAudit.txt"));
    const std::regex shape(R"(\d\d:\d\d\.\d\d \[-?\d+\] worker (\d) line (\d+) of 1000 end)");
    std::set<std::pair<int, int>> seen;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        // emplace() reports false for a pair already in the set, which is how a line written twice
        // shows up.
        EXPECT_TRUE(seen.emplace(std::stoi(match[1]), std::stoi(match[2])).second) << line;
    }
    std::set<std::pair<int, int>> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.emplace(t, i);
    EXPECT_EQ(seen, expected);
}
