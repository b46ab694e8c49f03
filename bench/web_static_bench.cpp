// Static files over loopback keep-alive connections: the request object
// (our read loop, parser, dispatch and file server, one thread per
// connection as the server runs it) against nginx serving the same files
// in the same run. Three files: a 300 KB script, a 5 KB style sheet (ours
// filters it by browser) and the index page (ours fills its placeholders);
// 1 and 8 connections. Reports requests per second and the p99 latency; the
// ratio is ours over the peer's time, by the median of five repetitions of
// at least half a second each (single runs swung from 0.01x to 130x on a
// loaded machine: one slow loopback set-up decided a whole row). Nothing is
// pinned: ours runs its threads on every allowed core, and nginx, as users
// run it, a master and one worker process per allowed core.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "bench/support/browser_listener.h"
#include "bench/support/core_split.h"
#include "bench/support/keepalive_client.h"
#include "bench/support/nginx_peer.h"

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

// Our server for the whole run, serving the files from a temporary root.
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
        return listenForBrowsers();
    }();
    return port;
}

int peerPort()
{
    return processPeerPort(static_cast<int>(std::max<size_t>(1, allowedCores().size())),
                           [](NginxPeer& peer) {
                               for (const File& file : files())
                                   peer.addFile(file.name, file.body);
                           });
}

std::string request(const char* name)
{
    return std::string("GET /") + name
           + " HTTP/1.1\r\nHost: 127.0.0.1:9080\r\nConnection: keep-alive\r\nUser-Agent: "
             "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/120.0.0.0 Safari/537.36\r\nAccept: */*\r\n\r\n";
}

void repeated(benchmark::internal::Benchmark* case_)
{
    case_->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

void registerAll()
{
    const bool peer = NginxPeer::binary() != nullptr;
    if (!peer)
        std::printf("skipped static_files/*/peer: nginx is not installed\n");
    else
        peerPort();  // started on the main thread (see nginx_peer.h)
    for (const File& file : files()) {
        const char* name = file.name;
        for (int connections : {1, 8}) {
            const std::string base =
                std::string("static_files/") + name + "/" + std::to_string(connections) + "conn/";
            benchmark::RegisterBenchmark(
                (base + "ours").c_str(),
                [name](benchmark::State& s) { runKeepAliveClient(s, ourPort(), request(name)); })
                ->Threads(connections)
                ->UseRealTime()
                ->Apply(repeated);
            if (peer)
                benchmark::RegisterBenchmark((base + "peer").c_str(),
                                             [name](benchmark::State& s) {
                                                 runKeepAliveClient(s, peerPort(), request(name));
                                             })
                    ->Threads(connections)
                    ->UseRealTime()
                    ->Apply(repeated);
        }
    }
}

[[maybe_unused]] const bool kRegistered = (registerAll(), true);

}  // namespace
