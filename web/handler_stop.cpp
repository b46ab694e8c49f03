/*
 * Sends the stop commands' pause and process end through two replaceable function pointers, kept
 * as atomics so that threads can load them without a lock.
 */
#include "web/handler_stop.h"

#include <atomic>

#include "net/process_end.h"
#include "net/socket.h"

namespace {

void pauseSeconds(int seconds) { PELKSocket::takeABreak(seconds, 0); }

std::atomic<void (*)(int)> gPause{pauseSeconds};
std::atomic<void (*)(int)> gEnd{pelkEndProcess};

}  // namespace

void ovReplaceHandlerStop(OVHandlerStop stop)
{
    gPause.store(stop.pause ? stop.pause : pauseSeconds);
    gEnd.store(stop.end ? stop.end : pelkEndProcess);
}

void ovHandlerPause(int seconds) { gPause.load()(seconds); }

void ovHandlerEnd(int status) { gEnd.load()(status); }
