// The connection cap on real loopback connections: at the cap a newcomer
// gets in, and the connection cut to make room is the one that has waited
// longest without a whole request.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "net/served_connections.h"
#include "net/server_limits.h"
#include "tests/net/loopback.h"
#include "tests/web/web_root_fixture.h"
#include "web/handler_entry.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCap = 3;

class ConnectionCap : public webtest::WebRootTest {
protected:
    void SetUp() override
    {
        ovInstallBrowserHandler();
        pelkServerLimits limits;
        limits.maxConnections = kCap;
        pelkServerLimits::install(limits);
        gTimeout = 30;  // no idle close while the test runs
        port = loopback::boundPort(listener.listen(0, true));
    }
    void TearDown() override
    {
        for (int fd : clients)
            if (fd >= 0)
                ::close(fd);
        pelkServerLimits::install(pelkServerLimits());
        gTimeout = 2;
        // Let the connection threads see their ends before the HOME goes.
        for (int i = 0; i < 500 && pelkServedConnection::served() > 0; ++i)
            std::this_thread::sleep_for(10ms);
    }

    // A client connected and handed to a connection thread, as an accept
    // loop would; its index in `clients`.
    int connect()
    {
        const int fd = loopback::connectTo(port);
        EXPECT_GE(fd, 0);
        const int accepted = listener.waitAcceptClient();
        EXPECT_GE(accepted, 0);
        ovStartConnectionThread(SafetyArrayStruct{accepted, "127.0.0.1", port});
        clients.push_back(fd);
        // Its thread has registered it before the next one comes.
        std::this_thread::sleep_for(100ms);
        return static_cast<int>(clients.size()) - 1;
    }

    // Whether the server ended the client's connection within `ms`.
    bool ended(int client, int ms)
    {
        pollfd p{clients[client], POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        char byte;
        const ssize_t n = ::recv(clients[client], &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);
    }

    // One request answered on the client's connection, which stays open.
    bool served(int client)
    {
        loopback::sendAll(clients[client], "GET /getVersion HTTP/1.1\r\n\r\n");
        std::string reply;
        char buffer[4096];
        while (reply.find("\r\n\r\n") == std::string::npos) {
            pollfd p{clients[client], POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                return false;
            const ssize_t n = ::recv(clients[client], buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            reply.append(buffer, static_cast<size_t>(n));
        }
        return reply.rfind("HTTP/1.1 200 ", 0) == 0;
    }

    PELKSocket listener;
    int port = 0;
    std::vector<int> clients;
};

TEST_F(ConnectionCap, TheConnectionWaitingLongestMakesRoomForANewcomer)
{
    const int idle = connect();  // sends nothing at all
    const int slow = connect();  // half a request head
    loopback::sendAll(clients[slow], "GET /getVersion HTTP/1.1\r\n");
    const int served1 = connect();
    ASSERT_TRUE(served(served1));  // waits for its next request from now
    ASSERT_EQ(pelkServedConnection::served(), kCap);

    // At the cap: the idle one, which waited longest, goes; the others stay.
    const int second = connect();
    EXPECT_TRUE(ended(idle, 2000));
    EXPECT_FALSE(ended(slow, 200));
    EXPECT_FALSE(ended(served1, 0));
    EXPECT_TRUE(served(second));

    // Next the slow one (waiting since before the served one's request),
    // then the first served one, whose wait began after its reply.
    const int third = connect();
    EXPECT_TRUE(ended(slow, 2000));
    EXPECT_FALSE(ended(served1, 200));
    EXPECT_FALSE(ended(second, 0));
    const int fourth = connect();
    EXPECT_TRUE(ended(served1, 2000));
    EXPECT_FALSE(ended(second, 200));
    EXPECT_FALSE(ended(third, 0));
    EXPECT_TRUE(served(fourth));
}

}  // namespace
