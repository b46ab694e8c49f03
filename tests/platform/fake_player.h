#pragma once
// A stand-in desktop player for the sound player's tests: a shell script
// named "pw-play" in a folder of its own that becomes the whole PATH for
// the life of the object (the old PATH comes back afterwards).
//
// Recording: each run appends its process id to "starts", writes its
// arguments to "args.<pid>" and its standard input to "input.<pid>" (moved
// into place once whole). Stalling: each run records its id, then becomes
// a sleep that never reads and never ends on its own.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"

class FakePlayer {
public:
    enum class Mode { recording, stalling, absent };

    FakePlayer(const std::string& folder, Mode mode)
        : mFolder(folder)
    {
        std::filesystem::create_directories(mFolder);
        if (const char* path = std::getenv("PATH"))
            mPreviousPath = path;
        setenv("PATH", mFolder.c_str(), 1);
        if (mode == Mode::absent)
            return;
        const std::string script = mFolder + "/pw-play";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
            << "echo $$ >> '" << mFolder << "/starts'\n";
        if (mode == Mode::recording) {
            out << "echo \"$@\" > '" << mFolder << "/args.'$$\n"
                << "/bin/cat > '" << mFolder << "/input.'$$.part\n"
                << "/bin/mv '" << mFolder << "/input.'$$.part '" << mFolder << "/input.'$$\n";
        } else {
            out << "exec /bin/sleep 100000\n";
        }
        out.close();
        chmod(script.c_str(), 0755);
    }

    ~FakePlayer()
    {
        if (mPreviousPath)
            setenv("PATH", mPreviousPath->c_str(), 1);
        else
            unsetenv("PATH");
    }

    FakePlayer(const FakePlayer&) = delete;
    FakePlayer& operator=(const FakePlayer&) = delete;

    const std::string& folder() const { return mFolder; }

    // The process ids of the runs so far, in order.
    std::vector<pid_t> starts() const
    {
        std::vector<pid_t> ids;
        std::ifstream in(mFolder + "/starts");
        for (pid_t id = 0; in >> id;)
            ids.push_back(id);
        return ids;
    }

    // The whole input of run `id`, once written; nothing after 20 s.
    std::optional<std::string> waitForInput(pid_t id) const
    {
        return waitForFile(mFolder + "/input." + std::to_string(id));
    }
    std::optional<std::string> waitForArguments(pid_t id) const
    {
        return waitForFile(mFolder + "/args." + std::to_string(id));
    }
    // Waits until `count` runs have recorded their ids; false after 20 s.
    bool waitForStarts(size_t count) const
    {
        const int64_t deadline = pelkClock::monotonicMilliseconds() + 20'000;
        while (starts().size() < count) {
            if (pelkClock::monotonicMilliseconds() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    static std::optional<std::string> waitForFile(const std::string& path)
    {
        const int64_t deadline = pelkClock::monotonicMilliseconds() + 20'000;
        while (!std::filesystem::exists(path)) {
            if (pelkClock::monotonicMilliseconds() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string mFolder;
    std::optional<std::string> mPreviousPath;
};
