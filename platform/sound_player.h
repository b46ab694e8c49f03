#pragma once
// pelkSoundPlayer: plays a WAVE sound through the first desktop player
// program found on PATH (pw-play, paplay, aplay), fed from memory.
//
// Each restart ends the previous child (SIGKILL) and reaps it, then starts
// a new child whose standard input is a sealed in-memory copy of the
// sound, read at the child's own pace: the caller never waits on playback
// or on a pipe. The child gets nothing else of the server: every other
// descriptor closed, standard output and error on /dev/null, an empty
// signal mask and default signal actions. No program found: silence.
//
// Locking: one lock per player guards the sound and the child. Only the
// player reaps its child, under that lock, so it never signals a process
// id that was reaped and reused. A child that ended by itself stays a
// zombie until the next restart or stop reaps it.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/sound_output.h"

class pelkSoundPlayer final : public pelkSoundOutput {
public:
    pelkSoundPlayer() = default;
    // Ends and reaps the child; the server's players are never destroyed.
    ~pelkSoundPlayer() override;
    pelkSoundPlayer(const pelkSoundPlayer&) = delete;
    pelkSoundPlayer& operator=(const pelkSoundPlayer&) = delete;

    // Only a regular file is read (a folder or a pipe gives false, never a
    // wait). A failed load leaves the player empty, whatever it held.
    bool loadFile(const std::string& path) override;
    void restart() override;
    // Ends and reaps the child, if any.
    void stop();

    bool isLoaded() const;
    // The running child's process id, 0 when there is none (for tests).
    pid_t child() const;

    // The program a restart would run: the first of the known players that
    // PATH holds as an executable file, with its arguments; empty when none.
    static std::vector<std::string> findPlayerCommand();

private:
    void stopLocked();
    void closeSoundLocked();

    mutable std::mutex mLock;
    int mSoundFd = -1;  // sealed memory file with the sound's bytes
    pid_t mChild = 0;
};
