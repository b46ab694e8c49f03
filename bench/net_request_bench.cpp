// 2,000 sequential JSON POSTs (1 KB body, a gzip JSON reply of about 60 KB)
// against the local test exchange over TLS: one pooled request of ours
// against libcurl reusing one handle (its reply parsed with RapidJSON when
// present). Reports the client thread's CPU time per call (user + system),
// which the Python server does not dominate, and for ours the wall-time
// split between network wait, inflate and parse.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/exchange_process.h"
#include "net/http_request.h"
#include "net/socket.h"
#include "tests/net/loopback.h"

#ifdef OV_HAVE_CURL
#include <curl/curl.h>
#endif
#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// Calls per benchmark iteration. The registrations ask for one iteration, so this is also the
// number of calls in a measured run.
constexpr int kCalls = 2000;

// The steady clock never jumps back when the system time is set. Its starting point is arbitrary,
// so only differences between two readings mean anything.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The window bits of 31 are zlib's 15 plus 16, which asks for a gzip wrapper instead of a zlib
// one.
std::string gzipOf(const std::string& text)
{
    z_stream s = {};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so one deflate call with Z_FINISH
    // is enough and no output loop is needed. The string is cut to the real length afterwards.
    std::string out(deflateBound(&s, text.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = static_cast<uInt>(text.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// A market-book-like JSON reply whose gzip form is about 60 KB.
std::string replyJson()
{
    // The fixed seed gives repeated runs of one build the same reply, so their figures can be
    // compared.
    std::mt19937 random(7);
    std::string json = "{\"jsonrpc\":\"2.0\",\"result\":[";
    // The unfinished text is compressed again before each market is added, and the loop ends once
    // it reaches 60,000 bytes. This is slow, but it happens once and before any timing starts.
    for (int market = 0; gzipOf(json).size() < 60'000; ++market) {
        json += std::string(market ? "," : "") + "{\"marketId\":\"1."
                + std::to_string(100000 + market) + "\",\"status\":\"OPEN\",\"runners\":[";
        for (int runner = 0; runner < 10; ++runner) {
            json += std::string(runner ? "," : "") + "{\"selectionId\":"
                    + std::to_string(random() % 9000000) + ",\"ex\":{\"availableToBack\":[";
            for (int level = 0; level < 3; ++level)
                json += std::string(level ? "," : "") + "{\"price\":"
                        + std::to_string(1 + random() % 100) + "." + std::to_string(random() % 100)
                        + ",\"size\":" + std::to_string(random() % 5000) + "."
                        + std::to_string(random() % 100) + "}";
            json += "]}}";
        }
        json += "]}";
    }
    return json + "]}";
}

// The test exchange, started for this run under a temporary directory and
// stopped at exit, answering every call on "/api" with one canned reply.
struct Exchange : ExchangeProcess {
    // Stays empty until start has succeeded, and ensureExchange reads it as the sign of success.
    std::string https;

    bool start(const std::string& reply)
    {
        // launch reports a failure as a non-empty string.
        if (!launch("exchange").empty())
            return false;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the exchange is told to use it.
        std::ofstream(dir + "/reply.json") << reply;
        if (control("POST", "/instances/0/scripts",
                    "{\"path\":\"/api\",\"body_file\":\"" + dir + "/reply.json\",\"gzip\":true}")
            != "{\"ok\":true}")
            return false;
        https = "https://localhost:" + std::to_string(httpsPort);
        return true;
    }
};

Exchange* gExchange = nullptr;
std::string gBody;
std::string gReply;

// Only the first call tries to start the exchange. The pointer is set before the attempt, so after
// a failure later calls find an empty address and return false without trying again.
bool ensureExchange()
{
    if (gExchange)
        return !gExchange->https.empty();
    gReply = replyJson();
    // The 940 digits and roughly 95 characters of JSON around them bring the body to about 1 KB.
    gBody = "{\"jsonrpc\":\"2.0\",\"method\":\"SportsAPING/v1.0/"
            "listMarketBook\",\"params\":{\"marketIds\":[\""
            + std::string(940, '1') + "\"]},\"id\":1}";
    static Exchange exchange;
    gExchange = &exchange;
    return exchange.start(gReply);
}

void BM_RequestOurs(benchmark::State& state)
{
    if (!ensureExchange()) {
        state.SkipWithError("the test exchange did not start");
        return;
    }
    // One request object serves all calls, so a connection it keeps can be used again.
    pelkHTTPRequest request;
    double cpu = 0, wall = 0;
    int calls = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
        for (int i = 0; i < kCalls; ++i) {
            // Headers, body and timeout are set anew after each clear. This work counts towards
            // our CPU time, whereas the peer sets its options once before the loop.
            request.clear();
            request.addRequestHeader("Accept", "application/json");
            request.addRequestHeader("Content-Type", "application/json");
            request.addRequestHeader("Accept-Encoding", "gzip");
            request.setJSONParameter(gBody);
            request.getSocket()->setTimeout(5);
            // A reply without a root node also counts as a failure, so a call only passes when its
            // JSON has been parsed.
            if (!request.invokeRequest(gExchange->https + "/api", pelkHTTPRequest::methodPost,
                                       nullptr)
                || !request.reply.getRootNode()) {
                state.SkipWithError("call failed");
                return;
            }
        }
        cpu += threadCpuSeconds() - cpu0;
        wall += wallSeconds() - wall0;
        calls += kCalls;
    }
    // Inflate and parse of the same reply, timed alone.
    const std::string zipped = gzipOf(gReply);
    // The buffer holds the whole inflated reply and one byte more, and is allocated once so that
    // the rounds time only the inflating.
    std::vector<unsigned char> out(gReply.size() + 1);
    const int rounds = 200;
    double t0 = wallSeconds();
    for (int i = 0; i < rounds; ++i)
        PELKSocket::uncompressData(reinterpret_cast<const unsigned char*>(zipped.data()),
                                   static_cast<int>(zipped.size()), out.data(),
                                   static_cast<int>(out.size()));
    const double inflate = (wallSeconds() - t0) / rounds;
    t0 = wallSeconds();
    for (int i = 0; i < rounds; ++i) {
        // A new document per round, so the parse figure includes setting it up and freeing it.
        pelkXMLDoc doc;
        doc.parseJSONFromCString(gReply.c_str(), static_cast<long>(gReply.size()));
    }
    const double parse = (wallSeconds() - t0) / rounds;
    state.counters["cpu_us_per_call"] = cpu / calls * 1e6;
    state.counters["wall_us_per_call"] = wall / calls * 1e6;
    state.counters["inflate_us"] = inflate * 1e6;
    state.counters["parse_us"] = parse * 1e6;
    // The network wait is not measured but is what remains: at 1,000 us of wall time, 200 us of
    // inflate and 300 us of parse it would be 500 us. It therefore also contains the client's
    // other work, such as building the request.
    state.counters["network_wait_us"] = (wall / calls - inflate - parse) * 1e6;
    state.SetIterationTime(cpu / state.iterations());
}

#ifdef OV_HAVE_CURL
// libcurl may deliver one reply in several pieces, so each is appended. Returning any number other
// than the bytes received would make it abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BM_RequestPeer(benchmark::State& state)
{
    if (!ensureExchange()) {
        state.SkipWithError("the test exchange did not start");
        return;
    }
    // One handle for the whole run lets libcurl keep the TLS connection open between calls.
    CURL* curl = curl_easy_init();
    std::string received;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    const std::string url = gExchange->https + "/api";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // With this set libcurl inflates the reply itself, so received holds plain JSON.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    // The exchange's own CA file lets the certificate check succeed without turning it off.
    curl_easy_setopt(curl, CURLOPT_CAINFO, (gExchange->dir + "/ca.pem").c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    // libcurl keeps only the pointer, so the body must outlive the transfers; gBody is a global
    // and does. Setting it also makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, gBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(gBody.size()));
    double cpu = 0;
    int calls = 0;
    for (auto _ : state) {
        const double cpu0 = threadCpuSeconds();
        for (int i = 0; i < kCalls; ++i) {
            // collect only appends, so without this the previous reply would stay in front of the
            // new one.
            received.clear();
            if (curl_easy_perform(curl) != CURLE_OK) {
                state.SkipWithError("curl call failed");
                break;
            }
#ifdef OV_HAVE_RAPIDJSON
            rapidjson::Document doc;
            doc.Parse(received.c_str(), received.size());
            benchmark::DoNotOptimize(doc.IsObject());
#else
            pelkXMLDoc doc;
            doc.parseJSONFromCString(received.c_str(), static_cast<long>(received.size()));
#endif
        }
        cpu += threadCpuSeconds() - cpu0;
        calls += kCalls;
    }
    // libcurl does not copy the header list, so it can only be freed once the last call is done.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (calls > 0)
        state.counters["cpu_us_per_call"] = cpu / calls * 1e6;
    // At least 1 is used as the divisor, so a run without iterations does not divide by zero.
    state.SetIterationTime(cpu / std::max<int64_t>(1, state.iterations()));
}
#endif

}  // namespace

// Manual time: the client thread's CPU time for 2,000 calls.
BENCHMARK(BM_RequestOurs)
    ->Name("json_post_2000_calls_cpu/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#ifdef OV_HAVE_CURL
BENCHMARK(BM_RequestPeer)
    ->Name("json_post_2000_calls_cpu/peer")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
