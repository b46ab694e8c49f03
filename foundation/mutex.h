#pragma once
// The re-entrant lock of the whole server. A thread that holds it may take
// it again and must release it as many times; an unlock by a thread that
// holds nothing is ignored. Locks are taken and released explicitly and may
// be held across calls; release on every path, error returns included: a
// thread that ends while holding a lock leaves it held for ever.
#include <pthread.h>

#include <array>
#include <cstdint>
#include <vector>

class PELKBaseMutex {
public:
    PELKBaseMutex();
    ~PELKBaseMutex();  // only when no thread holds or waits for the lock

    // A copy is a new, unlocked lock; assignment leaves the target's lock
    // and depths as they were. Owners copied or assigned whole thus never
    // carry lock state along.
    PELKBaseMutex(const PELKBaseMutex&);
    PELKBaseMutex& operator=(const PELKBaseMutex&);

    // The tag names the caller for diagnostics; it may be null.
    void lock(const char* tag = nullptr);
    void unlock(const char* tag = nullptr);
    // Takes the lock only when no thread holds it or waits for it, the
    // caller included (a holder's nested take fails too); never waits. True
    // when taken: release it with unlock.
    bool tryLock(const char* tag = nullptr);

    // How many times the calling thread holds this lock (0: not at all).
    int heldDepth() const;

    // Process-wide locks, created on first use and never destroyed.
    static PELKBaseMutex* instance();   // taken by every PELKMutex
    static PELKBaseMutex* tinstance();  // the legacy call-rate table
    static PELKBaseMutex* coninstance();
    static PELKBaseMutex* uinstance();

private:
    // Thread -> depth. A thread has an entry from its first lock request
    // (also while it waits) until its depth falls back to 0. A few entries
    // live in the object itself, the rest (many waiters at once) in a list
    // that keeps its room: taking the lock allocates nothing once warm.
    class Owners {
    public:
        struct Entry {
            int64_t thread;
            int32_t depth;
        };
        const Entry* find(int64_t thread) const;
        Entry* find(int64_t thread)
        {
            return const_cast<Entry*>(static_cast<const Owners&>(*this).find(thread));
        }
        Entry& add(int64_t thread);  // depth 1; the thread has no entry
        void erase(Entry& entry);
        bool empty() const { return mInlineCount == 0; }

    private:
        static constexpr uint32_t kInline = 4;
        std::array<Entry, kInline> mInline{};
        uint32_t mInlineCount = 0;
        std::vector<Entry> mOverflow;  // used only while mInline is full
    };

    pthread_mutex_t mMain;  // held exactly while a thread holds this lock
    // Guards mOwners only; never held while waiting for mMain.
    mutable pthread_mutex_t mGuard;
    Owners mOwners;
};

// Empty lock objects that all take PELKBaseMutex::instance(): every
// PELKMutex in the program is the same lock, so nesting two of them nests
// on one lock rather than deadlocking.
class PELKMutex {
public:
    void lock();
    void unlock();
};

class PELKRecursiveMutex {
public:
    void lock();
    void unlock();
};
