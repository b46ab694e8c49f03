// PELKSocket's transfers: one read, a block send, and the readiness test.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>

#include "foundation/clock.h"
#include "net/fd_wait.h"
#include "net/socket.h"
#include "net/socket_options.h"
#include "net/tls_call.h"

namespace {

constexpr int kSendWaitMs = 2'000;
// How far before its time-out a blocking read may end and still count as
// timed out (the system rounds the time-out to its clock ticks).
constexpr int64_t kTimeoutSlackMs = 20;

std::atomic<uint64_t> gSendWritableWaits{0};

const char* const kTimedOutText = "The socket timed out.  No response from host.";
const char* const kSendTimedOutText = "The socket timed out.  The peer took no data.";
const char* const kReadErrorText =
    "A read error occurred on a socket connection. Connection dropped.";

// What a failed send does to the connection, by error number.
enum class SendEffect { keep, forget, close };

struct SendError {
    int error;
    SendEffect effect;
    const char* text;
};

const SendError kSendErrors[] = {
    {EINTR, SendEffect::keep,
     "Repeated efforts to send() all indicate that a signal interrupted the send() operation "
     "before any data was transmitted. Operation aborted."},
    {EIO, SendEffect::keep,
     "send() reported an I/O error while writing to the file system. Operation aborted."},
    {EBADF, SendEffect::forget,
     "Repeated efforts to send() all indicate that the socket argument to send() is not a valid "
     "file descriptor despite the fact that a new socket was opened to the destination. Operation "
     "aborted."},
    {EACCES, SendEffect::keep,
     "send() failed because the tarvo process is not running with appropriate privileges. "
     "Operation aborted."},
    {EFAULT, SendEffect::keep, "Data could not be accessed by send(). Operation aborted."},
    {EPIPE, SendEffect::close,
     "Repeated efforts to send() all indicate that the socket is shutdown for writing. Operation "
     "aborted."},
    {EAGAIN, SendEffect::keep,
     "Repeated efforts to send() all indicate that the operation would block. Operation aborted."},
    {ENOTSOCK, SendEffect::forget,
     "Repeated efforts to send() all indicate that the socket argument to send() does not refer to "
     "a socket. Operation aborted."},
    {EDESTADDRREQ, SendEffect::close,
     "Repeated efforts to send() all indicate that the socket is not connection-mode and that no "
     "peer address is set. Operation aborted."},
    {EMSGSIZE, SendEffect::keep,
     "The message is too large to be sent all at once (as the socket requires). Operation "
     "aborted."},
    {ENETDOWN, SendEffect::keep,
     "send() failed because the local interface used to reach the network destination is currently "
     "down. Operation aborted."},
    {ENETUNREACH, SendEffect::keep,
     "send() failed because no route to the network is present. Operation aborted."},
    {ECONNRESET, SendEffect::close,
     "Repeated efforts to send() all indicate that the connection to the host was forcibly closed "
     "by the host. Operation aborted."},
    {ENOBUFS, SendEffect::keep,
     "send() failed because insufficient resources were available in the system to perform the "
     "operation. Operation aborted."},
    {ENOTCONN, SendEffect::close,
     "Repeated efforts to send() all indicate that the socket is not connected or otherwise has "
     "not had the peer prespecified. Operation aborted."},
    {ENOSR, SendEffect::keep,
     "send() failed because there were insufficient STREAMS resources available for the operation "
     "to complete. Operation aborted."},
    {EOPNOTSUPP, SendEffect::keep,
     "send() indicates that the socket does not support the values set in flags. Operation "
     "aborted."},
};

}  // namespace

char* PELKSocket::readBuffer()
{
    for (int attempt = 0; !mReadBuffer && attempt < 10; ++attempt) {
        try {
            mReadBuffer = std::make_unique_for_overwrite<char[]>(kSocketBufferBytes);
        } catch (const std::bad_alloc& e) {
            std::cerr << "bad_alloc caught: " << e.what() << std::endl;
        }
    }
    return mReadBuffer.get();
}

void PELKSocket::readFailed(int error, const std::string& text, bool shutdownFirst)
{
    mLastError = error;
    if (!text.empty())
        mErrorText = text;
    closeSocket(shutdownFirst);
}

PELKSocket& PELKSocket::operator>>(std::string& text)
{
    text.clear();
    return readAppend(text);
}

PELKSocket& PELKSocket::readAppend(std::string& text)
{
    const int64_t startMs = pelkClock::monotonicMilliseconds();
    if (mFd < 0)
        return *this;
    if (!mTls && mTimeout > 0 && readBlocking(startMs, text))
        return *this;

    const auto waitLeft = [&] {
        return mTimeout > 0 ? std::max<int64_t>(
                   0, mTimeout * 1000LL - (pelkClock::monotonicMilliseconds() - startMs))
                            : 5;
    };
    // Bytes already decrypted inside the TLS layer are not seen by poll.
    const bool buffered = mTls && mTlsSession && SSL_pending(mTlsSession) > 0;
    FdWaitResult wait;
    wait.status = FdWaitStatus::ready;
    wait.readable = true;
    if (!buffered)
        wait = pelkWaitFd(mFd, true, false, mTimeout > 0 ? static_cast<int>(waitLeft()) : 0);
    while (wait.status == FdWaitStatus::interrupted)
        wait = pelkWaitFd(mFd, true, false, static_cast<int>(waitLeft()));
    if (wait.status == FdWaitStatus::badDescriptor
        || (wait.status == FdWaitStatus::failed && wait.error == EINVAL)) {
        readFailed(wait.error, "", false);
        return *this;
    }
    if (wait.status == FdWaitStatus::ready && wait.exceptional) {
        readFailed(errno, "", true);
        return *this;
    }
    if (wait.status == FdWaitStatus::timedOut) {
        mLastError = kSocketTimedOut;
        mErrorText = kTimedOutText;
        return *this;
    }

    char* buffer = readBuffer();
    if (!buffer)
        return *this;
    int error = 0;
    const int got = readOnce(buffer, startMs + std::max(mTimeout, 0) * 1000LL, error);
    if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
        return *this;
    }
    if (error == kSocketTimedOut) {
        mLastError = kSocketTimedOut;
        mErrorText = kTimedOutText;
        return *this;
    }
    readFailed(error, kReadErrorText, true);
    return *this;
}

// A plain socket's read as one blocking call bounded by the descriptor's
// receive time-out: a kept connection's next request costs one system call
// instead of a poll and a read. True when the read ended (bytes, the peer's
// close, an error or the whole time-out); false leaves it to the poll and
// read below (a signal, or a descriptor that does not block).
bool PELKSocket::readBlocking(int64_t startMs, std::string& text)
{
    char* buffer = readBuffer();
    if (!buffer)
        return false;
    applyTimeouts();
    const ssize_t got = ::recv(mFd, buffer, kSocketBufferBytes - 1, 0);
    if (got > 0) {
        text.append(buffer, static_cast<size_t>(got));
        return true;
    }
    if (got == 0) {
        readFailed(kSocketPeerClosed, kReadErrorText, true);
        return true;
    }
    const int error = errno;
    if (error == EINTR)
        return false;
    if (error == EAGAIN || error == EWOULDBLOCK) {
        // Waited out only when the time-out has passed: a descriptor set not
        // to block returns at once and is waited for by poll.
        if (pelkClock::monotonicMilliseconds() - startMs < mTimeout * 1000LL - kTimeoutSlackMs)
            return false;
        mLastError = kSocketTimedOut;
        mErrorText = kTimedOutText;
        return true;
    }
    if (error == EBADF || error == ENOTSOCK || error == EINVAL) {
        readFailed(error, "", false);  // as poll finds a descriptor that is none
        return true;
    }
    readFailed(error, kReadErrorText, true);
    return true;
}

// One read: the byte count, or 0 with the error to record. An orderly close
// leaves no error number of its own; -501 tells it apart from an empty reply.
// Over TLS the whole record must arrive by `deadlineMs`.
int PELKSocket::readOnce(char* buffer, int64_t deadlineMs, int& error)
{
    if (mTls && mTlsSession) {
        const TlsCallResult read = pelkTlsCallWithin(mTlsSession, mFd, deadlineMs, [&] {
            return SSL_read(mTlsSession, buffer, kSocketBufferBytes);
        });
        if (read.result > 0)
            return read.result;
        if (read.timedOut)
            error = kSocketTimedOut;  // the record stays buffered for the next read
        else if (read.sslError == SSL_ERROR_SYSCALL && read.sysError != 0)
            error = read.sysError;
        else
            error = kSocketPeerClosed;
        return 0;
    }
    ssize_t got;
    do {
        got = ::recv(mFd, buffer, kSocketBufferBytes - 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        return static_cast<int>(got);
    error = got == 0 ? kSocketPeerClosed : (errno == EAGAIN ? kSocketTimedOut : errno);
    return 0;
}

bool PELKSocket::send(const std::string& text)
{
    return send(text.data(), static_cast<int>(text.size()));
}

PELKSocket& PELKSocket::operator<<(const std::string& text)
{
    send(text);
    return *this;
}

bool PELKSocket::send(const char* data, int length)
{
    if (mFd < 0)
        return false;
    if (!data)
        return true;
    iovec part = {const_cast<char*>(data), static_cast<size_t>(std::max(length, 0))};
    try {
        if (mTls && mTlsSession && length > 0)
            return sendTls(data, length);
        return sendPlain(&part, 1);
    } catch (const std::exception& e) {
        mErrorText = std::string("Exception: ") + e.what();
        return false;
    }
}

bool PELKSocket::send(std::string_view first, std::string_view second)
{
    if (mFd < 0)
        return false;
    try {
        if (mTls && mTlsSession) {
            std::string joined;
            joined.reserve(first.size() + second.size());
            joined.append(first).append(second);
            return send(joined);
        }
        iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                          {const_cast<char*>(second.data()), second.size()}};
        return sendPlain(parts, 2);
    } catch (const std::exception& e) {
        mErrorText = std::string("Exception: ") + e.what();
        return false;
    }
}

// Each send takes only what fits (MSG_DONTWAIT, also on a blocking accepted
// descriptor), so a peer that stops reading ends the call one writability
// wait after the last progress instead of holding the thread in send(2).
// The wait comes only once the window is full: a reply that fits goes out
// in one call.
bool PELKSocket::sendPlain(iovec* parts, int count)
{
    errno = 0;
    for (;;) {
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
        if (count == 0)
            return true;
        msghdr message = {};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        const ssize_t sent = ::sendmsg(mFd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failSend(errno);
        if (sent < 0) {
            gSendWritableWaits.fetch_add(1, std::memory_order_relaxed);
            FdWaitResult wait;
            do {
                wait = pelkWaitFd(mFd, false, true, kSendWaitMs);
            } while (wait.status == FdWaitStatus::interrupted);
            if (wait.status != FdWaitStatus::ready || wait.exceptional || !wait.writable) {
                if (wait.status == FdWaitStatus::timedOut) {
                    mLastError = kSocketTimedOut;
                    mErrorText = kSendTimedOutText;
                }
                closeSocket(true);
                return false;
            }
            continue;
        }
        for (size_t done = static_cast<size_t>(sent); done > 0 && count > 0;) {
            const size_t taken = std::min(done, parts->iov_len);
            parts->iov_base = static_cast<char*>(parts->iov_base) + taken;
            parts->iov_len -= taken;
            done -= taken;
            if (parts->iov_len == 0) {
                ++parts;
                --count;
            }
        }
    }
}

uint64_t PELKSocket::sendWritableWaits()
{
    return gSendWritableWaits.load(std::memory_order_relaxed);
}

bool PELKSocket::sendTls(const char* data, int length)
{
    ERR_clear_error();
    errno = 0;
    const int written = SSL_write(mTlsSession, data, length);
    if (written == length)
        return true;
    mLastError = errno != 0 ? errno : EPIPE;
    mErrorText = "The TLS write did not complete. Operation aborted.";
    closeSocket(true);
    return false;
}

bool PELKSocket::failSend(int error)
{
    mLastError = error;
    const SendError* known = std::find_if(std::begin(kSendErrors), std::end(kSendErrors),
                                          [error](const SendError& e) { return e.error == error; });
    if (known == std::end(kSendErrors)) {
        mErrorText = std::string("send() failed: ") + std::strerror(error) + ". Operation aborted.";
        return false;
    }
    mErrorText = known->text;
    if (known->effect == SendEffect::forget) {
        mFd = -1;
        mTimeoutsSet = 0;
    } else if (known->effect == SendEffect::close)
        closeSocket(true);
    return false;
}

bool PELKSocket::hasData(long seconds, long microseconds)
{
    if (mFd < 0)
        return false;
    const int timeoutMs = static_cast<int>(seconds * 1000 + (microseconds + 999) / 1000);
    FdWaitResult wait;
    do {
        wait = pelkWaitFd(mFd, true, false, timeoutMs);
    } while (wait.status == FdWaitStatus::interrupted);
    if (wait.status == FdWaitStatus::ready && wait.exceptional) {
        readFailed(errno, "", true);
        return false;
    }
    return wait.status == FdWaitStatus::ready && wait.readable;
}
