#pragma once
// The front end's price ladders. A pelkLadder remembers, per ladder price,
// what the last reply wrote, so that the next incremental reply writes only
// the cells that changed; the scratch pad gathers the current values of one
// ladder before they are compared. Ladders live in their market and are
// guarded by its lock; the one shared scratch pad is used by one ladder
// reply at a time (the application serialises ladder requests).
#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "market/ladder_prices.h"
#include "market/observable.h"

// One ladder price. 0.001 in a profit-or-loss cell means "no value": it can
// never equal a real amount of money, so the first real value is written.
struct pelkLadderRow {
    static constexpr double kNoValue = 0.001;

    bool backPlaced = false;  // a back bet was placed here by a trading operation
    bool layPlaced = false;
    bool backUnmatchedFlag = false;  // the user has unmatched back money here
    bool layUnmatchedFlag = false;
    bool inProgress = false;     // an instruction here awaits the exchange
    int64_t tradedHundreds = 0;  // traded amount in whole hundreds
    double tradedAmount = 0;
    uint8_t volumeGraph = 0;  // volume bar length, 0..85
    double layProfitOrLoss = kNoValue;
    double layMoney = 0;          // available to back at this price
    double betLayUnmatched = 0;   // the user's unmatched lay amount
    double backMoney = 0;         // available to lay at this price
    double betBackUnmatched = 0;  // the user's unmatched back amount
    double backProfitOrLoss = kNoValue;
    double backStopLoss = 0;  // stop-loss amounts triggering here
    double layStopLoss = 0;

    void clear() { *this = pelkLadderRow(); }

    // A bet was placed at this price on one side: marks that side's bet and
    // stop-loss cells so the next incremental reply writes them again.
    void invalidateSide(bool back);
};

using pelkLadderRows = std::array<pelkLadderRow, kLadderSteps>;

// 350 rows that note each row handed out for writing, so that clearing
// resets only those: a reply writes a few windows of rows, not all 350.
class pelkTouchedLadderRows {
public:
    // Callers pass 0..349.
    pelkLadderRow& operator[](size_t index)
    {
        if (!mTouched.test(index)) {
            mTouched.set(index);
            mTouchedRows[mTouchedCount++] = static_cast<uint16_t>(index);
        }
        return mRows[index];
    }
    const pelkLadderRow& operator[](size_t index) const { return mRows[index]; }
    const pelkLadderRow* begin() const { return mRows.data(); }
    const pelkLadderRow* end() const { return mRows.data() + mRows.size(); }

    // Every row back to its defaults.
    void clear();

private:
    pelkLadderRows mRows;
    std::bitset<kLadderSteps> mTouched;
    std::array<uint16_t, kLadderSteps> mTouchedRows{};  // the set bits of mTouched
    size_t mTouchedCount = 0;
};

// One ladder of a market; row i belongs to ladder price i. The slot is free
// while selectionId is empty.
class pelkLadder {
public:
    PELK_OBSERVABLE(std::string, selectionId)
    PELK_OBSERVABLE(std::string, name)
    PELK_OBSERVABLE(std::string, silk)
    PELK_OBSERVABLE(double, ltp)
    PELK_OBSERVABLE(std::string, backPercent)
    PELK_OBSERVABLE(std::string, layPercent)
    PELK_OBSERVABLE(double, hedgedProfitLoss)
    PELK_OBSERVABLE(double, hedgedBetValue)
    PELK_OBSERVABLE(double, profitOrLoss)
    PELK_OBSERVABLE(double, totalMatched)
    PELK_OBSERVABLE(double, netValue)
    PELK_OBSERVABLE(std::string, netColor)
    PELK_OBSERVABLE(std::string, hedgeBackOrLay)
    PELK_OBSERVABLE(bool, plIsVisible)

    double ltpAmount = 0;  // half the amount newly traded at the last traded price
    int ltpCountdown = kLtpCountdownStart;
    std::string matchedBetsSent;
    std::string unmatchedBetsSent;
    // The unmatched totals the ladder's bets list last sent.
    double sentTotalUnmatchedBack = 0;
    double sentTotalUnmatchedLay = 0;
    // The views' bet lists the two sent texts were written from: their
    // change count (process-wide, never reused; 0: unknown) and runner.
    uint64_t betsSentAt = 0;
    std::string betsSentFor;
    pelkTouchedLadderRows rows;

    static constexpr int kLtpCountdownStart = 2;

    // Resets every row and the countdown and empties hedgeBackOrLay without
    // raising its flag; the other header fields keep their values.
    void clear();

    // Puts a runner on this slot: its key, name and silk, bets texts that no
    // real text equals (so the first ones are written), cleared rows.
    void putRunner(const std::string& runnerKey, const std::string& runnerName,
                   const std::string& silkUrl);

    // Frees the slot without raising the key's flag.
    void takeRunnerOff() { selectionId.store(std::string()); }
    bool isFree() const { return selectionId.peek().empty(); }
};

// The shared working set of one ladder reply, addressed by price or index.
// It notes every row it hands out, so that clearing resets only those: a
// reply fills a few windows of rows, not all 350.
class pelkLadderScratchPad {
public:
    // The row of the price's ladder index (cached look-up on the shared
    // ladder); every price maps to a row, prices above 1000 to row 349.
    pelkLadderRow& operator[](double price);
    // Callers pass 0..349.
    pelkLadderRow& operator[](int index) { return mRows[static_cast<size_t>(index)]; }

    // Every row back to its defaults.
    void clear() { mRows.clear(); }

private:
    pelkTouchedLadderRows mRows;
};

// Lives for the whole process; one user at a time. The ladder views build
// on pads of their threads' own, so polls of different markets never wait
// for one pad.
extern pelkLadderScratchPad& gLadderSP;
