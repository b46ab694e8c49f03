#pragma once
// The training wallet as the simulator reaches it: the application keeps
// the wallet (stored in its settings) and installs these entries when it
// starts; the simulator needs no link to it. Until installed the wallet
// reads 0 and cannot be stored.
//
// Entries are installed and read from any thread; each is one atomic word.
// They run on the caller's thread under simulator::mWalletMutex and take
// the settings store's locks.
#include <cmath>
#include <string>

// Money is compared and kept in whole cents: 10 x (1.10 - 1) is 1.00, not
// 1.0000000000000009, so a change that leaves exactly 0 is not refused.
// Amounts past 4 x 10^16 (beyond a double's cents anyway) are held there,
// so that the sum of two never overflows; NaN is 0.
inline long long simCents(double amount)
{
    constexpr double kMost = 4e18;  // cents
    const double cents = amount * 100;
    if (std::isnan(cents))
        return 0;
    return std::llround(cents > kMost ? kMost : cents < -kMost ? -kMost : cents);
}
inline double simFromCents(long long cents) { return static_cast<double>(cents) / 100; }
inline double simToCents(double amount) { return simFromCents(simCents(amount)); }
// The wallet after adding `amount`, in whole cents; past the range above
// (where a double holds no cent anyway) the plain sum, so that a wallet that
// large is never cut down to the range by a change.
inline double simWalletSum(double wallet, double amount)
{
    constexpr double kMost = 4e16;
    if (std::fabs(wallet) < kMost && std::fabs(amount) < kMost)
        return simFromCents(simCents(wallet) + simCents(amount));
    return wallet + amount;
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

    static double read();
    static bool store(double amount);
    static void keep(double amount);
    static std::string saveFailure();
};
