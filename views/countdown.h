#pragma once
// The countdown to the off that the grid, ladder and event views share.
#include <ctime>
#include <string>

class pelkMarket;

// Appends "<marketStarted>" (true when `inPlay`, the view's in-play text
// being "true", and the market was seen going in play) and "<countDownInd>"
// (true before the off), plays the market's sounds for that moment, then
// appends the "<hour>", "<minute>" and "<seconds>" of the time to the off,
// or since it once it is past. `now` is this PC's clock. Caller holds the
// market lock.
void appendCountdown(std::string& out, pelkMarket& market, time_t now, bool inPlay);
