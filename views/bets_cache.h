#pragma once
// A market's bet lists as the bets view writes them (unmatched, matched),
// kept with a copy of every bet field they were written from, so a view
// writes them again only when one of those changed. Writing the lists costs
// some 450 bytes of text per bet; the check is a walk that compares numbers
// and keys, with no text.
//
// The bet store has many writers (book copies, order write-backs, the
// simulator, the tools); instead of each counting its changes, the check
// compares what the lists read, so no writer can be missed.
//
// Locks: the caller holds the market lock and the store's betsLock across
// refresh() and the writing of the texts it asked for, so the copy and the
// texts are of one state of the store.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "views/bets_tail.h"

class pelkBet;
class pelkMarket;

class OVBetListsCache {
public:
    OVBetListsCache() = default;
    OVBetListsCache(const OVBetListsCache&) = delete;  // keeps an iterator into itself
    OVBetListsCache& operator=(const OVBetListsCache&) = delete;

    // The market's cache, built on first use. Under the market lock.
    static OVBetListsCache& of(pelkMarket& market);

    // Compares the bets (and the market texts the lists show) with the
    // copy; true, with the copy and the change count brought up to date,
    // when anything differs. Runs the display check of each unmatched bet
    // as writing the lists would. Under betsLock.
    bool refresh(pelkMarket& market);

    // A new number from every refresh that found a change, never used by
    // another cache (ladders keep it with the texts they sent).
    uint64_t changes() const { return mChanges; }

    // Refreshes the copy once for a caller that holds betsLock over a run
    // of ladders: their bets trust the count meanwhile instead of comparing
    // every bet again. Under the market lock and betsLock, for its life.
    class Pinned {
    public:
        explicit Pinned(pelkMarket& market);
        ~Pinned() { mLists.mPinned = false; }
        Pinned(const Pinned&) = delete;
        Pinned& operator=(const Pinned&) = delete;

    private:
        OVBetListsCache& mLists;
    };
    bool pinned() const { return mPinned; }

    // The texts, written by the bets view for changes() (the caller keeps
    // the count they were written at).
    std::string unmatched;
    std::string matched;
    uint64_t textsAt = 0;  // changes() when the texts were written; 0: never

    // A bet a ladder's rows count as waiting at its price.
    struct PadBet {
        long long betId;
        double price;
        int betType;
        double unmatchedSize;
    };
    // One runner's lists as its ladder writes them (without its tools), and
    // the bets its rows count, kept only while every bet of the runner was
    // shown (a hidden one may be shown once an allowance comes).
    struct Runner {
        std::string unmatched;
        std::string matched;
        double totalBack = 0;
        double totalLay = 0;
        uint64_t textsAt = 0;
        std::vector<PadBet> padBets;  // in bet id order
        uint64_t padAt = 0;           // 0: not kept
    };
    std::map<std::string, Runner> runners;  // by runner key; entries are never erased
    // As runners[key], trying first the entry after the one found last: the
    // views ask for the runners in key order, so one compare instead of a
    // search. Under betsLock.
    Runner& runner(const std::string& key);

    // What the market's betsSent holds when the ladder view wrote it last:
    // the lists' count, the runners' text's change number and the other
    // pieces of the text. Whoever else writes betsSent clears `valid`.
    struct Sent {
        bool valid = false;
        uint64_t listsAt = 0;
        uint64_t runnersAt = 0;
        std::string tools;
        std::string refusals;
        std::string wallets;
    };
    Sent ladderSent;

    // The bets view's runners' texts (profit and loss, projected starting
    // prices), kept with the values they show.
    OVBetsTail tail;

private:
    static uint64_t nextChange();

    struct Bet {
        long long betId;
        double price;
        double size;
        double unmatchedSize;
        double matchedSize;
        double averagePriceMatched;
        double winAmount;
        int status;
        int betType;
        int locked;
        bool refreshed;
        bool placed;
        bool shown;
        int apiCalls;  // with toolLink, what decides whether a bet is shown
        int toolLink;
        std::string selectionId;
        // Whether the copy still holds the bet's fields, without copying.
        bool sameAs(const pelkBet& bet, bool nowShown) const;
    };

    std::vector<Bet> mBets;                                 // in betsById order
    std::vector<std::pair<long long, long long>> mMatches;  // matchesByTime
    std::string
        mMarketTexts;       // name, currency, in-play text, runner keys and names, each NUL-ended
    size_t mMovedFrom = 0;  // the store's movedFrom links when compared
    std::map<std::string, Runner>::iterator mNextRunner = runners.end();  // runner()'s first try
    uint64_t mChanges = nextChange();
    bool mPinned = false;
};
