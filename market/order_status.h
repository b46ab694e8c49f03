#pragma once
// The status of a bet instruction's place, update or cancel request: the
// trading engine queues it, the exchange client (or the simulator) settles
// it. Only `done` is a success; every other settled value is a failure of
// its own kind.
#include <iosfwd>

enum class pelkOrderStatus : int {
    none = 0,           // nothing asked yet
    queued = 2,         // asked; also: the outcome is not known
    done = 3,           // the exchange did it
    failed = 4,         // refused, or could not be asked
    duplicate = 6,      // an update dropped: the batch held one for the same bet
    cancelledOnly = 8,  // a replacement whose cancel part alone went through
    // Certainly not sent: the call could not go (logged out, no free
    // request), so nothing reached the exchange. Unlike `queued`, no outcome
    // is pending.
    notSent = 9,
};

// The name and number ("done (3)"): test failures and traces.
std::ostream& operator<<(std::ostream& out, pelkOrderStatus status);
