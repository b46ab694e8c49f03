/*
 * Checks that pelkEndProcess runs the hook, flushes stdio and ends with the given status, using a
 * child process for the real ending and a replacement that returns to the test for the other.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "net/process_end.h"

namespace {

int gReplacedWith = -1;
void hookToStderr() { std::fputs("hook ran\n", stderr); }

TEST(ProcessEnd, RunsTheHookFlushesAndEndsWithTheStatus)
{
    pelkSetProcessEndHook(hookToStderr);
    // Text still in stdio's buffers reaches the file; no exit handler runs.
    EXPECT_EXIT(
        {
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::atexit([] { std::fputs("exit handler ran\n", stderr); });
            std::fputs("buffered", stderr);
            pelkEndProcess(7);
        },
        ::testing::ExitedWithCode(7), "^bufferedhook ran\n$");
}

TEST(ProcessEnd, ATestCanReplaceTheEnding)
{
    pelkReplaceProcessEnd([](int status) { gReplacedWith = status; });
    pelkEndProcess(3);
    EXPECT_EQ(gReplacedWith, 3);
    // Takes the replacement out again, so it does not stay behind for later tests.
    pelkReplaceProcessEnd(nullptr);
}

}  // namespace
