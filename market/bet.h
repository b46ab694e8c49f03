#pragma once
// One exchange bet of the user as a market's bet store holds it. Bets live
// in their store and are read and written under its bets lock.
//
// The class over its source files:
//   bet.cpp        keys, bet ids from text, display rules
//   bet_trace.cpp  the field-by-field trace of one bet
#include <atomic>
#include <ctime>
#include <string>

// Display allowances for bets at exactly 1000 (back) and 1.01 (lay): the
// exchange client adds one for every placement there, isOK2Display takes
// one for every such bet it decides to show. Each change is one atomic step.
extern std::atomic<int> gBetAtMax;
extern std::atomic<int> gBetAtMin;

class pelkBet {
public:
    static constexpr int kOwnBetMark = 100;  // apiCalls of a bet known to be the user's

    int apiCalls = 0;
    bool returnedByGetMUBets = true;
    int toolLink = 0;  // in-progress id of the linked instruction, 0: none
    int betType = 0;   // 0 back, 1 lay
    double price = 0;
    double placedPrice = 0;  // the price asked for at placement
    double size = 0;
    int locked = 0;  // persistence: 0 lapse, 1 persist, 2 market on close
    long long marketId = 0;
    int exchangeId = 0;
    int matchCount = 0;
    bool placed = false;
    double matchedValue = 0;  // sum of matched size x price
    bool refreshed = true;
    long long betId = 0;
    double averagePriceMatched = 0;
    int status = 0;  // 2 void, 3 matched, 4 unmatched, 5 partly matched, 7 settled
    int orderStatus = 0;
    time_t placedDate = 0;
    time_t matchedDate = 0;  // first match
    double matchedSize = 0;
    double unmatchedSize = 0;
    std::string selectionId;  // runner key
    double winAmount = 0;
    double profitIfWin = 0;
    double profitIfLose = 0;
    double exposure = 0;  // the settled bet's liability (settled positions)

    double settledProfit = 0;  // from the settled order; with settledResult
    double settledResult = 0;
    std::string getKey() const;
    long long stringToBetId(const std::string& text);  // sets and returns betId

    // Whether the views show the bet. Bets for the minimum stake at exactly
    // 1000 (back) or 1.01 (lay) are the auxiliary bets of small-stake
    // placements unless an allowance says the user placed one there: such
    // a bet is shown only by taking an allowance, and stays shown.
    bool isOK2Display();

    // At trace levels above 2: a heading line naming the caller, then one
    // line per field (isOK2Display included, which may take an allowance).
    void trace(const std::string& caller);
};

// True when the absolute amounts differ by less than 0.01.
bool looseCompare(double a, double b);
