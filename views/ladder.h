#pragma once
// The ladder view's pieces below the reply frame (views/ladder*.cpp).
#include <string>

class pelkLadder;
class pelkMarket;
class pelkRunners;

// Appends one `ladder` element: the header of slot `slot` (0..5) and its
// rows around the current prices, then its bets text; nothing for a free
// slot, a slot whose runner the market lacks, or one with nothing to write. The
// caller holds the market lock; the rows go through the thread's pad.
void appendLadderSlotXML(std::string& out, pelkMarket& market, int slot, int rowCount,
                         const std::string& topRow, int mode, bool delta);

// The silk element of a runner on a ladder: its silk image for racing, the
// sport's icon for the event types that have one, else the generic icon.
std::string ladderSilkXML(int eventTypeId, const std::string& silk);

// The integer part of a percentage; false for one that is no finite number
// a long holds.
bool ladderWholePercent(double value, long& whole);

// The runner's weight of money (the lay share of the ten best amounts of
// each side) into the ladder's backPercent and layPercent as "N%", or " "
// each when there is none. The caller holds the market lock.
void setLadderWeightOfMoney(pelkLadder& ladder, const pelkRunners& runner);

// How a view writes the figures of its ladder header.
struct OVLadderFigureStyle {
    bool ltpBlankZero = false;       // no last traded price written as a blank
    bool ltpRestartsAmount = false;  // a new last traded price starts its amount at 0
    bool sharesApart = false;        // each weight-of-money share alone, when it changed
};

// The header figures after the runner's name: silk, last traded price and
// its win percent, weight of money, hedge and position, each when changed
// or `full`. The caller holds the market lock.
void appendLadderFiguresXML(std::string& out, pelkMarket& market, pelkRunners& runner,
                            pelkLadder& ladder, bool full, const OVLadderFigureStyle& style);

// The hedge elements of a ladder header (stake, profit, side), each when
// changed or `full`; recomputes the runner's hedge first. The caller holds
// the market lock.
void appendLadderHedgeXML(std::string& out, pelkRunners& runner, pelkLadder& ladder, bool full,
                          const std::string& currency);

// The position elements of a ladder header (profit or loss, total matched,
// net stake and its colour), each when changed or `full`. The caller holds
// the market lock.
void appendLadderPositionXML(std::string& out, const pelkMarket& market, pelkRunners& runner,
                             pelkLadder& ladder, bool full, const std::string& currency);
