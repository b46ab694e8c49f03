/*
 * Carries out the controller's requests on a real Linux system: HTTP, installation, processes,
 * browsers, pauses and messages. The server process is handled through mServer, while browser
 * processes left running are kept in mBrowsers until reapChildren() collects them. Operations that
 * can fail either hand their reason back to the caller or print it, and error() counts what it
 * prints for the exit status. terminate() asks the delegate first and then sets the flag that ends
 * the menu loop.
 */
#include "launcher/linux_platform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "launcher/app_delegate.h"
#include "launcher/installation.h"
#include "launcher/launcher_environment.h"
#include "launcher/status_client.h"
#include "foundation/env_setting.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// xdg-open hands the address over and returns; one that runs a browser in
// the foreground is left to it after this long.
constexpr auto kDefaultBrowserWait = 10s;
// After a stop, the server's process may still be ending.
constexpr auto kServerEndWait = 5s;

}  // namespace

LinuxLauncherPlatform::LinuxLauncherPlatform(const LauncherEnvironment& environment,
                                             std::string resourceDir)
    : mEnvironment(environment),
      mResourceDir(std::move(resourceDir)),
      mServer(environment.dataDir())
{
}

// The leading "::" picks the free function; without it the method would call itself without end.
std::string LinuxLauncherPlatform::httpGet(const std::string& path) { return ::httpGet(path); }

bool LinuxLauncherPlatform::install()
{
    return installOrvelloFrom(mResourceDir, mEnvironment, std::cout, std::cerr);
}

bool LinuxLauncherPlatform::spawnServer(const std::string& program, std::string& error)
{
    // Two kinds of trouble share this string. If start() returns false, the server did not start
    // and the caller gets the reason; if it returns true with a text, the server runs and the text
    // is only reported. That report still counts as an error. "this->" is needed because the
    // parameter hides the method of the same name.
    std::string pidFileError;
    if (!mServer.start(program, pidFileError)) {
        error = pidFileError;
        return false;
    }
    if (!pidFileError.empty())
        this->error("launcher: start: " + pidFileError);
    return true;
}

void LinuxLauncherPlatform::afterStop()
{
    // Tries every 50 ms for up to 5 seconds, and at least once. ended() comes first because a
    // child that has ended keeps its process id until it is reaped, and so could still look
    // present.
    const auto deadline = Clock::now() + kServerEndWait;
    for (;;) {
        mServer.ended();
        if (mServer.removePidFileIfGone() || Clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(50ms);
    }
}

bool LinuxLauncherPlatform::openUrl(const std::string& program, const std::string& url,
                                    std::string& error)
{
    const bool useDefault = program.empty();
    std::string path = program;
    if (useDefault) {
        const char* search = std::getenv("PATH");
        path = launcherFindProgram("xdg-open", search ? search : "/usr/local/bin:/usr/bin:/bin");
        if (path.empty()) {
            error = "xdg-open not found on PATH: there is no default browser to open " + url;
            return false;
        }
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        error = std::string("cannot open /dev/null: ") + std::strerror(errno);
        return false;
    }
    // argv needs writable characters, so both strings are copied; the copies live until the
    // function returns, well past the spawn.
    std::string argument0 = path;
    std::string argument1 = url;
    char* const argv[] = {argument0.data(), argument1.data(), nullptr};
    pid_t pid = 0;
    // A browser is detached and silent; xdg-open may say why it failed.
    const int result = launcherSpawn(&pid, path, argv, devNull, useDefault ? 1 : devNull,
                                     useDefault ? 2 : devNull);
    ::close(devNull);
    // The result is itself the error number, so closing devNull in between, which may change
    // errno, does not spoil the message.
    if (result != 0) {
        error = "cannot start " + path + ": " + std::strerror(result);
        return false;
    }
    // For a named browser, success means only that the process started. Its pid is kept so that it
    // can be reaped later.
    if (!useDefault) {
        mBrowsers.push_back(pid);
        return true;
    }
    // Here the exit status is worth a short wait, as it tells whether the address was handed over.
    // After 10 seconds without an end, the opening counts as done and the pid joins the browsers
    // to be reaped.
    const auto deadline = Clock::now() + kDefaultBrowserWait;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() >= deadline) {
            mBrowsers.push_back(pid);
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    error = path + " " + url + " failed with "
            + (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status)));
    return false;
}

namespace {

// The longest any pause lasts: OVSRV_LAUNCHER_PAUSE_MS, which tests set
// against a stand-in server that never stops (the pauses then give it
// nothing); unset, every pause lasts as long as asked.
std::optional<std::chrono::milliseconds> pauseCap()
{
    // The setting is read on the first pause and kept for the rest of the run, so changing the
    // variable later has no effect.
    static const std::optional<std::chrono::milliseconds> cap =
        []() -> std::optional<std::chrono::milliseconds> {
        constexpr long long kLongest = 600'000;
        bool refused = false;
        const std::optional<long long> value = readPositiveSetting(
            "OVSRV_LAUNCHER_PAUSE_MS", "number of milliseconds", kLongest, kLongest, refused);
        if (!value)
            return std::nullopt;
        return std::chrono::milliseconds(*value);
    }();
    return cap;
}

}  // namespace

void LinuxLauncherPlatform::pause(std::chrono::milliseconds duration)
{
    // A cap only shortens: with a cap of 10 ms, a pause of 500 ms lasts 10 and one of 5 ms still
    // lasts 5.
    const std::optional<std::chrono::milliseconds> cap = pauseCap();
    std::this_thread::sleep_for(cap ? std::min(duration, *cap) : duration);
}

void LinuxLauncherPlatform::log(const std::string& text)
{
    std::cerr << "launcher[" << ::getpid() << "]: " << text << std::endl;
}

void LinuxLauncherPlatform::error(const std::string& line)
{
    // Only error() raises the count; lines written by log() leave the exit status alone.
    ++mErrors;
    std::cerr << line << std::endl;
}

void LinuxLauncherPlatform::terminate()
{
    // The delegate finishes its work before the flag is set, and its answer does not hold back the
    // end. Without a delegate only the flag is set.
    if (mDelegate)
        mDelegate->applicationShouldTerminate();
    mTerminated = true;
}

void LinuxLauncherPlatform::reapChildren()
{
    // waitpid with WNOHANG returns the pid once that browser has ended and 0 while it runs, so the
    // ended ones are reaped and dropped in one step. A reaped pid must not stay in the list, since
    // the system may give the number to another process.
    mServer.ended();
    std::erase_if(mBrowsers, [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == pid;
    });
}
