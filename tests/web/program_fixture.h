/*
 * Starts the server binary as a child process and holds on to it until the object is destroyed.
 * The constructor does the work: it builds the environment and arguments, spawns the child and
 * polls the base port until a connection succeeds, the child ends or the time runs out. It reports
 * failure only through accepting(), so a test has to check that before using port(). The polling
 * in exited() and the kill in stop() share one recorded wait status.
 */
#pragma once
// The built ovsrv as a child: temporary HOME with its data directory, free
// ports (OVSRV_BASE_PORT), output kept in HOME; killed if still running
// when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/entry_ports.h"

extern char** environ;

namespace webtest {

class Program {
public:
    explicit Program(const std::string& home, std::vector<std::string> args = {})
    {
        using namespace std::chrono_literals;
        std::filesystem::create_directories(home + "/.Orvello/htdocs");
        // The path is taken relative to the running test binary, two levels up: /b/web/tests gives
        // /b/ovsrv.
        const std::string program =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "ovsrv")
                .string();
        for (int attempt = 0; attempt < 2 && !mAccepting; ++attempt) {
            mBase = entrytest::freeBasePort();
            std::vector<std::string> env;
            for (char** e = environ; *e; ++e) {
                const std::string entry = *e;
                // Inherited entries for these two names are dropped, since a duplicate name would
                // leave it open which value the child reads.
                if (entry.rfind("HOME=", 0) != 0 && entry.rfind("OVSRV_BASE_PORT=", 0) != 0)
                    env.push_back(entry);
            }
            env.push_back("HOME=" + home);
            env.push_back("OVSRV_BASE_PORT=" + std::to_string(mBase));
            std::vector<std::string> all = args;
            all.insert(all.begin(), program);
            // These pointers refer into all and env, so neither vector may change until
            // posix_spawn has returned.
            std::vector<char*> argv, envp;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // File actions run in the order added, so the output files are opened after the
            // directory change; home must therefore be an absolute path.
            posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
            posix_spawn_file_actions_addopen(&actions, 1, (home + "/stdout.txt").c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_addopen(&actions, 2, (home + "/stderr.txt").c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // posix_spawn returns its error, and the pid is unspecified then; -1 keeps the loop
            // below from running.
            if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
                mPid = -1;
            posix_spawn_file_actions_destroy(&actions);
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (mPid > 0 && !mAccepting && std::chrono::steady_clock::now() < deadline) {
                const int fd = entrytest::connectLoopback(mBase);
                if (fd >= 0) {
                    ::close(fd);
                    // One accepted connection is proof enough; it is closed without sending
                    // anything.
                    mAccepting = true;
                } else if (exited(std::chrono::milliseconds(20))) {
                    break;
                }
            }
            if (!mAccepting)
                stop();
        }
    }
    ~Program() { stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool accepting() const { return mAccepting; }
    int port() const { return mBase; }
    pid_t pid() const { return mPid; }

    // Checks at least once, even for a zero bound, then every 10 ms. The status is kept because
    // waitpid hands it out only once.
    bool exited(std::chrono::milliseconds bound)
    {
        if (mStatus)
            return true;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        do {
            int status = 0;
            if (mPid > 0 && ::waitpid(mPid, &status, WNOHANG) == mPid) {
                mStatus = status;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // Also -1 after death by a signal, or while exited() has not yet collected the status.
    int exitCode() const { return mStatus && WIFEXITED(*mStatus) ? WEXITSTATUS(*mStatus) : -1; }

private:
    void stop()
    {
        // A collected pid may already belong to another process, so it must not be signalled.
        if (mPid > 0 && !mStatus) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            ::waitpid(mPid, &status, 0);
            mStatus = status;
        }
    }

    pid_t mPid = -1;
    int mBase = 0;
    bool mAccepting = false;
    std::optional<int> mStatus;
};

}  // namespace webtest
