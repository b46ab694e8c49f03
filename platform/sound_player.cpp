#include "platform/sound_player.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace {

// Desktop players that read WAVE data from standard input, best first,
// each with the arguments that make it do so.
struct PlayerProgram {
    const char* name;
    std::vector<std::string> arguments;
};

const std::array<PlayerProgram, 3>& knownPlayers()
{
    static const auto* players = new std::array<PlayerProgram, 3>{{
        {"pw-play", {"-"}},  // "-": standard input
        {"paplay", {}},      // no file: standard input
        {"aplay", {"-q"}},   // no file: standard input; -q: no messages
    }};
    return *players;
}

bool isExecutableFile(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
           && ::access(path.c_str(), X_OK) == 0;
}

// The first executable `name` in PATH's folders. Only absolute folders
// count: an empty or relative entry would name the working directory.
std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string_view::npos)
            end = folders.size();
        const std::string_view folder = folders.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool writeAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// A sealed memory file holding the bytes of the regular file `path`, or -1.
// The file is opened without waiting (a pipe or device at that name must not
// hang the caller) and only a regular file is read.
int copyIntoMemory(const std::string& path)
{
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (source < 0)
        return -1;
    struct stat info = {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        return -1;
    }
    const int memory = ::memfd_create("ovsrv-sound", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0) {
        ::close(source);
        return -1;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (!writeAll(memory, buffer.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(source);
    // Sealed: no child can change what a later play reads.
    if (!ok
        || ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL)
               != 0) {
        ::close(memory);
        return -1;
    }
    return memory;
}

// A read descriptor on the sound positioned at its start. A fresh open of
// the memory file has an offset of its own; where /proc is missing, the
// shared descriptor is rewound (its previous reader is gone by now).
int openForReading(int soundFd, bool& shared)
{
    const std::string self = "/proc/self/fd/" + std::to_string(soundFd);
    const int fresh = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fresh >= 0) {
        shared = false;
        return fresh;
    }
    shared = true;
    return ::lseek(soundFd, 0, SEEK_SET) == 0 ? soundFd : -1;
}

// Starts `command` with `input` as its standard input and nothing else of
// this process; 0 when it could not be started.
pid_t spawnPlayer(const std::vector<std::string>& command, int input)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    pid_t child = 0;
    const bool ready =
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0
        && posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0
        && posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0
        && posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0
        && posix_spawnattr_setsigmask(&attributes, &none) == 0
        && posix_spawnattr_setsigdefault(&attributes, &all) == 0
        && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)
               == 0;
    if (ready && posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        child = 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return ready ? child : 0;
}

}  // namespace

pelkSoundPlayer::~pelkSoundPlayer()
{
    std::lock_guard hold(mLock);
    stopLocked();
    closeSoundLocked();
}

bool pelkSoundPlayer::loadFile(const std::string& path)
{
    const int memory = copyIntoMemory(path);  // outside the lock: file I/O
    std::lock_guard hold(mLock);
    closeSoundLocked();
    mSoundFd = memory;
    return memory >= 0;
}

void pelkSoundPlayer::restart()
{
    std::lock_guard hold(mLock);
    stopLocked();
    if (mSoundFd < 0)
        return;
    std::vector<std::string> command = findPlayerCommand();
    if (command.empty())
        return;
    bool shared = false;
    const int input = openForReading(mSoundFd, shared);
    if (input < 0)
        return;
    mChild = spawnPlayer(command, input);
    if (!shared)
        ::close(input);
}

void pelkSoundPlayer::stop()
{
    std::lock_guard hold(mLock);
    stopLocked();
}

bool pelkSoundPlayer::isLoaded() const
{
    std::lock_guard hold(mLock);
    return mSoundFd >= 0;
}

pid_t pelkSoundPlayer::child() const
{
    std::lock_guard hold(mLock);
    return mChild;
}

std::vector<std::string> pelkSoundPlayer::findPlayerCommand()
{
    for (const PlayerProgram& player : knownPlayers()) {
        std::string program = findOnPath(player.name);
        if (program.empty())
            continue;
        std::vector<std::string> command{std::move(program)};
        command.insert(command.end(), player.arguments.begin(), player.arguments.end());
        return command;
    }
    return {};
}

void pelkSoundPlayer::stopLocked()
{
    if (mChild <= 0)
        return;
    // The child is ours and not yet reaped (a finished one waits as a
    // zombie), so its id cannot have been reused.
    ::kill(mChild, SIGKILL);
    while (::waitpid(mChild, nullptr, 0) < 0 && errno == EINTR) {
    }
    mChild = 0;
}

void pelkSoundPlayer::closeSoundLocked()
{
    if (mSoundFd >= 0)
        ::close(mSoundFd);
    mSoundFd = -1;
}
