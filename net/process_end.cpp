/*
 * Ends the process through two replaceable function pointers, kept in atomics so that any thread
 * may load them.
 */
#include "net/process_end.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<pelkProcessEndHook> gEndHook{nullptr};
std::atomic<pelkProcessEnding> gEnding{nullptr};

}  // namespace

void pelkSetProcessEndHook(pelkProcessEndHook hook) { gEndHook.store(hook); }

void pelkReplaceProcessEnd(pelkProcessEnding ending) { gEnding.store(ending); }

void pelkEndProcess(int status)
{
    if (const pelkProcessEnding ending = gEnding.load()) {
        ending(status);
        return;
    }
    if (const pelkProcessEndHook hook = gEndHook.load())
        hook();
    // _exit does not flush stdio buffers, so both streams are flushed here, after the hook, to
    // include its output.
    std::fflush(stdout);
    std::fflush(stderr);
    // Trace lines are flushed whole as they are written: nothing is pending.
    ::_exit(status);
}
