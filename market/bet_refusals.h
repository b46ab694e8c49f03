#pragma once
// The recent refusals of a market's bets: the text the exchange (or the
// simulator) gave when it refused a bet, kept so the bets view can show it
// for a while after the refusal. A bet a tool places on its own (a stop's
// closing bet) has no click to answer: this is the only place its refusal
// reaches the user.
//
// Locks: one lock of its own, taken last and held for no call out, so a
// refusal may be noted from any thread with any market or store lock held.
#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "foundation/mutex.h"

struct pelkBetRefusal {
    std::string selectionId;  // the runner key
    long long betId = 0;      // the bet concerned, 0 for a new bet
    std::string text;
    time_t time = 0;
};

class pelkBetRefusals {
public:
    static constexpr std::size_t kKept = 8;
    static constexpr time_t kShownSeconds = 60;

    // Keeps the refusal (the oldest goes beyond kKept) and traces it.
    void note(const std::string& selectionId, long long betId, const std::string& text);
    // The refusals of the last kShownSeconds before `now`, oldest first.
    std::vector<pelkBetRefusal> recent(time_t now) const;
    // The text of the runner's newest refusal among recent(now), if any;
    // the clock is read only when the runner has one kept.
    std::optional<std::string> newestFor(const std::string& selectionId) const;

private:
    mutable PELKBaseMutex mLock;
    std::deque<pelkBetRefusal> mRefusals;
    // Whether any refusal was ever kept (they are only replaced): the
    // ladders of a market without one need not take the lock.
    std::atomic<bool> mAny{false};
};
