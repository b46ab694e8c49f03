#pragma once
// A bet in progress: the link between a bet instruction and the exchange
// bet it becomes. Every bet instruction embeds one (the instruction owns
// it); entries made by the store itself are ownedByStore and deleted when
// the store is cleared. An entry in a store's in-progress list is read and
// written under that store's locks.
#include <cstdint>
#include <ctime>
#include <string>

// Builds an instruction, or its in-progress entry, that takes no number:
// the exchange client's stand-ins, which carry a batch's reports for an
// instruction and are never shown, stored nor counted, so the numbers the
// user sees run on as if they had not been made.
struct pelkUnnumbered {
    explicit pelkUnnumbered() = default;
};

class pelkBetsInProgress {
public:
    static constexpr int kValidMarker = 12717;

    // Takes the next process-wide in-progress number (the first is 1).
    explicit pelkBetsInProgress(bool ownedByStore);
    // No number (0): the entry of an instruction that stands in for
    // another in a batch, which is never shown (see pelkUnnumbered).
    explicit pelkBetsInProgress(pelkUnnumbered);

    // The bet id text once the bet is known, else "L0" and the in-progress
    // number (entry 12 gives "L012").
    std::string getKey() const;

    int marker = kValidMarker;
    int inProgressId = 0;
    long long betId = 0;          // the exchange bet, once known
    long long expectedBetId = 0;  // a bet known in advance (the one acted on)
    long long linkedBetId = 0;    // the bet found for the entry
    time_t deadline = 0;          // shown as in progress until then
    // A placement of unknown outcome: the entry outlives its deadline until
    // a book asked for after this (pelkClock's monotonic milliseconds) was
    // applied, as only such a book shows whether the bet stands. 0: none.
    int64_t evidenceAfterMs = 0;
    double price = 0;
    double size = 0;
    double pendingPrice = 0;  // the order in flight: its price ...
    double pendingSize = 0;   // ... and size
    std::string selectionId;
    int betType = 0;           // 0 back, 1 lay
    int locked = 0;            // persistence
    double requestedSize = 0;  // the stake asked for, maybe below the minimum
    bool active = false;       // sent: may be linked to a bet
    bool ownedByStore = false;
    // Left by a cancel-all for a placement of unknown outcome: the bet
    // found for it is cancelled and the entry goes.
    bool cancelOnLink = false;
};
