// A TLS server that trickles its bytes in one at a time, each well inside
// the socket's time-out: the handshake and a reply record must still end
// within the time-out, not when the last byte of the record arrives.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/clock.h"
#include "net/socket.h"
#include "tests/net/loopback.h"
#include "tests/net/test_exchange.h"
#include "tests/support/capture_stdout.h"

namespace {

constexpr int kTrickleMs = 20;  // one byte every 20 ms: a record takes many seconds

// One connection's TLS server on memory buffers, so that the encrypted bytes
// can go out at any pace. Answers one request with a 2,000-byte body.
class TrickleServer {
public:
    explicit TrickleServer(bool trickleHandshake)
        : mTrickleHandshake(trickleHandshake)
    {
        const std::string dir = TestExchange::caFile().substr(0, TestExchange::caFile().rfind('/'));
        mContext = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(mContext, (dir + "/localhost.pem").c_str());
        SSL_CTX_use_PrivateKey_file(mContext, (dir + "/localhost.key").c_str(), SSL_FILETYPE_PEM);
        mListenFd = mListener.listen(0, true);
        mPort = loopback::boundPort(mListenFd);
        mThread = std::thread([this] { serve(); });
    }
    ~TrickleServer()
    {
        mStop = true;
        mThread.join();
        SSL_CTX_free(mContext);
    }

    std::string address() const { return "https://localhost:" + std::to_string(mPort); }

private:
    void serve()
    {
        if (!loopback::waitReadable(mListenFd, 10'000))
            return;
        const int fd = mListener.clientAccept(mListenFd);
        if (fd < 0)
            return;
        SSL* ssl = SSL_new(mContext);
        mIn = BIO_new(BIO_s_mem());
        mOut = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl, mIn, mOut);
        SSL_set_accept_state(ssl);
        exchange(ssl, fd);
        SSL_free(ssl);
        close(fd);
    }

    void exchange(SSL* ssl, int fd)
    {
        for (int r; (r = SSL_do_handshake(ssl)) != 1;) {
            if (!flush(fd, mTrickleHandshake) || SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ
                || !receive(fd))
                return;
        }
        if (!flush(fd, false))
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n > 0)
                request.append(buffer, static_cast<size_t>(n));
            else if (!flush(fd, false) || !receive(fd))
                return;
        }
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'r');
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        flush(fd, true);
    }

    // Moves what the TLS layer wrote to the connection, whole or trickled;
    // false once the client has gone.
    bool flush(int fd, bool trickle)
    {
        char buffer[4096];
        for (int n; (n = BIO_read(mOut, buffer, sizeof buffer)) > 0;) {
            for (int at = 0; at < n; at += trickle ? 1 : n) {
                const size_t length = trickle ? 1 : static_cast<size_t>(n);
                if (mStop || ::send(fd, buffer + at, length, MSG_NOSIGNAL) <= 0)
                    return false;
                if (trickle)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kTrickleMs));
            }
        }
        return true;
    }

    bool receive(int fd)
    {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        BIO_write(mIn, buffer, static_cast<int>(n));
        return true;
    }

    const bool mTrickleHandshake;
    SSL_CTX* mContext = nullptr;
    BIO* mIn = nullptr;
    BIO* mOut = nullptr;
    PELKSocket mListener;
    int mListenFd = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

}  // namespace

TEST(TlsTrickle, AReplyRecordThatTricklesInEndsWithTheTimeOut)
{
    TrickleServer server(false);
    PELKSocket socket;
    socket.setTimeout(1);
    std::string none;
    const int64_t start = pelkClock::monotonicMilliseconds();
    EXPECT_EQ(socket.httpQuery(server.address(), "/a", none, "", "GET"), "");
    // The record alone would take over 40 seconds, the reply limit is 10.
    EXPECT_LT(pelkClock::monotonicMilliseconds() - start, 8000);
    EXPECT_EQ(socket.getLastError(), -500);
    EXPECT_EQ(socket.getErrorString(), "The socket timed out.  No response from host.");
    EXPECT_EQ(socket.getFd(), -1);
}

TEST(TlsTrickle, AHandshakeThatTricklesInFailsWithinTheTimeOut)
{
    TrickleServer server(true);
    PELKSocket socket;
    socket.setTimeout(1);
    CaptureStdout out;
    const int64_t start = pelkClock::monotonicMilliseconds();
    EXPECT_FALSE(socket = server.address());
    EXPECT_LT(pelkClock::monotonicMilliseconds() - start,
              8000);  // the server's first flight takes over 20 s
    EXPECT_NE(out.finish().find("Failed to establish SSL/TLS session.\n"), std::string::npos);
    EXPECT_EQ(socket.getFd(), -1);
}
