/*
 * Drives one sound player from several threads and checks that no child process is left behind.
 * The fake player's script records its process id and then sleeps, so a child does not finish by
 * itself during a test. Once the threads are joined, the player's own child id is compared with
 * the recorded ids and, where the kernel offers them, with its lists of children.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound_player.h"
#include "tests/platform/fake_player.h"
#include "tests/support/temp_home.h"

namespace {

// The kernel lists each thread's children only when built to.
bool childListsExist()
{
    // The main thread's id equals the process id, so this entry exists whenever the kernel
    // provides such lists.
    return std::filesystem::exists("/proc/self/task/" + std::to_string(::getpid()) + "/children");
}

// The children of this process, from every thread's list.
std::set<pid_t> childrenOfThisProcess()
{
    std::set<pid_t> children;
    // The kernel lists a child under the thread that started it, so reading only the main thread's
    // list would miss others.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (pid_t id = 0; in >> id;)
            children.insert(id);
    }
    return children;
}

TEST(SoundPlayerConcurrency, TwoThreadsRestartingOnePlayerLeaveOneChild)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::stalling);
    std::ofstream(home.file("tick.wav"), std::ios::binary) << std::string(50'000, 'x');
    pelkSoundPlayer player;
    ASSERT_TRUE(player.loadFile(home.file("tick.wav")));

    constexpr int kRestarts = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&player] {
            for (int i = 0; i < kRestarts; ++i)
                player.restart();
        });
    }
    for (auto& thread : threads)
        thread.join();

    // Read after the joins, when no restart can replace the child any more.
    const pid_t child = player.child();
    ASSERT_GT(child, 0);
    if (childListsExist()) {
        EXPECT_EQ(childrenOfThisProcess(), std::set<pid_t>{child});
    }
    // A child ended before its script wrote its id is missing from this record; the child lists
    // above cover that case.
    for (const pid_t id : fake.starts()) {
        if (id == child)
            continue;
        errno = 0;
        // Signal 0 only tests for existence, and a zombie still answers it, so ESRCH means the
        // child was both ended and reaped.
        EXPECT_TRUE(::kill(id, 0) != 0 && errno == ESRCH) << id;
    }
    player.stop();
    errno = 0;
    EXPECT_TRUE(::kill(child, 0) != 0 && errno == ESRCH);
    if (childListsExist()) {
        EXPECT_TRUE(childrenOfThisProcess().empty());
    }
}

TEST(SoundPlayerConcurrency, LoadsAndRestartsFromManyThreadsAtOnce)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::stalling);
    std::ofstream(home.file("a.wav"), std::ios::binary) << std::string(1000, 'a');
    pelkSoundPlayer player;

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&player, &home, t] {
            for (int i = 0; i < 15; ++i) {
                // Each thread makes 5 loads and 10 restarts, shifted by its number. Thread 0 loads
                // at turns 0, 3, 6, 9 and 12: a.wav at 3 and 9, the missing file otherwise, so
                // restarts meet both a loaded and an emptied player.
                if ((i + t) % 3 == 0)
                    player.loadFile(home.file((i % 2) != 0 ? "a.wav" : "missing.wav"));
                else
                    player.restart();
                (void)player.child();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Which call came last varies from run to run, so a child may still be alive here; stop brings
    // every run to the same end state.
    player.stop();
    EXPECT_EQ(player.child(), 0);
    if (childListsExist()) {
        EXPECT_TRUE(childrenOfThisProcess().empty());
    }
    for (const pid_t id : fake.starts()) {
        errno = 0;
        EXPECT_TRUE(::kill(id, 0) != 0 && errno == ESRCH) << id;
    }
}

}  // namespace
