#pragma once
// nginx as a benchmark peer, run as users run it: a master process and its
// worker processes, the master in the foreground (no daemon, so the rig
// owns it), under its own temporary prefix (own pid file and logs),
// serving `html/` of that prefix on a free loopback port with keep-alive.
// Started as root, the master hands its workers to an unprivileged user,
// as an installed nginx does: the prefix and `html/` are world-readable.
// Stopped with SIGTERM (the master stops its workers before it exits) and
// waited for, its folder removed, when the object goes; started from the
// process's main thread, the master also gets SIGTERM when the rig dies
// unannounced, so no worker outlives the benchmark. nginx is optional:
// binary() is null when it is not installed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/loopback.h"

struct NginxPeer {
    pid_t pid = -1;  // the master
    int port = 0;
    int workers = 0;
    std::string prefix;

    static const char* binary()
    {
        for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
            if (access(path, X_OK) == 0)
                return path;
        return nullptr;
    }

    // The folder nginx serves; fill it (addFile) before start().
    std::string html() const { return prefix + "/html"; }

    bool prepare()
    {
        char dir[] = "/tmp/ov_nginx_XXXXXX";
        if (!mkdtemp(dir))
            return false;
        prefix = dir;
        chmod(prefix.c_str(), 0755);  // the workers' user reads html/
        mkdir((prefix + "/logs").c_str(), 0700);
        mkdir(html().c_str(), 0755);
        return true;
    }

    // Readable by the workers' user whatever the umask.
    void addFile(const std::string& name, const std::string& body) const
    {
        const std::string path = html() + "/" + name;
        std::ofstream(path, std::ios::binary) << body;
        chmod(path.c_str(), 0644);
    }

    // A master with `workerCount` workers (at least one); true once the port
    // answers and every worker runs.
    bool start(int workerCount = 1)
    {
        const char* program = binary();
        if (!program || prefix.empty())
            return false;
        workers = workerCount < 1 ? 1 : workerCount;
        port = freePort();
        std::ofstream(prefix + "/nginx.conf")
            << "daemon off;\nmaster_process on;\nworker_processes " << workers << ";\n"
            << "pid " << prefix << "/nginx.pid;\nerror_log " << prefix << "/logs/error.log;\n"
            << "events { worker_connections 256; }\n"
            << "http { access_log off; keepalive_requests 100000000; keepalive_timeout 60s;\n"
            << "  include /etc/nginx/mime.types;\n"
            << "  client_body_temp_path " << prefix << "/tmp; proxy_temp_path " << prefix
            << "/tmp;\n"
            << "  fastcgi_temp_path " << prefix << "/tmp; uwsgi_temp_path " << prefix << "/tmp;\n"
            << "  scgi_temp_path " << prefix << "/tmp;\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << html() << ";\n"
            << "    location / { default_type text/plain; } } }\n";
        // The death signal goes with the thread that forks: only the main
        // thread lives as long as the process.
        const pid_t rig = getpid();
        const bool mainThread = gettid() == rig;
        pid = fork();
        if (pid == 0) {
            if (mainThread && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != rig))
                _exit(127);
            execl(program, program, "-p", prefix.c_str(), "-c", (prefix + "/nginx.conf").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            const int fd = loopback::connectTo(port);
            if (fd >= 0)
                close(fd);
            if (fd >= 0 && processes().size() == static_cast<size_t>(workers) + 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The master and its workers (its children), the master first; none
    // before start().
    std::vector<pid_t> processes() const
    {
        std::vector<pid_t> found;
        if (pid <= 0)
            return found;
        found.push_back(pid);
        DIR* dir = opendir("/proc");
        if (dir == nullptr)
            return found;
        while (const dirent* entry = readdir(dir)) {
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
                continue;
            const pid_t process = static_cast<pid_t>(std::atoi(entry->d_name));
            if (parentOf(process) == pid)
                found.push_back(process);
        }
        closedir(dir);
        return found;
    }

    // The CPU time nginx has used so far, in seconds: the master's and every
    // worker's, summed. -1 when the master's cannot be read.
    double cpuSeconds() const
    {
        double total = 0;
        for (const pid_t process : processes()) {
            const double seconds = cpuSecondsOf(process);
            if (seconds < 0 && process == pid)
                return -1;
            if (seconds > 0)  // a worker that ended meanwhile counts nothing
                total += seconds;
        }
        return total;
    }

    // The CPU time one process has used so far, every thread of it, in
    // seconds: the scheduler's nanoseconds (/proc/<pid>/task/*/schedstat,
    // the clock getrusage reads for our own process), else utime + stime in
    // clock ticks. -1 when it cannot be read.
    static double cpuSecondsOf(pid_t process)
    {
        if (process <= 0)
            return -1;
        const std::string tasks = "/proc/" + std::to_string(process) + "/task";
        if (DIR* dir = opendir(tasks.c_str())) {
            double total = 0;
            bool read = false;
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                const std::string text = procText(tasks + "/" + entry->d_name + "/schedstat");
                unsigned long long ns = 0;
                if (std::sscanf(text.c_str(), "%llu", &ns) == 1) {
                    total += static_cast<double>(ns) / 1e9;
                    read = true;
                }
            }
            closedir(dir);
            if (read)
                return total;
        }
        const std::string text = statOf(process);
        const size_t close = text.rfind(')');  // the command name may hold blanks
        if (close == std::string::npos)
            return -1;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // After the name: state, then fields 4..13, then utime and stime.
        if (std::sscanf(text.c_str() + close + 1,
                        " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime)
            != 2)
            return -1;
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // A small file of /proc; empty when it cannot be read. Plain reads: a
    // process may end between the open and the read (ESRCH), which a
    // stream buffer reports by throwing.
    static std::string procText(const std::string& path)
    {
        std::string text;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return text;
        char buffer[1024];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(fd);
        return text;
    }

    // /proc/<pid>/stat; empty when the process is gone.
    static std::string statOf(pid_t process)
    {
        return procText("/proc/" + std::to_string(process) + "/stat");
    }

    // Its parent's pid; -1 when it is gone.
    static pid_t parentOf(pid_t process)
    {
        const std::string text = statOf(process);
        const size_t close = text.rfind(')');
        int parent = -1;
        if (close == std::string::npos
            || std::sscanf(text.c_str() + close + 1, " %*c %d", &parent) != 1)
            return -1;
        return static_cast<pid_t>(parent);
    }

    // A fast stop: the master ends its workers (killing those that linger)
    // and exits once they are gone.
    ~NginxPeer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!prefix.empty())
            std::system(("rm -rf '" + prefix + "'").c_str());
    }

    static int freePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int port = loopback::boundPort(fd);
        close(fd);
        return port;
    }
};

// The process's one peer, started with `workers` on the first call after
// `fill` gave it its files, and stopped by an exit handler; later calls (from
// any thread) get the same peer and do not fill it. Its port, or -1 when it
// did not start. Make the first call on the main thread (see the head).
inline int processPeerPort(int workers, const std::function<void(NginxPeer&)>& fill)
{
    static NginxPeer* const peer = [&]() -> NginxPeer* {
        auto* started = new NginxPeer;
        if (!started->prepare()) {
            delete started;
            return nullptr;
        }
        fill(*started);
        if (!started->start(workers)) {
            delete started;
            return nullptr;
        }
        std::atexit([] { delete peer; });
        return started;
    }();
    return peer ? peer->port : -1;
}
