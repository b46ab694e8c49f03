#pragma once
// One TLS call bounded by a deadline. A blocking TLS call loops inside the
// library over as many reads as a record needs, and a receive time-out only
// bounds each of them, so a peer that trickles a record in byte by byte
// could hold it for hours. Here the descriptor is non-blocking for the call
// and every wait the call asks for is bounded by what is left.
#include <cstdint>
#include <functional>

struct ssl_st;

struct TlsCallResult {
    int result = 0;    // the call's last result (> 0: done)
    int sslError = 0;  // SSL_get_error of a result of 0 or less
    int sysError = 0;  // errno after the call (SSL_ERROR_SYSCALL)
    bool timedOut = false;
};

// Runs `call` (SSL_read, SSL_connect, ...) on `session`, whose descriptor is
// `fd`, until it completes, fails, or the monotonic clock passes
// `deadlineMs`. The descriptor's blocking mode is restored afterwards.
TlsCallResult pelkTlsCallWithin(ssl_st* session, int fd, int64_t deadlineMs,
                                const std::function<int()>& call);
