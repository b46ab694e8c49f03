// The launcher's "/getStatus" over loopback keep-alive connections: the
// request object (read loop, parser, loopback guard, dispatch, status
// line; one thread per connection as the server runs it) against nginx
// serving a static file of the same bytes in the same run, 1 and 8
// connections. Reports requests per second and the p99 latency; the ratio
// is ours over the peer's time.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/support/nginx_peer.h"
#include "net/socket.h"
#include "web/build_version.h"
#include "web/handler_entry.h"
#include "web/login_commands.h"

namespace {

// What our "/getStatus" answers before any login; the peer serves it as a file.
std::string statusLine()
{
    OVApp::appDataPath();  // the version text, read as the start-up reads it
    return "Version=" + gBuildVersion + ",RPS=" + std::to_string(gMaxRate.load())
           + ",LoggedIn=false,APIPaused=false";
}

int ourPort()
{
    static const int port = [] {
        OVApp::appDataPath();  // the version text, read as the start-up reads it
        auto* listener = new PELKSocket;  // lives as long as the process
        const int fd = listener->listen(0, true);
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        std::thread([listener] {
            for (;;) {
                const int client = listener->waitAcceptClient();
                if (client >= 0)
                    std::thread(ovServeBrowserConnection, client, "127.0.0.1", 9080).detach();
            }
        }).detach();
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

int peerPort()
{
    static NginxPeer* peer = [] {
        auto* started = new NginxPeer;  // stopped by the exit handler below
        if (!started->prepare())
            return static_cast<NginxPeer*>(nullptr);
        std::ofstream(started->html() + "/getStatus", std::ios::binary) << statusLine();
        if (!started->start(4))
            return static_cast<NginxPeer*>(nullptr);
        std::atexit([] { delete peer; });
        return started;
    }();
    return peer ? peer->port : -1;
}

const std::string kRequest = "GET /getStatus HTTP/1.1\r\nHost: 127.0.0.1:9080\r\n"
                             "Connection: keep-alive\r\nUser-Agent: ovsrv-launcher\r\n\r\n";

// One request and its whole reply (head plus Content-Length); true on 200.
bool roundTrip(int fd, std::string& buffer)
{
    if (::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL)
        != static_cast<ssize_t>(kRequest.size()))
        return false;
    buffer.clear();
    size_t need = std::string::npos;
    char chunk[4096];
    while (need == std::string::npos || buffer.size() < need) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
        const size_t headEnd = buffer.find("\r\n\r\n");
        const size_t length = buffer.find("Content-Length: ");
        if (need == std::string::npos && headEnd != std::string::npos && length != std::string::npos
            && length < headEnd)
            need = headEnd + 4 + std::strtoul(buffer.c_str() + length + 16, nullptr, 10);
    }
    return buffer.compare(0, 12, "HTTP/1.1 200") == 0;
}

void run(benchmark::State& state, int port)
{
    if (port < 0) {
        state.SkipWithError("server did not start");
        return;
    }
    const int fd = NginxPeer::connectLoopback(port);
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string buffer;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!roundTrip(fd, buffer)) {
            state.SkipWithError("round trip failed");
            break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    ::close(fd);
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["p99_us"] =
        benchmark::Counter(latencies[latencies.size() * 99 / 100], benchmark::Counter::kAvgThreads);
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
}

void registerAll()
{
    const bool peer = NginxPeer::binary() != nullptr;
    if (!peer)
        std::printf("skipped get_status/*/peer: nginx is not installed\n");
    for (int connections : {1, 8}) {
        const std::string base = "get_status/" + std::to_string(connections) + "conn/";
        benchmark::RegisterBenchmark((base + "ours").c_str(),
                                     [](benchmark::State& s) { run(s, ourPort()); })
            ->Threads(connections)
            ->UseRealTime();
        if (peer)
            benchmark::RegisterBenchmark((base + "peer").c_str(),
                                         [](benchmark::State& s) { run(s, peerPort()); })
                ->Threads(connections)
                ->UseRealTime();
    }
}

[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
