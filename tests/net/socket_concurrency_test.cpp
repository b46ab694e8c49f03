// Socket server side over loopback, and the waits that signals interrupt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <csignal>
#include <future>
#include <thread>

#include "foundation/clock.h"
#include "net/fd_wait.h"
#include "net/run_flag.h"
#include "net/socket.h"
#include "tests/net/loopback.h"

using namespace std::chrono_literals;

namespace {

const char* const kReadError = "A read error occurred on a socket connection. Connection dropped.";

void noOpHandler(int) {}

// SIGUSR1 interrupts waits (no SA_RESTART) and does nothing else.
void installNoOpHandler()
{
    struct sigaction action = {};
    action.sa_handler = noOpHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

// Signals `thread` every 20 ms until `done` is ready or `span` has passed.
template <typename T>
void signalUntil(pthread_t thread, std::future<T>& done, std::chrono::milliseconds span)
{
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end
           && done.wait_for(0ms) != std::future_status::ready) {
        pthread_kill(thread, SIGUSR1);
        std::this_thread::sleep_for(20ms);
    }
}

int64_t elapsedMs(int64_t startMs) { return pelkClock::monotonicMilliseconds() - startMs; }

}  // namespace

TEST(SocketServer, AcceptsOnLoopbackAndRefusesAPortInUse)
{
    PELKSocket listener;
    const int fd = listener.listen(0, true);
    ASSERT_GE(fd, 0);
    const int port = loopback::boundPort(fd);
    const int client = loopback::connectTo(port);
    ASSERT_GE(client, 0);
    PELKSocket server(listener.waitAcceptClient());
    EXPECT_GE(server.getFd(), 0);
    EXPECT_EQ(listener.getClientIPAddress(), "127.0.0.1");

    PELKSocket second;
    EXPECT_EQ(second.listen(port, true), -1);
    EXPECT_EQ(second.waitAcceptClient(), -1);  // no listening descriptor
    close(client);
}

TEST(SocketServer, ReadTimesOutAndKeepsTheConnection)
{
    loopback::Connection c;
    c.server.setTimeout(1);
    std::string text = "old";
    c.server >> text;
    EXPECT_EQ(text, "");
    EXPECT_EQ(c.server.getLastError(), -500);
    EXPECT_EQ(c.server.getErrorString(), "The socket timed out.  No response from host.");
    EXPECT_GE(c.server.getFd(), 0);

    c.server.clearError();
    loopback::sendAll(c.client, "hello");
    c.server >> text;
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(c.server.getLastError(), 0);
}

// The appending read adds each read's bytes behind what the text holds, on
// the blocking path and on the poll-and-read path alike, and adds nothing
// when it times out or meets the peer's end.
TEST(SocketServer, AppendingReadsGrowTheTextAndAddNothingOnFailure)
{
    for (const bool nonBlocking : {false, true}) {
        SCOPED_TRACE(nonBlocking ? "non-blocking descriptor" : "blocking descriptor");
        loopback::Connection c;
        if (nonBlocking)
            fcntl(c.server.getFd(), F_SETFL, fcntl(c.server.getFd(), F_GETFL, 0) | O_NONBLOCK);
        c.server.setTimeout(1);
        std::string text = "GET ";
        loopback::sendAll(c.client, "/a HTTP/1.1\r\n");
        c.server.readAppend(text);
        EXPECT_EQ(text, "GET /a HTTP/1.1\r\n");
        loopback::sendAll(c.client, "\r\n");
        c.server.readAppend(text);
        EXPECT_EQ(text, "GET /a HTTP/1.1\r\n\r\n");

        c.server.readAppend(text);
        EXPECT_EQ(c.server.getLastError(), -500);
        EXPECT_GE(c.server.getFd(), 0);
        close(c.client);
        c.client = -1;
        c.server.readAppend(text);
        EXPECT_EQ(c.server.getLastError(), -501);
        EXPECT_EQ(text, "GET /a HTTP/1.1\r\n\r\n");

        // A peer that resets the connection adds nothing either.
        loopback::Connection reset;
        if (nonBlocking)
            fcntl(reset.server.getFd(), F_SETFL,
                  fcntl(reset.server.getFd(), F_GETFL, 0) | O_NONBLOCK);
        reset.server.setTimeout(1);
        std::string held = "GET /b";
        loopback::resetAndClose(reset.client);
        reset.client = -1;
        reset.server.readAppend(held);
        EXPECT_EQ(held, "GET /b");
        EXPECT_NE(reset.server.getLastError(), 0);
    }
}

// A read waits for its bytes until its time-out however it is woken early:
// by signals, or at once on a descriptor set not to block.
TEST(SocketServer, ReadWaitsForLateBytesThroughSignalsAndOnANonBlockingDescriptor)
{
    installNoOpHandler();
    for (const int variant : {0, 1, 2, 3}) {
        const bool nonBlocking = (variant & 1) != 0;
        const bool appending = (variant & 2) != 0;
        SCOPED_TRACE(nonBlocking ? "non-blocking descriptor" : "signals");
        SCOPED_TRACE(appending ? "appending" : "replacing");
        loopback::Connection c;
        if (nonBlocking)
            fcntl(c.server.getFd(), F_SETFL, fcntl(c.server.getFd(), F_GETFL, 0) | O_NONBLOCK);
        c.server.setTimeout(5);
        const pthread_t reader = pthread_self();
        std::future<void> sender = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(300ms);
            loopback::sendAll(c.client, "late");
        });
        std::promise<void> read;
        std::future<void> done = read.get_future();
        std::future<void> signals = std::async(std::launch::async, [&] {
            if (!nonBlocking)
                signalUntil(reader, done, 2s);
        });
        // The replacing read, and the appending one behind a request's start.
        std::string text = appending ? "early " : "old";
        const int64_t startMs = pelkClock::monotonicMilliseconds();
        if (appending)
            c.server.readAppend(text);
        else
            c.server >> text;
        const int64_t waitedMs = elapsedMs(startMs);
        read.set_value();
        signals.get();
        sender.get();
        EXPECT_EQ(text, appending ? "early late" : "late");
        EXPECT_EQ(c.server.getLastError(), 0);
        EXPECT_GE(waitedMs, 250);
        EXPECT_LT(waitedMs, 4'000);
    }
}

// Signals neither shorten a read's time-out nor stretch it much.
TEST(SocketServer, ReadTimesOutOnTimeThroughSignals)
{
    installNoOpHandler();
    loopback::Connection c;
    c.server.setTimeout(1);
    const pthread_t reader = pthread_self();
    std::promise<void> read;
    std::future<void> done = read.get_future();
    std::future<void> signals =
        std::async(std::launch::async, [&] { signalUntil(reader, done, 3s); });
    std::string text;
    const int64_t startMs = pelkClock::monotonicMilliseconds();
    c.server >> text;
    const int64_t waitedMs = elapsedMs(startMs);
    read.set_value();
    signals.get();
    EXPECT_EQ(c.server.getLastError(), -500);
    EXPECT_GE(c.server.getFd(), 0);
    EXPECT_GE(waitedMs, 950);
    EXPECT_LT(waitedMs, 2'500);
}

// Each read waits as long as the time-out set before it, longer or shorter
// than the last one's: the connection loop shortens it towards a request's
// deadline and sets it back after each request.
TEST(SocketServer, EachReadWaitsTheTimeOutSetBeforeIt)
{
    loopback::Connection c;
    c.server.setTimeout(3);
    loopback::sendAll(c.client, "a");
    std::string text;
    c.server >> text;
    EXPECT_EQ(text, "a");
    for (const int seconds : {1, 2}) {
        SCOPED_TRACE(seconds);
        c.server.setTimeout(seconds);
        const int64_t startMs = pelkClock::monotonicMilliseconds();
        c.server >> text;
        const int64_t waitedMs = elapsedMs(startMs);
        EXPECT_EQ(c.server.getLastError(), -500);
        EXPECT_GE(waitedMs, seconds * 1000 - 50);
        EXPECT_LT(waitedMs, seconds * 1000 + 1'500);
        c.server.clearError();
    }
    EXPECT_GE(c.server.getFd(), 0);
}

// A read that waits ends at once when another thread shuts its descriptor
// down (as the connection cap cuts a waiting connection), however long its
// time-out.
TEST(SocketServer, AWaitingReadEndsAtOnceWhenItsDescriptorIsShutDown)
{
    loopback::Connection c;
    c.server.setTimeout(30);
    const int fd = c.server.getFd();
    std::future<void> cut = std::async(std::launch::async, [fd] {
        std::this_thread::sleep_for(200ms);
        ::shutdown(fd, SHUT_RDWR);
    });
    std::string text;
    const int64_t startMs = pelkClock::monotonicMilliseconds();
    c.server >> text;
    const int64_t waitedMs = elapsedMs(startMs);
    cut.get();
    EXPECT_EQ(text, "");
    EXPECT_EQ(c.server.getLastError(), -501);
    EXPECT_EQ(c.server.getFd(), -1);
    EXPECT_LT(waitedMs, 3'000);
}

// A client that sends its request and then closes its sending side is read
// to its last byte; the read after reports its end at once.
TEST(SocketServer, AHalfClosedPeersBytesAreReadThenItsEnd)
{
    loopback::Connection c;
    c.server.setTimeout(10);
    loopback::sendAll(c.client, "GET / HTTP/1.1\r\n\r\n");
    ::shutdown(c.client, SHUT_WR);
    std::string text, all;
    const int64_t startMs = pelkClock::monotonicMilliseconds();
    while (c.server.getFd() >= 0 && elapsedMs(startMs) < 5'000) {
        c.server >> text;
        all += text;
    }
    EXPECT_EQ(all, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(c.server.getLastError(), -501);
    EXPECT_LT(elapsedMs(startMs), 3'000);
}

TEST(SocketServer, ReadAfterPeerCloseReportsTheDroppedConnection)
{
    loopback::Connection c;
    close(c.client);
    c.client = -1;
    std::string text;
    c.server >> text;
    EXPECT_EQ(text, "");
    EXPECT_EQ(c.server.getLastError(), -501);
    EXPECT_EQ(c.server.getErrorString(), kReadError);
    EXPECT_EQ(c.server.getFd(), -1);

    c.server >> text;  // without a descriptor: nothing happens
    EXPECT_EQ(c.server.getLastError(), -501);
}

TEST(SocketServer, PeerResetDuringReadClosesTheConnection)
{
    loopback::Connection c;
    loopback::sendAll(c.client, "GET / HT");  // stops mid-request
    loopback::resetAndClose(c.client);
    c.client = -1;
    std::string text, all;
    for (int i = 0; i < 5 && c.server.getFd() >= 0; ++i) {
        c.server >> text;
        all += text;
    }
    EXPECT_EQ(c.server.getFd(), -1);
    EXPECT_NE(c.server.getLastError(), 0);
    EXPECT_EQ(c.server.getErrorString(), kReadError);
}

TEST(SocketServer, LargeInputArrivesInReadsOfAtMost65535Bytes)
{
    loopback::Connection c;
    c.server.setTimeout(30);  // a read ends as soon as bytes come; the writer may be slow to start
    std::string payload(200'000, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] { loopback::sendAll(c.client, payload); });

    std::string received, piece;
    int reads = 0;
    while (received.size() < payload.size()) {
        c.server >> piece;
        ASSERT_EQ(c.server.getLastError(), 0);
        ASSERT_LE(piece.size(), 65'535u);
        received += piece;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(received, payload);
    EXPECT_GE(reads, 4);
}

TEST(SocketServer, SendsLargeBlocksWhole)
{
    loopback::Connection c;
    const std::string payload(150'000, 'x');
    auto reader =
        std::async(std::launch::async, [&] { return loopback::readAll(c.client, payload.size()); });
    EXPECT_TRUE(c.server.send(payload));
    EXPECT_EQ(reader.get(), payload);

    EXPECT_TRUE(c.server.send(nullptr, 10));
    PELKSocket unconnected;
    EXPECT_FALSE(unconnected.send("x", 1));
}

TEST(SocketServer, SendAfterPeerResetFailsAndCloses)
{
    loopback::Connection c;
    loopback::resetAndClose(c.client);
    c.client = -1;
    ASSERT_TRUE(loopback::waitReadable(c.server.getFd(), 10'000));  // the reset has arrived

    EXPECT_FALSE(c.server.send(std::string(1000, 'y')));
    EXPECT_EQ(c.server.getLastError(), ECONNRESET);
    EXPECT_EQ(
        c.server.getErrorString(),
        "Repeated efforts to send() all indicate that the connection to the host was forcibly "
        "closed by the host. Operation aborted.");
    EXPECT_EQ(c.server.getFd(), -1);
}

// A browser that stops reading must not hold a server thread: once its
// window is full, the send ends with the time-out and the connection closes.
TEST(SocketServer, SendToAPeerThatStopsReadingEndsWithTheTimeOut)
{
    PELKSocket listener;
    const int port = loopback::boundPort(listener.listen(0, true));
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    PELKSocket server(listener.waitAcceptClient());
    ASSERT_GE(server.getFd(), 0);

    const std::string payload(8 << 20, 'z');
    auto sent = std::async(std::launch::async, [&] { return server.send(payload); });
    const bool ended = sent.wait_for(30s) == std::future_status::ready;
    if (!ended)
        loopback::resetAndClose(client);  // frees the blocked send so the test can end
    ASSERT_TRUE(ended) << "the send blocked on a peer that reads nothing";
    EXPECT_FALSE(sent.get());
    EXPECT_EQ(server.getLastError(), kSocketTimedOut);
    EXPECT_EQ(server.getErrorString(), "The socket timed out.  The peer took no data.");
    EXPECT_EQ(server.getFd(), -1);
    close(client);
}

// A listening descriptor closed under the socket makes poll report POLLNVAL:
// the accept wait ends with -1 at once, while the run flag stays set.
TEST(SocketServer, AcceptWaitOnAnInvalidDescriptorEndsAtOnce)
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    close(probe);
    const FdWaitResult wait = pelkWaitFd(probe, true, true, 5000);
    EXPECT_EQ(wait.status, FdWaitStatus::badDescriptor);
    EXPECT_EQ(wait.error, EBADF);

    PELKSocket listener;
    const int fd = listener.listen(0, true);
    ASSERT_GE(fd, 0);
    close(fd);
    auto accepted = std::async(std::launch::async, [&] { return listener.waitAcceptClient(); });
    const bool ended = accepted.wait_for(5s) == std::future_status::ready;
    if (!ended)
        gIsRunningInd = 0;  // lets the wait end so the test can report
    EXPECT_TRUE(ended) << "the wait went on over an invalid descriptor";
    EXPECT_EQ(accepted.get(), -1);
    gIsRunningInd = 1;
}

TEST(SocketServer, AcceptWaitEndsOnASignalOnlyOnceTheRunFlagIsCleared)
{
    installNoOpHandler();
    PELKSocket listener;
    ASSERT_GE(listener.listen(0, true), 0);
    std::promise<pthread_t> self;
    auto accepted = std::async(std::launch::async, [&] {
        self.set_value(pthread_self());
        return listener.waitAcceptClient();
    });
    const pthread_t waiter = self.get_future().get();

    // Signals while the flag stays set do not end the wait.
    signalUntil(waiter, accepted, 300ms);
    ASSERT_EQ(accepted.wait_for(0ms), std::future_status::timeout);

    // Once it is cleared, a signal ends the wait well before the 10-second
    // accept wait would.
    gIsRunningInd = 0;
    const int64_t start = pelkClock::monotonicMilliseconds();
    signalUntil(waiter, accepted, 9000ms);
    EXPECT_EQ(accepted.get(), -1);
    EXPECT_LT(elapsedMs(start), 8000);
    gIsRunningInd = 1;
}

TEST(SocketServer, AcceptWaitContinuesAfterASignalWhileRunning)
{
    installNoOpHandler();
    PELKSocket listener;
    const int port = loopback::boundPort(listener.listen(0, true));
    std::promise<pthread_t> self;
    auto accepted = std::async(std::launch::async, [&] {
        self.set_value(pthread_self());
        return listener.waitAcceptClient();
    });
    const pthread_t waiter = self.get_future().get();
    signalUntil(waiter, accepted, 200ms);
    const int client = loopback::connectTo(port);
    const int fd = accepted.get();
    EXPECT_GE(fd, 0);
    close(fd);
    close(client);
}

TEST(SocketSleep, SubstitutesShortAndDefaultWaits)
{
    // The shortest of a few sleeps: a loaded machine can delay any one
    // wake-up, but not every one of them.
    const auto shortest = [](int seconds, int microseconds) {
        int64_t least = INT64_MAX;
        for (int i = 0; i < 5; ++i) {
            const int64_t start = pelkClock::monotonicMicroseconds();
            PELKSocket::takeABreak(seconds, microseconds);
            least = std::min(least, pelkClock::monotonicMicroseconds() - start);
        }
        return least;
    };
    const int64_t zero = shortest(0, 0);
    EXPECT_GE(zero, 500);
    EXPECT_LT(zero, 40'000);

    const int64_t fifty = shortest(0, -1);
    EXPECT_GE(fifty, 50'000);
    EXPECT_LT(fifty, 400'000);

    EXPECT_GE(shortest(-3, 20'000), 20'000);  // negative seconds count as 0
}

TEST(SocketSleep, SignalsShortenASleepOnlyAfterTheRunFlagIsCleared)
{
    installNoOpHandler();
    std::promise<pthread_t> self;
    auto slept = std::async(std::launch::async, [&] {
        self.set_value(pthread_self());
        const int64_t start = pelkClock::monotonicMilliseconds();
        PELKSocket::takeABreak(1, 0);
        return elapsedMs(start);
    });
    const pthread_t sleeper = self.get_future().get();
    signalUntil(sleeper, slept, 400ms);
    EXPECT_GE(slept.get(), 1000);

    std::promise<pthread_t> self2;
    auto cut = std::async(std::launch::async, [&] {
        self2.set_value(pthread_self());
        const int64_t start = pelkClock::monotonicMilliseconds();
        PELKSocket::takeABreak(10, 0);
        return elapsedMs(start);
    });
    const pthread_t sleeper2 = self2.get_future().get();
    std::this_thread::sleep_for(50ms);
    gIsRunningInd = 0;
    signalUntil(sleeper2, cut, 9000ms);
    EXPECT_LT(cut.get(), 8000);  // well short of the 10 seconds asked for
    gIsRunningInd = 1;
}
