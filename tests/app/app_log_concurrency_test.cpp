/*
 * Lets eight threads write 1000 numbered audit lines each while one of them closes the log midway,
 * then reads the file back and checks that no line is torn, lost or out of its thread's order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_log.h"
#include "tests/support/temp_home.h"

namespace {

TEST(AuditLogConcurrency, LinesOfEightThreadsStayWholeAndInTheirOrder)
{
    TempHome home;
    // The log does not create this folder; without it every line would be dropped.
    std::filesystem::create_directories(home.file(".Orvello"));
    gVerboseInd = true;
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    const std::string padding(150, '.');

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kLines; ++i)
                OVApp::log("Info: " + std::to_string(t) + " " + std::to_string(i) + " " + padding,
                           i == kLines / 2 && t == 0);  // one close midway: the others reopen
        });
    }
    for (auto& thread : threads)
        thread.join();
    gVerboseInd = false;

    std::ifstream in(home.file(".Orvello/OrvelloAudit.txt"));
    std::vector<int> next(kThreads, 0);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        int t = -1;
        int i = -1;
        char rest[200] = {};
        // The padding has no blanks, so it is read as one word; 199 leaves room for the
        // terminator.
        ASSERT_EQ(std::sscanf(line.c_str(), "Info: %d %d %199s", &t, &i, rest), 3) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // Threads may interleave freely, but each one's own numbers must rise by one without a
        // gap.
        EXPECT_EQ(i, next[t]) << line;
        EXPECT_EQ(rest, padding) << line;
        next[t] = i + 1;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace
