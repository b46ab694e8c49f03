/*
 * Asks poll about one descriptor and fills an FdWaitResult, ruling out failure, time-out and a bad
 * descriptor before it sets any readiness flag.
 */
#include "net/fd_wait.h"

#include <poll.h>

#include <cerrno>

FdWaitResult pelkWaitFd(int fd, bool forRead, bool forWrite, int timeoutMs)
{
    pollfd p = {};
    p.fd = fd;
    p.events = POLLPRI;
    if (forRead)
        p.events |= POLLIN;
    if (forWrite)
        p.events |= POLLOUT;

    FdWaitResult result;
    // A negative time-out would make poll wait without limit, so it is taken as 0.
    const int rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (rc < 0) {
        result.error = errno;
        result.status = result.error == EINTR ? FdWaitStatus::interrupted : FdWaitStatus::failed;
        return result;
    }
    // The result starts out as timedOut, so nothing needs setting.
    if (rc == 0)
        return result;
    if (p.revents & POLLNVAL) {
        result.status = FdWaitStatus::badDescriptor;
        result.error = EBADF;
        return result;
    }
    result.status = FdWaitStatus::ready;
    result.readable = forRead && (p.revents & (POLLIN | POLLHUP | POLLERR));
    result.writable = forWrite && (p.revents & (POLLOUT | POLLERR));
    result.exceptional =
        (p.revents & POLLPRI) && !(p.revents & (POLLIN | POLLOUT | POLLHUP | POLLERR));
    return result;
}
