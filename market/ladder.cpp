/*
 * Returns ladder rows and slots to known states, so that comparing them with current values yields
 * the cells to write, and finds the scratch row of a price.
 */
#include "market/ladder.h"

// Never destroyed: detached threads may build a ladder while the process
// ends.
pelkLadderScratchPad& gLadderSP = *new pelkLadderScratchPad();

void pelkLadderRow::invalidateSide(bool back)
{
    // A remembered 0 would equal a current amount of 0 and the cell would be skipped; -1 differs
    // from it.
    constexpr double kForceWrite = -1.0;
    if (back) {
        betBackUnmatched = kForceWrite;
        backStopLoss = kForceWrite;
        backUnmatchedFlag = true;
        backPlaced = true;
    } else {
        betLayUnmatched = kForceWrite;
        layStopLoss = kForceWrite;
        layUnmatchedFlag = true;
        layPlaced = true;
    }
}

void pelkLadder::clear()
{
    rows.clear();
    hedgeBackOrLay.store(std::string());
    ltpCountdown = kLtpCountdownStart;
}

void pelkLadder::putRunner(const std::string& runnerKey, const std::string& runnerName,
                           const std::string& silkUrl)
{
    set_selectionId(runnerKey);
    set_name(runnerName);
    set_silk(silkUrl);
    matchedBetsSent.assign(1, ' ');  // not = " ": GCC 12 warns falsely (-Wrestrict) on that form
    unmatchedBetsSent.assign(1, ' ');
    betsSentAt = 0;
    clear();
}

pelkLadderRow& pelkLadderScratchPad::operator[](double price)
{
    // getIndex returns an int, which selects the index overload rather than calling this one
    // again.
    return (*this)[ladderPrices::shared().getIndex(price, true)];
}

void pelkTouchedLadderRows::clear()
{
    for (size_t k = 0; k < mTouchedCount; ++k)
        mRows[mTouchedRows[k]] = pelkLadderRow();
    // Count and bits must be reset together: a bit left set would keep its row off the list at the
    // next write, and the following clear would miss it.
    mTouchedCount = 0;
    mTouched.reset();
}
