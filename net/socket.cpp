// PELKSocket: construction, copy, close and errors; listen and accept.
#include "net/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "net/fd_wait.h"
#include "net/process_end.h"
#include "net/run_flag.h"
#include "net/socket_options.h"

int gTimeout = 2;

namespace {

constexpr int kAcceptWaitMs = 10'000;
constexpr int kAcceptRetryUs = 100'000;
// Most a graceful close reads of what the peer still sends.
constexpr std::size_t kMaxDrainBytes = 1024 * 1024;

}  // namespace

PELKSocket::PELKSocket() { resetFields(); }

PELKSocket::PELKSocket(int fd) { *this = fd; }

// A copy gets its own duplicate of the descriptor, so each object closes
// exactly the descriptor it holds.
PELKSocket::PELKSocket(const PELKSocket& other) { *this = other.mFd < 0 ? -1 : ::dup(other.mFd); }

PELKSocket& PELKSocket::operator=(const PELKSocket& other)
{
    if (this != &other) {
        stopListening();
        closeSocket(false);
        *this = other.mFd < 0 ? -1 : ::dup(other.mFd);
    }
    return *this;
}

PELKSocket& PELKSocket::operator=(int fd)
{
    mFd = fd;
    resetFields();
    return *this;
}

void PELKSocket::resetFields()
{
    mListenPort = -1;
    mListenFd = -1;
    mRemotePort = -1;
    mHost.clear();
    mLocalOnly = false;
    mLastError = 0;
    mTimeout = gTimeout;
    mTimeoutsSet = 0;
    mKeepAlive = true;
    mTls = false;
    mTlsFile = nullptr;
    mTlsOut = nullptr;
    mPeerCertificate = nullptr;
    mTlsContext = nullptr;
    mTlsSession = nullptr;
}

PELKSocket::~PELKSocket()
{
    clearZip();
    stopListening();
    closeSocket(true);
}

void PELKSocket::stopListening()
{
    if (mListenFd < 0)
        return;
    ::shutdown(mListenFd, SHUT_RDWR);
    ::close(mListenFd);
    mListenFd = -1;
}

void PELKSocket::closeSocket(bool shutdownFirst)
{
    if (mFd >= 0) {
        if (shutdownFirst)
            ::shutdown(mFd, SHUT_RDWR);
        ::close(mFd);
        if (mTls) {
            freeTls();
            mTls = false;
        }
    }
    mFd = -1;
    mTimeoutsSet = 0;
}

void PELKSocket::closeGracefully(int drainMilliseconds)
{
    if (mFd < 0)
        return;
    if (mTls) {
        closeSocket(true);
        return;
    }
    ::shutdown(mFd, SHUT_WR);
    // Bytes the peer sent that are still unread when the descriptor closes
    // make the system reset the connection, which can drop the reply.
    const int64_t deadline = pelkClock::monotonicMilliseconds() + drainMilliseconds;
    char buffer[16 * 1024];
    std::size_t drained = 0;
    while (drained < kMaxDrainBytes) {
        const int64_t left = deadline - pelkClock::monotonicMilliseconds();
        if (left <= 0)
            break;
        const FdWaitResult wait = pelkWaitFd(mFd, true, false, static_cast<int>(left));
        if (wait.status == FdWaitStatus::interrupted)
            continue;
        if (wait.status != FdWaitStatus::ready || !wait.readable)
            break;
        const ssize_t got = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;  // the peer's end, or a reset
        drained += static_cast<std::size_t>(got);
    }
    closeSocket(false);
}

void PELKSocket::clearError()
{
    mLastError = 0;
    mErrorText.clear();
}

void PELKSocket::setError(const std::string& text)
{
    if (mFd > 0)
        mErrorText = text;
}

void PELKSocket::setListenPort(int port, bool localOnly)
{
    mListenPort = port;
    mLocalOnly = localOnly;
}

int PELKSocket::listen(int port, bool localOnly)
{
    stopListening();
    if (port < 0 || port > 65535) {
        mLastError = EINVAL;
        mErrorText = "not a port from 1 to 65535";
        return -1;  // would wrap to another port
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        mLastError = errno;
        mErrorText = std::strerror(errno);
        return -1;
    }
    setSocketBuffersAndLinger(fd, 20);
    // A restart must find its ports again while connections of the last run
    // wait out TIME_WAIT. On Linux this never lets a second listener take a
    // port that one holds.
    setSocketOption(fd, SO_REUSEADDR, 1);

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(localOnly ? INADDR_LOOPBACK : INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::listen(fd, 10) != 0) {
        mLastError = errno;
        mErrorText = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    mListenFd = fd;
    return fd;
}

int PELKSocket::waitAcceptClient()
{
    if (mListenFd < 0)
        return -1;
    while (gIsRunningInd.load()) {
        const FdWaitResult wait = pelkWaitFd(mListenFd, true, false, kAcceptWaitMs);
        switch (wait.status) {
        case FdWaitStatus::badDescriptor: return -1;
        case FdWaitStatus::interrupted:
            if (!gIsRunningInd.load())
                return -1;
            continue;
        case FdWaitStatus::failed:
            std::fputs("Fatal error in socket class!\n", stdout);
            pelkEndProcess(1);
            return -1;  // a test replaced the ending
        case FdWaitStatus::timedOut: continue;
        case FdWaitStatus::ready: break;
        }
        if (!wait.readable)
            continue;
        const int fd = clientAccept(mListenFd);
        if (fd >= 0) {
            // Closing returns at once and the system still delivers what
            // was sent; only a connection cut at the cap resets.
            setSocketLingerOff(fd);
            setSocketOption(fd, SO_KEEPALIVE, 1);
            return fd;
        }
        // A listening descriptor that can no longer accept would otherwise
        // make this loop spin.
        const int error = errno;
        if (!gIsRunningInd.load() || error == EINVAL || error == EBADF || error == ENOTSOCK)
            return -1;
        // Out of descriptors or memory: the connection stays queued and the
        // listener readable. Wait for a connection to close instead of
        // retrying at once.
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
            takeABreak(0, kAcceptRetryUs);
    }
    return -1;
}

int PELKSocket::clientAccept(int listeningFd)
{
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(listeningFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    mClientAddress.clear();
    if (fd >= 0 && length > 6 && peer.ss_family == AF_INET) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(
            &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr.s_addr);
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                mClientAddress += '.';
            mClientAddress += AsString(static_cast<unsigned>(bytes[i]), 10);
        }
    }
    return fd;
}
