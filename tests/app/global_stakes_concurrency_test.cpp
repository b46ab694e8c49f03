// Stake texts stored and read by several browser threads at once: the sound
// switch follows the text stored last, and each read answers a whole text.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/ksdb.h"
#include "tests/support/temp_home.h"
#include "app/stakes.h"

namespace {

// Runs stake writes and reads at the same time and checks that the stored text and the app's sound
// switch still agree once all threads are done. The first test has two writers with opposite sound
// settings and two readers; the second lets first reads on an empty store race a single write. The
// outcome of the race is left open, and only what must hold in every order is checked.
const std::string kHead = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";

class GlobalStakesThreads : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<OVApp> app = std::make_unique<OVApp>();
};

}  // namespace

TEST_F(GlobalStakesThreads, TheSoundSwitchFollowsTheLastStoredText)
{
    OVStakes set;
    set.setName("A");
    const std::string on = "<soundStatus>true</soundStatus>";
    const std::string off = "<soundStatus>false</soundStatus>";
    // Filled by storing each variant once on this thread and reading it back, so the comparisons
    // below use the exact stored form. Index 0 has the sound on, index 1 off.
    std::string text[2];  // what each writer stores
    {
        std::string user = "u";
        std::vector<OVStakes> sets{set};
        for (int i = 0; i < 2; ++i) {
            std::string panel = i == 0 ? on : off;
            app->setGlobalStakes(user, sets, panel);
            text[i] = KSDB().getSetting("stakes");
        }
    }

    constexpr int kRounds = 150;
    // Two writers and two readers make the four arrivals; the main thread only joins, so it is not
    // counted.
    std::latch start(4);
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer)
        threads.emplace_back([&, writer] {
            std::string user = "u";
            std::vector<OVStakes> sets{set};
            std::string panel = writer == 0 ? on : off;
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i)
                app->setGlobalStakes(user, sets, panel);
        });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&] {
            std::string user = "u";
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                const std::string reply = app->getGlobalStakes(user);
                // The setup above left text[1] in the store, so even the earliest read finds one
                // of the two texts and the default is never a valid answer here.
                if (reply != kHead + text[0] + "</OVR>" && reply != kHead + text[1] + "</OVR>")
                    ++unexpected;
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(unexpected.load(), 0);
    const std::string last = KSDB().getSetting("stakes");
    ASSERT_TRUE(last == text[0] || last == text[1]);
    // Which writer comes last is up to scheduling, so the surviving text decides what to expect:
    // text[0] means on, text[1] means off. Storing the text and setting the switch as two
    // separable steps could leave one writer's text with the other's switch.
    EXPECT_EQ(app->mSoundOn.load(), last == text[0]);
}

TEST_F(GlobalStakesThreads, AFirstReadDoesNotOverwriteAStoreMadeMeanwhile)
{
    OVStakes set;
    set.setName("mine");
    constexpr int kReaders = 4;
    // Four readers and the main thread, which does the storing: five arrivals.
    std::latch start(kReaders + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&] {
            std::string user = "u";
            start.arrive_and_wait();
            // The reply is not kept, since a read that comes before the store may rightly answer
            // the default.
            app->getGlobalStakes(user);
        });
    std::string user = "u";
    std::vector<OVStakes> sets{set};
    std::string panel = "<soundStatus>false</soundStatus>";
    start.arrive_and_wait();
    app->setGlobalStakes(user, sets, panel);
    for (std::thread& thread : threads)
        thread.join();

    // Whatever the order, the set stored is never replaced by the default.
    EXPECT_NE(KSDB().getSetting("stakes").find("<name>mine</name>"), std::string::npos);
    // The default text turns sounds on and this panel turns them off, so a first read that applied
    // the default after the store would show here.
    EXPECT_FALSE(app->mSoundOn.load());
}
