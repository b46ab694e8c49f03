// Start-up of the server program: 20 starts of the built ovsrv, each with a
// fresh HOME and free ports, timed from spawn to its main port accepting;
// resident memory once it accepts. No peer: nothing else starts this server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/entry_ports.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStarts = 20;

std::string ovsrvPath()
{
    // The first parent_path drops the benchmark's own file name and the second its directory:
    // build/bench/x leads to build/ovsrv.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "ovsrv")
        .string();
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    // Reached when the status file can't be opened or has no VmRSS line, as for a process that has
    // already exited.
    return -1;
}

// A start that never accepts keeps ms at -1, which is how BM_ServerStartup knows to leave it out.
struct Start {
    double ms = -1;
    long rssKiB = -1;
};

Start startOnce(const std::string& program)
{
    char pattern[] = "/tmp/ovsrv-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
    const std::string home = mkdtemp(pattern);
    const int base = entrytest::freeBasePort();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited values are left out so that the two appended below are the only ones the
        // server can find.
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("OVSRV_BASE_PORT=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("OVSRV_BASE_PORT=" + std::to_string(base));
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must therefore not change or grow until
    // the spawn is done.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Start result;
    pid_t pid = -1;
    const auto spawned = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) == 0) {
        // Tries to connect until the port accepts or 30 s have passed. The 200 microsecond pause
        // between tries limits how finely the start is timed.
        for (const auto deadline = spawned + std::chrono::seconds(30); Clock::now() < deadline;) {
            const int fd = entrytest::connectLoopback(base + 5);
            if (fd >= 0) {
                result.ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
                ::close(fd);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Memory is read before the kill, since an exited process has none to report. The wait
        // then reaps the child, so its home directory is removed after it has ended and the next
        // start doesn't overlap it.
        result.rssKiB = residentKiB(pid);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(home);
    return result;
}

void BM_ServerStartup(benchmark::State& state)
{
    const std::string program = ovsrvPath();
    if (!std::filesystem::exists(program)) {
        state.SkipWithError(("no server program at " + program).c_str());
        return;
    }
    std::vector<double> times;
    std::vector<long> memory;
    for (auto _ : state) {
        for (int i = 0; i < kStarts; ++i) {
            const Start start = startOnce(program);
            if (start.ms >= 0) {
                times.push_back(start.ms);
                memory.push_back(start.rssKiB);
            }
        }
    }
    // Also guards the indexing below, which needs at least one time.
    if (times.empty()) {
        state.SkipWithError("the server never accepted");
        return;
    }
    std::sort(times.begin(), times.end());
    // Sorted apart from the times, so equal indexes no longer mean the same start.
    std::sort(memory.begin(), memory.end());
    // With 20 times this is index 10, the eleventh smallest; the p90 is index 18, the nineteenth.
    const double median = times[times.size() / 2];
    const double p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    state.counters["starts"] = static_cast<double>(times.size());
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = p90;
    state.counters["rss_KiB"] = static_cast<double>(memory[memory.size() / 2]);
    std::printf(
        "ovsrv start-up over %zu starts: spawn to main port accepting median %.1f ms, p90 %.1f ms; "
        "resident memory %ld KiB (median)\n",
        times.size(), median, p90, memory[memory.size() / 2]);
}
BENCHMARK(BM_ServerStartup)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so this benchmark is a program of its own.
BENCHMARK_MAIN();
