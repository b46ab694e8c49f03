#pragma once
// The event view's market order and ladder columns: the catalogue entries of
// one event, the requested market first among its kind, the main markets
// (match odds, over/under, correct score, total goals, the place and
// forecast markets of a race) in fixed columns and the rest spread over the
// columns left in the window.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// One catalogue entry of the event.
struct bfMarket {
    int64_t marketId = 0;  // the number after the exchange prefix
    std::string marketName;
    time_t startTime = 0;
    int32_t exchangeId = 0;
    int32_t eventTypeId = 0;
    int64_t parentEventId = 0;
    int32_t ladderIndex = 0;  // ladder column from 1; 0: not assigned yet
    bool selected = false;    // the requested market
};

// The result of one sort; owned by the event view for one call.
struct bfMenuGetSportsMarketResult {
    int32_t ladderSlots = 0;  // columns that fit the window
    int32_t nextLadder = 0;   // next free column
    int32_t ladderCount = 0;  // highest column in use
    int32_t marketCount = 0;  // records in `markets`
    int32_t marketsPerLadder = 0;
    std::vector<bfMarket> markets;          // kept entries, in the catalogue's order
    std::vector<bfMarket*> orderedMarkets;  // display order, into `markets`
};

// Pixels of the window beside the ladders, and of one ladder column.
inline constexpr int64_t kEventViewMargin = 273;
inline constexpr int64_t kLadderColumnWidth = 283;

// Name tables (UTF-8): prefixes of the match-odds markets in ten languages
// and of the racing place, forecast and reverse-forecast markets; exact
// names of the correct-score and total-goals markets in the same ten
// languages; prefixes of the over/under markets in the order tried.
extern const std::array<std::string_view, 13> orderBy;
extern const std::array<std::string_view, 10> csOrderBy;
extern const std::array<std::string_view, 10> tgOrderBy;
extern const std::array<std::string_view, 8> overUnderPhrases;

// Rows of orderBy: the match-odds rows come first, then these.
inline constexpr size_t kMatchOddsRows = 10;
inline constexpr size_t kToBePlacedRow = 10;
