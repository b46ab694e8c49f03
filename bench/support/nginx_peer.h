#pragma once
// nginx as a benchmark peer: in the foreground under its own temporary
// prefix (no daemon, own pid file and logs), serving `html/` of that prefix
// on a free loopback port with keep-alive; stopped with SIGQUIT and its
// folder removed when the object goes. nginx is optional: binary() is null
// when it is not installed.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/net/loopback.h"

struct NginxPeer {
    pid_t pid = -1;
    int port = 0;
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
        mkdir((prefix + "/logs").c_str(), 0700);
        mkdir(html().c_str(), 0700);
        return true;
    }

    void addFile(const std::string& name, const std::string& body) const
    {
        std::ofstream(html() + "/" + name, std::ios::binary) << body;
    }

    bool start(int workers = 1)
    {
        const char* program = binary();
        if (!program || prefix.empty())
            return false;
        port = freePort();
        std::ofstream(prefix + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes " << workers << ";\n"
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
        pid = fork();
        if (pid == 0) {
            execl(program, program, "-p", prefix.c_str(), "-c", (prefix + "/nginx.conf").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            const int fd = loopback::connectTo(port);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The CPU time nginx has used so far, every thread of its process, in
    // seconds: the scheduler's nanoseconds (/proc/<pid>/task/*/schedstat,
    // the clock getrusage reads for our own process), else utime + stime in
    // clock ticks. -1 when it cannot be read.
    double cpuSeconds() const
    {
        if (pid <= 0)
            return -1;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* dir = opendir(tasks.c_str())) {
            double total = 0;
            bool read = false;
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.')
                    continue;
                unsigned long long ns = 0;
                std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
                if (in >> ns) {
                    total += static_cast<double>(ns) / 1e9;
                    read = true;
                }
            }
            closedir(dir);
            if (read)
                return total;
        }
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

    ~NginxPeer()
    {
        if (pid > 0) {
            kill(pid, SIGQUIT);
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
// did not start.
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
