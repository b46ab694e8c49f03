// The client side's shared TLS context: one per trust store, and a session
// resumed only by the host and port that gave it, under the trust store
// that checked it.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "net/tls_client_context.h"
#include "tests/net/test_exchange.h"
#include "tests/net/tls_peer.h"
#include "tests/support/temp_home.h"

using tls_peer::connectAs;
using tls_peer::ContextRef;
using tls_peer::kNotConnected;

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

// The library replaces and frees a connection's session on that
// connection's thread, without a lock: connections about to be made are
// offered the same session, each in an object of its own.
TEST(TlsClientContext, EachConnectionIsOfferedASessionObjectOfItsOwn)
{
    TempHome home;
    TestExchange exchange;
    ASSERT_TRUE(exchange.ready());
    const int port = exchange.httpsPort();
    ContextRef trusting;
    ASSERT_NE(trusting.context, nullptr);
    ASSERT_EQ(connectAs(trusting.context, "localhost", port), 0);

    SSL* first = SSL_new(trusting.context);
    SSL* second = SSL_new(trusting.context);
    pelkTlsResumeSessions(first, "localhost", port);
    pelkTlsResumeSessions(second, "localhost", port);
    const SSL_SESSION* offered[] = {SSL_get0_session(first), SSL_get0_session(second)};
    ASSERT_NE(offered[0], nullptr);
    ASSERT_NE(offered[1], nullptr);
    EXPECT_NE(offered[0], offered[1]);
    std::string tickets[2];
    for (int i = 0; i < 2; ++i) {
        const unsigned char* ticket = nullptr;
        size_t length = 0;
        SSL_SESSION_get0_ticket(offered[i], &ticket, &length);
        tickets[i].assign(reinterpret_cast<const char*>(ticket), length);
    }
    EXPECT_FALSE(tickets[0].empty());
    EXPECT_EQ(tickets[0], tickets[1]);
    SSL_free(first);
    SSL_free(second);
}
