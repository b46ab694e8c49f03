// Static files over loopback keep-alive connections: the request object
// (our read loop, parser, dispatch and file server, one thread per
// connection as the server runs it) against nginx serving the same files
// in the same run. Three files: a 300 KB script, a 5 KB style sheet (ours
// filters it by browser) and the index page (ours fills its placeholders);
// 1 and 8 connections. Reports requests per second and the p99 latency; the
// ratio is ours over the peer's time.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_paths.h"
#include "bench/support/nginx_peer.h"
#include "net/socket.h"
#include "web/handler_entry.h"

namespace {

struct File {
    const char* name;
    std::string body;
};

std::string script()
{
    std::string text;
    for (int i = 0; text.size() < 300'000; ++i)
        text += "function f" + std::to_string(i) + "(a, b) { return a + b * " + std::to_string(i)
                + "; }\n";
    return text;
}

std::string styleSheet()
{
    std::string text;
    for (int i = 0; text.size() < 5'000; ++i) {
        text += ".c" + std::to_string(i) + " { color: #123456; margin: 0 2px; }\n";
        if (i % 10 == 0)
            text += "?:GC9?:FF:?.b" + std::to_string(i) + " { padding: 1px; }\n";
    }
    return text;
}

std::string indexPage()
{
    std::string page = "<!DOCTYPE html><html><head><title>REPLACEVERSION</title>"
                       "<link rel=\"stylesheet\" href=\"http://127.0.0.1:9080/css/ovsrv.css\">"
                       "</head><body>";
    for (int i = 0; page.size() < 8'000; ++i)
        page += "<div id=\"d" + std::to_string(i)
                + "\">REPLACEINITIALMARKETID REPLACEINITIALEXCHANGEID</div>\n";
    return page + "</body></html>";
}

const std::vector<File>& files()
{
    static const std::vector<File> all = {
        {"app.js", script()}, {"style.css", styleSheet()}, {"index.html", indexPage()}};
    return all;
}

void writeFiles(const std::string& folder)
{
    for (const File& file : files())
        std::ofstream(folder + "/" + file.name, std::ios::binary) << file.body;
}

// Our server for the whole run: a listener whose accepted connections each
// get a thread running the connection entry, as the program's accept loops do.
int ourPort()
{
    static const int port = [] {
        char dir[] = "/tmp/ov_web_bench_XXXXXX";
        if (!mkdtemp(dir))
            return -1;
        const std::string root = std::string(dir) + "/htdocs/";
        std::filesystem::create_directories(root);
        writeFiles(root);
        gWebBasePath = root;
        gDataBasePath = std::string(dir) + "/";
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
        writeFiles(started->html());
        if (!started->start(4))
            return static_cast<NginxPeer*>(nullptr);
        std::atexit([] { delete peer; });
        return started;
    }();
    return peer ? peer->port : -1;
}

std::string request(const char* name)
{
    return std::string("GET /") + name
           + " HTTP/1.1\r\nHost: 127.0.0.1:9080\r\nConnection: keep-alive\r\nUser-Agent: "
             "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/120.0.0.0 Safari/537.36\r\nAccept: */*\r\n\r\n";
}

// One request and its whole reply (head plus Content-Length).
bool exchange(int fd, const std::string& req, std::string& buffer)
{
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
        return false;
    buffer.clear();
    size_t need = std::string::npos;
    static thread_local char chunk[65536];
    while (need == std::string::npos || buffer.size() < need) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
        if (need == std::string::npos) {
            const size_t headEnd = buffer.find("\r\n\r\n");
            const size_t length = buffer.find("Content-Length: ");
            if (headEnd != std::string::npos && length != std::string::npos && length < headEnd)
                need = headEnd + 4 + std::strtoul(buffer.c_str() + length + 16, nullptr, 10);
        }
    }
    return buffer.compare(0, 12, "HTTP/1.1 200") == 0;
}

void run(benchmark::State& state, int port, const char* name)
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
    const std::string req = request(name);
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
    state.counters["p99_us"] =
        benchmark::Counter(latencies[latencies.size() * 99 / 100], benchmark::Counter::kAvgThreads);
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(latencies.size()), benchmark::Counter::kIsRate);
}

void registerAll()
{
    const bool peer = NginxPeer::binary() != nullptr;
    if (!peer)
        std::printf("skipped static_files/*/peer: nginx is not installed\n");
    for (const File& file : files()) {
        const char* name = file.name;
        for (int connections : {1, 8}) {
            const std::string base =
                std::string("static_files/") + name + "/" + std::to_string(connections) + "conn/";
            benchmark::RegisterBenchmark((base + "ours").c_str(),
                                         [name](benchmark::State& s) { run(s, ourPort(), name); })
                ->Threads(connections)
                ->UseRealTime();
            if (peer)
                benchmark::RegisterBenchmark(
                    (base + "peer").c_str(),
                    [name](benchmark::State& s) { run(s, peerPort(), name); })
                    ->Threads(connections)
                    ->UseRealTime();
        }
    }
}

[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
