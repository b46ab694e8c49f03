#pragma once
// One alert sound as the application sees it: loaded once from a file,
// then played again from its start on each restart. The server's players
// implement it (platform/sound_player.h); tests put a recorder in their
// place to see which sound each call played.
#include <string>

class pelkSoundOutput {
public:
    virtual ~pelkSoundOutput() = default;

    // Takes the file's bytes now; a later change to the file changes
    // nothing. False, with nothing left to play, when the file cannot be read.
    virtual bool loadFile(const std::string& path) = 0;
    // Stops the sound if it plays and starts it again from its start;
    // never waits for the playback. Nothing happens when nothing is loaded.
    // Safe from any thread.
    virtual void restart() = 0;
};
