// The built server under local clients that trickle their requests: more
// of them than its connection cap, with a descriptor limit of its own. It
// stays below that limit, closes each slow request at its deadline, and a
// login and a bet after the deadline reach the test exchange.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/entry_ports.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"
#include "tests/web/program_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCap = 16;
constexpr int kDeadlineSeconds = 3;
constexpr rlim_t kServerFiles = 128;
constexpr int kSlowClients = 160;  // past the server's descriptor limit

// Gives the child started meanwhile a descriptor limit of its own.
class FileLimitForChildren {
public:
    explicit FileLimitForChildren(rlim_t files)
    {
        getrlimit(RLIMIT_NOFILE, &mSaved);
        rlimit lowered = mSaved;
        lowered.rlim_cur = files;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimitForChildren() { setrlimit(RLIMIT_NOFILE, &mSaved); }
    FileLimitForChildren(const FileLimitForChildren&) = delete;
    FileLimitForChildren& operator=(const FileLimitForChildren&) = delete;

private:
    rlimit mSaved{};
};

int openDescriptors(pid_t pid)
{
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

// One request and its whole reply; waits at most 20 s.
std::string exchangeRequest(int port, const std::string& request)
{
    const int fd = entrytest::connectLoopback(port);
    if (fd < 0)
        return "";
    timeval bound{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    (void)!::write(fd, request.data(), request.size());
    std::string reply = entrytest::readAll(fd);
    ::close(fd);
    return reply;
}

std::string get(int port, const std::string& target)
{
    return exchangeRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:"
                                     + std::to_string(port) + "\r\nConnection: close\r\n\r\n");
}

std::string post(int port, const std::string& path, const std::string& body)
{
    return exchangeRequest(port, "POST " + path
                                     + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
                                     + "\r\nConnection: close\r\nContent-Length: "
                                     + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// A client that sends its request head a byte at a time.
struct SlowClient {
    int fd = -1;
    std::string reply;
    bool closed = false;  // by the server: end of stream or reset
};

// Reads what each open client got; marks the ones the server closed.
void collect(std::vector<SlowClient>& clients)
{
    for (SlowClient& client : clients) {
        if (client.closed)
            continue;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                client.reply.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                client.closed = true;
            break;
        }
    }
}

TEST(SlowClientsProgram, ServerStaysBelowItsLimitsAndABetAfterTheDeadlineIsPlaced)
{
    TempHome home;
    TestExchange exchange;
    ASSERT_TRUE(exchange.ready());
    ASSERT_TRUE(exchange.writeConfig());
    ASSERT_NE(
        exchange
            .markets(
                R"({"load":[{"marketId":"1.900","catalogue":{"marketName":"Match Odds",)"
                R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"MATCH_ODDS"},)"
                R"("runners":[{"selectionId":11},{"selectionId":12}]},"book":{"runners":[)"
                R"({"selectionId":11,"status":"ACTIVE","ex":{"availableToBack":[{"price":2.0,"size":50}],)"
                R"("availableToLay":[{"price":2.1,"size":50}],"tradedVolume":[]}},)"
                R"({"selectionId":12,"status":"ACTIVE","ex":{"availableToBack":[],)"
                R"("availableToLay":[],"tradedVolume":[]}}]}}]})")
            .find("1.900"),
        std::string::npos);
    setenv("OVSRV_MAX_CONNECTIONS", std::to_string(kCap).c_str(), 1);
    setenv("OVSRV_REQUEST_SECONDS", std::to_string(kDeadlineSeconds).c_str(), 1);
    std::optional<webtest::Program> program;
    {
        const FileLimitForChildren limit(kServerFiles);
        program.emplace(home.path());
    }
    ASSERT_TRUE(program->accepting());
    const int base = program->port();
    const pid_t pid = program->pid();

    std::vector<SlowClient> clients(kSlowClients);
    for (int i = 0; i < kSlowClients; ++i) {
        int& fd = clients[static_cast<size_t>(i)].fd;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            fd = entrytest::connectLoopback(base + i % 6);
            if (fd < 0)
                std::this_thread::sleep_for(20ms);
        }
        ASSERT_GE(fd, 0) << i << " " << std::strerror(errno);
    }
    // A byte every quarter second keeps each well inside the 2 s idle time
    // until its deadline, however late a loaded machine wakes this loop.
    const std::string head = "GET /getStatus HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
                             + std::string(200, 'x') + "\r\n\r\n";
    int mostDescriptors = 0;
    size_t sent = 0;
    // Each is closed a little after its deadline; the bound is far past it.
    const auto bound = Clock::now() + std::chrono::seconds(3 * kDeadlineSeconds + 20);
    for (bool open = true; open && Clock::now() < bound; ++sent) {
        open = false;
        for (SlowClient& client : clients) {
            if (client.closed)
                continue;
            open = true;
            if (sent < head.size())
                (void)!::send(client.fd, &head[sent], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        mostDescriptors = std::max(mostDescriptors, openDescriptors(pid));
        std::this_thread::sleep_for(250ms);
        collect(clients);
    }
    EXPECT_LT(mostDescriptors, static_cast<int>(kServerFiles));
    int timedOut = 0;
    for (const SlowClient& client : clients) {
        EXPECT_TRUE(client.closed);
        EXPECT_TRUE(client.reply.empty() || client.reply.starts_with("HTTP/1.1 408 "))
            << client.reply;
        timedOut += client.reply.starts_with("HTTP/1.1 408 ") ? 1 : 0;
        ::close(client.fd);
    }
    EXPECT_GE(timedOut, 1);
    EXPECT_LE(timedOut, kCap);  // the ones past the cap were closed at once

    const std::string login =
        post(base, "/login",
             "Username=" + exchange.user() + "&Password=" + exchange.password() + "&SecureCode=");
    ASSERT_NE(login.find("<loginStatus>loggedin</loginStatus>"), std::string::npos) << login;
    const std::string info = get(base, "/getMarketInfo?Exchange=1&Market=900");
    ASSERT_NE(info.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << info;
    const std::string bet =
        get(base, "/betRunner?Exchange=1&Market=900&RunnerId=11-0&BackOrLayOrHedge="
                  "back&Price=3.0&Amount=2&StakeSetIndex=0&KeepInPlay=false");
    ASSERT_NE(bet.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << bet;
    int placed = 0;
    for (const auto until = Clock::now() + 30s; placed == 0 && Clock::now() < until;) {
        std::this_thread::sleep_for(200ms);
        placed = exchange.count("placeOrders", "instructions");
    }
    EXPECT_EQ(placed, 1);
}

}  // namespace
