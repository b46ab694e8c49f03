#pragma once
// A command handed from a connection thread to the base thread, which runs
// such commands one at a time in hand-over order. The request object carries
// one; it must stay alive until `done` is set.
#include <atomic>
#include <functional>

struct OVBaseHandOff {
    std::function<void()> command;
    // Set by the base thread once it no longer touches this record: after
    // the command ran (or threw), or unrun when the loop stopped first.
    std::atomic<bool> done{false};
    std::atomic<bool> ran{false};  // the command was started

    // Waits until done. Polls: a notify after setting the flag would touch
    // a record its owner may already have freed.
    void waitDone() const;
};

// How long the base thread sleeps while nothing is handed over, and how
// often a connection looks whether its hand-off is done, in microseconds.
// The server keeps the defaults; the dispatch fuzz target shortens them,
// as each hand-off would otherwise cost it up to both waits.
struct OVBaseHandOffPolls {
    static inline std::atomic<int> idleWaitUs{54'000};
    static inline std::atomic<int> donePollUs{100'000};
};
