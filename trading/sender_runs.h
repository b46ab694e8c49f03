#pragma once
// The sender runs in flight: raised by the default starter before it starts
// a sender thread, lowered when the run's thread entry returns (or the
// thread could not be started). Tests, benchmarks and the end-to-end
// harness wait on it until every run, those started by runs included, is
// over. A run a test starts otherwise (a held run, a direct call of a
// sender) is not counted.
#include <chrono>

namespace OVSenderRuns {

void begin();  // before a counted run's thread is started
void end();    // when that run returns, or its thread did not start

// Runs in flight now, and the most at once since the last resetPeak().
int inFlight();
int peak();
void resetPeak();

// Waits (monotonic clock) until no run is in flight; false when `timeout`
// passed first.
bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace OVSenderRuns
