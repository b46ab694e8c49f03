#pragma once
// TLS connections made straight on a client context, as the client side's
// sockets make them: for the tests of the shared context and its sessions.
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "net/tls_client_context.h"
#include "tests/net/loopback.h"

namespace tls_peer {

constexpr int kNotConnected = -1;

// One TLS connection to `port` as `host` in `context`: whether its
// handshake resumed a session (0 or 1), or kNotConnected. It reads one
// reply, before which the peer's sessions arrive, and closes cleanly.
inline int connectAs(SSL_CTX* context, const std::string& host, int port)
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
    ContextRef() = default;
    ContextRef(const ContextRef&) = delete;
    ContextRef& operator=(const ContextRef&) = delete;
    ~ContextRef() { SSL_CTX_free(context); }
};

}  // namespace tls_peer
