#pragma once
// The cores a benchmark may use, split between its clients and the servers
// under test, so that a client never takes a server's core (or the other
// way round) and both servers of a comparison get the same cores.
//
// Threads inherit their creator's mask: pinning every task of a process
// (pinProcess) covers the threads it starts later, those of the thread
// that starts them included. A client thread pins itself (pinThisThread).
#include <dirent.h>
#include <errno.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// The cores this process may run on, ascending.
inline std::vector<int> allowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &set))
            cores.push_back(core);
    return cores;
}

// "0", "2-7", "0,3-5".
inline std::string coreList(const std::vector<int>& cores)
{
    std::string text;
    for (size_t i = 0; i < cores.size();) {
        size_t j = i;
        while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1)
            ++j;
        text += (text.empty() ? "" : ",") + std::to_string(cores[i]);
        if (j > i)
            text += "-" + std::to_string(cores[j]);
        i = j + 1;
    }
    return text;
}

struct CoreSplit {
    std::vector<int> clients;
    std::vector<int> servers;
    bool pinned() const { return !clients.empty() && !servers.empty(); }
    std::string describe() const
    {
        return pinned() ? "clients on " + coreList(clients) + ", servers on " + coreList(servers)
                        : "not pinned (one core allowed)";
    }
};

// The first `clientCores` of `allowed` for the clients (at least one, and
// one core always left to the servers), the rest for the servers; with one
// core or none, no split.
inline CoreSplit splitCores(const std::vector<int>& allowed, size_t clientCores)
{
    CoreSplit split;
    if (allowed.size() < 2)
        return split;
    if (clientCores < 1)
        clientCores = 1;
    if (clientCores > allowed.size() - 1)
        clientCores = allowed.size() - 1;
    split.clients.assign(allowed.begin(), allowed.begin() + static_cast<long>(clientCores));
    split.servers.assign(allowed.begin() + static_cast<long>(clientCores), allowed.end());
    return split;
}

inline cpu_set_t cpuSet(const std::vector<int>& cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores)
        CPU_SET(core, &set);
    return set;
}

// Pins one task (a thread id; 0: the calling thread). Nothing to do for no
// cores.
inline bool pinTask(pid_t task, const std::vector<int>& cores)
{
    if (cores.empty())
        return true;
    const cpu_set_t set = cpuSet(cores);
    return sched_setaffinity(task, sizeof set, &set) == 0;
}

inline bool pinThisThread(const std::vector<int>& cores) { return pinTask(0, cores); }

// Pins every task of process `pid` (its threads, the caller's included
// when it is this process); the number that could not be pinned (a task
// that ended meanwhile is no failure).
inline int pinProcess(pid_t pid, const std::vector<int>& cores)
{
    if (cores.empty())
        return 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr)
        return pinTask(pid, cores) ? 0 : 1;
    int failed = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.' && !pinTask(static_cast<pid_t>(std::atoi(entry->d_name)), cores)
            && errno != ESRCH)
            ++failed;
    closedir(dir);
    return failed;
}
