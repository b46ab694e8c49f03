#pragma once
// The order rings' thread entries. Each detaches its thread, runs one run
// of its ring's sender unless a logout is under way (then the ring is not
// touched), traces an exception derived from std::exception at
// level 3 as "<entry name> <text>", and lowers the count of runs in flight
// (sender_runs.h) when it returns. The argument is not used; it is
// returned unchanged.
//
void* startPlaceBetsImmediate(void* argument);
void* startUpdateBetsImmediate(void* argument);
void* startCancelBetsImmediate(void* argument);

// Installs the three entries in the sender starter (sender_starter.h): from
// then on every queued request starts a sender thread.
void ovInstallOrderSenders();

// After a logout that left the session standing: starts again, per ring,
// the runs that returned untouched while it was under way, so no request
// they left queued waits for a run that never comes. The emptying of the
// rings forgets them.
void ovResumeOrderRuns();

namespace ovtrading {

// One run of a ring's sender: takes at most one batch of one market under
// the ring's sender lock, sends it through the order calls
// (trading/order_calls.h) with no lock held and delivers each outcome under
// the market's lock set. Call with no market lock held. Their contracts on
// locks and results are written at their definitions
// (order_senders_place.cpp, order_senders_update.cpp,
// order_senders_cancel.cpp).
void APIPlaceBetsImmediate();
void APIUpdateBetsImmediate();
void APICancelBetsImmediate();
// Drops every queued order request, keeping the indexes: each ring's sender
// lock, then its producer lock. Call with no market lock held.
void emptyOrderRings();

}  // namespace ovtrading
