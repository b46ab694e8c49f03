/*
 * Feeds the sound rules one simulated market reply at a time, with a frozen clock and recorders in
 * place of the players, and checks which sound each reply gives. The alert flags and times live in
 * the market object, so a test's replies build on one another and their order is part of the case.
 * A sound needs the current market, sound switched on and a recent enough poll; only then do the
 * countdown, start and suspend rules apply. The last test drops the recorders and runs the real
 * players against a fake player program.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_sounds.h"
#include "market/market.h"
#include "platform/sound_player.h"
#include "tests/app/recording_sounds.h"
#include "tests/platform/fake_player.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

namespace {

constexpr time_t kT = 1'700'000'000;
constexpr int kMarket = 1234;
constexpr int kExchange = 1;

// An application object whose current market is kMarket, with recorders in
// place of the players and a frozen clock.
struct SoundRules : ::testing::Test {
    FrozenClock clock{kT};
    RecordingSounds sounds;
    std::unique_ptr<OVApp> app = std::make_unique<OVApp>();
    pelkMarket market{kMarket, kExchange};

    // The in-play delay is left alone here. The tests of the suspend and unsuspend sounds store a
    // delay of 5 themselves, and without it the countdown test hears neither.
    SoundRules()
    {
        app->mCurrentMarketId = kMarket;
        app->mCurrentExchangeId = kExchange;
        market.mMarketStatusString.store("active");
    }

    // One reply at `now`, the start `secs` away, the market under its lock
    // as the views hold it; the sound played, or "".
    std::string replyAt(time_t now, long secs, bool polled = true)
    {
        clock.set(now);
        if (polled)
            market.trackBrowserPoll();
        // The recorder keeps every sound of the test, so only growth during this call counts as
        // this reply's sound.
        const size_t before = sounds.played().size();
        market.lock();
        app->playSounds(&market, secs);
        market.unlock();
        EXPECT_LE(sounds.played().size(), before + 1) << "one sound per call at most";
        return sounds.played().size() > before ? sounds.played().back() : "";
    }

    // A snapshot of the alert state, compared as a whole to show that a muted reply changed
    // nothing. The poll times are left out because replyAt() itself moves them.
    struct Flags {
        std::array<bool, 7> countdown;
        bool start, suspend, unsuspend;
        time_t lastSuspend, lastUnsuspend;
        bool operator==(const Flags&) const = default;
    };
    Flags flags() const
    {
        return {market.countdownAlerted, market.startAlerted,       market.suspendAlerted,
                market.unsuspendAlerted, market.lastSuspendAlertAt, market.lastUnsuspendAlertAt};
    }
};

TEST_F(SoundRules, CountdownAndStartEachSoundOnceAtTheirSecond)
{
    std::vector<std::pair<long, std::string>> heard;
    // Clock and countdown move together: 25 s to go falls on kT and 0 on kT + 25, so the start
    // stays at one fixed moment.
    for (long secs = 25; secs >= -1; --secs) {
        const std::string sound = replyAt(kT + 25 - secs, secs);
        if (!sound.empty())
            heard.emplace_back(secs, sound);
    }
    const std::vector<std::pair<long, std::string>> expected{
        {20, "countdown"}, {10, "countdown"}, {5, "countdown"}, {4, "countdown"},
        {3, "countdown"},  {2, "countdown"},  {1, "countdown"}, {0, "scheduled"},
    };
    EXPECT_EQ(heard, expected);

    // Each step sounds once in the market's life.
    for (long secs = 25; secs >= -1; --secs)
        EXPECT_EQ(replyAt(kT + 100 + 25 - secs, secs), "") << secs;
}

TEST_F(SoundRules, AStepNoReplyHitsIsSkipped)
{
    EXPECT_EQ(replyAt(kT, 21), "");
    EXPECT_EQ(replyAt(kT + 2, 19), "");  // 20 fell between two replies
    EXPECT_EQ(replyAt(kT + 11, 10), "countdown");
    // Entry 0 is the 20 s step. A step that was jumped over is neither made up for later nor
    // marked as sounded.
    EXPECT_FALSE(market.countdownAlerted[0]);
}

TEST_F(SoundRules, OnlyTheCurrentMarketWhileSoundIsOnChangesAnything)
{
    struct Case {
        const char* name;
        int currentMarket;
        int currentExchange;
        bool soundOn;
    };
    const Case cases[] = {
        {"another market", kMarket + 1, kExchange, true},
        {"another exchange", kMarket, kExchange + 1, true},
        {"no current market", 0, 0, true},
        {"sound off", kMarket, kExchange, false},
    };
    // With the delay set, the status changes below could sound too, so the silence covers the
    // suspend rules as well as the countdown.
    market.mInPlayDelay.store(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->mCurrentMarketId = c.currentMarket;
        app->mCurrentExchangeId = c.currentExchange;
        app->mSoundOn = c.soundOn;
        const Flags before = flags();
        // Replies come 5 s apart, more than the 2 s and 4 s spacing of the suspend sounds, so the
        // spacing cannot be the reason for the silence.
        time_t now = kT;
        for (const char* status : {"suspended", "active"}) {
            market.mMarketStatusString.store(status);
            for (long secs : {20L, 1L, 0L, -60L})
                EXPECT_EQ(replyAt(now += 5, secs), "");
        }
        // Had a muted reply used up a step, that step would stay silent once the market became
        // current or the sound was switched on.
        EXPECT_TRUE(flags() == before);
    }
}

TEST_F(SoundRules, AMarketNeverPolledCountsAsPolledAndStalePollsMuteIt)
{
    struct Case {
        const char* name;
        time_t browserAge;  // -1: never polled
        time_t sportsAge;
        bool sounds;
    };
    // A poll up to 300 s old still counts, and one recent poll of either kind is enough: 300 and
    // 301 sound, 301 and 301 do not. A kind never polled counts as recent, so 301 and never sound
    // as well.
    const Case cases[] = {
        {"never polled", -1, -1, true},
        {"both 301 s old", 301, 301, false},
        {"browser 300 s old", 300, 301, true},
        {"sports 300 s old", 301, 300, true},
        {"browser 301 s old, sports never", 301, -1, true},
    };
    time_t now = kT;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the 20 s step used by the case before, which would otherwise keep this one
        // silent.
        market.countdownAlerted = {};
        now += 1000;
        market.lastBrowserPoll = c.browserAge < 0 ? 0 : now - c.browserAge;
        market.lastSportsPoll = c.sportsAge < 0 ? 0 : now - c.sportsAge;
        // The reply must not record a poll of its own, which would replace the age set just above.
        EXPECT_EQ(replyAt(now, 20, false), c.sounds ? "countdown" : "");
        EXPECT_EQ(market.countdownAlerted[0], c.sounds);
    }
}

TEST_F(SoundRules, SuspendAndUnsuspendAlternateWithTheirSpacing)
{
    market.mInPlayDelay.store(5);
    struct Step {
        time_t at;
        const char* status;
        const char* sound;
    };
    // A refused sound is put off and not used up: the suspension seen at 3 s is too close to the
    // sound at 0 s and is heard at 4 s, when the status is still the same.
    const Step steps[] = {
        {0, "suspended", "suspend"},
        {1, "active", ""},  // under 2 s after the suspend sound
        {2, "active", "unsuspend"},
        {3, "suspended", ""},  // under 4 s after the last suspend sound
        {4, "suspended", "suspend"},
        {5, "suspended", ""},  // already sounded for this suspension
        {6, "active", "unsuspend"},
        {7, "active", ""},  // already sounded
    };
    for (const Step& step : steps) {
        market.mMarketStatusString.store(step.status);
        EXPECT_EQ(replyAt(kT + step.at, -60), step.sound) << "t+" << step.at;
    }
    // Only sounds that were played move these times; the silent replies at 5 s and 7 s leave them
    // at 4 s and 6 s.
    EXPECT_EQ(market.lastSuspendAlertAt, kT + 4);
    EXPECT_EQ(market.lastUnsuspendAlertAt, kT + 6);
}

TEST_F(SoundRules, FirstInPlayReplyGivesOneUnsuspend)
{
    market.mInPlayDelay.store(5);
    // No suspend sound has come before: a market first seen in play announces itself once and then
    // keeps quiet.
    EXPECT_EQ(replyAt(kT, -10), "unsuspend");
    for (int s = 1; s <= 10; ++s)
        EXPECT_EQ(replyAt(kT + s, -10 - s), "");
    // Before the start a suspended status does not hold the unsuspend back.
    pelkMarket other(kMarket, kExchange);
    other.mInPlayDelay.store(5);
    other.mMarketStatusString.store("suspended");
    app->playSounds(&other, 30);
    EXPECT_EQ(sounds.played().back(), "unsuspend");
    EXPECT_TRUE(other.unsuspendAlerted);
}

TEST_F(SoundRules, APlayerWithoutASoundStillSetsTheFlags)
{
    // A real player with nothing loaded: nothing starts.
    pelkSoundPlayer empty;
    pelkSoundOutput* previous = countdownPlayer.exchange(&empty);
    clock.set(kT);
    app->playSounds(&market, 20);
    // The global must stop pointing at `empty` before that object goes out of scope.
    countdownPlayer.store(previous);
    // The flag records that the step was reached, not that anything was heard.
    EXPECT_TRUE(market.countdownAlerted[0]);
    EXPECT_EQ(empty.child(), 0);
}

TEST(AlertSounds, LoadsTheFourFilesOfTheWebRootAndPlaysThem)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::recording);
    const std::string web = home.file(".Orvello/htdocs/");
    std::filesystem::create_directories(web);
    for (const char* name : {"countdown", "scheduled", "suspend"})
        std::ofstream(web + name + ".wav", std::ios::binary) << "RIFF " << name;
    // unsuspend.wav is missing: its player stays empty.

    OVApp::loadSounds();
    std::filesystem::remove_all(home.file(".Orvello"));  // the bytes are already held
    OVApp::playCountdown(true);
    OVApp::playUnsuspend(true);
    OVApp::playScheduled(false);  // the background form plays nothing
    OVApp::playSuspend(true);
    // Of the four calls only countdown and suspend can start a player: unsuspend has no bytes and
    // scheduled is called with false.
    ASSERT_TRUE(fake.waitForStarts(2));
    const std::vector<pid_t> runs = fake.starts();
    ASSERT_EQ(runs.size(), 2u);
    std::vector<std::string> inputs;
    // The players are separate processes and may start in either order, hence the sort below. A
    // missing input becomes "?" and fails the comparison.
    for (const pid_t run : runs)
        inputs.push_back(fake.waitForInput(run).value_or("?"));
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(inputs, (std::vector<std::string>{"RIFF countdown", "RIFF suspend"}));
    // No recorders are installed in this test, so the globals hold real players and the cast is
    // valid.
    for (auto* player : {&countdownPlayer, &suspendPlayer})
        static_cast<pelkSoundPlayer*>(player->load())->stop();
}

}  // namespace
