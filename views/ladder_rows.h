#pragma once
// The row pass of a price ladder: gathers the money, the user's bets and
// bets in progress, stop losses, profit figures and traded volume of one
// runner for all 350 prices into a scratch pad, then writes the rows of the
// requested windows that differ from the slot's sent copy (all of them in
// a full reply) and copies each written row into that copy.
//
// Locks: the caller holds the market lock throughout and owns the scratch
// pad for the call. Inside, one after the other and never nested with each
// other: toolsLock (stop losses), betsLock (bets), then betsLock and
// progressLock (entries: betFind takes betsLock, so it comes first).
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "views/bets_cache.h"
#include "views/ladder_text_memo.h"
#include "market/ladder_prices.h"

class pelkBet;
class pelkBetsInProgress;
class pelkLadder;
struct pelkLadderRow;
class pelkLadderScratchPad;
class marketBets;
class pelkMarket;
class pelkRunners;

// Adds a user's unmatched `size` on side `betType` (1 lay, else back) to
// the row and marks that side.
void addLadderUnmatched(pelkLadderRow& row, int betType, double size);

// The bets in progress a pass puts on a pad: each marks its row in
// progress and adds its size, from 0 at the row's first entry (the entries
// stand for the bets the pass put there).
class OVLadderEntryRows {
public:
    explicit OVLadderEntryRows(pelkLadderScratchPad& pad)
        : mPad(pad)
    {
    }
    void add(const pelkBetsInProgress& entry);

private:
    pelkLadderScratchPad& mPad;
    std::bitset<kLadderSteps> mSeen;
};

// The calling thread's pad, allocated on its first use (a thread_local pad
// itself would add its 34 KB to every thread's start). A row pass clears
// what it holds first, so the views share it on one thread, and polls of
// different markets build their rows side by side.
pelkLadderScratchPad& ovThreadLadderPad();

struct OVLadderRowOptions {
    pelkLadderScratchPad* pad = nullptr;  // the caller's, used for this call alone
    // Which bets and entries count on the ladder (null: every one the
    // ladder view counts).
    std::function<bool(const pelkBet&)> betCounts;
    std::function<bool(const pelkBetsInProgress&)> entryCounts;
};

class OVLadderRowWriter {
public:
    // `mode`: 0 no profit figures, 1 hedge, 2 position.
    OVLadderRowWriter(pelkMarket& market, pelkRunners& runner, pelkLadder& ladder,
                      OVLadderRowOptions options, bool delta, int mode);

    // Steps of one slot, in this order. fill: choose the rows a reply
    // writes (the top window of `rowCount` rows, the window at `centre`,
    // kCentreIsTop for the top window again, and the changed
    // last-traded-price row) and gather their values on the pad; the pad's
    // other rows hold only what stop losses, bets and entries put there.
    // Then writeRows: those rows that differ from the sent copy.
    void fill(int rowCount, int64_t centre);
    int64_t top() const { return mTop; }
    void writeRows(std::string& out);

    // The short money form of a row's waiting money: the truncated amount
    // in a CDATA section, 123456 as 123.4K, 1234567 as 1.2M, or one blank.
    static std::string shortMoney(double amount);
    static void appendShortMoney(std::string& out, double amount);
    // "1000" (the top-row text meaning "the top window") or an index.
    static constexpr int64_t kCentreIsTop = 1000;

private:
    int64_t topRow(int rowCount) const;
    void chooseRows(int rowCount, int64_t centre);
    void wantWindow(int64_t first, int rowCount);
    void fillStopLosses();
    void fillBets();
    void fillEntries();
    void fillMoney();
    void fillTraded();
    void fillProfit();
    void findLtpRows();
#ifdef OV_VIEW_MEMO_CHECK
    void checkWantedRows();
#endif
    // The row's changed cells (all in a full reply) into `f`, which comes
    // at its defaults and stays so when no cell changed; with the row's
    // volume bar noted on the pad and the traded amount at the last traded
    // price on the ladder.
    void rowFigures(int index, int64_t totalHundreds, OVLadderRowFigures& f);
    // False when the bet id is already on the pad; else notes it.
    bool countOnce(long long betId);
    // The runner's waiting bets the rows count, noted as counted; false
    // when a hidden one may be shown with nothing changed.
    bool collectBets(const marketBets& store, const std::string& key,
                     std::vector<OVBetListsCache::PadBet>& out);

    pelkMarket& mMarket;
    pelkRunners& mRunner;
    pelkLadder& mLadder;
    OVLadderRowOptions mOptions;
    const bool mDelta;
    int mMode;
    bool mStopLossHedged = false;
    int mChangedIndex = -1;
    int mLtpIndex = -1;
    int64_t mTop = 0;
    std::bitset<kLadderSteps> mWanted;  // the rows writeRows looks at
    // Bet ids of the bets and entries on the pad, ascending: the bets come
    // in id order, so nearly every note is an append.
    std::vector<long long> mCounted;
};
