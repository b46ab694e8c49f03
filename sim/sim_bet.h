#pragma once
// One simulated bet. Owned by its simulated market; every field is written
// under that market's mMarketMutex (simMarket), and read there or under
// mBetsMutex by code that only reads.
#include <cmath>
#include <ctime>
#include <string>

#include "market/sim_price_array.h"

class simBet {
public:
    // States, as the bet store and the views read them.
    static constexpr int kRefused = 1;
    static constexpr int kCancelled = 2;
    static constexpr int kMatched = 3;
    static constexpr int kUnmatched = 4;
    static constexpr int kPartlyMatched = 5;

    static constexpr int kBack = 0;
    static constexpr int kLay = 1;
    static constexpr int kLapse = 0;

    // Takes the next simulated bet id of the process.
    simBet();
    simBet(const simBet&) = delete;
    simBet& operator=(const simBet&) = delete;

    // What the exchange would take: a finite price on the ladder (1.01..1000)
    // and a finite stake above 0 (the browser's amounts come through atof).
    static bool validPrice(double price);
    static bool validStake(double size) { return std::isfinite(size) && size > 0; }

    bool isWaiting() const { return mStatus == kUnmatched || mStatus == kPartlyMatched; }
    // -1 for a back (towards higher prices, lower ladder indexes), +1 for a
    // lay: the way to prices better for the bet.
    int direction() const { return mSide == kBack ? -1 : 1; }

    // `amount` more of the remainder matched at the bet's own price: the
    // average moves, the state becomes matched once nothing remains, else
    // partly matched, and the first match is stamped.
    void match(double amount, time_t now);
    // The whole remainder matched at the bet's own price.
    void matchRemainder(time_t now);

    long long mBetId;
    long long mMarketId = 0;
    int mExchangeId = 0;
    std::string mSelectionKey;  // the live market's runner key
    double mPrice = 0;
    double mSize = 0;
    double mSizeMatched = 0;
    double mSizeRemaining = 0;  // mSize = matched + remaining while waiting
    double mSizeCancelled = 0;
    double mAveragePriceMatched = 0;
    int mStatus = kUnmatched;
    int mSide = kBack;
    int mPersistence = kLapse;  // 0 lapse, 1 persist, 2 market on close
    double mLastOppositeAmount = 0;
    time_t mPlacedTime = 0;
    time_t mMatchedTime = 0;
    simPriceArray mTradedVolumeSeen;  // the runner's traded amounts at the last look
    double mQueueAhead = 0;           // to trade at the bet's price before it fills
};
