#pragma once
// A fixed ring of entries handed from producers to one consumer: the
// base-thread hand-off ring and the three order rings.
//
// Contracts:
// - Every operation takes the ring's lock, a lock of the ring's owner that
//   the ring is given at construction; it is re-entrant, so a sender
//   that holds it for its whole run may call the ring freely.
// - Equal read and write indexes mean empty or full; the count tells them
//   apart, so every slot is usable. Ask isEmpty(), never compare indexes.
// - A slot that holds an entry is never overwritten: a put on a full ring
//   stores nothing and says so; the producer decides whether to wait.
// - emptySlots() drops every entry: the ring is empty afterwards (a ring
//   still counting emptied slots would pass for one holding orders). A
//   consumer between a look and its take must hold off the emptying (the
//   senders' send lock).
// - Entry is a pointer-like type whose default value is "no entry".
#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

#include "foundation/mutex.h"

template <typename Entry, std::size_t Slots>
class OVRing {
    static_assert(Slots > 0);

public:
    static constexpr std::size_t kSlots = Slots;

    explicit OVRing(PELKBaseMutex& lock)
        : mLock(lock)
    {
    }
    OVRing(const OVRing&) = delete;
    OVRing& operator=(const OVRing&) = delete;

    // Stores the entry at the write index and advances it. False, storing
    // nothing, when the ring is full or the entry is empty.
    bool put(Entry entry)
    {
        if (!entry)
            return false;
        std::lock_guard<PELKBaseMutex> hold(mLock);
        if (mCount == Slots)
            return false;
        mSlots[mWrite] = std::move(entry);
        mWrite = next(mWrite);
        ++mCount;
        return true;
    }

    // Serves the slot at the read index: moves its entry into `out` (an
    // empty entry for an emptied slot), empties the slot and advances.
    // False, leaving `out` alone, when the ring is empty.
    bool take(Entry& out)
    {
        std::lock_guard<PELKBaseMutex> hold(mLock);
        if (mCount == 0)
            return false;
        out = std::exchange(mSlots[mRead], Entry{});
        mRead = next(mRead);
        --mCount;
        return true;
    }

    // Copies the entry at the read index into `out` (an empty entry for an
    // emptied slot), leaving it queued. False, leaving `out` alone, when the
    // ring is empty. A consumer that looks before it takes keeps the slot
    // its own between the two by a lock of its own (the senders' send lock).
    bool peek(Entry& out) const
    {
        std::lock_guard<PELKBaseMutex> hold(mLock);
        if (mCount == 0)
            return false;
        out = mSlots[mRead];
        return true;
    }

    // Drops every entry and empties the ring (a new session's rings); the
    // next entry goes at the write index.
    void emptySlots()
    {
        std::lock_guard<PELKBaseMutex> hold(mLock);
        for (Entry& slot : mSlots)
            slot = Entry{};
        mRead = mWrite;
        mCount = 0;
    }

    bool isEmpty() const { return size() == 0; }
    bool isFull() const { return size() == Slots; }
    std::size_t size() const
    {
        std::lock_guard<PELKBaseMutex> hold(mLock);
        return mCount;
    }
    std::size_t readIndex() const
    {
        std::lock_guard<PELKBaseMutex> hold(mLock);
        return mRead;
    }
    std::size_t writeIndex() const
    {
        std::lock_guard<PELKBaseMutex> hold(mLock);
        return mWrite;
    }

    PELKBaseMutex& lock() const { return mLock; }

private:
    static std::size_t next(std::size_t index) { return index + 1 == Slots ? 0 : index + 1; }

    PELKBaseMutex& mLock;
    std::array<Entry, Slots> mSlots{};
    std::size_t mRead = 0;
    std::size_t mWrite = 0;
    std::size_t mCount = 0;  // slots between read and write
};
