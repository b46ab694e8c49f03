// Keep-alive loopback HTTP: a minimal accept-read-respond loop on our
// sockets against nginx serving the same 20 KB reply. One client, 500-byte
// requests; reports requests per second and the p99 latency.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/run_flag.h"
#include "net/socket.h"
#include "tests/net/loopback.h"

namespace {

constexpr size_t kReplySize = 20'000;
constexpr size_t kRequestSize = 500;

std::string request()
{
    std::string head =
        "GET /reply.txt HTTP/1.1\r\nHost: localhost\r\nConnection: keep-alive\r\nX-Pad: ";
    const std::string end = "\r\n\r\n";
    head.append(kRequestSize - head.size() - end.size(), 'p');
    return head + end;
}

const std::string& replyBody()
{
    static const std::string body(kReplySize, 'r');
    return body;
}

int connectTo(int port)
{
    const int fd = loopback::connectTo(port);
    int one = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends one request and reads its whole reply (head plus Content-Length).
bool exchange(int fd, const std::string& req, std::string& buffer)
{
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
        return false;
    buffer.clear();
    size_t need = std::string::npos;
    char chunk[65536];
    while (need == std::string::npos || buffer.size() < need) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
        if (need == std::string::npos) {
            const size_t headEnd = buffer.find("\r\n\r\n");
            const size_t length = buffer.find("Content-Length: ");
            if (headEnd != std::string::npos && length != std::string::npos)
                need = headEnd + 4 + std::strtoul(buffer.c_str() + length + 16, nullptr, 10);
        }
    }
    return true;
}

void runClient(benchmark::State& state, int port)
{
    const int fd = connectTo(port);
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    const std::string req = request();
    std::string buffer;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!exchange(fd, req, buffer)) {
            state.SkipWithError("exchange failed");
            break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    close(fd);
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
}

// Our side: one accept, then read up to the blank line and answer, until the
// client goes.
void serveOne(PELKSocket* listener)
{
    PELKSocket connection(listener->waitAcceptClient());
    connection.setTimeout(10);
    std::string pending, piece;
    while (connection.getFd() >= 0) {
        connection >> piece;
        if (connection.getLastError() != 0)
            break;
        pending += piece;
        size_t end;
        while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
            pending.erase(0, end + 4);
            if (!connection.respondHTTP(200, "Success", "text/plain", replyBody()))
                return;
        }
    }
}

void BM_KeepAliveOurs(benchmark::State& state)
{
    PELKSocket listener;
    const int fd = listener.listen(0, true);
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server(serveOne, &listener);
    runClient(state, ntohs(address.sin_port));
    server.join();
}

int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

const char* nginxBinary()
{
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}

// nginx in the foreground under its own prefix: no daemon, own pid file and
// logs; stopped with SIGQUIT at the end.
struct Nginx {
    pid_t pid = -1;
    int port = 0;
    std::string prefix;

    bool start()
    {
        const char* binary = nginxBinary();
        if (!binary)
            return false;
        char dir[] = "/tmp/ov_nginx_XXXXXX";
        if (!mkdtemp(dir))
            return false;
        prefix = dir;
        mkdir((prefix + "/logs").c_str(), 0700);
        mkdir((prefix + "/html").c_str(), 0700);
        std::ofstream(prefix + "/html/reply.txt") << replyBody();
        port = freePort();
        std::ofstream(prefix + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            << "pid " << prefix << "/nginx.pid;\nerror_log " << prefix << "/logs/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log off; keepalive_requests 100000000; keepalive_timeout 60s;\n"
            << "  client_body_temp_path " << prefix << "/tmp; proxy_temp_path " << prefix
            << "/tmp;\n"
            << "  fastcgi_temp_path " << prefix << "/tmp; uwsgi_temp_path " << prefix << "/tmp;\n"
            << "  scgi_temp_path " << prefix << "/tmp;\n"
            << "  server { listen 127.0.0.1:" << port << "; root " << prefix << "/html;\n"
            << "    location / { default_type text/plain; } } }\n";
        pid = fork();
        if (pid == 0) {
            execl(binary, binary, "-p", prefix.c_str(), "-c", (prefix + "/nginx.conf").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            const int fd = connectTo(port);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    ~Nginx()
    {
        if (pid > 0) {
            kill(pid, SIGQUIT);
            waitpid(pid, nullptr, 0);
        }
        if (!prefix.empty())
            std::system(("rm -rf '" + prefix + "'").c_str());
    }
};

void BM_KeepAlivePeer(benchmark::State& state)
{
    Nginx nginx;
    if (!nginx.start()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    runClient(state, nginx.port);
}

BENCHMARK(BM_KeepAliveOurs)->Name("loopback_keepalive_20k/ours")->UseRealTime();

// nginx is an optional peer: without it the comparison is skipped, in one line.
[[maybe_unused]] const bool kPeerRegistered = [] {
    if (!nginxBinary()) {
        std::printf("skipped loopback_keepalive_20k/peer: nginx is not installed\n");
        return false;
    }
    benchmark::RegisterBenchmark("loopback_keepalive_20k/peer", BM_KeepAlivePeer)->UseRealTime();
    return true;
}();

}  // namespace
