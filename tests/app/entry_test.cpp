// The accept loops and connection threads in-process, with test entries; the
// operating-system tag; the pause flag.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/app_log.h"
#include "app/connection_entry.h"
#include "app/entry.h"
#include "foundation/trace.h"
#include "net/run_flag.h"
#include "net/socket.h"
#include "tests/app/entry_ports.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Accept loops on base + 0 .. count - 1, stopped and joined by the fixture.
class Listeners {
public:
    explicit Listeners(int count)
        : mBase(entrytest::freeBasePort())
    {
        gIsRunningInd.store(1);  // a repeated test starts after a stop
        for (int i = 0; i < count; ++i)
            mThreads.emplace_back([port = mBase + i] { clientWaitLoop(port); });
        for (int i = 0; i < count; ++i)
            waitAccepting(mBase + i);
    }
    ~Listeners()
    {
        gIsRunningInd.store(0);
        // A connection wakes each loop from its 10-second wait.
        for (std::size_t i = 0; i < mThreads.size(); ++i) {
            const int fd = entrytest::connectLoopback(mBase + static_cast<int>(i));
            if (fd >= 0)
                ::close(fd);
        }
        for (auto& thread : mThreads)
            thread.join();
    }
    int port(int i) const { return mBase + i; }

private:
    static void waitAccepting(int port)
    {
        for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
            const int fd = entrytest::connectLoopback(port);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    int mBase;
    std::vector<std::thread> mThreads;
};

// What the test entries saw, and the connections still being served.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int>> calls;  // client address, port
    int active = 0;
    int serving = 0;  // entries not yet returned
};
Seen& seen()
{
    static Seen& s = *new Seen();
    return s;
}

void reply(int fd, const std::string& body)
{
    PELKSocket socket(fd);
    socket.respondHTTP(200, "OK", "text/plain", body);
}

// Answers with the accepting port; ignores the probes of Listeners (they
// close at once).
void serveRecording(int fd, const std::string& ip, int port)
{
    {
        std::lock_guard hold(seen().mutex);
        seen().calls.emplace_back(ip, port);
    }
    reply(fd, std::to_string(port));
}

// Holds every connection until `kParallel` are in the entry at once.
constexpr int kParallel = 200;
void serveTogether(int fd, const std::string&, int)
{
    std::unique_lock hold(seen().mutex);
    ++seen().serving;
    const int now = ++seen().active;
    seen().changed.notify_all();
    const bool together = now >= kParallel || seen().changed.wait_for(hold, 60s, [] {
        return seen().active >= kParallel;
    });
    hold.unlock();
    reply(fd, together ? "together" : "alone");
    hold.lock();
    --seen().serving;
    seen().changed.notify_all();
}

// Throws on the first listener's port as a request object that cannot be
// built; serves the others.
int gThrowingPort = 0;
void serveOrThrow(int fd, const std::string& ip, int port)
{
    if (port == gThrowingPort)
        throw std::runtime_error("no room for a handler");
    serveRecording(fd, ip, port);
}

// A long reply whose peer goes away: every send fails, nothing else.
void serveLongReply(int fd, const std::string&, int)
{
    PELKSocket socket(fd);
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 200 && socket.send(chunk); ++i) {
    }
    std::lock_guard hold(seen().mutex);
    seen().calls.emplace_back("long", 0);
    seen().changed.notify_all();
}

std::string get(int port)
{
    const int fd = entrytest::connectLoopback(port);
    if (fd < 0)
        return "";
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    std::string text = entrytest::readAll(fd);
    ::close(fd);
    return text;
}

std::string body(const std::string& reply)
{
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? "" : reply.substr(end + 4);
}

int openDescriptors()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Entry, EachPortReachesTheEntryWithClientAddressAndPort)
{
    ovConnectionServices::install(serveRecording);
    {
        Listeners listeners(6);
        {
            std::lock_guard hold(seen().mutex);
            seen().calls.clear();  // the readiness probes
        }
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(body(get(listeners.port(i))), std::to_string(listeners.port(i)));
        std::lock_guard hold(seen().mutex);
        for (int i = 0; i < 6; ++i) {
            const std::pair<std::string, int> call{"127.0.0.1", listeners.port(i)};
            EXPECT_NE(std::find(seen().calls.begin(), seen().calls.end(), call),
                      seen().calls.end());
        }
    }
}

TEST(Entry, ConnectionsAreServedInParallelAndLeaveNoDescriptor)
{
    ovConnectionServices::install(serveTogether);
    Listeners listeners(1);
    {
        // Let the readiness probe's connection go before counting.
        std::unique_lock hold(seen().mutex);
        seen().changed.wait_for(hold, 30s,
                                [] { return seen().active == 1 && seen().serving == 1; });
        seen().active = 0;
    }
    const int before = openDescriptors();
    std::vector<int> clients;
    for (int i = 0; i < kParallel; ++i) {
        const int fd = entrytest::connectLoopback(listeners.port(0));
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        // Keep within the listen backlog (10): an overflowing queue costs
        // the client seconds of retransmits.
        std::unique_lock hold(seen().mutex);
        seen().changed.wait_for(hold, 30s, [i] { return seen().active >= i + 1 - 5; });
    }
    int together = 0;
    for (int fd : clients) {
        together += body(entrytest::readAll(fd)) == "together";
        ::close(fd);
    }
    EXPECT_EQ(together, kParallel);
    {
        std::unique_lock hold(seen().mutex);
        EXPECT_TRUE(seen().changed.wait_for(hold, 30s, [] { return seen().serving == 0; }));
    }
    // The probe's thread may still hold its descriptor a moment.
    for (const auto deadline = Clock::now() + 10s;
         openDescriptors() > before && Clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(openDescriptors(), before);
}

TEST(Entry, APeerResettingMidReplyLeavesTheServerServing)
{
    ovConnectionServices::install(serveLongReply);
    Listeners listeners(1);
    const int fd = entrytest::connectLoopback(listeners.port(0));
    ASSERT_GE(fd, 0);
    char some[1024];
    ASSERT_GT(::read(fd, some, sizeof some), 0);
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    {
        std::unique_lock hold(seen().mutex);
        EXPECT_TRUE(seen().changed.wait_for(hold, 30s, [] { return seen().calls.size() >= 2; }));
    }
    ovConnectionServices::install(serveRecording);
    EXPECT_EQ(body(get(listeners.port(0))), std::to_string(listeners.port(0)));
}

// Answers "served" once the peer sends a byte; a peer that closes first
// (the readiness probe) is just closed.
void serveOnFirstByte(int fd, const std::string&, int)
{
    char byte = 0;
    if (::read(fd, &byte, 1) == 1) {
        reply(fd, "served");
        return;
    }
    ::close(fd);
    std::lock_guard hold(seen().mutex);
    seen().calls.emplace_back("closed", 0);
    seen().changed.notify_all();
}

long cpuMicroseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L + usage.ru_utime.tv_usec
           + usage.ru_stime.tv_usec;
}

// With no descriptor left the pending connection cannot be accepted: the
// loop waits instead of polling a listener that stays readable, and serves
// the connection once a descriptor is free again.
TEST(Entry, RunningOutOfDescriptorsNeitherSpinsNorStopsTheLoop)
{
    ovConnectionServices::install(serveOnFirstByte);
    {
        std::lock_guard hold(seen().mutex);
        seen().calls.clear();
    }
    Listeners listeners(1);
    {
        // The readiness probe's descriptor is closed before counting.
        std::unique_lock hold(seen().mutex);
        ASSERT_TRUE(seen().changed.wait_for(hold, 30s, [] { return !seen().calls.empty(); }));
    }
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    lowered.rlim_cur = static_cast<rlim_t>(openDescriptors() + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    const timeval bound{30, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    // Nothing below may need a descriptor until the check: the sanitizers'
    // own reports open files.
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const int openError = errno;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(listeners.port(0)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::this_thread::sleep_for(200ms);  // the loop meets the full table
    const long before = cpuMicroseconds();
    std::this_thread::sleep_for(1s);
    const long used = cpuMicroseconds() - before;

    ::close(fillers.back());
    fillers.pop_back();
    const bool sent = ::write(client, "x", 1) == 1;
    const std::string served = body(entrytest::readAll(client));
    ::close(client);
    for (int fd : fillers)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    EXPECT_EQ(openError, EMFILE);
    EXPECT_EQ(connected, 0);
    // A loop retrying at once burns a whole core; waiting, next to nothing.
    EXPECT_LT(used, 250'000) << "microseconds of CPU in one second";
    EXPECT_TRUE(sent);
    EXPECT_EQ(served, "served");
}

// No entry, or an entry that cannot build its request object: the 500
// reply, the audit and trace lines, the connection closed about 3 s later;
// the other connections are served meanwhile.
void expect500Reply(bool installed)
{
    {
        TempHome home;
        std::filesystem::create_directories(home.path() + "/.Orvello");
        const std::string trace = home.path() + "/trace.txt";
        gTrace.init(3, trace.c_str());
        gVerboseInd.store(true);
        gIsRunningInd.store(1);
        {
            Listeners listeners(2);
            gThrowingPort = listeners.port(0);
            ovConnectionServices::install(installed ? serveOrThrow : nullptr);
            const auto start = Clock::now();
            std::string refused;
            std::thread client([&] { refused = get(listeners.port(0)); });
            std::this_thread::sleep_for(200ms);
            if (installed) {  // served while the other connection waits
                EXPECT_EQ(body(get(listeners.port(1))), std::to_string(listeners.port(1)));
            }
            client.join();
            const auto took = Clock::now() - start;
            EXPECT_GE(took, 2500ms);
            EXPECT_LT(took, 30s);
            const std::string head =
                std::regex_replace(refused, std::regex("Date: [^\r]*\r\n"), "");
            EXPECT_EQ(head,
                      "HTTP/1.1 500 Internal server error.\r\nServer: Orvello Nova 1.0\r\n"
                      "Content-Type: text/plain\r\nCache-Control: no-cache\r\nConnection: close\r\n"
                      "Content-Length: 73\r\n\r\n"
                      "Critical error: Failed to create handler for client. Dropping connection.");
        }
        const std::string audit = readFile(home.path() + "/.Orvello/OrvelloAudit.txt");
        EXPECT_NE(
            audit.find(
                "Critical error: Failed to create handler for client. Dropping connection.\n"),
            std::string::npos)
            << audit;
        EXPECT_NE(readFile(trace).find(std::string("startClientHandlerThread EXCEPTION!!!!! ")
                                       + (installed ? "no room for a handler" : "")),
                  std::string::npos);
    }
}

TEST(Entry, NoEntryInstalledGivesThe500Reply) { expect500Reply(false); }

TEST(Entry, AnEntryThatCannotBuildItsRequestGivesThe500Reply) { expect500Reply(true); }

TEST(Entry, PortsOutsideTheRangeAreRefused)
{
    PELKSocket socket;
    EXPECT_EQ(socket.listen(65540, true), -1);
    EXPECT_EQ(socket.listen(-5, true), -1);
    // Port 0 would listen on a port of the system's choosing: the loop
    // refuses it and returns at once.
    gIsRunningInd.store(1);
    clientWaitLoop(0);
}

TEST(Entry, BasePortSettingMovesAllSixPortsOrIsRefused)
{
    struct Case {
        const char* value;  // null: unset
        bool accepted;
        int port;  // gBasePort and gListenPort after
    };
    const Case cases[] = {
        {nullptr, true, 9080},  {"", true, 9080},       {"30000", true, 30000},
        {"65530", true, 65530}, {"65531", false, 9080}, {"0", false, 9080},
        {"-5", false, 9080},    {"12x", false, 9080},   {"99999999999999999999", false, 9080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        gBasePort = gListenPort = 9080;
        if (c.value)
            setenv("OVSRV_BASE_PORT", c.value, 1);
        else
            unsetenv("OVSRV_BASE_PORT");
        EXPECT_EQ(ovReadBasePortSetting(), c.accepted);
        EXPECT_EQ(gBasePort, c.port);
        EXPECT_EQ(gListenPort, c.port);
    }
    unsetenv("OVSRV_BASE_PORT");
}

TEST(Entry, OperatingSystemTag)
{
    struct Case {
        const char* system;
        const char* release;
        const char* version;
        const char* tag;
    };
    const Case cases[] = {
        {"Linux", "5.15.0-91-generic", "#101-Ubuntu SMP", "ubuntu"},
        {"Linux", "6.6.9-200.fc39.x86_64", "#1 SMP Fedora 6.6.9", "fedora"},
        {"Linux", "5.14.21-150500.55-default", "#1 SMP openSUSE", "suse"},
        {"Linux", "6.1.0-17-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.69-1", "osx"},
        {"UBUNTU", "fedora", "suse", "ubuntu"},  // the first tag in order wins
        {"", "", "", "osx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ovOSTag(c.system, c.release, c.version), c.tag) << c.version;
    getOSName();
    EXPECT_FALSE(gOSName.empty());
}

TEST(Entry, PauseFlagIsReportedOnly)
{
    EXPECT_EQ(gApp.APIPaused(), "false");
    EXPECT_EQ(gApp.pauseAPI(), OVRsuccess);
    EXPECT_EQ(gApp.APIPaused(), "true");
    EXPECT_EQ(gApp.pauseAPI(), OVRsuccess);
    EXPECT_EQ(gApp.resumeAPI(), OVRsuccess);
    EXPECT_EQ(gApp.APIPaused(), "false");
}

}  // namespace
