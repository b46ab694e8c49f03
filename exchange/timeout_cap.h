#pragma once
// The cap on the exchange calls' socket time-outs. The product never sets
// one: each call waits the seconds betfair_ng.h gives it. A test that waits
// out a stalled or held reply sets a short cap so that the wait costs
// seconds, not tens of them. Safe from any thread; a call reads the cap
// when its request starts.
class ngTimeoutCap {
public:
    // `seconds`, or the cap when one is set and lower.
    static int apply(int seconds);
    // 0 lifts the cap.
    static void setForTests(int seconds);
};
