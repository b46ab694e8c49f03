// The client side's shared TLS context: one per trust store, and a session
// resumed only by the host and port that gave it, under the trust store
// that checked it.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "net/tls_client_context.h"
#include "tests/net/loopback.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int kNotConnected = -1;

// One TLS connection to `port` as `host` in `context`: whether its
// handshake resumed a session (0 or 1), or kNotConnected. It reads one
// reply, before which the peer's sessions arrive, and closes cleanly.
int connectAs(SSL_CTX* context, const std::string& host, int port)
{
    const int fd = loopback::connectTo(port);
    if (fd < 0)
        return kNotConnected;
    timeval patience = {};
    patience.tv_sec = 15;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    SSL* connection = SSL_new(context);
    SSL_set_tlsext_host_name(connection, host.c_str());
    SSL_set1_host(connection, host.c_str());
    SSL_set_fd(connection, fd);
    pelkTlsResumeSessions(connection, host, port);
    int outcome = kNotConnected;
    if (SSL_connect(connection) == 1) {
        outcome = SSL_session_reused(connection);
        const std::string request = "GET /a HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
        SSL_write(connection, request.data(), static_cast<int>(request.size()));
        char reply[4096];
        SSL_read(connection, reply, sizeof reply);
        SSL_shutdown(connection);
    }
    SSL_free(connection);
    ::close(fd);
    return outcome;
}

// Frees the reference pelkTlsClientContext hands out.
struct ContextRef {
    SSL_CTX* context = pelkTlsClientContext();
    ~ContextRef() { SSL_CTX_free(context); }
};

}  // namespace

TEST(TlsClientContext, OnePerTrustStore)
{
    TempHome home;
    const char* trusted = std::getenv("SSL_CERT_FILE");
    ASSERT_NE(trusted, nullptr);
    const std::string original = trusted;
    ContextRef first, second;
    ASSERT_NE(first.context, nullptr);
    EXPECT_EQ(first.context, second.context);

    const std::string other = home.file("other.pem");
    std::ofstream(other) << std::ifstream(original).rdbuf();
    setenv("SSL_CERT_FILE", other.c_str(), 1);
    ContextRef elsewhere;
    EXPECT_NE(elsewhere.context, first.context);

    // The same file, changed: another context.
    std::ofstream(other, std::ios::app) << "\n";
    ContextRef changed;
    EXPECT_NE(changed.context, elsewhere.context);
    setenv("SSL_CERT_FILE", original.c_str(), 1);
    ContextRef back;
    EXPECT_EQ(back.context, first.context);
}

TEST(TlsClientContext, SessionsAreResumedByTheirOwnPeerAndTrustOnly)
{
    TempHome home;
    TestExchange exchange;
    ASSERT_TRUE(exchange.ready());
    const int port = exchange.httpsPort();
    ContextRef trusting;
    ASSERT_NE(trusting.context, nullptr);
    EXPECT_EQ(connectAs(trusting.context, "localhost", port), 0);
    EXPECT_EQ(connectAs(trusting.context, "localhost", port), 1);
    EXPECT_EQ(exchange.stat("handshakes"), 2);

    // Another name for the same port gets no session: its full handshake
    // checks the name, which the certificate does not hold.
    EXPECT_EQ(connectAs(trusting.context, "127.0.0.1", port), kNotConnected);

    // Under a trust store that does not hold the exchange's CA the session
    // is not offered, and the certificate is refused.
    const std::string empty = home.file("empty.pem");
    std::ofstream(empty) << "";
    const std::string original = std::getenv("SSL_CERT_FILE");
    setenv("SSL_CERT_FILE", empty.c_str(), 1);
    setenv("SSL_CERT_DIR", home.file("no-certs").c_str(), 1);
    ContextRef distrusting;
    setenv("SSL_CERT_FILE", original.c_str(), 1);
    unsetenv("SSL_CERT_DIR");
    ASSERT_NE(distrusting.context, nullptr);
    ASSERT_NE(distrusting.context, trusting.context);
    EXPECT_EQ(connectAs(distrusting.context, "localhost", port), kNotConnected);
    EXPECT_EQ(exchange.stat("handshakes"), 2);
}
