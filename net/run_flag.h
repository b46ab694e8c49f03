#pragma once
#include <atomic>

// The server's run flag: 1 while the program runs; cleared by the signal
// handler on SIGINT/SIGTERM and by the stop commands, never set back. Every
// wait of the socket layer reads it, so it must stay lock-free (a signal
// handler writes it).
extern std::atomic<int> gIsRunningInd;
static_assert(std::atomic<int>::is_always_lock_free, "the run flag is written by a signal handler");

// Ignores SIGPIPE and SIGHUP for the whole process. Writes to a vanished peer
// (TLS writes in particular) then fail with EPIPE instead of ending the
// process. The program entry calls it before any socket is used.
void pelkIgnoreBrokenPipe();
