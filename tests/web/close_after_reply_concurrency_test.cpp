// The close that follows a reply on a real loopback connection: a client
// that reads slowly through a small receive buffer still gets the whole
// reply and a plain end of stream, never a reset.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/conversions.h"
#include "tests/net/loopback.h"
#include "tests/web/web_root_fixture.h"

namespace {

using namespace std::chrono_literals;

// What a client got: every byte up to the end of stream, and whether the
// stream ended in a reset instead.
struct Received {
    std::string bytes;
    bool reset = false;
};

Received readToEnd(int fd)
{
    Received got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            got.bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        got.reset = n < 0 && errno == ECONNRESET;
        return got;
    }
}

// A client with an 8 KiB receive buffer, connected before the listener
// accepts, so the buffer also bounds the window it offers.
int smallBufferClient(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int bytes = 8192;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class CloseAfterReply : public webtest::WebRootTest {};

TEST_F(CloseAfterReply, ASlowReaderGetsTheWholeReplyThenAPlainEnd)
{
    // A favourites list of about 200 KB: far more than both kernel buffers.
    std::string list;
    for (int i = 0; list.size() < 200'000; ++i)
        list += "1|" + AsString(i) + "|" + AsString(1000 + i) + "|A market of a long name "
                + AsString(i) + "\n";
    webtest::writeFile(data + "myfavourites.txt", list);

    PELKSocket listener;
    const int listenFd = listener.listen(0, true);
    ASSERT_GE(listenFd, 0);
    const int client = smallBufferClient(loopback::boundPort(listenFd));
    ASSERT_GE(client, 0);
    const int accepted = listener.waitAcceptClient();
    ASSERT_GE(accepted, 0);
    std::thread server([accepted] {
        OVHandler handler(accepted);
        handler.run();
    });
    loopback::sendAll(client, "GET /getFavourites HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(300ms);  // the server has long finished writing
    const Received got = readToEnd(client);
    server.join();
    ::close(client);

    EXPECT_FALSE(got.reset) << "after " << got.bytes.size() << " bytes";
    const size_t blank = got.bytes.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos);
    const size_t length = got.bytes.find("Content-Length: ");
    ASSERT_NE(length, std::string::npos);
    const size_t body = static_cast<size_t>(AsLong(got.bytes.substr(length + 16)));
    EXPECT_GT(body, 200'000u);
    EXPECT_EQ(got.bytes.size(), blank + 4 + body);
    EXPECT_NE(got.bytes.find("Connection: close"), std::string::npos);
}

}  // namespace
