#pragma once
// One entry of a services table that a higher layer installs at start-up:
// a function pointer in an atomic slot, read from any thread.
//
// A slot starts on its "missing" stub (ovMissingEntry): an entry that
// nobody installed is a fault of the program's start-up, so in debug
// builds its call names the entry on stderr and aborts; release builds give
// the entry's absent answer. A program that has no such layer says so by
// installing null, which installs the absent answer itself, silently.
#include <atomic>
#include <cstddef>
#include <utility>

// Stores `entry` in `slot`, or `absent` (the answer while nothing above is
// there) when `entry` is null.
template <typename Entry>
void ovInstallServiceEntry(std::atomic<Entry>& slot, Entry entry, Entry absent)
{
    slot.store(entry != nullptr ? entry : absent);
}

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
//   std::atomic<Read> gRead{ovMissingEntry<"simWalletServices::read", readNothing>};
template <ovEntryName Name, auto Absent>
inline constexpr auto ovMissingEntry = &ovMissingStub<Name, Absent>::call;
