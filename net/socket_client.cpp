// PELKSocket, client side: address, connect, TLS, reuse check, server clock.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "net/fd_wait.h"
#include "net/socket.h"
#include "net/socket_options.h"
#include "net/tls_call.h"
#include "net/tls_client_context.h"

namespace {

// Gives the line to print for an SSL_get_error code, or null for a code not in the list;
// tlsFailure then prints no second line.
const char* sslErrorLine(int error)
{
    switch (error) {
    case SSL_ERROR_NONE: return "SSL_ERROR_NONE: The TLS/SSL I/O operation completed.";
    case SSL_ERROR_ZERO_RETURN:
        return "SSL_ERROR_ZERO_RETURN: The TLS/SSL connection has been closed.";
    case SSL_ERROR_WANT_READ: return "SSL_ERROR_WANT_READ";
    case SSL_ERROR_WANT_WRITE: return "SSL_ERROR_WANT_WRITE";
    case SSL_ERROR_WANT_CONNECT: return "SSL_ERROR_WANT_CONNECT";
    case SSL_ERROR_WANT_ACCEPT: return "SSL_ERROR_WANT_ACCEPT";
    case SSL_ERROR_WANT_X509_LOOKUP: return "SSL_ERROR_WANT_X509_LOOKUP";
    case SSL_ERROR_SYSCALL: return "SSL_ERROR_SYSCALL";
    case SSL_ERROR_SSL: return "SSL_ERROR_SSL";
    default: return nullptr;
    }
}

// IPv4 addresses of host:port; loopback names need no look-up. A port that
// does not fit 16 bits has none (it must not wrap to another port).
std::vector<sockaddr_in> resolve(const std::string& host, int port)
{
    // Stays empty on a bad port or a failed look-up. connectPlain then has nothing to try and
    // returns false, and open() supplies the error text.
    std::vector<sockaddr_in> found;
    if (port < 0 || port > 65'535)
        return found;
    if (host == "localhost" || host == "127.0.0.1") {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        found.push_back(address);
        return found;
    }
    // Asking for stream sockets only keeps getaddrinfo from listing the same address once per
    // socket type.
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), AsString(port, 10).c_str(), &hints, &list) != 0)
        return found;
    // The addresses are copied out because freeaddrinfo releases the whole list below.
    for (addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET)
            found.push_back(*reinterpret_cast<const sockaddr_in*>(a->ai_addr));
    freeaddrinfo(list);
    return found;
}

bool setOption(int fd, int level, int name, const void* value, socklen_t size)
{
    return setsockopt(fd, level, name, value, size) == 0;
}

}  // namespace

// The result of the connect is dropped here, so a caller learns of a failure from the descriptor
// or the error fields.
PELKSocket::PELKSocket(const std::string& address)
    : PELKSocket()
{
    *this = address;
}

// Frees whatever part of the TLS state exists, so it also serves a start that failed halfway.
// Clearing the pointers makes a second call harmless, which matters because closeSocket may call
// it again. SSL_set_fd leaves the descriptor with the socket, so freeing the session does not
// close it.
void PELKSocket::freeTls()
{
    if (mTlsSession)
        SSL_free(mTlsSession);
    if (mPeerCertificate)
        X509_free(mPeerCertificate);
    if (mTlsContext)
        SSL_CTX_free(mTlsContext);
    if (mTlsFile)
        BIO_free(mTlsFile);
    if (mTlsOut)
        BIO_free(mTlsOut);
    mTlsSession = nullptr;
    mPeerCertificate = nullptr;
    mTlsContext = nullptr;
    mTlsFile = nullptr;
    mTlsOut = nullptr;
}

// Drops the old connection and its TLS state before parsing, then connects through open(). False
// means that the address gave no usable host and port or that the connect failed.
bool PELKSocket::operator=(const std::string& address)
{
    closeSocket(true);
    stopListening();
    freeTls();
    mListenPort = -1;
    mRemotePort = -1;
    mHost.clear();
    mLocalOnly = false;
    mLastError = 0;
    clearZip();
    mTls = false;
    if (mTimeout == 0)
        mTimeout = gTimeout;

    std::string rest = address;
    const std::string lower = ToLower(address);
    if (lower.find("http://") != std::string::npos) {
        mRemotePort = 80;
        rest = address.size() > 7 ? address.substr(7) : "";
    } else if (lower.find("https://") != std::string::npos) {
        mRemotePort = 443;
        mTls = true;
        rest = address.size() > 8 ? address.substr(8) : "";
    }
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        const std::string port = rest.substr(colon + 1);
        if (!port.empty())
            mRemotePort = AsInt(port);
        else if (mRemotePort == -1)
            return false;
        mHost = colon == 0 ? "localhost" : rest.substr(0, colon);
        return open();
    }
    mHost = rest;
    if (mHost.empty() || mRemotePort < 0)
        return false;
    return open();
}

// Connects again to the host and port already stored, so it can be called without parsing the
// address anew.
bool PELKSocket::open()
{
    // closeSocket clears mTls when it closes a TLS connection. Without this copy, reopening an
    // https address would go on in plain text.
    const bool tls = mTls;
    closeSocket(true);
    mTls = tls;
    if (mHost.empty() || mRemotePort < 0)
        return false;
    if (!connectPlain()) {
        std::puts("Failed to establish connection.");
        std::fflush(stdout);
        if (mErrorText.empty())
            mErrorText = "Failed to establish connection.";
        closeSocket(false);
        return false;
    }
    applyTimeouts();
    return !mTls || startTls();
}

// Non-blocking connect bounded by the time-out, then blocking again.
bool PELKSocket::connectPlain()
{
    for (const sockaddr_in& address : resolve(mHost, mRemotePort)) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            mLastError = errno;
            continue;
        }
        const int flags = fcntl(fd, F_GETFL, 0);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0
            || !setSocketBuffersAndLinger(fd, 20)) {
            ::close(fd);
            continue;
        }
        int error = 0;
        // The time-out is counted from here, and what is left is worked out again on each pass, so
        // signals cannot stretch it. With a time-out of 2 s and 500 ms gone, the next wait is at
        // most 1500 ms.
        const int64_t start = pelkClock::monotonicMilliseconds();
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            error = errno;
            while (error == EINPROGRESS || error == EINTR || error == EAGAIN) {
                const int64_t left =
                    mTimeout * 1000LL - (pelkClock::monotonicMilliseconds() - start);
                const FdWaitResult wait =
                    pelkWaitFd(fd, true, true, static_cast<int>(std::max<int64_t>(left, 0)));
                if (wait.status == FdWaitStatus::interrupted && left > 0)
                    continue;
                if (wait.status != FdWaitStatus::ready) {
                    error = wait.status == FdWaitStatus::timedOut ? ETIMEDOUT : wait.error;
                    break;
                }
                // Being ready only says that the attempt has ended. SO_ERROR tells how: 0 leaves
                // the loop as connected, another value is the reason for the failure.
                socklen_t length = sizeof error;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error != 0) {
            mLastError = error;
            mErrorText = "Failed to establish connection.";
            ::close(fd);
            return false;
        }
        fcntl(fd, F_SETFL, flags);
        // The object takes the descriptor only once it is connected; until then each failing path
        // closes the local one itself. The new descriptor has no time-outs yet, so the remembered
        // value is reset or applyTimeouts would skip it.
        mFd = fd;
        mTimeoutsSet = 0;
        return true;
    }
    return false;
}

// Send and receive time-outs bound the blocking calls (TLS writes) by the
// socket's time-out; TLS reads and the handshake run against a deadline.
// Set again only when they change: a kept connection's calls mostly reuse
// the time-out of the call before.
void PELKSocket::applyTimeouts()
{
    // At least one second, because a zero time-out tells the system to wait without limit.
    const int seconds = std::max(mTimeout, 1);
    if (mFd < 0 || seconds == mTimeoutsSet)
        return;
    timeval t = {};
    t.tv_sec = seconds;
    setOption(mFd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setOption(mFd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    mTimeoutsSet = seconds;
}

// Reads the verdict from the session, so it must run before tlsFailure frees that session.
std::string PELKSocket::handshakeFailure() const
{
    // A refused certificate is told as the user can act on it.
    const long verdict = SSL_get_verify_result(mTlsSession);
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH)
        return "the exchange's certificate does not name the host " + mHost + ".";
    if (verdict != X509_V_OK)
        return std::string("the exchange's certificate is not trusted (")
               + X509_verify_cert_error_string(verdict) + ").";
    return "Failed to establish SSL/TLS session.";
}

// Ends a failed TLS start: reports it, keeps the message as the error text, then frees the TLS
// state and closes the descriptor. Pass 0 as sslResult when no SSL call result exists; the
// session, which may then be null, is not asked for an error.
void PELKSocket::tlsFailure(const char* message, int sslResult)
{
    std::puts(message);
    if (mTlsOut)
        BIO_printf(mTlsOut, "%s\n", message);
    if (sslResult != 0) {
        if (const char* line = sslErrorLine(SSL_get_error(mTlsSession, sslResult)))
            std::puts(line);
    }
    std::fflush(stdout);
    mErrorText = message;
    freeTls();
    closeSocket(false);
}

// Runs on a connected descriptor. Each failure goes through tlsFailure, so a false result leaves
// the socket closed.
bool PELKSocket::startTls()
{
    mCertificateFailure.clear();
    mTlsFile = BIO_new(BIO_s_file());
    mTlsOut = BIO_new_fp(stdout, BIO_NOCLOSE);
    // SSL_get_error also looks at this thread's error queue, so an entry left by an earlier call
    // could be taken for a handshake failure.
    ERR_clear_error();
    // Shared, peer verification on; the host name is checked per connection.
    mTlsContext = pelkTlsClientContext();
    if (!mTlsContext) {
        tlsFailure("Failed to create a new SSL context structure.", 0);
        return false;
    }
    mTlsSession = SSL_new(mTlsContext);
    // The first call names the host to the server, which may hold several certificates. The second
    // makes verification compare the certificate with that name.
    if (!mTlsSession || SSL_set_tlsext_host_name(mTlsSession, mHost.c_str()) != 1
        || SSL_set1_host(mTlsSession, mHost.c_str()) != 1 || SSL_set_fd(mTlsSession, mFd) != 1) {
        tlsFailure("Failed to establish SSL/TLS session.", 0);
        return false;
    }
    // Comes before SSL_connect, since a saved session can only be offered in the handshake itself.
    pelkTlsResumeSessions(mTlsSession, mHost, mRemotePort);
    // The whole handshake within the time-out, however the server paces it.
    const int64_t deadline = pelkClock::monotonicMilliseconds() + std::max(mTimeout, 1) * 1000LL;
    const int result = pelkTlsCallWithin(mTlsSession, mFd, deadline, [this] {
                           return SSL_connect(mTlsSession);
                       }).result;
    if (result != 1) {
        const std::string why = handshakeFailure();
        // Set only when verification refused the certificate; after a time-out or a protocol error
        // it stays empty.
        if (SSL_get_verify_result(mTlsSession) != X509_V_OK)
            mCertificateFailure = why;
        tlsFailure(why.c_str(), result);
        return false;
    }
    // This call returns a reference of our own, which freeTls releases.
    mPeerCertificate = SSL_get1_peer_certificate(mTlsSession);
    if (!mPeerCertificate) {
        tlsFailure("Failed to retrieve certificate from server.", 0);
        return false;
    }
    return true;
}

// An idle connection is reusable only when nothing at all waits on it: a
// byte (a TLS close alert, say), an end of file or an error means the peer
// has given it up, and a request sent into it would be lost.
bool PELKSocket::checkConnectionIsValid()
{
    errno = 0;
    if (mFd < 0) {
        closeSocket(true);
        return false;
    }
    const FdWaitResult wait = pelkWaitFd(mFd, false, true, 1);
    if (wait.status == FdWaitStatus::badDescriptor
        || (wait.status == FdWaitStatus::ready && wait.exceptional))
        return false;
    // Bytes the TLS layer has already taken from the socket no longer show in the recv below, so
    // the session is asked first.
    if (mTls && mTlsSession && (SSL_get_shutdown(mTlsSession) != 0 || SSL_pending(mTlsSession) > 0))
        return false;
    char byte;
    ssize_t peeked;
    do {
        // Peeking leaves the byte in place and does not block. A result of 1 is unexpected data
        // and 0 is the peer's end, so only "would block" counts as idle and usable.
        peeked = ::recv(mFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (peeked < 0 && errno == EINTR);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Positive when the local clock is ahead: local 1000 and server 990 give 10. While mServerTime is
// 0 the result is the whole local clock value, not a difference.
int64_t PELKSocket::localTimeDifference() const
{
    return static_cast<int64_t>(pelkClock::now()) - static_cast<int64_t>(mServerTime);
}
