#pragma once
// The simulator's view of one runner of a simulated market, held by value
// in the market's runner map and guarded by its mMarketMutex (the profit
// figures by its mPositionMutex too).
#include <array>

#include "market/sim_price_array.h"

class simRunner {
public:
    static constexpr int kToLay = 0;   // mAvailable: the amounts available to lay
    static constexpr int kToBack = 1;  // ... and to back

    // The profit figures only; flags and arrays stay.
    void clear()
    {
        mProfitIfWins = 0;
        mProfitIfLoses = 0;
    }

    double mProfitIfWins = 0;   // all live bets of the market if this runner wins
    double mProfitIfLoses = 0;  // this runner's own live bets if it loses
    bool mRemovalHandled = false;
    double mWinShare = 0;  // at settlement: the part of a winning stake its bets win
    bool mActive = false;  // carries bets: refreshed from the live runner
    simPriceArray mTradedVolume;
    // A bet of side s takes mAvailable[1 - s] and queues behind mAvailable[s].
    std::array<simPriceArray, 2> mAvailable;
    // [0] the waiting remainders of lay bets, [1] of back bets, per price.
    std::array<simPriceArray, 2> mOwnUnmatched;
    // Per bet side: what one status pass has filled so far from the volume
    // at each price, so that an amount fills the user's bets once in all.
    std::array<simPriceArray, 2> mFilledThisPass;
};
