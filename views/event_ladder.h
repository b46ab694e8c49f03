#pragma once
// The event ladder: the `gsmLadder` element of the event poll, one price
// ladder of one runner of the ladder market, kept in the market's seventh
// ladder (the event view's slot).
//
// Locks: the caller holds the market lock throughout. The builder takes
// the store's betsLock, progressLock, positionsLock and then the market's
// toolsLock, holds all four for the whole element and releases them
// innermost first.
#include <string>

class pelkMarket;
class pelkRunners;

struct OVEventLadderRequest {
    bool delta = false;
    int rowCount = 0;
    std::string ladderHedge;  // "H" hedge figures, "P" position figures
    int topRow = 0;           // 1000: the top window again
    int selectionId = 0;
    int asianLineId = 0;
};

// Starts the ladder market's turn: in a full reply, or when the requested
// runner is not the one last shown, remembers it and clears the ladder,
// then puts `runner` (null: none found) on it.
void resetEventLadder(pelkMarket& market, pelkRunners* runner, const OVEventLadderRequest& request);

// Appends the runner's header and rows to `ladderText` (which may already
// hold the runner's bets text) and wraps the whole text in `gsmLadder`;
// leaves it empty when nothing but empty rows would be sent.
void appendEventLadder(pelkMarket& market, pelkRunners& runner, const OVEventLadderRequest& request,
                       std::string& ladderText);
