/*
 * Runs the server as a child process and reports on it through two files in the data directory.
 * start() opens the output file, spawns through launcherSpawn, then records the pid in memory and
 * in the pid file. ended() polls that child without blocking and keeps its report, so later calls
 * repeat it. The pid file can also name a server this object did not start, so those checks go
 * through /proc instead of waitpid.
 */
#include "launcher/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <vector>

#include "launcher/status_client.h"

extern char** environ;

namespace {

// Opens `path` for writing, emptied, mode 0600 whatever it had. A link in
// its place is removed, never written through: the file stays in the data
// directory.
int openPrivate(const std::string& path, std::string& error)
{
    // lstat examines the link itself where stat would follow it. A missing file is no error here,
    // as the open below creates it.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::unlink(path.c_str()) != 0) {
        error = "cannot remove the link " + path + ": " + std::strerror(errno);
        return -1;
    }
    // O_NOFOLLOW makes the open fail if a link appears after the check above.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The mode given to open counts only when the file is created, so fchmod narrows one that
    // already existed.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

std::string describeEnd(int status)
{
    if (WIFEXITED(status))
        return "with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "with wait status " + std::to_string(status);
}

}  // namespace

int launcherSpawn(pid_t* pid, const std::string& program, char* const argv[], int stdinFd,
                  int stdoutFd, int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0, 1 and 2 survive the exec, while descriptors opened with O_CLOEXEC, as
    // start() opens its own, close there.
    posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An ignored signal stays ignored across exec, so these are put back to default explicitly; a
    // child ignoring SIGTERM could not be ended by it.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns the error number itself, so callers pass the result to strerror and not
    // errno. It searches no PATH.
    const int result = posix_spawn(pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

bool launcherServerAlive(pid_t pid)
{
    if (pid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // "pid (comm) state ...": comm may hold blanks and parentheses.
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
        return false;
    return line.substr(open + 1, close - open - 1) == "ovsrv" && line[close + 2] != 'Z';
}

LauncherServerProcess::LauncherServerProcess(std::string dataDir)
    : mDataDir(std::move(dataDir))
{
}

bool LauncherServerProcess::start(const std::string& program, std::string& error)
{
    const int output = openPrivate(outputPath(), error);
    if (output < 0)
        return false;
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        error = std::string("cannot open /dev/null: ") + std::strerror(errno);
        ::close(output);
        return false;
    }
    // The path is the one argument: no shell sees it.
    std::string argument = program;
    // argv needs writable characters, hence the local copy of the path; the null pointer ends the
    // list.
    char* const argv[] = {argument.data(), nullptr};
    pid_t pid = 0;
    const int result = launcherSpawn(&pid, program, argv, input, output, output);
    ::close(input);
    ::close(output);
    if (result != 0) {
        error = std::strerror(result);
        return false;
    }
    mPid = pid;
    // Without this, ended() would go on returning the report of a server started earlier.
    mEnd.reset();
    const int pidFile = openPrivate(pidPath(), error);
    // The server is already running here, so a pid file that fails leaves only its message in
    // `error`.
    if (pidFile < 0)
        return true;
    const std::string text = std::to_string(pid) + "\n";
    if (::write(pidFile, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = "cannot write " + pidPath() + ": " + std::strerror(errno);
    ::close(pidFile);
    return true;
}

std::optional<std::string> LauncherServerProcess::ended()
{
    if (mPid <= 0)
        return std::nullopt;
    if (!mEnd) {
        int status = 0;
        // 0 means the child still runs. Once it is reaped its status cannot be fetched again,
        // which is why the finished text is kept in mEnd.
        if (::waitpid(mPid, &status, WNOHANG) != mPid)
            return std::nullopt;
        // This comes after waitpid: the reaped child has left /proc, so the pid file no longer
        // names a live server.
        removePidFileIfGone();
        std::string text =
            "ovsrv (pid " + std::to_string(mPid) + ") ended at once " + describeEnd(status);
        const std::string tail = outputTail(10);
        text += tail.empty() ? "; " + outputPath() + " is empty"
                             : "; the last lines of " + outputPath() + ":\n" + tail;
        mEnd = text;
    }
    return mEnd;
}

std::optional<pid_t> LauncherServerProcess::pidFromFile() const
{
    // Without HOME there is no data directory, hence no pid file.
    if (mDataDir.empty())
        return std::nullopt;
    std::ifstream file(pidPath());
    long value = 0;
    // Zero and negative values name no single process, and the upper bound keeps the cast to pid_t
    // from changing the value.
    if (!(file >> value) || value <= 0 || value > 0x7fffffff)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

bool LauncherServerProcess::removePidFileIfGone()
{
    if (mDataDir.empty())
        return true;
    struct stat info {};
    if (::lstat(pidPath().c_str(), &info) != 0)
        return true;
    const auto pid = pidFromFile();
    // A pid file without a usable number is removed too, as is one whose pid now belongs to a
    // program of another name.
    if (pid && launcherServerAlive(*pid))
        return false;
    return ::unlink(pidPath().c_str()) == 0;
}

std::string LauncherServerProcess::outputTail(size_t count) const
{
    std::ifstream file(outputPath(), std::ios::binary);
    std::deque<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        // The indent leaves even a blank line non-empty, so an empty result means that no line was
        // read. Dropping from the front holds at most `count` lines in memory, however long the
        // file.
        lines.push_back("  " + launcherReplyLine(line));
        if (lines.size() > count)
            lines.pop_front();
    }
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
