#pragma once
// One descriptor wait on poll(2). Results are mapped to what a select-based
// wait would report, so callers keep select's vocabulary:
//   readable     POLLIN, POLLHUP or POLLERR
//   writable     POLLOUT or POLLERR
//   exceptional  POLLPRI alone (out-of-band data)
//   POLLNVAL     the wait failing with EBADF

enum class FdWaitStatus { ready, timedOut, interrupted, badDescriptor, failed };

struct FdWaitResult {
    FdWaitStatus status = FdWaitStatus::timedOut;
    int error = 0;  // errno of a failed or interrupted wait
    bool readable = false;
    bool writable = false;
    bool exceptional = false;
};

// Waits at most timeoutMs (0: just look) for the wanted readiness or an
// exceptional condition. Returns at once on a signal (status interrupted).
FdWaitResult pelkWaitFd(int fd, bool forRead, bool forWrite, int timeoutMs);
