// The request object inside the real server program.
#include <fcntl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/web/program_fixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void sendText(int fd, const std::string& text)
{
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
}

TEST(HandlerProgram, UnknownPathIsNotFound)
{
    TempHome home;
    webtest::Program server(home.path());
    ASSERT_TRUE(server.accepting());
    const int fd = entrytest::connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    sendText(fd,
             "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
    const std::string reply = entrytest::readAll(fd);
    ::close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 404 Requested object not found!\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("\r\n\r\n<OVR><ErrorCode>404</ErrorCode><ErrorText>Requested object not "
                         "found!</ErrorText></OVR>"),
              std::string::npos);
}

TEST(HandlerProgram, DieEndsTheProcessWithoutAReply)
{
    TempHome home;
    webtest::Program server(home.path());
    ASSERT_TRUE(server.accepting());
    const int fd = entrytest::connectLoopback(server.port() + 5);
    ASSERT_GE(fd, 0);
    const auto sent = Clock::now();
    sendText(fd, "GET /die HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(server.exited(30s));
    const auto took = Clock::now() - sent;
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_GE(took, 900ms);
    EXPECT_EQ(entrytest::readAll(fd), "");
    ::close(fd);
}

}  // namespace
