#pragma once
// The client side of the loopback HTTP benchmarks: each benchmark thread
// keeps one connection open and sends one request at a time, reading each
// reply whole before the next.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/net/loopback.h"

// Sends `request` and reads its whole reply (head plus Content-Length) into
// `buffer`; true when it came complete with status 200.
inline bool roundTrip(int fd, const std::string& request, std::string& buffer)
{
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL)
        != static_cast<ssize_t>(request.size()))
        return false;
    buffer.clear();
    size_t need = std::string::npos;
    static thread_local char chunk[65536];
    while (need == std::string::npos || buffer.size() < need) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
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

// Times `request` on one keep-alive connection (TCP_NODELAY) to `port`, once
// per iteration. Counters: p99_us (the calling thread's 99th percentile
// latency, averaged over threads) and req_per_s. A negative port is a server
// that did not start: the benchmark is skipped.
inline void runKeepAliveClient(benchmark::State& state, int port, const std::string& request)
{
    if (port < 0) {
        state.SkipWithError("server did not start");
        return;
    }
    const int fd = loopback::connectTo(port);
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
        if (!roundTrip(fd, request, buffer)) {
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
