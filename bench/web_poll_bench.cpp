// The hot poll path end to end on loopback: keep-alive clients send what
// the browser sends to the program's accept loop and request object, with
// six horse-racing markets of 20 runners (and six of 40) loaded, each with
// six runners on ladders; while a case runs, 20 books a second are fed
// into the markets it polls, in turn (as one price loop shares its calls).
// Cases: the market grid full and delta, the event screen's poll with the
// ladder market, and the six ladders full and delta, each on 1 and 6
// connections. On N connections each connection polls its own market (N
// browser windows on N markets): no build waits for another connection's
// market and no ladder request is refused with goAway (a goAway while
// timing fails the case). The ladders run with the view's real pauses
// (what a browser sees) and with its pauses set to zero; only the latter
// is compared with the peer: nginx serving, in the same run, a static file
// of the case's mean reply size to the same client with the same
// connection count.
//
// Cores: the process's allowed cores (its affinity at start) are split
// between the clients and the servers, the same split for ours and for
// nginx. On 1 connection the client thread gets the first allowed core to
// itself and the servers the rest (ours: the accept loop, the connection
// threads and the feeders, which stand for the price loop; nginx: its
// master and workers). On 6 connections the six client threads get the
// first half of the allowed cores (rounded down) and the servers the other
// half: each client waits on its reply while the server builds it, so the
// two sides do about the same work per poll, and neither is starved of
// cores while the other idles (on 2 cores: one each, as on 1 connection).
// nginx runs as users run it: a master and one worker process per server
// core (one nginx per split's server-core count, started once), and ours
// its thread per connection; that is each server's own design (on 2 cores
// each server has one, and the row compares their work per poll more than
// their parallelism). With one allowed core nothing is pinned and nginx
// has one worker; the table's head says which split ran.
// Every task of our process (the benchmark's thread too, so the threads the
// set-up starts later inherit it) and of nginx's master and workers goes
// on the server cores as a case starts; each client thread moves itself
// to the client cores.
//
// A compared case runs in rounds: our server for 0.2 s and nginx for 0.2
// s, nginx first in every other round, six times; and all that in two more
// passes, each after every case's pass before it (the cases with the real
// pauses: ours alone, one round of 2 s). The two sides of a round see the
// machine alike, the medians leave out a round struck by the loaded
// machine, and the passes, minutes apart, keep one slow spell from setting
// a row's figure: one pass of seven rounds let two whole runs of a row
// differ by a third on the same cores.
// Per case, the median over its rounds (of all passes) of: requests per
// second, p50 and p99 latency, mean reply bytes; and over all rounds
// the server's CPU time per 1,000 polls, how often per poll a reply's send
// found the client's window full and waited for it, and the goAway
// refusals (0); for nginx its master's and workers' CPU time per 1,000
// requests. The ratio lines after the table are the median over the rounds
// of our time per reply over nginx's time per file of the same mean size in
// the same round; the "cpu ratio" lines the two servers' CPU per request.
// Then the book-to-browser latency (grid at 3 polls a second, ladders with
// the real pauses), and the breakdown of one grid poll. The set-up is
// checked before timing: a warm-up reply that is no 200 envelope (a guard
// refusal, "Not logged in.", six ladders missing), or a goAway while the
// connections poll their own markets at once, ends the run with a message.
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
#include "bench/support/core_split.h"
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

constexpr int kMaxConnections = 6;

// The cores the process may use, read as it starts (before any thread).
const std::vector<int> gAllowed = allowedCores();

// The split of a case on `connections` (see the head of the file).
CoreSplit splitFor(int connections)
{
    return splitCores(gAllowed, connections == 1 ? 1 : gAllowed.size() / 2);
}

// The client cores of the case running; written by the benchmark thread
// before it starts the case's clients.
std::vector<int> gClientCores;

// Moves the calling client thread to the client cores.
void pinClient()
{
    if (!pinThisThread(gClientCores))
        std::fprintf(stderr, "web_poll_bench: a client thread could not be pinned\n");
}
// A compared case runs in three passes (each after every case's pass
// before it), each of rounds of ours and nginx for this long each: the two
// sides of a round see the machine alike, the median over the rounds
// leaves out one struck by the loaded machine, and the passes, a minute or
// more apart, let a slower spell of the machine (which strikes the two
// servers unlike: ours builds its replies, nginx sends a cached file) weigh
// on a third of the rounds at most.
constexpr int kPasses = 3;
constexpr int kRounds = 6;  // a pass
constexpr double kRoundSeconds = 0.2;
// The cases with the real pauses, not compared: one round.
constexpr double kPausedSeconds = 2.0;

// What one side measured in one round, over all its connections.
struct Round {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double bytes = 0;  // per reply
    long replies = 0;
    // ours: the server's (less clients and feeders); nginx: its master's
    // and workers' together
    double cpuSeconds = -1;
    uint64_t sendWaits = 0;  // ours: sends that found the client's window full
    long goAways = 0;
};
struct CaseRounds {
    std::vector<Round> ours;
    std::vector<Round> peer;  // one a round of ours, or none
};
std::map<std::string, CaseRounds> gCases;  // by case key; written by the benchmark thread

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// A figure of each round.
template <typename Figure>
std::vector<double> each(const std::vector<Round>& rounds, Figure figure)
{
    std::vector<double> out;
    for (const Round& round : rounds)
        out.push_back(figure(round));
    return out;
}

// CPU milliseconds per 1,000 replies over all rounds; -1 unknown.
double cpuPer1k(const std::vector<Round>& rounds)
{
    double cpu = 0;
    long replies = 0;
    for (const Round& round : rounds) {
        if (round.cpuSeconds < 0)
            return -1;
        cpu += round.cpuSeconds;
        replies += round.replies;
    }
    return replies > 0 ? cpu * 1e6 / static_cast<double>(replies) : -1;
}

// Per round, our time per reply over nginx's in the same round.
std::vector<double> roundRatios(const CaseRounds& rounds)
{
    std::vector<double> ratios;
    for (size_t r = 0; r < rounds.ours.size() && r < rounds.peer.size(); ++r)
        if (rounds.ours[r].perSecond > 0)
            ratios.push_back(rounds.peer[r].perSecond / rounds.ours[r].perSecond);
    return ratios;
}

// Their median; 0 without rounds of both.
double pairedRatio(const CaseRounds& rounds) { return median(roundRatios(rounds)); }

// The one table: each case and connection count, ours beside nginx's, each
// figure the median over the rounds (CPU: over all of them).
void printTable()
{
    if (gCases.empty())
        return;
    std::vector<std::pair<std::string, double>> ratios;
    std::vector<std::pair<std::string, double>> cpuRatios;
    std::printf("\ncores allowed: %s; 1conn: %s; %dconn: %s; nginx: a master and one worker "
                "per server core\n",
                coreList(gAllowed).c_str(), splitFor(1).describe().c_str(), kMaxConnections,
                splitFor(kMaxConnections).describe().c_str());
    std::printf("%-36s %6s %9s %9s %9s %9s %9s %6s %6s | %9s %9s %9s | %7s %7s %7s\n",
                "case (ours | nginx, same size)", "rounds", "req/s", "p50 us", "p99 us", "bytes",
                "cpu/1k ms", "waits", "goAway", "req/s", "p99 us", "cpu/1k ms", "t ratio", "p99 r",
                "cpu r");
    for (const auto& [key, rounds] : gCases) {
        const std::vector<Round>& ours = rounds.ours;
        if (ours.empty())
            continue;
        long replies = 0;
        long goAways = 0;
        uint64_t waits = 0;
        for (const Round& round : ours) {
            replies += round.replies;
            goAways += round.goAways;
            waits += round.sendWaits;
        }
        const double oursCpu = cpuPer1k(ours);
        const double oursP99 = median(each(ours, [](const Round& r) { return r.p99; }));
        std::printf("%-36s %6zu %9.0f %9.1f %9.1f %9.0f %9.1f %6.2f %6ld", key.c_str(), ours.size(),
                    median(each(ours, [](const Round& r) { return r.perSecond; })),
                    median(each(ours, [](const Round& r) { return r.p50; })), oursP99,
                    median(each(ours, [](const Round& r) { return r.bytes; })), oursCpu,
                    replies > 0 ? static_cast<double>(waits) / static_cast<double>(replies) : 0,
                    goAways);
        if (rounds.peer.empty()) {
            std::printf(" | %9s %9s %9s | %7s %7s %7s\n", "-", "-", "-", "-", "-", "-");
            continue;
        }
        const double peerP99 = median(each(rounds.peer, [](const Round& r) { return r.p99; }));
        const double peerCpu = cpuPer1k(rounds.peer);
        const double ratio = pairedRatio(rounds);
        const double cpuRatio = peerCpu > 0 && oursCpu > 0 ? oursCpu / peerCpu : 0;
        std::printf(" | %9.0f %9.1f %9.1f | %7.2f %7.2f %7.2f\n",
                    median(each(rounds.peer, [](const Round& r) { return r.perSecond; })), peerP99,
                    peerCpu, ratio, peerP99 > 0 ? oursP99 / peerP99 : 0, cpuRatio);
        if (ratio > 0)
            ratios.emplace_back(key, ratio);
        if (cpuRatio > 0)
            cpuRatios.emplace_back(key, cpuRatio);
    }
    // Each round's ratio, in the order run: how far a row's rounds spread.
    for (const auto& [key, rounds] : gCases) {
        const std::vector<double> each = roundRatios(rounds);
        if (each.empty())
            continue;
        std::printf("round ratios %-43s", key.c_str());
        for (const double ratio : each)
            std::printf(" %.2f", ratio);
        std::printf("\n");
    }
    for (const auto& [key, ratio] : ratios)
        std::printf("ratio %-50s ours/peer = %.3f\n", key.c_str(), ratio);
    // The servers' CPU per request (ours less the clients and the feeders;
    // nginx's master and workers): what the wall ratio holds beside the
    // loopback.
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

// The set-up of `runners`, started on first use, its first `connections`
// markets fed (the other set-up's feeders stop). A case's threads all ask
// for it at once.
pollpath::Rig& setup(int runners, int connections = 1)
{
    static std::mutex lock;
    static int feeding = 0;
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
        const std::string error = slot->start(gExchange->client, *gExchange->exchange, runners,
                                              kLadderSteps, kMaxConnections);
        if (!error.empty())
            abortRun("set-up: " + error);
    }
    if (gActive != slot || feeding != connections) {
        if (gActive != nullptr)
            gActive->feed(0, 0);
        slot->feed(connections, 20);
        gActive = slot;
        feeding = connections;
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

// Five polls of `targets` on one connection, each checked.
void warmUpMarket(pollpath::Rig& s, const pollpath::Targets& targets, Kind kind, bool& served)
{
    PollClient client(s.port());
    PollClient::Reply reply;
    const std::string request = PollClient::head(target(targets, kind));
    const std::string name = std::string(kindName(kind)) + " of " + std::to_string(targets.market);
    for (int i = 0; i < 5; ++i) {
        if (!client.exchange(request, reply))
            abortRun(name + ": no reply in the warm-up");
        if (reply.status == 404) {
            served = false;
            return;
        }
        if (pollpath::isGoAway(reply))
            abortRun(name + " warm-up: goAway with no other request of the market");
        const bool six = kind == Kind::laddersFull;
        const std::string why = pollpath::checkReply(reply, six);
        if (!why.empty())
            abortRun(name + " warm-up: " + why);
        if (kind == Kind::laddersDelta && reply.body.find("<ladders>") != std::string::npos && i > 0
            && reply.body.find("<rows></rows>") != std::string::npos)
            abortRun(name + " warm-up: unchanged rows written");
    }
}

// All `connections` at once, each polling its own market: no reply may be
// a goAway (no connection's request waits on or is refused for another's).
void warmUpTogether(pollpath::Rig& s, Kind kind, int connections)
{
    std::atomic<long> goAways{0};
    std::atomic<long> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&, c] {
            pinClient();
            PollClient client(s.port());
            PollClient::Reply reply;
            const std::string request =
                PollClient::head(target(s.markets[static_cast<size_t>(c)], kind));
            for (int i = 0; i < 50; ++i) {
                if (!client.exchange(request, reply) || reply.status != 200)
                    ++failed;
                else if (pollpath::isGoAway(reply))
                    ++goAways;
            }
        });
    for (std::thread& each : threads)
        each.join();
    if (failed.load() > 0)
        abortRun(std::string(kindName(kind)) + " warm-up: a poll failed on "
                 + std::to_string(connections) + " connections");
    if (goAways.load() > 0)
        abortRun(std::string(kindName(kind)) + " warm-up: " + std::to_string(goAways.load())
                 + " goAway replies on " + std::to_string(connections)
                 + " connections, each polling its own market");
}

// Warm-up, checked: each market of the case on one connection, then all
// the case's connections at once; then the real pauses or none. False (the
// case is skipped) when the server does not serve the command at all.
bool warmUp(pollpath::Rig& s, Kind kind, bool paused, int connections)
{
    ovviews::ladderSleep = &noPause;
    bool served = true;
    for (int m = 0; m < connections && served; ++m)
        warmUpMarket(s, s.markets[static_cast<size_t>(m)], kind, served);
    if (!served)
        return false;
    if (connections > 1)
        warmUpTogether(s, kind, connections);
    ovviews::ladderSleep = paused ? nullptr : &noPause;
    return true;
}

// nginx's worker processes on `connections`: one per server core.
int peerWorkers(int connections)
{
    return std::max(1, static_cast<int>(splitFor(connections).servers.size()));
}

// One nginx per worker count the splits need (1 and 6 connections may
// differ), started as the run registers (on the main thread) and stopped
// by an exit handler; the idle one waits in its event loop.
std::map<int, NginxPeer*> gPeers;
// The peer of the case running (set by applySplit), or null without nginx.
NginxPeer* gPeer = nullptr;

// Puts every task of ours and of the case's nginx (master and workers) on
// the case's server cores; its clients go on the client cores as they
// start.
void applySplit(int connections)
{
    const CoreSplit split = splitFor(connections);
    gClientCores = split.clients;
    const auto peer = gPeers.find(peerWorkers(connections));
    gPeer = peer == gPeers.end() ? nullptr : peer->second;
    int failed = pinProcess(getpid(), split.servers);
    if (gPeer != nullptr)
        for (const pid_t process : gPeer->processes())
            failed += pinProcess(process, split.servers);
    if (failed > 0)
        std::fprintf(stderr, "web_poll_bench: %d threads could not be pinned\n", failed);
}

// The replies of all connections of one side over one round.
struct Polled {
    std::vector<double> latencies;  // us, of the replies that are no goAway
    double bytes = 0;
    double seconds = 0;  // the longest connection's
    long goAways = 0;
    double clientsCpu = 0;  // the client threads' whole CPU time
    std::string failure;    // empty when every exchange succeeded
};

// Each connection sends its request of `requests` again and again for
// `seconds`, all connections starting together.
Polled pollFor(int port, const std::vector<std::string>& requests, double seconds)
{
    using Clock = std::chrono::steady_clock;
    Polled out;
    std::mutex lock;
    std::atomic<size_t> connected{0};
    std::vector<std::thread> threads;
    for (const std::string& request : requests)
        threads.emplace_back([&, request] {
            pinClient();
            PollClient client(port);
            Polled mine;
            ++connected;
            while (connected.load() < requests.size())
                std::this_thread::yield();
            PollClient::Reply reply;
            const auto began = Clock::now();
            const auto until = began + std::chrono::duration<double>(seconds);
            for (auto start = began; start < until; start = Clock::now()) {
                if (!client.exchange(request, reply) || reply.status != 200) {
                    mine.failure = client.connected() ? "an exchange failed" : "cannot connect";
                    break;
                }
                if (pollpath::isGoAway(reply)) {
                    ++mine.goAways;
                    continue;
                }
                mine.latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                mine.bytes += static_cast<double>(reply.body.size());
            }
            mine.seconds = std::chrono::duration<double>(Clock::now() - began).count();
            const double cpu = threadCpuSeconds();
            std::lock_guard hold(lock);
            out.latencies.insert(out.latencies.end(), mine.latencies.begin(), mine.latencies.end());
            out.bytes += mine.bytes;
            out.seconds = std::max(out.seconds, mine.seconds);
            out.goAways += mine.goAways;
            out.clientsCpu += cpu;
            if (out.failure.empty())
                out.failure = mine.failure;
        });
    for (std::thread& each : threads)
        each.join();
    return out;
}

Round roundOf(Polled& polled)
{
    Round round;
    round.replies = static_cast<long>(polled.latencies.size());
    round.goAways = polled.goAways;
    if (round.replies == 0)
        return round;
    const double n = static_cast<double>(round.replies);
    round.perSecond = polled.seconds > 0 ? n / polled.seconds : 0;
    round.bytes = polled.bytes / n;
    round.p50 = percentile(polled.latencies, 50);
    round.p99 = percentile(polled.latencies, 99);
    return round;
}

// One round of ours: the server's CPU is the process's less the clients'
// and the feeders'.
Round oursRound(pollpath::Rig& s, const std::vector<std::string>& requests, double seconds,
                std::string& failure)
{
    const double processStart = processCpuSeconds();
    const long long feedersStart = s.feederCpuNs();
    const uint64_t waitsStart = PELKSocket::sendWritableWaits();
    Polled polled = pollFor(s.port(), requests, seconds);
    const double feeders = static_cast<double>(s.feederCpuNs() - feedersStart) / 1e9;
    Round round = roundOf(polled);
    round.cpuSeconds = processCpuSeconds() - processStart - feeders - polled.clientsCpu;
    round.sendWaits = PELKSocket::sendWritableWaits() - waitsStart;
    failure = polled.failure;
    return round;
}

// One round of nginx serving `file`; its CPU is its master's and workers'.
Round peerRound(const std::string& file, int connections, double seconds, std::string& failure)
{
    const double cpuStart = gPeer->cpuSeconds();
    Polled polled = pollFor(
        gPeer->port,
        std::vector<std::string>(static_cast<size_t>(connections), PollClient::head("/" + file)),
        seconds);
    const double cpu = gPeer->cpuSeconds();
    Round round = roundOf(polled);
    round.cpuSeconds = cpu >= 0 && cpuStart >= 0 ? cpu - cpuStart : -1;
    failure = polled.failure;
    return round;
}

// nginx's file for a case: the envelope's head padded to `bytes`.
std::string peerFile(const std::string& key, double bytes)
{
    std::string file;
    for (char c : key)
        file += c == '/' ? '_' : c;
    file += ".xml";
    std::string body = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
    body.resize(static_cast<size_t>(std::lround(bytes)), 'x');
    gPeer->addFile(file, body);
    return file;
}

// A case: `connections` clients, each polling its own market; compared
// cases run their rounds of ours and nginx in turn. The entry's time is our
// median time per reply.
void runCase(benchmark::State& state, int runners, Kind kind, bool paused, bool compared,
             int connections, const std::string& key, int pass)
{
    pollpath::Rig& s = setup(runners, connections);
    applySplit(connections);
    if (!warmUp(s, kind, paused, connections)) {
        state.SkipWithError("the server does not serve it (404)");
        return;
    }
    std::vector<std::string> requests;
    for (int c = 0; c < connections; ++c)
        requests.push_back(PollClient::head(target(s.markets[static_cast<size_t>(c)], kind)));
    const bool withPeer = compared && gPeer != nullptr;
    CaseRounds& rounds = gCases[key];
    if (pass == 0)
        rounds = CaseRounds{};
    std::string file;
    std::string failure;
    const auto ours = [&] {
        rounds.ours.push_back(
            oursRound(s, requests, paused ? kPausedSeconds : kRoundSeconds, failure));
        if (failure.empty() && rounds.ours.back().goAways > 0)
            failure = "goAway replies on markets no other connection polls";
    };
    const auto peer = [&] {
        if (file.empty())
            file = peerFile(key, rounds.ours.front().bytes);
        rounds.peer.push_back(peerRound(file, connections, kRoundSeconds, failure));
        if (!failure.empty())
            failure = "nginx: " + failure;
    };
    for (auto _ : state) {
        for (int r = 0; r < (paused ? 1 : kRounds) && failure.empty(); ++r) {
            // Every other round nginx goes first: neither side always
            // follows the other.
            const bool peerFirst = withPeer && rounds.ours.size() % 2 == 1;
            if (peerFirst)
                peer();
            if (failure.empty())
                ours();
            if (withPeer && !peerFirst && failure.empty())
                peer();
        }
        const double perSecond =
            median(each(rounds.ours, [](const Round& r) { return r.perSecond; }));
        state.SetIterationTime(perSecond > 0 ? 1 / perSecond : 0);
    }
    if (!failure.empty()) {
        gCases.erase(key);
        state.SkipWithError(failure.c_str());
        return;
    }
    const auto figure = [&](const std::vector<Round>& side, double Round::*field) {
        return median(each(side, [field](const Round& r) { return r.*field; }));
    };
    state.counters["req_per_s"] = figure(rounds.ours, &Round::perSecond);
    state.counters["p50_us"] = figure(rounds.ours, &Round::p50);
    state.counters["p99_us"] = figure(rounds.ours, &Round::p99);
    state.counters["bytes"] = figure(rounds.ours, &Round::bytes);
    state.counters["srv_cpu_ms_per_1k"] = cpuPer1k(rounds.ours);
    if (kind == Kind::laddersFull || kind == Kind::laddersDelta)
        state.counters["goaway"] = 0;
    if (!rounds.peer.empty()) {
        state.counters["nginx_req_per_s"] = figure(rounds.peer, &Round::perSecond);
        state.counters["nginx_cpu_ms_per_1k"] = cpuPer1k(rounds.peer);
        state.counters["ratio"] = pairedRatio(rounds);
    }
}

// Book to browser: the feeder stamps each book's last traded price of the
// first runner; a grid client at 3 polls a second and a ladder client with
// the real pauses note when a new price first reaches them.
void BookToBrowser(benchmark::State& state)
{
    pollpath::Rig& s = setup(static_cast<int>(state.range(0)));
    applySplit(1);
    ovviews::ladderSleep = nullptr;
    std::vector<double> grid;
    std::vector<double> ladder;
    const std::string key = pollpath::runnerKey(0);
    const auto watch = [&](bool isGrid, std::vector<double>& out, std::atomic<bool>& stop) {
        pinClient();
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
    applySplit(1);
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
    for (const int connections : {1, kMaxConnections}) {
        const int workers = peerWorkers(connections);
        if (!peer || gPeers.count(workers) > 0)
            continue;
        auto* started = new NginxPeer;  // stopped by the exit handler below
        if (!started->prepare() || !started->start(workers)) {
            std::printf("skipped poll/*/peer: nginx did not start\n");
            delete started;
            for (const auto& [count, other] : gPeers)
                delete other;
            gPeers.clear();
            break;
        }
        gPeers[workers] = started;
    }
    std::atexit([] {
        for (const auto& [workers, started] : gPeers)
            delete started;
    });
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
    for (int pass = 0; pass < kPasses; ++pass)
        for (const int runners : {20, 40})
            for (const Case& c : cases)
                for (const int connections : {1, kMaxConnections}) {
                    if (pass > 0 && !c.compared)
                        continue;
                    const std::string key = "poll/" + std::to_string(runners) + "r/"
                                            + kindName(c.kind) + (c.paused ? "_paused" : "") + "/"
                                            + std::to_string(connections) + "conn";
                    benchmark::RegisterBenchmark(key.c_str(),
                                                 [=](benchmark::State& s) {
                                                     runCase(s, runners, c.kind, c.paused,
                                                             c.compared, connections, key, pass);
                                                 })
                        ->Iterations(1)
                        ->UseManualTime()
                        ->Unit(benchmark::kMicrosecond);
                }
}

[[maybe_unused]] const bool kRegistered = (registerCases(), true);

}  // namespace
