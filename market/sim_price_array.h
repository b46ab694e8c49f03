#pragma once
// Simulated amounts of one runner side: one slot per price-ladder index
// (0 is 1000, 349 is 1.01). Guarded by whoever owns the array: the live
// market's lock for a runner's arrays, the simulated market's lock for the
// simulator's own.
#include <array>

#include "market/ladder_prices.h"

class simPriceArray {
public:
    simPriceArray() { clear(); }

    void clear() { mAmounts.fill(0.0); }

    // Callers keep the index within 0..349.
    double& operator[](int index) { return mAmounts[index]; }
    const double& operator[](int index) const { return mAmounts[index]; }

    // The slot of the price's ladder index (the cached look-up of the
    // shared ladder; prices off the ladder fall on 349).
    double& operator[](double price) { return mAmounts[getIndex(price)]; }
    const double& operator[](double price) const { return mAmounts[getIndex(price)]; }

    static int getIndex(double price);
    static double priceFromIndex(int index);  // the ladder price of an index

private:
    std::array<double, kLadderSteps> mAmounts;
};
