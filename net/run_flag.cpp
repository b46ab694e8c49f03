/*
 * Defines the run flag, initially 1, and sets SIGPIPE and SIGHUP to be ignored process-wide.
 */
#include "net/run_flag.h"

#include <csignal>

std::atomic<int> gIsRunningInd{1};

void pelkIgnoreBrokenPipe()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGHUP, &ignore, nullptr);
}
