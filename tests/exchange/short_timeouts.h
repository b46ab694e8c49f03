#pragma once
// A scoped cap on the exchange calls' socket time-outs, for a test that
// waits one out (a stalled or held reply): the wait then costs `seconds`
// instead of the call's own ten or fifteen.
#include "exchange/timeout_cap.h"

class ShortTimeouts {
public:
    explicit ShortTimeouts(int seconds) { ngTimeoutCap::setForTests(seconds); }
    ~ShortTimeouts() { ngTimeoutCap::setForTests(0); }
    ShortTimeouts(const ShortTimeouts&) = delete;
    ShortTimeouts& operator=(const ShortTimeouts&) = delete;
};
