#pragma once
// The hot poll path set up in one process, shared by its concurrency test
// and its benchmark: the program's accept loop with the request object's
// entry on a free loopback port; one or more horse-racing markets of one
// shape from the test exchange's catalogue, loaded by an exchange client
// that the caller logged in directly (no application worker runs, so
// nothing else polls), the first made current with "/setInitialMarket",
// each with six runners on ladders ("/addLadder"); per market a feeder
// thread handing prepared books to the client's book copy, 20 a second,
// each moving five prices and the last traded price of the first runner,
// then raising freshPrices as the price worker does; and keep-alive
// clients sending what the browser sends.
//
// Threads: the accept loop and its connection threads are the server's;
// each feeder is its own; each PollClient belongs to one thread. stop()
// ends the feeders and the accept loop (connection threads end with their
// clients).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/connection_entry.h"
#include "app/entry.h"
#include "exchange/betfair_ng.h"
#include "exchange/market_book.h"
#include "exchange/market_poller.h"
#include "foundation/doc/doc_document.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "net/run_flag.h"
#include "tests/app/entry_ports.h"
#include "tests/net/test_exchange.h"
#include "web/handler_entry.h"

namespace pollpath {

constexpr int kLadders = 6;
constexpr int kLtpCycle = 40;  // distinct last traded prices of the first runner

// Market `copy` of the markets of `runners` (copies share the shape: the
// same runners, books and ladders; all numbers have seven digits).
inline int marketNumber(int runners, int copy = 0) { return 7770000 + 100 * copy + runners; }
inline std::string runnerKey(int r) { return std::to_string(3000000 + r) + "-0"; }
inline double priceAt(int index) { return *ladderPrices::shared().getOdds(index); }
// The first runner's last traded price of book `sequence`.
inline int ltpIndex(long sequence) { return 150 + static_cast<int>(sequence % kLtpCycle); }

inline std::string decimals(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The catalogue entries the test exchange loads: `copies` win markets of
// `runners`.
inline std::string catalogueLoad(int runners, int copies = 1)
{
    std::string list;
    for (int r = 0; r < runners; ++r)
        list += std::string(r ? "," : "") + R"({"selectionId":)" + std::to_string(3000000 + r)
                + R"(,"runnerName":"Horse )" + std::to_string(r + 1) + R"(","sortPriority":)"
                + std::to_string(r + 1) + "}";
    std::string load;
    for (int copy = 0; copy < copies; ++copy)
        load += std::string(copy ? "," : "") + R"({"marketId":"1.)"
                + std::to_string(marketNumber(runners, copy))
                + R"(","catalogue":{"marketName":"1m Hcap","eventType":{"id":"7","name":"Horse )"
                  R"(Racing"},"description":{"marketType":"WIN"},"runners":[)"
                + list + "]}}";
    return R"({"load":[)" + load + "]}";
}

// One listMarketBook reply: per runner `levels` prices a side (350: the
// whole ladder) around its last traded price, and traded volume over both;
// book `sequence` moves five sizes of the first runner and its last traded
// price.
inline std::string bookReply(int runners, long sequence, int levels)
{
    std::string text = R"([{"marketId":"1.)" + std::to_string(marketNumber(runners))
                       + R"(","status":"OPEN","betDelay":0,"inplay":false,"numberOfWinners":1,)"
                         R"("totalMatched":123456.78,"version":)"
                       + std::to_string(1000 + sequence) + R"(,"runners":[)";
    for (int r = 0; r < runners; ++r) {
        const int ltp = r == 0 ? ltpIndex(sequence) : 160 + r;
        text += std::string(r ? "," : "") + R"({"selectionId":)" + std::to_string(3000000 + r)
                + R"(,"handicap":0.0,"status":"ACTIVE","lastPriceTraded":)" + decimals(priceAt(ltp))
                + R"(,"totalMatched":)" + decimals(50000 + r * 13.5) + R"(,"ex":{)";
        for (const char* side : {"availableToBack", "availableToLay", "tradedVolume"}) {
            text += std::string("\"") + side + "\":[";
            const bool back = side[11] == 'B';
            const bool traded = side[0] == 't';
            const int low = std::max(0, ltp - levels);
            const int high = std::min(kLadderSteps, ltp + levels);
            const int from = back ? ltp : low;
            const int to = back || traded ? high : ltp;
            for (int i = from; i < to; ++i) {
                // Five sizes near the top of the first runner move per book.
                const bool moves = r == 0 && !traded && i >= ltp - 3 && i < ltp + 2;
                const double size =
                    2 + (i * 37 + r * 11) % 900 + (moves ? static_cast<double>(sequence % 7) : 0);
                text += std::string(i != from ? "," : "") + R"({"price":)" + decimals(priceAt(i))
                        + R"(,"size":)" + decimals(traded ? size * 10 : size) + "}";
            }
            text += "]";
            text += traded ? "" : ",";
        }
        text += "}}";
    }
    return text + "]}]";
}

// A keep-alive connection as the browser holds it: a 600-byte head with
// the browser's headers (User-Agent, Referer, fetch metadata).
class PollClient {
public:
    struct Reply {
        int status = 0;
        std::string body;
    };

    explicit PollClient(int port)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(mFd);
            mFd = -1;
            return;
        }
        int one = 1;
        ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~PollClient()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    PollClient(const PollClient&) = delete;
    PollClient& operator=(const PollClient&) = delete;

    bool connected() const { return mFd >= 0; }

    static std::string head(const std::string& target)
    {
        std::string text =
            "GET " + target
            + " HTTP/1.1\r\nHost: 127.0.0.1:9080\r\nConnection: keep-alive\r\n"
              "sec-ch-ua: \"Chromium\";v=\"120\", \"Not?A_Brand\";v=\"8\"\r\n"
              "sec-ch-ua-mobile: ?0\r\n"
              "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like "
              "Gecko) Chrome/120.0.0.0 Safari/537.36\r\nsec-ch-ua-platform: \"Linux\"\r\n"
              "Accept: */*\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n"
              "Sec-Fetch-Dest: empty\r\nReferer: http://127.0.0.1:9080/index.html\r\n"
              "Accept-Encoding: gzip, deflate, br\r\nAccept-Language: en-GB,en;q=0.9\r\n";
        while (text.size() < 598)
            text += "X: 1\r\n";
        return text + "\r\n";
    }

    // Sends a prepared head and reads the whole reply; false when the
    // connection failed or closed, or no reply came within `ms`.
    bool exchange(const std::string& request, Reply& reply, int ms = 5000)
    {
        if (mFd < 0)
            return false;
        for (size_t sent = 0; sent < request.size();) {
            const ssize_t n =
                ::send(mFd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        size_t blank;
        while ((blank = mPending.find("\r\n\r\n")) == std::string::npos)
            if (!fill(ms))
                return false;
        reply.status = std::atoi(mPending.c_str() + 9);
        size_t length = 0;
        const size_t at = mPending.find("Content-Length: ");
        if (at != std::string::npos && at < blank)
            length = std::strtoul(mPending.c_str() + at + 16, nullptr, 10);
        const size_t end = blank + 4 + length;
        while (mPending.size() < end)
            if (!fill(ms))
                return false;
        reply.body.assign(mPending, blank + 4, length);
        mPending.erase(0, end);
        return true;
    }
    bool get(const std::string& target, Reply& reply) { return exchange(head(target), reply); }

private:
    bool fill(int ms)
    {
        pollfd p{mFd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(mFd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        mPending.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int mFd = -1;
    std::string mPending;
};

// The targets the front end polls, with its parameters.
struct Targets {
    int market = 0;
    std::string grid(bool delta) const
    {
        return "/getMarketPrices?Username=user&Market=" + std::to_string(market)
               + "&Delta=" + (delta ? "true" : "false") + "&Exchange=1&UniqueId=w1";
    }
    std::string event(bool delta) const
    {
        return "/getEventMarketData?Delta=" + std::string(delta ? "true" : "false")
               + "&LadderHedge=H&LadderMarketId=" + std::to_string(market)
               + "&LadderTopRow=1000&LadderRowCount=20&LadderExchangeId=1&LadderSelectionId="
               + std::to_string(3000000) + "&LadderAsianLineId=0&MarketSummaryList="
               + std::to_string(market) + "&UniqueId=w1";
    }
    std::string ladders(bool delta) const
    {
        std::string target = "/getLadderPrices?Username=user&Market=" + std::to_string(market)
                             + "&Delta=" + (delta ? "true" : "false")
                             + "&Exchange=1&LadderRowCount=20&LadderHedge=H";
        for (int l = 1; l <= kLadders; ++l)
            target += "&L" + std::to_string(l) + "TopRow=1000";
        return target + "&UniqueId=w1";
    }
};

// The feeder of books: prepared texts handed to the client's book copy.
class BookFeeder {
public:
    // The books of market copy 0, shared by the feeders of its copies.
    using Books = std::shared_ptr<const std::vector<std::string>>;

    // Feeds market `copy` of `runners`; `books` are copy 0's, made here when
    // null.
    BookFeeder(std::shared_ptr<pelkBetfairNg> client, int runners, int levels, int copy = 0,
               Books books = nullptr)
        : mClient(std::move(client)),
          mRunners(runners),
          mMarket(marketNumber(runners, copy)),
          mBooks(std::move(books))
    {
        if (!mBooks) {
            auto made = std::make_shared<std::vector<std::string>>();
            for (long s = 0; s < kLtpCycle; ++s)
                made->push_back(bookReply(runners, s, levels));
            mBooks = std::move(made);
        }
        for (auto& at : mPublishedNs)
            at.store(0);
    }
    ~BookFeeder() { stop(); }

    const Books& books() const { return mBooks; }

    // One book now: parsed, published to the poller, copied into the market.
    bool feed()
    {
        const long sequence = mSequence.fetch_add(1);
        const std::string* text = &(*mBooks)[static_cast<size_t>(sequence % kLtpCycle)];
        if (mMarket != marketNumber(mRunners)) {
            // Copy 0's book under this market's number (of the same length).
            const std::string first = std::to_string(marketNumber(mRunners));
            mCopied = *text;
            const size_t at = mCopied.find("\"1." + first + "\"");
            if (at == std::string::npos)
                return false;
            mCopied.replace(at + 3, first.size(), std::to_string(mMarket));
            text = &mCopied;
        }
        pelkXMLDoc doc;
        if (!doc.parseJSONFromCString(text->data(), static_cast<long>(text->size())))
            return false;
        const auto poller = mClient->bookPoller(mMarket, 1, true);
        ngMarket::Claim claim;
        if (!poller || poller->claimSlot(claim) != 0)
            return false;
        poller->publishReply(claim, doc);
        int slot = -1;
        const auto book = poller->getCurrentMarketBook(slot);
        pelkMarket* found = mClient->marketFind("feeder", mMarket, 1, false);
        if (!found)
            return false;
        const std::shared_ptr<pelkMarket> market = found->keepAlive();
        found->unlock("feeder");
        if (!book || !market)
            return false;
        pelkBetfairNg::copyMarketBook(*market, *book, true);
        {
            std::lock_guard hold(market->marketLock);
            market->freshPrices = true;
        }
        mPublishedNs[static_cast<size_t>(ltpIndex(sequence) % kLtpCycle)].store(nowNs());
        mFed.fetch_add(1);
        return true;
    }

    // Feeds `perSecond` books a second until stop(), the first after `delay`.
    void start(double perSecond, std::chrono::microseconds delay = {})
    {
        mRunning = true;
        mThread = std::thread([this, perSecond, delay] {
            const auto period = std::chrono::microseconds(static_cast<long>(1e6 / perSecond));
            auto next = std::chrono::steady_clock::now() + delay;
            std::this_thread::sleep_until(next);
            while (mRunning.load()) {
                feed();
                timespec cpu{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
                mCpuNs.store(mCpuBaseNs + cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    void stop()
    {
        mRunning = false;
        if (mThread.joinable())
            mThread.join();
        mCpuBaseNs = mCpuNs.load();
    }

    long fed() const { return mFed.load(); }
    // CPU time the feeder thread has used, over all its runs (ns).
    long long cpuNs() const { return mCpuNs.load(); }
    // When the book that made this last traded price index was handed over
    // (steady clock, ns); 0 before any.
    long long publishedNs(int index) const
    {
        return mPublishedNs[static_cast<size_t>(index % kLtpCycle)].load();
    }
    static long long nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

private:
    std::shared_ptr<pelkBetfairNg> mClient;
    const int mRunners;
    const int mMarket;
    Books mBooks;
    std::string mCopied;  // a copy's book: feed() runs on one thread at a time
    std::atomic<long> mSequence{0};
    std::atomic<long> mFed{0};
    std::atomic<long long> mPublishedNs[kLtpCycle];
    std::atomic<bool> mRunning{false};
    std::atomic<long long> mCpuNs{0};
    long long mCpuBaseNs = 0;  // of the runs before; the thread's clock starts at 0
    std::thread mThread;
};

// The server's accept loop on a free loopback port.
class Server {
public:
    bool start()
    {
        ovInstallServices();
        ovInstallBrowserHandler();
        gIsRunningInd.store(1);
        // Below the system's range for outgoing sockets (one of those could
        // take the port before the loop binds it); the loop refuses port 0.
        mPort = entrytest::freeBasePort();
        if (mPort <= 0)
            return false;
        mThread = std::thread([port = mPort] { clientWaitLoop(port); });
        for (int i = 0; i < 1500; ++i) {
            PollClient probe(mPort);
            if (probe.connected())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void stop()
    {
        if (!mThread.joinable())
            return;
        gIsRunningInd.store(0);
        PollClient wake(mPort);  // wakes the loop from its wait
        mThread.join();
    }
    ~Server() { stop(); }
    int port() const { return mPort; }

private:
    int mPort = 0;
    std::thread mThread;
};

// The whole set-up but the exchange and the client's login.
class Rig {
public:
    // `client` is logged in to `exchange`; `copies` markets of `runners`
    // (the first made current), books carrying `levels` prices a side.
    // Empty on success, else why not.
    std::string start(std::shared_ptr<pelkBetfairNg> client, TestExchange& exchange, int runners,
                      int levels = kLadderSteps, int copies = 1)
    {
        mClient = std::move(client);
        mRunners = runners;
        targets.market = marketNumber(runners);
        const std::string loaded = exchange.markets(catalogueLoad(runners, copies));
        if (!server.start())
            return "the accept loop did not start";
        for (int copy = 0; copy < copies; ++copy) {
            Targets market;
            market.market = marketNumber(runners, copy);
            if (loaded.find(std::to_string(market.market)) == std::string::npos)
                return "the test exchange did not load market " + std::to_string(market.market);
            if (const std::string why = addMarket(market, levels, copy == 0); !why.empty())
                return why;
            markets.push_back(market);
        }
        feeder = feeders.front().get();
        return std::string();
    }

    // Feeds the first `count` markets `perSecond` books a second between
    // them, in turn (as one price loop shares its calls among the markets
    // it follows); the others get none. Each market's feeder runs on its
    // own thread.
    void feed(int count, int perSecond)
    {
        for (const auto& each : feeders)
            each->stop();
        if (count <= 0 || perSecond <= 0)
            return;
        const double each = static_cast<double>(perSecond) / count;
        const long turnUs = 1000000L / perSecond;
        for (int m = 0; m < count && m < static_cast<int>(feeders.size()); ++m)
            feeders[static_cast<size_t>(m)]->start(each, std::chrono::microseconds(m * turnUs));
    }
    // CPU time all feeder threads have used (ns).
    long long feederCpuNs() const
    {
        long long total = 0;
        for (const auto& each : feeders)
            total += each->cpuNs();
        return total;
    }

    void stop()
    {
        for (const auto& each : feeders)
            each->stop();
        server.stop();
    }

    int port() const { return server.port(); }
    int runners() const { return mRunners; }

    Targets targets;               // the first market's
    std::vector<Targets> markets;  // every market's, the first first
    Server server;
    BookFeeder* feeder = nullptr;                      // the first market's
    std::vector<std::unique_ptr<BookFeeder>> feeders;  // one a market, in its order

private:
    // Loads a market's catalogue, copies its first book, orders its runners,
    // makes it current when `current` and puts six runners on ladders.
    std::string addMarket(const Targets& added, int levels, bool current)
    {
        const std::string number = std::to_string(added.market);
        pelkMarket* market = mClient->marketFind("rig", added.market, 1, true);
        if (!market)
            return "market " + number + " was not created";
        if (market->getMarket() != 0)
            return "the catalogue of " + number + " did not load";  // unlocked by the failed load
        market->unlock("rig");
        const int copy = static_cast<int>(feeders.size());
        feeders.push_back(std::make_unique<BookFeeder>(
            mClient, mRunners, levels, copy, feeders.empty() ? nullptr : feeders.front()->books()));
        if (!feeders.back()->feed())
            return "the first book of " + number + " was not copied";

        // The market screen's opening request ("/getMarketRunners", a
        // base-thread command: no base thread runs here) orders the
        // runners for the grid.
        const std::string runnersReply = gApp.getMarketRunners(number, "1");
        if (runnersReply.find("<ErrorCode>0</ErrorCode>") == std::string::npos)
            return "the runners of " + number + ": " + runnersReply.substr(0, 200);
        PollClient setup(server.port());
        PollClient::Reply reply;
        if (current) {
            if (!setup.get("/setInitialMarket?Username=user&Market=" + number + "&Exchange=1",
                           reply))
                return "no reply to /setInitialMarket";
            if (reply.status != 200)
                return "/setInitialMarket answered " + std::to_string(reply.status);
        }
        for (int l = 1; l <= kLadders; ++l) {
            if (!setup.get("/addLadder?Exchange=1&Market=" + number + "&Runner=" + runnerKey(l - 1)
                               + "&Ladder=" + std::to_string(l),
                           reply))
                return "no reply to /addLadder";
            if (reply.status != 200
                || reply.body.find("<ErrorCode>0</ErrorCode>") == std::string::npos)
                return "/addLadder on " + number + " answered " + std::to_string(reply.status) + " "
                       + reply.body;
        }
        return std::string();
    }

    std::shared_ptr<pelkBetfairNg> mClient;
    int mRunners = 0;
};

// The ladders' refusal (another request of the market was being served):
// the whole reply, so a full reply costs one length compare.
inline bool isGoAway(const PollClient::Reply& reply)
{
    return reply.body
           == "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><goAway>1</goAway></OVR>";
}

// What a warm-up reply must be: 200, the front end's envelope, and for
// ladders in full the six ladder elements. Empty when it is, else why not.
inline std::string checkReply(const PollClient::Reply& reply, bool laddersFull)
{
    if (reply.status == 403)
        return "the loopback guard refused the request";
    if (reply.status != 200)
        return "status " + std::to_string(reply.status);
    if (reply.body.find("Not logged in.") != std::string::npos)
        return "the server is not logged in";
    if (reply.body.rfind("<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>", 0) != 0)
        return "not the envelope: " + reply.body.substr(0, 120);
    if (laddersFull) {
        size_t count = 0;
        for (size_t at = reply.body.find("<ladder>"); at != std::string::npos;
             at = reply.body.find("<ladder>", at + 1))
            ++count;
        if (count != kLadders)
            return std::to_string(count) + " ladder elements";
    }
    return std::string();
}

}  // namespace pollpath
