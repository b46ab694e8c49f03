// The alert sounds: loading, the four play operations and the rules that
// pick at most one sound per reply for the current market.
#include "app/app_sounds.h"

#include <array>
#include <string>
#include <utility>

#include "app/app.h"
#include "foundation/clock.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "platform/sound_player.h"

// Plays the market alerts through four shared players, one for each kind of sound. loadSounds
// gives each player its file, and the play operations either restart that player or hand a name to
// OVApp::PlaySound. playSounds compares the current market's state with the alert flags and times
// kept in the market itself, so repeated calls do not repeat an alert.
std::atomic<pelkSoundOutput*> countdownPlayer{new pelkSoundPlayer()};
std::atomic<pelkSoundOutput*> scheduledPlayer{new pelkSoundPlayer()};
std::atomic<pelkSoundOutput*> suspendPlayer{new pelkSoundPlayer()};
std::atomic<pelkSoundOutput*> unsuspendPlayer{new pelkSoundPlayer()};

namespace {

// Count-down steps in seconds before the start, each with its flag
// (pelkMarket::countdownAlerted, same order).
constexpr std::array<long, 7> kCountdownSteps{20, 10, 5, 4, 3, 2, 1};

// Without restart the player is left alone and a name such as "countdownbg" goes to PlaySound.
// With restart, a null player means silence.
void play(std::atomic<pelkSoundOutput*>& player, const char* name, bool restart)
{
    if (!restart) {
        OVApp::PlaySound(std::string(name) + "bg");
        return;
    }
    if (pelkSoundOutput* output = player.load())
        output->restart();
}

}  // namespace

void OVApp::loadSounds()
{
    const std::string directory = appDataPath();
    const std::pair<std::atomic<pelkSoundOutput*>*, const char*> sounds[] = {
        {&countdownPlayer, "countdown"},
        {&scheduledPlayer, "scheduled"},
        {&suspendPlayer, "suspend"},
        {&unsuspendPlayer, "unsuspend"},
    };
    for (const auto& [player, name] : sounds) {
        // Without a data directory the load fails: never a file of the
        // working directory.
        const std::string path =
            directory.empty() ? std::string() : directory + "htdocs/" + name + ".wav";
        if (pelkSoundOutput* output = player->load())
            output->loadFile(path);
    }
}

void OVApp::playCountdown(bool restart) { play(countdownPlayer, "countdown", restart); }

void OVApp::playScheduled(bool restart) { play(scheduledPlayer, "scheduled", restart); }

void OVApp::playSuspend(bool restart) { play(suspendPlayer, "suspend", restart); }

void OVApp::playUnsuspend(bool restart) { play(unsuspendPlayer, "unsuspend", restart); }

void OVApp::playSounds(pelkMarket* market, long secs)
{
    if (market == nullptr || !mSoundOn.load())
        return;
    if (!market->isPolledByBrowser() && !market->isSportsPolledByBrowser())
        return;
    {
        // The lock covers only the comparison and is released before any sound starts.
        pelkLockHold hold(mCurrentMarketMutex, "playSounds");
        if (market->exchangeId != mCurrentExchangeId || market->marketId != mCurrentMarketId)
            return;
    }

    pelkMarket& m = *market;
    const time_t now = pelkClock::now();
    const bool suspended = m.mMarketStatusString.peek() == "suspended";

    // The market runs again (or runs in play for the first time).
    if (m.mInPlayDelay.peek() != 0 && !m.unsuspendAlerted && (!suspended || secs >= 1)
        && now - m.lastUnsuspendAlertAt > 2 && now - m.lastSuspendAlertAt >= 2) {
        playUnsuspend(true);
        // Each of the two alerts sets its own flag and clears the other's, so they re-arm one
        // another.
        m.unsuspendAlerted = true;
        m.suspendAlerted = false;
        m.lastUnsuspendAlertAt = now;
        return;
    }
    // Four seconds must lie between suspend alerts: after one at 100, a new suspension at 103
    // stays silent until a call at 104 or later.
    if (suspended && !m.suspendAlerted && now - m.lastSuspendAlertAt >= 4) {
        playSuspend(true);
        m.unsuspendAlerted = false;
        m.suspendAlerted = true;
        m.lastSuspendAlertAt = now;
        return;
    }
    for (size_t step = 0; step < kCountdownSteps.size(); ++step) {
        // Only an exact match sounds: if secs goes from 6 to 4 between calls, step 5 is skipped
        // and not made up.
        if (secs == kCountdownSteps[step] && !m.countdownAlerted[step]) {
            playCountdown(true);
            m.countdownAlerted[step] = true;
            return;
        }
    }
    // Reached only when nothing above has sounded; a negative secs plays nothing here.
    if (secs == 0 && !m.startAlerted) {
        playScheduled(true);
        m.startAlerted = true;
    }
}
