#pragma once
// The training wallet as the simulator reaches it: the application keeps
// the wallet (stored in its settings) and installs these entries when it
// starts; the simulator needs no link to it. Called before it is installed,
// an entry aborts debug builds (foundation/service_entry.h); installed null,
// the wallet reads 0 and cannot be stored.
//
// Entries are installed and read from any thread; each is one atomic word.
// They run on the caller's thread under simulator::mWalletMutex and take
// the settings store's locks.
#include <cmath>
#include <string>

// Money is compared and kept in whole cents: 10 x (1.10 - 1) is 1.00, not
// 1.0000000000000009, so a change that leaves exactly 0 is not refused.
// From 4 x 10^16 on a double holds no cent: such an amount is kept as it is,
// never cut down to that range; simCents holds it there, so that the sum of
// two never overflows. NaN is 0.
inline constexpr double kSimCentsRange = 4e16;
inline long long simCents(double amount)
{
    constexpr double kMost = kSimCentsRange * 100;
    const double cents = amount * 100;
    if (std::isnan(cents))
        return 0;
    return std::llround(cents > kMost ? kMost : cents < -kMost ? -kMost : cents);
}
inline double simFromCents(long long cents) { return static_cast<double>(cents) / 100; }
// The amount to the cent, or as it is from the range on.
inline double simToCents(double amount)
{
    if (std::isnan(amount))
        return 0;
    return std::fabs(amount) < kSimCentsRange ? simFromCents(simCents(amount)) : amount;
}
// The wallet after adding `amount`: in whole cents within the range.
inline double simWalletSum(double wallet, double amount)
{
    if (std::fabs(wallet) < kSimCentsRange && std::fabs(amount) < kSimCentsRange)
        return simFromCents(simCents(wallet) + simCents(amount));
    return simToCents(wallet) + simToCents(amount);
}

struct simWalletServices {
    // The wallet in use (the unsaved one while a save is outstanding).
    using Read = double (*)();
    // Stores the amount, then keeps it; false, nothing changed, when it
    // could not be stored.
    using Store = bool (*)(double amount);
    // Keeps the amount in use without storing it.
    using Keep = void (*)(double amount);
    // Why the calling thread's last save failed, as the user reads it.
    using SaveFailure = std::string (*)();

    static void install(Read read, Store store, Keep keep, SaveFailure failure);
    // The absent answers where nothing is installed yet, in either order
    // with install (market/market_services.h).
    static void installAbsenceWhereMissing();

    static double read();
    static bool store(double amount);
    static void keep(double amount);
    static std::string saveFailure();
};
