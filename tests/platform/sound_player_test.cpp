#include "platform/sound_player.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/platform/fake_player.h"
#include "tests/support/temp_home.h"

namespace {

// Bytes no text routine would carry whole: NULs, high bytes, and more than
// a pipe's buffer.
std::string soundBytes()
{
    std::string bytes = "RIFF";
    bytes.push_back('\0');
    for (int i = 0; i < 200'000; ++i)
        bytes.push_back(static_cast<char>((i * 7919) & 0xFF));
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool isGoneAndReaped(pid_t id)
{
    // A zombie still answers kill(0); a reaped process does not.
    errno = 0;
    const bool gone = ::kill(id, 0) != 0 && errno == ESRCH;
    errno = 0;
    const bool reaped = ::waitpid(id, nullptr, WNOHANG) < 0 && errno == ECHILD;
    return gone && reaped;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the process runs `program` (its exec is done); false after 20 s.
bool waitForProgram(pid_t id, const std::string& program)
{
    const std::string comm = "/proc/" + std::to_string(id) + "/comm";
    const int64_t deadline = pelkClock::monotonicMilliseconds() + 20'000;
    while (readText(comm) != program + "\n") {
        if (pelkClock::monotonicMilliseconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string statusField(pid_t id, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(id) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", field.size() + 1));
    }
    return "?";
}

TEST(SoundPlayer, PlaysTheBytesReadAtLoadFromTheirStartEachTime)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::recording);
    const std::string bytes = soundBytes();
    writeFile(home.file("tick.wav"), bytes);

    pelkSoundPlayer player;
    ASSERT_TRUE(player.loadFile(home.file("tick.wav")));
    std::filesystem::remove(home.file("tick.wav"));
    EXPECT_TRUE(player.isLoaded());

    player.restart();
    const pid_t first = player.child();
    ASSERT_GT(first, 0);
    EXPECT_EQ(fake.waitForInput(first), bytes);
    EXPECT_EQ(fake.waitForArguments(first), "-\n");

    // A second play reads from the start again, not where the first left off.
    player.restart();
    const pid_t second = player.child();
    ASSERT_GT(second, 0);
    EXPECT_EQ(fake.waitForInput(second), bytes);
    EXPECT_TRUE(isGoneAndReaped(first));
    player.stop();
    EXPECT_EQ(player.child(), 0);
    EXPECT_TRUE(isGoneAndReaped(second));
}

TEST(SoundPlayer, WhatCannotBeLoadedLeavesAnEmptyPlayerThatStartsNothing)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::recording);
    writeFile(home.file("good.wav"), "RIFF");
    std::filesystem::create_directory(home.file("folder.wav"));
    ASSERT_EQ(mkfifo(home.file("pipe.wav").c_str(), 0600), 0);
    writeFile(home.file("locked.wav"), "RIFF");
    chmod(home.file("locked.wav").c_str(), 0);
    const bool canReadLocked = ::access(home.file("locked.wav").c_str(), R_OK) == 0;  // root

    for (const char* name : {"missing.wav", "folder.wav", "pipe.wav", "locked.wav"}) {
        if (std::string(name) == "locked.wav" && canReadLocked)
            continue;
        SCOPED_TRACE(name);
        pelkSoundPlayer player;
        ASSERT_TRUE(player.loadFile(home.file("good.wav")));
        // A failed load empties a loaded player; a pipe never blocks the load.
        EXPECT_FALSE(player.loadFile(home.file(name)));
        EXPECT_FALSE(player.isLoaded());
        player.restart();
        EXPECT_EQ(player.child(), 0);
    }
    EXPECT_TRUE(fake.starts().empty());
}

TEST(SoundPlayer, NoPlayerOnPathMeansNoChild)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::absent);
    writeFile(home.file("tick.wav"), soundBytes());
    pelkSoundPlayer player;
    ASSERT_TRUE(player.loadFile(home.file("tick.wav")));
    player.restart();
    EXPECT_EQ(player.child(), 0);

    // A relative PATH entry names the working directory: not searched.
    writeFile(home.file("bin/aplay"), "#!/bin/sh\n");
    chmod(home.file("bin/aplay").c_str(), 0755);
    ASSERT_EQ(chdir(home.path().c_str()), 0);
    setenv("PATH", "bin::.", 1);
    EXPECT_TRUE(pelkSoundPlayer::findPlayerCommand().empty());
    player.restart();
    EXPECT_EQ(player.child(), 0);
}

TEST(SoundPlayer, FindsTheBestKnownPlayerWithItsArguments)
{
    TempHome home;
    FakePlayer fake(home.file("first"), FakePlayer::Mode::absent);
    std::filesystem::create_directories(home.file("second"));
    for (const char* name : {"aplay", "paplay"}) {
        writeFile(home.file(std::string("first/") + name), "");  // not executable
        writeFile(home.file(std::string("second/") + name), "");
        chmod(home.file(std::string("second/") + name).c_str(), 0755);
    }
    std::filesystem::create_directories(home.file("third/pw-play"));  // a folder
    setenv("PATH",
           (home.file("first") + "::" + home.file("third") + ":" + home.file("second")).c_str(), 1);
    EXPECT_EQ(pelkSoundPlayer::findPlayerCommand(),
              std::vector<std::string>{home.file("second/paplay")});

    std::filesystem::remove(home.file("second/paplay"));
    EXPECT_EQ(pelkSoundPlayer::findPlayerCommand(),
              (std::vector<std::string>{home.file("second/aplay"), "-q"}));
}

TEST(SoundPlayer, RestartEndsAndReapsAChildThatNeverReadsNorEnds)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::stalling);
    writeFile(home.file("tick.wav"), soundBytes());
    pelkSoundPlayer player;
    ASSERT_TRUE(player.loadFile(home.file("tick.wav")));

    player.restart();
    const pid_t first = player.child();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(fake.waitForStarts(1));
    player.restart();  // returns without waiting for the stalled child
    const pid_t second = player.child();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(isGoneAndReaped(first));

    // A restart of a player emptied by a failed load still ends the child.
    EXPECT_FALSE(player.loadFile(home.file("missing.wav")));
    player.restart();
    EXPECT_EQ(player.child(), 0);
    EXPECT_TRUE(isGoneAndReaped(second));
}

TEST(SoundPlayer, ChildHoldsOnlyItsInputWithAnEmptyMaskAndDefaultActions)
{
    TempHome home;
    FakePlayer fake(home.file("bin"), FakePlayer::Mode::stalling);
    writeFile(home.file("tick.wav"), soundBytes());
    pelkSoundPlayer player;
    ASSERT_TRUE(player.loadFile(home.file("tick.wav")));

    // A listening socket that would survive exec (no close-on-exec flag).
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    // The test entry ignores SIGPIPE and SIGHUP; the restarting thread also
    // blocks SIGTERM.
    std::thread([&player] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        player.restart();
    }).join();
    const pid_t child = player.child();
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitForProgram(child, "sleep"));

    // The program's name changes at exec, while the loader still holds the
    // library it reads open: a descriptor the child inherited stays, so
    // give the loader's a few seconds to go.
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    const std::set<std::string> inputAndOutputs{"0", "1", "2"};
    std::set<std::string> names;
    for (const int64_t deadline = pelkClock::monotonicMilliseconds() + 5'000;;) {
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(fds))
            names.insert(entry.path().filename());
        if (names == inputAndOutputs || pelkClock::monotonicMilliseconds() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(names, inputAndOutputs);
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/0").string().rfind("/memfd:", 0), 0u);
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/1"), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(fds + "/2"), "/dev/null");
    EXPECT_EQ(statusField(child, "SigBlk"), "0000000000000000");
    // The C library's spawn leaves its own two internal signals (32 and 33)
    // ignored; the program's C library takes them over at start.
    const unsigned long long internal = (1ULL << 31) | (1ULL << 32);
    EXPECT_EQ(std::stoull(statusField(child, "SigIgn"), nullptr, 16) & ~internal, 0u);

    ::close(listener);
    player.stop();
    EXPECT_TRUE(isGoneAndReaped(child));
}

}  // namespace
