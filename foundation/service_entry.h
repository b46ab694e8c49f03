#pragma once
// One entry of a services table that a higher layer installs at start-up:
// a function pointer in an atomic slot, read from any thread.
//
// A slot starts on its "missing" stub: an entry that nobody installed is a
// fault of the program's start-up, so in debug builds its call names the
// entry on stderr and aborts; release builds give the entry's absent
// answer. A program that has no such layer says so by installing null,
// which installs the absent answer, silently.
#include <atomic>
#include <cstddef>
#include <utility>

// A call to an entry that was never installed: in debug builds writes
// "`entry` was never installed" to stderr and aborts; returns in release.
void ovServiceMissing(const char* entry);

// An entry's name as a template argument.
template <std::size_t N>
struct ovEntryName {
    char chars[N]{};
    constexpr ovEntryName(const char (&name)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = name[i];
    }
};

template <ovEntryName Name, auto Absent>
struct ovMissingStub;

template <ovEntryName Name, typename Result, typename... Args, Result (*Absent)(Args...)>
struct ovMissingStub<Name, Absent> {
    static Result call(Args... args)
    {
        ovServiceMissing(Name.chars);
        return Absent(std::forward<Args>(args)...);
    }
};

// The stub a slot starts on: reports the call, then answers as `Absent`.
template <ovEntryName Name, auto Absent>
inline constexpr auto ovMissingEntry = &ovMissingStub<Name, Absent>::call;

// The slot of entry `Name`, whose absent answer is `Absent`:
//   constinit ovServiceSlot<"simWalletServices::read", readNothing> gRead;
template <ovEntryName Name, auto Absent>
class ovServiceSlot {
public:
    using Entry = decltype(Absent);

    // `entry`, or the absent answer for null.
    void install(Entry entry) { mEntry.store(entry != nullptr ? entry : Absent); }
    // The absent answer, unless an entry is installed already: a program
    // that may or may not link the layer above says "absent unless there".
    void installAbsenceIfMissing()
    {
        Entry missing = ovMissingEntry<Name, Absent>;
        mEntry.compare_exchange_strong(missing, Absent);
    }
    Entry load() const { return mEntry.load(); }

private:
    std::atomic<Entry> mEntry{ovMissingEntry<Name, Absent>};
};
