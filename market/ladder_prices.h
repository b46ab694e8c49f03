#pragma once
// The exchange's price ladder: the 350 decimal odds it accepts, from 1000
// (index 0) down to 1.01 (index 349). Prices fall as the index rises; every
// place where steps matter counts in these indexes.
//
// Instances hold no state of their own and never change: any thread may use
// any instance without a lock. The one-entry look-up cache of getIndex is
// kept per thread, so a caller always gets the index that belongs to its
// own price whatever other threads look up.

inline constexpr int kLadderSteps = 350;
inline constexpr int kLadderLowestIndex = kLadderSteps - 1;  // 1.01, also the "invalid" mark

// The two ends of the ladder.
inline constexpr double kTopPrice = 1000;
inline constexpr double kBottomPrice = 1.01;

// The 350 prices, highest first, followed by 0.0 as terminator. Each is the
// double nearest to its decimal text.
extern const double lPrices[kLadderSteps + 1];

class ladderPrices {
public:
    ladderPrices() = default;

    // The process-wide ladder shared by the data model, the views and the
    // simulator; created on first use and never destroyed.
    static const ladderPrices& shared();

    // The index of a price: a price on a tick or at most 0.005 below it gives
    // that tick, any other price the tick below it; prices at or below 1.01,
    // above 1000 or NaN give 349. With useCache the thread's last cached
    // look-up is answered without a search and refreshed afterwards (a price
    // above 1000 leaves it untouched).
    int getIndex(double price, bool useCache) const;

    // The table price at an index; callers pass 0..349 only.
    const double* getOdds(int index) const { return &lPrices[index]; }

    // The step from an on-tick price down to the next lower tick; a band's
    // upper end takes the step of the band below it.
    double tickSize(const double& price) const;

    // The price `ticks` steps away (towards higher prices when up is
    // non-zero), clamped to the ladder; 0.0 when the move ends where it began.
    double betNudge(double price, int up, int ticks) const;

    // The tick the price belongs to, or 349 when it is not within 0.15 of
    // its tick (and for everything getIndex maps to 349). Only 349 means
    // invalid.
    int isValidPrice(double price) const;

    // An index moved off the ladder, brought back to 0..349.
    static int clampIndex(long index)
    {
        return index < 0                    ? 0
               : index > kLadderLowestIndex ? kLadderLowestIndex
                                            : static_cast<int>(index);
    }
};
