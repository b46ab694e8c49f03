#pragma once
// The bet histories of closed markets, read by the keep-alive loop (slot
// 13): each closed-list market once, a minute to ten minutes after it
// closed, then its settlement report. A market that closed before the
// exchange gave its result waits for it: its book is read again every 30 s
// for up to an hour (each read traced), and its history is read once a
// winner is flagged, or, the hour over and one last read flagging none,
// with none (the market is void). In training, its waiting bets lapse
// at the first look, as they do at the exchange's close.
//
// Runs on the keep-alive loop's thread alone; takes each market's lock on
// its own, never while a read is in flight.
#include <ctime>

class pelkBetfairNg;

// How often, and how long after its close, a market without a result has
// its book read again.
inline constexpr time_t kResultReadEvery = 30;
inline constexpr time_t kResultWaitSeconds = 3600;

// Walks the closed list while every history read succeeds and the session
// is live (a logout waits for this slot: it must not wait for the whole
// list); the last history read's result. A failed book read of a market
// waiting for its result is traced and tried again 30 s later.
int ovReadDueHistories(pelkBetfairNg& client);
