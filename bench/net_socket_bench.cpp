// Keep-alive loopback HTTP: a minimal accept-read-respond loop on our
// sockets against nginx serving the same 20 KB reply. One client, 500-byte
// requests; reports requests per second and the p99 latency.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench/support/keepalive_client.h"
#include "bench/support/nginx_peer.h"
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
    const int port = loopback::boundPort(listener.listen(0, true));
    std::thread server(serveOne, &listener);
    runKeepAliveClient(state, port, request());
    server.join();
}

void BM_KeepAlivePeer(benchmark::State& state)
{
    NginxPeer nginx;
    if (nginx.prepare())
        nginx.addFile("reply.txt", replyBody());
    if (!nginx.start()) {  // also false when prepare() failed
        state.SkipWithError("nginx did not start");
        return;
    }
    runKeepAliveClient(state, nginx.port, request());
}

BENCHMARK(BM_KeepAliveOurs)->Name("loopback_keepalive_20k/ours")->UseRealTime();

// nginx is an optional peer: without it the comparison is skipped, in one line.
[[maybe_unused]] const bool kPeerRegistered = [] {
    if (!NginxPeer::binary()) {
        std::printf("skipped loopback_keepalive_20k/peer: nginx is not installed\n");
        return false;
    }
    benchmark::RegisterBenchmark("loopback_keepalive_20k/peer", BM_KeepAlivePeer)->UseRealTime();
    return true;
}();

}  // namespace
