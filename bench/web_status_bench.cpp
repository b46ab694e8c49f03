// The launcher's "/getStatus" over loopback keep-alive connections: the
// request object (read loop, parser, loopback guard, dispatch, status
// line; one thread per connection as the server runs it) against nginx
// serving a static file of the same bytes in the same run, 1 and 8
// connections. Reports requests per second and the p99 latency; the ratio
// is ours over the peer's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "bench/support/browser_listener.h"
#include "bench/support/keepalive_client.h"
#include "bench/support/nginx_peer.h"
#include "app/build_version.h"
#include "web/login_commands.h"

namespace {

// What our "/getStatus" answers before any login; the peer serves it as a file.
std::string statusLine()
{
    OVApp::appDataPath();  // the version text, read as the start-up reads it
    return "Version=" + gBuildVersion + ",RPS=" + std::to_string(gMaxRate.load())
           + ",LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok";
}

int ourPort()
{
    static const int port = [] {
        OVApp::appDataPath();  // the version text, read as the start-up reads it
        return listenForBrowsers();
    }();
    return port;
}

int peerPort()
{
    return processPeerPort(4, [](NginxPeer& peer) { peer.addFile("getStatus", statusLine()); });
}

const std::string kRequest = "GET /getStatus HTTP/1.1\r\nHost: 127.0.0.1:9080\r\n"
                             "Connection: keep-alive\r\nUser-Agent: ovsrv-launcher\r\n\r\n";

void registerAll()
{
    const bool peer = NginxPeer::binary() != nullptr;
    if (!peer)
        std::printf("skipped get_status/*/peer: nginx is not installed\n");
    for (int connections : {1, 8}) {
        const std::string base = "get_status/" + std::to_string(connections) + "conn/";
        benchmark::RegisterBenchmark(
            (base + "ours").c_str(),
            [](benchmark::State& s) { runKeepAliveClient(s, ourPort(), kRequest); })
            ->Threads(connections)
            ->UseRealTime();
        if (peer)
            benchmark::RegisterBenchmark(
                (base + "peer").c_str(),
                [](benchmark::State& s) { runKeepAliveClient(s, peerPort(), kRequest); })
                ->Threads(connections)
                ->UseRealTime();
    }
}

[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
