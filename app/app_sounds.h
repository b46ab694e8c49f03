#pragma once
// The four alert players. Each points at a player of its own, built before
// main and never destroyed; OVApp::loadSounds fills them at start-up. A
// test may point one at a recorder before any thread plays.
#include <atomic>

#include "platform/sound_output.h"

extern std::atomic<pelkSoundOutput*> countdownPlayer;  // "htdocs/countdown.wav"
extern std::atomic<pelkSoundOutput*> scheduledPlayer;  // "htdocs/scheduled.wav"
extern std::atomic<pelkSoundOutput*> suspendPlayer;    // "htdocs/suspend.wav"
extern std::atomic<pelkSoundOutput*> unsuspendPlayer;  // "htdocs/unsuspend.wav"
