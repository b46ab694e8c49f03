/*
 * Repeats a TLS call on a non-blocking descriptor, waiting between tries for the direction the
 * library asks for. The call runs at least once, even past the deadline, so data already buffered
 * can still be returned. Since it may run several times, it must be repeatable with the same
 * arguments.
 */
#include "net/tls_call.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>

#include "foundation/clock.h"
#include "net/fd_wait.h"

namespace {

// Makes a descriptor non-blocking for one scope.
class NonBlocking {
public:
    explicit NonBlocking(int fd)
        : mFd(fd),
          mFlags(fcntl(fd, F_GETFL, 0))
    {
        // If F_GETFL failed, mFlags is -1 and both this and the destructor leave the descriptor
        // alone.
        if (mFlags >= 0 && !(mFlags & O_NONBLOCK))
            fcntl(mFd, F_SETFL, mFlags | O_NONBLOCK);
    }
    ~NonBlocking()
    {
        if (mFlags >= 0 && !(mFlags & O_NONBLOCK))
            fcntl(mFd, F_SETFL, mFlags);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int mFd;
    int mFlags;
};

}  // namespace

TlsCallResult pelkTlsCallWithin(ssl_st* session, int fd, int64_t deadlineMs,
                                const std::function<int()>& call)
{
    NonBlocking nonBlocking(fd);
    TlsCallResult outcome;
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an older entry there could
        // disguise a plain want-read as a failure.
        ERR_clear_error();
        errno = 0;
        outcome.result = call();
        if (outcome.result > 0)
            return outcome;
        outcome.sysError = errno;
        outcome.sslError = SSL_get_error(session, outcome.result);
        const bool wantRead = outcome.sslError == SSL_ERROR_WANT_READ;
        if (!wantRead && outcome.sslError != SSL_ERROR_WANT_WRITE)
            return outcome;
        FdWaitResult wait;
        do {
            // Worked out anew after each signal: with 800 ms left, an interruption after 500 ms
            // leaves a wait of 300.
            const int64_t left = deadlineMs - pelkClock::monotonicMilliseconds();
            if (left <= 0) {
                outcome.timedOut = true;
                return outcome;
            }
            wait = pelkWaitFd(fd, wantRead, !wantRead, static_cast<int>(left));
        } while (wait.status == FdWaitStatus::interrupted);
        if (wait.status == FdWaitStatus::timedOut) {
            outcome.timedOut = true;
            return outcome;
        }
        if (wait.status != FdWaitStatus::ready || !(wait.readable || wait.writable)) {
            // A failed wait is reported like a failed system call, so callers need only one error
            // path.
            outcome.sslError = SSL_ERROR_SYSCALL;
            outcome.sysError = wait.error;
            return outcome;
        }
    }
}
