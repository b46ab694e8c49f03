// The hot poll path end to end on loopback: keep-alive clients send what
// the browser sends to the program's accept loop and request object, with
// a horse-racing market of 20 runners (and 40) current, six runners on
// ladders and 20 books a second fed into the market. Cases: the market grid
// full and delta, the event screen's poll with the ladder market, and the
// six ladders full and delta, each on 1 and 6 connections. The ladders run
// with the view's real pauses (what a browser sees) and with its pauses set
// to zero; only the latter is compared with the peer: nginx serving, in the
// same run, a static file of the case's mean reply size to the same client
// with the same connection count.
//
// Counters per case: requests per second, p50 and p99 latency, mean reply
// bytes, the server's CPU time per 1,000 polls and how often per poll a
// reply's send found the client's window full and waited for it, all over
// full replies (on 6 connections the ladders refuse all windows but one
// with a short goAway, which is counted apart and not as a poll served);
// for nginx its process's CPU time per 1,000 requests. The ratio lines
// after the table are our time per full reply over nginx's time per file
// of the same mean size, and the "cpu ratio" lines the two servers' CPU
// per request. Then the book-to-browser
// latency (grid at 3 polls a second, ladders with the real pauses), and the
// breakdown of one grid poll. The set-up is checked before timing: a warm-up
// reply that is no 200 envelope (a guard refusal, "Not logged in.", six
// ladders missing) ends the run with a message.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/support/exchange_run.h"
#include "bench/support/nginx_peer.h"
#include "bench/support/poll_stats.h"
#include "market/ladder_prices.h"
#include "tests/web/poll_path_rig.h"
#include "web/command_table.h"
#include "web/handler.h"
#include "web/loopback_guard.h"
#include "net/socket.h"

namespace {

using pollpath::PollClient;

constexpr double kPollIntervalMs = 1000.0 / 7;

void noPause(int) {}

// The test exchange and the client logged in to it, for the whole run.
ExchangeRun* gExchange = nullptr;
// One set-up per market size for the whole run; stopped by the exit
// handler (detached connection threads may outlive a case).
std::map<int, pollpath::Rig*> gSetups;
pollpath::Rig* gActive = nullptr;
std::map<std::string, double> gMeanBytes;  // per case, for the peer's file
std::mutex gBytesLock;

// What one thread of one run of a case measured. Google Benchmark runs a
// case several times with growing iteration counts; the summary keeps the
// threads of the run with the largest count.
struct ThreadRun {
    benchmark::IterationCount target = 0;
    std::vector<double> latencies;
    double bytes = 0;
    double seconds = 0;
};
struct CaseRuns {
    std::vector<ThreadRun> runs;
    double serverCpuMsPer1k = -1;  // ours: our server's; the peer's: nginx's
    double sendWaitsPerPoll = -1;  // ours: sends that waited for the window
};
std::map<std::string, CaseRuns> gOurs;  // by case key, guarded by gBytesLock
std::map<std::string, CaseRuns> gPeers;

void keep(std::map<std::string, CaseRuns>& into, const std::string& key, ThreadRun run)
{
    std::lock_guard hold(gBytesLock);
    CaseRuns& runs = into[key];
    if (!runs.runs.empty() && runs.runs.front().target < run.target)
        runs.runs.clear();
    if (runs.runs.empty() || runs.runs.front().target == run.target)
        runs.runs.push_back(std::move(run));
}

struct Summary {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double bytes = 0;
};

Summary summarise(const CaseRuns& runs)
{
    Summary out;
    std::vector<double> all;
    double longest = 0;
    for (const ThreadRun& run : runs.runs) {
        all.insert(all.end(), run.latencies.begin(), run.latencies.end());
        out.bytes += run.bytes;
        longest = std::max(longest, run.seconds);
    }
    if (all.empty())
        return out;
    out.bytes /= static_cast<double>(all.size());
    out.perSecond = longest > 0 ? static_cast<double>(all.size()) / longest : 0;
    out.p50 = percentile(all, 50);
    out.p99 = percentile(all, 99);
    return out;
}

// The one table: each case and connection count, ours beside nginx's.
void printTable()
{
    std::lock_guard hold(gBytesLock);
    if (gOurs.empty())
        return;
    std::vector<std::pair<std::string, double>> ratios;
    std::vector<std::pair<std::string, double>> cpuRatios;
    std::printf("\n%-44s %10s %9s %9s %9s %9s %6s | %10s %9s %9s | %7s %7s %7s\n",
                "case (ours | nginx, same size)", "req/s", "p50 us", "p99 us", "bytes", "cpu/1k ms",
                "waits", "req/s", "p99 us", "cpu/1k ms", "t ratio", "p99 r", "cpu r");
    for (const auto& [key, ours] : gOurs) {
        const Summary o = summarise(ours);
        std::printf("%-44s %10.0f %9.1f %9.1f %9.0f %9.1f %6.2f", key.c_str(), o.perSecond, o.p50,
                    o.p99, o.bytes, ours.serverCpuMsPer1k, ours.sendWaitsPerPoll);
        const auto peer = gPeers.find(key);
        if (peer == gPeers.end() || peer->second.runs.empty()) {
            std::printf(" | %10s %9s %9s | %7s %7s %7s\n", "-", "-", "-", "-", "-", "-");
            continue;
        }
        const Summary n = summarise(peer->second);
        // Our time per request over nginx's, the p99s, and the servers' CPU
        // per request.
        const double ratio = o.perSecond > 0 ? n.perSecond / o.perSecond : 0;
        const double peerCpu = peer->second.serverCpuMsPer1k;
        const double cpuRatio =
            peerCpu > 0 && ours.serverCpuMsPer1k > 0 ? ours.serverCpuMsPer1k / peerCpu : 0;
        std::printf(" | %10.0f %9.1f %9.1f | %7.2f %7.2f %7.2f\n", n.perSecond, n.p99, peerCpu,
                    ratio, n.p99 > 0 ? o.p99 / n.p99 : 0, cpuRatio);
        if (ratio > 0)
            ratios.emplace_back(key, ratio);
        if (cpuRatio > 0)
            cpuRatios.emplace_back(key, cpuRatio);
    }
    // These supersede the per-iteration ratios printed before: a goAway is
    // an iteration but not a poll served.
    for (const auto& [key, ratio] : ratios)
        std::printf("ratio %-50s ours/peer = %.3f\n", key.c_str(), ratio);
    // The servers' CPU per request (ours less the clients and the feeder;
    // nginx's whole process): what the wall ratio holds beside the loopback.
    for (const auto& [key, ratio] : cpuRatios)
        std::printf("cpu ratio %-46s ours/peer = %.3f\n", key.c_str(), ratio);
    std::printf("machine: %u cores\n", std::thread::hardware_concurrency());
    std::fflush(stdout);
}

void stopAll()
{
    for (auto& [runners, rig] : gSetups)
        rig->stop();
}

void abortRun(const std::string& why)
{
    std::fprintf(stderr, "web_poll_bench: %s\n", why.c_str());
    std::fflush(stderr);
    std::exit(2);  // the exit handlers stop the set-ups, nginx and the exchange
}

// The set-up of `runners`, started on first use; its feeder alone runs.
// A case's threads all ask for it at once.
pollpath::Rig& setup(int runners)
{
    static std::mutex lock;
    std::lock_guard hold(lock);
    if (gExchange == nullptr) {
        gExchange = new ExchangeRun;
        if (!gExchange->start("poll", [](TestExchange&) {}))
            abortRun("test exchange: " + gExchange->error);
        // The client's clock goes back to real time: the ladder view's
        // pauses and the feeder's rate are real.
        ngClock::useRealTime();
    }
    pollpath::Rig*& slot = gSetups[runners];
    if (slot == nullptr) {
        slot = new pollpath::Rig;
        const std::string error = slot->start(gExchange->client, *gExchange->exchange, runners);
        if (!error.empty())
            abortRun("set-up: " + error);
    }
    if (gActive != slot) {
        if (gActive != nullptr)
            gActive->feeder->stop();
        slot->feeder->start(20);
        gActive = slot;
    }
    return *slot;
}

enum class Kind { gridFull, gridDelta, event, laddersFull, laddersDelta };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::gridFull: return "grid_full";
    case Kind::gridDelta: return "grid_delta";
    case Kind::event: return "event";
    case Kind::laddersFull: return "ladders_full";
    case Kind::laddersDelta: return "ladders_delta";
    }
    return "";
}

std::string target(const pollpath::Targets& targets, Kind kind)
{
    switch (kind) {
    case Kind::gridFull: return targets.grid(false);
    case Kind::gridDelta: return targets.grid(true);
    case Kind::event: return targets.event(false);
    case Kind::laddersFull: return targets.ladders(false);
    case Kind::laddersDelta: return targets.ladders(true);
    }
    return "";
}

// Warm-up on one connection, checked; then the real pauses or none. False
// (the case is skipped) when the server does not serve the command at all.
bool warmUp(pollpath::Rig& s, Kind kind, bool paused)
{
    ovviews::ladderSleep = &noPause;
    PollClient client(s.port());
    PollClient::Reply reply;
    const std::string request = PollClient::head(target(s.targets, kind));
    for (int i = 0; i < 5; ++i) {
        if (!client.exchange(request, reply))
            abortRun(std::string(kindName(kind)) + ": no reply in the warm-up");
        if (reply.status == 404)
            return false;
        const bool six = kind == Kind::laddersFull;
        const std::string why = pollpath::checkReply(reply, six);
        if (!why.empty())
            abortRun(std::string(kindName(kind)) + " warm-up: " + why);
        if (kind == Kind::laddersDelta && reply.body.find("<ladders>") != std::string::npos && i > 0
            && reply.body.find("<rows></rows>") != std::string::npos)
            abortRun("ladders delta warm-up: unchanged rows written");
    }
    ovviews::ladderSleep = paused ? nullptr : &noPause;
    return true;
}

// The server's CPU over one case: the process's less the clients' and the
// feeder's.
struct CpuMeter {
    double processStart = 0;
    long long feederStartNs = 0;
    std::atomic<long long> clientsNs{0};

    void begin(pollpath::Rig& s)
    {
        processStart = processCpuSeconds();
        feederStartNs = s.feeder->cpuNs();
        clientsNs = 0;
    }
    double serverSeconds(pollpath::Rig& s) const
    {
        const double feeder = static_cast<double>(s.feeder->cpuNs() - feederStartNs) / 1e9;
        return processCpuSeconds() - processStart - feeder
               - static_cast<double>(clientsNs.load()) / 1e9;
    }
};
CpuMeter gCpu;
std::atomic<long> gCaseRequests{0};
uint64_t gSendWaitsStart = 0;
std::atomic<bool> gServed{true};

// Longer than the ladders' goAway reply, shorter than any full reply.
constexpr std::size_t kLongestGoAway = 128;

void runOurs(benchmark::State& state, int runners, Kind kind, bool paused, const std::string& key)
{
    pollpath::Rig& s = setup(runners);
    if (state.thread_index() == 0) {
        gServed = warmUp(s, kind, paused);
        if (!gServed)
            std::printf("skipped %s: the server does not serve it (404)\n", key.c_str());
        gCpu.begin(s);
        gCaseRequests = 0;
        gSendWaitsStart = PELKSocket::sendWritableWaits();
    }

    PollClient client(s.port());
    if (!client.connected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    const double cpuStart = threadCpuSeconds();
    const std::string request = PollClient::head(target(s.targets, kind));
    PollClient::Reply reply;
    std::vector<double> latencies;
    double bytes = 0;
    long goAway = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Past the loop's start every thread sees thread 0's warm-up.
        if (!gServed.load()) {
            state.SkipWithError("command not served");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!client.exchange(request, reply) || reply.status != 200) {
            state.SkipWithError("exchange failed");
            break;
        }
        // A goAway (another connection polls these ladders) is a short
        // refusal, not a poll served: only full replies are counted. It is
        // the whole reply, so only a short one is searched: a scan of every
        // 87 KB reply would charge ours some 50 us of client work nginx's
        // replies never get.
        if (reply.body.size() < kLongestGoAway
            && reply.body.find("<goAway>") != std::string::npos) {
            ++goAway;
            continue;
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        bytes += static_cast<double>(reply.body.size());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    gCpu.clientsNs += static_cast<long long>((threadCpuSeconds() - cpuStart) * 1e9);
    gCaseRequests += static_cast<long>(latencies.size());
    if (latencies.empty())
        return;
    keep(gOurs, key, ThreadRun{state.max_iterations, latencies, bytes, seconds});
    const double n = static_cast<double>(latencies.size());
    const double asked = n + static_cast<double>(goAway);
    state.counters["req_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["p50_us"] =
        benchmark::Counter(percentile(latencies, 50), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] =
        benchmark::Counter(percentile(latencies, 99), benchmark::Counter::kAvgThreads);
    state.counters["bytes"] = benchmark::Counter(bytes / n, benchmark::Counter::kAvgThreads);
    if (kind == Kind::laddersFull || kind == Kind::laddersDelta)
        state.counters["goaway_pct"] = benchmark::Counter(100 * static_cast<double>(goAway) / asked,
                                                          benchmark::Counter::kAvgThreads);
    {
        std::lock_guard hold(gBytesLock);
        gMeanBytes[key] = bytes / n;
    }
    if (state.thread_index() == 0) {
        // The other threads have ended their loops by now or nearly so.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long requests = gCaseRequests.load();
        if (requests > 0) {
            const double perThousand = gCpu.serverSeconds(s) * 1e6 / static_cast<double>(requests);
            const double waits =
                static_cast<double>(PELKSocket::sendWritableWaits() - gSendWaitsStart)
                / static_cast<double>(requests);
            state.counters["srv_cpu_ms_per_1k"] =
                benchmark::Counter(perThousand, benchmark::Counter::kAvgThreads);
            state.counters["send_waits_per_poll"] =
                benchmark::Counter(waits, benchmark::Counter::kAvgThreads);
            std::lock_guard hold(gBytesLock);
            gOurs[key].serverCpuMsPer1k = perThousand;
            gOurs[key].sendWaitsPerPoll = waits;
        }
    }
}

NginxPeer* gPeer = nullptr;
double gPeerCpuStart = 0;
std::atomic<long> gPeerRequests{0};

void runPeer(benchmark::State& state, const std::string& key)
{
    double size = 0;
    {
        std::lock_guard hold(gBytesLock);
        const auto found = gMeanBytes.find(key);
        if (found != gMeanBytes.end())
            size = found->second;
    }
    if (gPeer == nullptr || size <= 0) {
        state.SkipWithError("no peer, or no size of ours");
        return;
    }
    std::string file;
    for (char c : key)
        file += c == '/' ? '_' : c;
    file += ".xml";
    if (state.thread_index() == 0) {
        std::string body = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
        body.resize(static_cast<size_t>(std::lround(size)), 'x');
        std::ofstream(gPeer->html() + "/" + file, std::ios::binary) << body;
        gPeerCpuStart = gPeer->cpuSeconds();
        gPeerRequests = 0;
    }
    PollClient client(gPeer->port);
    if (!client.connected()) {
        state.SkipWithError("cannot connect to nginx");
        return;
    }
    const std::string request = PollClient::head("/" + file);
    PollClient::Reply reply;
    std::vector<double> latencies;
    double bytes = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!client.exchange(request, reply) || reply.status != 200) {
            state.SkipWithError("nginx exchange failed");
            break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        bytes += static_cast<double>(reply.body.size());
    }
    if (latencies.empty())
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double n = static_cast<double>(latencies.size());
    state.counters["req_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["p50_us"] =
        benchmark::Counter(percentile(latencies, 50), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] =
        benchmark::Counter(percentile(latencies, 99), benchmark::Counter::kAvgThreads);
    state.counters["bytes"] = benchmark::Counter(bytes / n, benchmark::Counter::kAvgThreads);
    keep(gPeers, key, ThreadRun{state.max_iterations, latencies, bytes, seconds});
    gPeerRequests += static_cast<long>(latencies.size());
    if (state.thread_index() == 0) {
        // As for ours: the other threads have ended their loops by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpu = gPeer->cpuSeconds();
        const long requests = gPeerRequests.load();
        if (cpu >= 0 && gPeerCpuStart >= 0 && requests > 0) {
            const double perThousand = (cpu - gPeerCpuStart) * 1e6 / static_cast<double>(requests);
            state.counters["nginx_cpu_ms_per_1k"] =
                benchmark::Counter(perThousand, benchmark::Counter::kAvgThreads);
            std::lock_guard hold(gBytesLock);
            gPeers[key].serverCpuMsPer1k = perThousand;
        }
    }
}

// Book to browser: the feeder stamps each book's last traded price of the
// first runner; a grid client at 3 polls a second and a ladder client with
// the real pauses note when a new price first reaches them.
void BookToBrowser(benchmark::State& state)
{
    pollpath::Rig& s = setup(static_cast<int>(state.range(0)));
    ovviews::ladderSleep = nullptr;
    std::vector<double> grid;
    std::vector<double> ladder;
    const std::string key = pollpath::runnerKey(0);
    const auto watch = [&](bool isGrid, std::vector<double>& out, std::atomic<bool>& stop) {
        PollClient client(s.port());
        PollClient::Reply reply;
        const std::string request =
            PollClient::head(isGrid ? s.targets.grid(true) : s.targets.ladders(true));
        std::string last;
        while (!stop.load()) {
            const auto sent = std::chrono::steady_clock::now();
            if (!client.exchange(request, reply))
                return;
            const long long arrived = pollpath::BookFeeder::nowNs();
            std::string price;
            if (isGrid) {
                const std::string field = "<name>gridRunnerWeight" + key + "</name><value>";
                const size_t at = reply.body.find(field);
                if (at != std::string::npos)
                    price =
                        reply.body.substr(at + field.size(), reply.body.find('<', at + field.size())
                                                                 - at - field.size());
            } else {
                const std::string runner = "<runner><runnerId>" + key + "</runnerId>";
                const size_t at = reply.body.find(runner);
                const size_t ltp = at == std::string::npos ? at : reply.body.find("<ltp>", at);
                const size_t end = at == std::string::npos ? at : reply.body.find("</runner>", at);
                if (ltp != std::string::npos && ltp < end)
                    price = reply.body.substr(ltp + 5, reply.body.find('<', ltp + 5) - ltp - 5);
            }
            if (!price.empty() && price != last) {
                if (!last.empty()) {
                    const int index =
                        ladderPrices::shared().getIndex(std::atof(price.c_str()), false);
                    const long long published = s.feeder->publishedNs(index);
                    if (published > 0 && arrived > published)
                        out.push_back(static_cast<double>(arrived - published) / 1e6);
                }
                last = price;
            }
            if (isGrid)
                std::this_thread::sleep_until(sent + std::chrono::milliseconds(333));
        }
    };
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread g(watch, true, std::ref(grid), std::ref(stop));
        std::thread l(watch, false, std::ref(ladder), std::ref(stop));
        std::this_thread::sleep_for(std::chrono::seconds(4));
        stop = true;
        g.join();
        l.join();
    }
    state.counters["grid_p50_ms"] = percentile(grid, 50);
    state.counters["grid_p99_ms"] = percentile(grid, 99);
    state.counters["grid_p50_of_poll_pct"] = 100 * percentile(grid, 50) / kPollIntervalMs;
    state.counters["ladder_p50_ms"] = percentile(ladder, 50);
    state.counters["ladder_p99_ms"] = percentile(ladder, 99);
    state.counters["ladder_p50_of_poll_pct"] = 100 * percentile(ladder, 50) / kPollIntervalMs;
    state.counters["samples"] = static_cast<double>(grid.size() + ladder.size());
}
BENCHMARK(BookToBrowser)->Arg(20)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One grid poll in pieces: parse and guard, dispatch and parameters, the
// builder, the reply write (to a socket pair); the rest of the end-to-end
// time (reads, wake-ups, the client) is what remains of the mean latency.
void GridPollBreakdown(benchmark::State& state)
{
    pollpath::Rig& s = setup(20);
    const std::string request = PollClient::head(s.targets.grid(true));
    const std::string market = std::to_string(s.targets.market);
    OVHandler parser(-1);
    const OVCommandTable& table = ovCommandTable();
    const OVListeningPorts ports{9080, 9080};
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    int size = 4 << 20;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    OVHandler writer(pair[0]);
    PollClient endToEnd(s.port());
    PollClient::Reply reply;
    double parse = 0, dispatch = 0, build = 0, write = 0, total = 0;
    std::vector<char> drain(1 << 20);
    using Clock = std::chrono::steady_clock;
    const auto us = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro>(b - a).count();
    };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        parser.requestBuffer = request;
        parser.parseQueryHeader();
        benchmark::DoNotOptimize(
            ovCheckLoopbackRequest(parser.headerLines, ovIsCommandPath(parser.requestPath), ports));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(table.find(parser.requestPath));
        std::string user, number, delta, exchange, window;
        parser.getParameter("Username", user);
        parser.getParameter("Market", number);
        parser.getParameter("Delta", delta);
        parser.getParameter("Exchange", exchange);
        parser.getParameter("UniqueId", window);
        const auto t2 = Clock::now();
        const std::string body = gApp.getMarketPrices(number, exchange, delta == "true", window);
        const auto t3 = Clock::now();
        writer.respondHTTP(200, "Success", "text/xml", body);
        const auto t4 = Clock::now();
        while (::recv(pair[1], drain.data(), drain.size(), MSG_DONTWAIT) > 0) {
        }
        const auto t5 = Clock::now();
        endToEnd.exchange(request, reply);
        const auto t6 = Clock::now();
        parse += us(t0, t1);
        dispatch += us(t1, t2);
        build += us(t2, t3);
        write += us(t3, t4);
        total += us(t5, t6);
    }
    ::close(pair[1]);
    const double n = static_cast<double>(state.iterations());
    const double rest = std::max(0.0, total - parse - dispatch - build - write) / n;
    state.counters["parse_guard_us"] = parse / n;
    state.counters["dispatch_params_us"] = dispatch / n;
    state.counters["builder_us"] = build / n;
    state.counters["reply_write_us"] = write / n;
    state.counters["read_rest_us"] = rest;
    state.counters["end_to_end_us"] = total / n;
    for (const auto& [name, value] :
         {std::pair{"parse_guard_pct", parse}, std::pair{"dispatch_params_pct", dispatch},
          std::pair{"builder_pct", build}, std::pair{"reply_write_pct", write}})
        state.counters[name] = total > 0 ? 100 * value / total : 0;
    state.counters["read_rest_pct"] = total > 0 ? 100 * rest * n / total : 0;
}
BENCHMARK(GridPollBreakdown)->UseRealTime()->Unit(benchmark::kMicrosecond);

void registerCases()
{
    const bool peer = NginxPeer::binary() != nullptr;
    if (!peer)
        std::printf("skipped poll/*/peer: nginx is not installed\n");
    if (peer) {
        gPeer = new NginxPeer;  // stopped by the exit handler below
        if (!gPeer->prepare() || !gPeer->start(4)) {
            std::printf("skipped poll/*/peer: nginx did not start\n");
            delete gPeer;
            gPeer = nullptr;
        } else {
            std::atexit([] { delete gPeer; });
        }
    }
    // Run in reverse: the table first, then the set-ups stop before the
    // exchange goes.
    std::atexit([] { delete gExchange; });
    std::atexit(stopAll);
    std::atexit(printTable);
    struct Case {
        Kind kind;
        bool paused;
        bool compared;
    };
    const Case cases[] = {{Kind::gridFull, false, true},     {Kind::gridDelta, false, true},
                          {Kind::event, false, true},        {Kind::laddersFull, false, true},
                          {Kind::laddersDelta, false, true}, {Kind::laddersFull, true, false},
                          {Kind::laddersDelta, true, false}};
    for (const int runners : {20, 40})
        for (const Case& c : cases)
            for (const int connections : {1, 6}) {
                const std::string key = "poll/" + std::to_string(runners) + "r/" + kindName(c.kind)
                                        + (c.paused ? "_paused" : "") + "/"
                                        + std::to_string(connections) + "conn";
                // Named "server" and "nginx", not "ours" and "peer": the ratio
                // of a pair is the table's (full replies), not the entry's
                // per-iteration one, which would count each goAway.
                benchmark::RegisterBenchmark(
                    (key.substr(0, key.rfind('/')) + "/server" + key.substr(key.rfind('/')))
                        .c_str(),
                    [=](benchmark::State& s) { runOurs(s, runners, c.kind, c.paused, key); })
                    ->Threads(connections)
                    ->UseRealTime()
                    ->MinTime(c.paused ? 2.0 : 0.5)
                    ->Unit(benchmark::kMicrosecond);
                if (c.compared && gPeer != nullptr)
                    benchmark::RegisterBenchmark(
                        (key.substr(0, key.rfind('/')) + "/nginx" + key.substr(key.rfind('/')))
                            .c_str(),
                        [=](benchmark::State& s) { runPeer(s, key); })
                        ->Threads(connections)
                        ->UseRealTime()
                        ->MinTime(0.5)
                        ->Unit(benchmark::kMicrosecond);
            }
}

[[maybe_unused]] const bool kRegistered = (registerCases(), true);

}  // namespace
