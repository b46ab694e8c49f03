#pragma once
// The formatted text of ladder rows, kept by the values it was written
// from: a row whose values equal the kept ones appends the kept text and
// formats nothing. Nothing is keyed on a version or a flag: the writer
// works out every value on each poll, so the text is always that of the
// market now. Under OV_VIEW_MEMO_CHECK every hit formats again and aborts
// when the texts differ.
//
// Locks: a market's memo lives in the market (ladderTextMemo) and is used
// under its lock.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market/ladder_prices.h"
#include "views/exact_double.h"

class pelkMarket;

inline constexpr int kMemoSlots = 7;  // the market's ladders: six slots and the event view's

// Everything one row's text shows; the values of cells not written stay
// at their defaults, so they never spoil a match.
struct OVLadderRowFigures {
    enum Cell : uint16_t {
        kGraphLtp = 1 << 0,
        kBetLayUnmatched = 1 << 1,
        kLayProfitOrLoss = 1 << 2,
        kBetBackUnmatched = 1 << 3,
        kBackProfitOrLoss = 1 << 4,
        kLayStopLoss = 1 << 5,
        kLayMoney = 1 << 6,
        kBackStopLoss = 1 << 7,
        kBackMoney = 1 << 8,
        kLtpAmount = 1 << 9,
        kTotalMatched = 1 << 10,
        kTotalGraph = 1 << 11,
    };
    uint16_t cells = 0;          // the Cell bits written
    bool inProgress = false;     // "!" after the unmatched amounts
    bool layStopHedged = false;  // "H" in place of the amount
    bool backStopHedged = false;
    bool ltpOnBack = false;  // ltpBackAmount, else ltpLayAmount
    OVExactDouble betLayUnmatched;
    OVExactDouble layProfitOrLoss;
    OVExactDouble betBackUnmatched;
    OVExactDouble backProfitOrLoss;
    OVExactDouble layStopLoss;
    OVExactDouble layMoney;
    OVExactDouble backStopLoss;
    OVExactDouble backMoney;
    OVExactDouble ltpTraded;  // 0: one blank
    OVExactDouble thousands;
    int64_t graph = 0;

    bool operator==(const OVLadderRowFigures&) const = default;
};

// Appends row `index`'s element with the cells `figures` names. Reads
// nothing else.
void formatLadderRow(std::string& out, int index, const OVLadderRowFigures& figures);

// Everything one runner's element of the ladder view's runner list shows,
// but its key and its three texts (name, jockey, form), which the memo
// compares apart.
struct OVLadderRunnerFigures {
    enum Field : uint8_t {
        kNames = 1 << 0,
        kLtp = 1 << 1,
        kLtpColor = 1 << 2,
        kBackPrice = 1 << 3,
        kLayPrice = 1 << 4,
        kOnLadder = 1 << 5,
    };
    uint8_t fields = 0;  // the Field bits written
    bool withdrawn = false;
    bool hasPercent = false;
    bool onLadder = false;
    const char* colour = nullptr;  // a literal
    OVExactDouble ltp;
    long percent = 0;
    OVExactDouble backPrice;
    OVExactDouble layPrice;
    int slot = -1;  // the ladder slot shown, -1 none

    bool operator==(const OVLadderRunnerFigures&) const = default;
};

// The texts of a runner's element besides its figures.
struct OVLadderRunnerTexts {
    std::string_view key;
    std::string_view name;  // the three are read only with kNames
    std::string_view jockey;
    std::string_view form;
};

// Appends a runner's element, or nothing when it has no field to write.
// Reads nothing else.
void formatLadderRunner(std::string& out, const OVLadderRunnerTexts& texts,
                        const OVLadderRunnerFigures& figures);

// Everything a ladder's header shows: the runner's names, silk, last
// traded price and its win percent, weight of money, hedge and position.
// The Part bits name the elements written; the others stay at their
// defaults, so they never spoil a match.
struct OVLadderHeaderFigures {
    enum Part : uint16_t {
        kName = 1 << 0,
        kRaceCard = 1 << 1,  // jockey and form after the name
        kSilk = 1 << 2,
        kLtp = 1 << 3,
        kWinPercent = 1 << 4,
        kBackPercent = 1 << 5,
        kLayPercent = 1 << 6,
        kHedge = 1 << 7,  // stake and profit
        kHedgeSide = 1 << 8,
        kProfitOrLoss = 1 << 9,
        kTotalMatched = 1 << 10,
        kNetValue = 1 << 11,
        kNetColor = 1 << 12,
    };
    uint16_t parts = 0;  // the Part bits written
    bool ltpBlankZero = false;
    std::string name;  // as shown (racing: cloth and stall first)
    std::string jockey;
    std::string form;
    std::string silk;  // the whole silk element
    OVExactDouble ltp;
    long winPercent = 0;
    std::string backPercent;
    std::string layPercent;
    std::string currency;  // of the money elements
    OVExactDouble hedgedBetValue;
    OVExactDouble hedgedProfitLoss;
    std::string hedgeSide;
    OVExactDouble profitOrLoss;
    OVExactDouble totalMatched;
    OVExactDouble netValue;
    std::string netColor;

    bool operator==(const OVLadderHeaderFigures&) const = default;
};

// Appends the header elements `figures` names, in the reply's order.
// Reads nothing else.
void formatLadderHeader(std::string& out, const OVLadderHeaderFigures& figures);

class OVLadderTextMemo {
public:
    // The market's memo, built on first use. Under the market lock.
    static OVLadderTextMemo& of(pelkMarket& market);

    // Appends row `index` of ladder `slot` (0..6) as formatLadderRow would.
    void appendRow(std::string& out, int slot, int index, const OVLadderRowFigures& figures);

    // Appends the header of ladder `slot` (0..6) as formatLadderHeader
    // would.
    void appendHeader(std::string& out, int slot, const OVLadderHeaderFigures& figures);

    // Appends the runner at `position` of the runner list as
    // formatLadderRunner would.
    void appendRunner(std::string& out, size_t position, const OVLadderRunnerTexts& texts,
                      const OVLadderRunnerFigures& figures);

private:
    struct Row {
        bool kept = false;
        OVLadderRowFigures figures;
        std::string text;
    };
    // One entry per ladder row, for the slots that wrote rows.
    std::array<std::vector<Row>, kMemoSlots> mSlots;

    struct Header {
        bool kept = false;
        OVLadderHeaderFigures figures;
        std::string text;
    };
    std::array<Header, kMemoSlots> mHeaders;

    struct Runner {
        bool kept = false;
        OVLadderRunnerFigures figures;
        std::string key;
        std::string name;
        std::string jockey;
        std::string form;
        std::string text;
    };
    // One entry per position of the list; a position whose runner changed
    // only misses.
    std::vector<Runner> mRunners;
};
