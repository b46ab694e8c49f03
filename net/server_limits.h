#pragma once
// The limits that keep local clients from starving the server: a deadline
// for one request's head and body, a cap on concurrent browser connections,
// and a bound on the bytes held by requests not yet complete.
//
// Defaults below; the environment can change each at start (read once by
// the program entry with readEnvironment, before any listener starts):
//   OVSRV_REQUEST_SECONDS   deadline of one request, from its first byte
//   OVSRV_MAX_CONNECTIONS   concurrent connections; at the cap the one that
//                           has waited longest without a whole request is
//                           cut for a newcomer (net/served_connections.h)
//   OVSRV_PENDING_BYTES     bytes of unfinished requests over all connections
// The connection cap is also kept below the descriptor limit (two a
// connection, and the reserve below). Read from
// any thread; set only before the listeners start (or by a test).
#include <cstddef>

struct pelkServerLimits {
    static constexpr int kDefaultRequestSeconds = 20;
    static constexpr int kDefaultMaxConnections = 256;
    static constexpr std::size_t kDefaultPendingBytes = 32u * 1024 * 1024;
    // Descriptors left to the exchange connections, files and the database.
    static constexpr int kReservedDescriptors = 64;

    int requestSeconds = kDefaultRequestSeconds;
    int maxConnections = kDefaultMaxConnections;
    std::size_t pendingBytes = kDefaultPendingBytes;

    static pelkServerLimits current();
    static void install(const pelkServerLimits& limits);
    // Reads the three settings; a value that is not a positive number is
    // refused with a line on standard error and its default kept. Then
    // lowers the connection cap below the descriptor limit. False when a
    // value was refused.
    static bool readEnvironment();
};
