#pragma once
// Puts a recorder in place of each of the four alert players for the life
// of the object (the players come back afterwards). Each restart appends
// the sound's name to played(); each load keeps the path it was given.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_sounds.h"

class RecordingSounds {
public:
    RecordingSounds()
    {
        install(countdownPlayer, "countdown");
        install(scheduledPlayer, "scheduled");
        install(suspendPlayer, "suspend");
        install(unsuspendPlayer, "unsuspend");
    }
    ~RecordingSounds()
    {
        for (auto& [slot, previous] : mPrevious)
            slot->store(previous);
    }
    RecordingSounds(const RecordingSounds&) = delete;
    RecordingSounds& operator=(const RecordingSounds&) = delete;

    const std::vector<std::string>& played() const { return mPlayed; }
    void clear() { mPlayed.clear(); }
    // The path each sound was last loaded from.
    const std::map<std::string, std::string>& loaded() const { return mLoaded; }

private:
    class Recorder final : public pelkSoundOutput {
    public:
        Recorder(RecordingSounds& owner, std::string name)
            : mOwner(owner),
              mName(std::move(name))
        {
        }
        bool loadFile(const std::string& path) override
        {
            mOwner.mLoaded[mName] = path;
            return true;
        }
        void restart() override { mOwner.mPlayed.push_back(mName); }

    private:
        RecordingSounds& mOwner;
        std::string mName;
    };

    void install(std::atomic<pelkSoundOutput*>& slot, const char* name)
    {
        mRecorders.push_back(std::make_unique<Recorder>(*this, name));
        mPrevious.emplace_back(&slot, slot.exchange(mRecorders.back().get()));
    }

    std::vector<std::unique_ptr<Recorder>> mRecorders;
    std::vector<std::pair<std::atomic<pelkSoundOutput*>*, pelkSoundOutput*>> mPrevious;
    std::vector<std::string> mPlayed;
    std::map<std::string, std::string> mLoaded;
};
