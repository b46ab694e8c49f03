#pragma once
// The runners' part of a market's bets text: "<profitAndLoss>", each
// listed runner's profit and loss, "</profitAndLoss><projectedSP>", each
// runner's projected starting-price figures, "</projectedSP>". Each
// runner's two texts are kept with the key, name and figures they were
// written from, and written again only when one of those or the currency
// differs.
//
// The whole text is kept too, with a change number that this object alone
// advances, from its own compares: whenever an entry is written again, the
// list of entries grows or shrinks, or the currency changes. An unchanged
// number means an unchanged text, so a view that sent the text at a number
// compares the numbers instead of the ~10 KB text; the text is built again
// only when the number moved.
//
// Locks: owned by the market's bet lists cache (views/bets_cache.h), under
// the market lock; the text stays valid while the caller holds it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "views/exact_double.h"

class OVBetsTail {
public:
    // The values a runner's two texts show.
    struct Figures {
        bool listed = false;  // in the profit and loss list
        OVExactDouble pl;
        OVExactDouble worstCase;
        OVExactDouble spStake;
        OVExactDouble spLiability;
        OVExactDouble spPrice;
        bool operator==(const Figures&) const = default;
    };
    // A runner's entry: what its texts were written from, and the texts.
    struct Entry {
        std::string key;
        std::string name;
        Figures figures;
        std::string profitAndLoss;  // empty when not listed
        std::string projected;
    };

    // Starts a walk of the runners in display order, in `currency`: every
    // entry is written again when it differs from the entries' currency.
    void begin(std::string_view currency);
    // The walk's next runner: its entry is written again by `format(entry)`
    // (key, name and figures already set) when they differ from the kept
    // ones. Under OV_VIEW_MEMO_CHECK a kept entry is formatted again and
    // the walk aborts when the texts differ.
    template <typename Format>
    void add(const std::string& key, const std::string& name, const Figures& figures,
             Format&& format);
    // Ends the walk: entries past its last runner are dropped.
    void end();

    // The whole text of the entries as the walk left them; built again
    // only when changes() moved since it was last built.
    const std::string& text();
    // Moves whenever the text may differ; never the number of another tail.
    uint64_t changes() const { return mChanges; }

    std::size_t size() const { return mEntries.size(); }
    // Drops every entry: the next walk writes each again.
    void clear();
    // How many times the text was built (for tests).
    std::size_t builds() const { return mBuilds; }

private:
    static uint64_t nextChange();
    void changed() { mChanges = nextChange(); }
    void build(std::string& out) const;
#ifdef OV_VIEW_MEMO_CHECK
    static void checkKept(const Entry& kept, const Entry& fresh);
#endif

    struct Kept : Entry {
        bool valid = false;  // false until both texts are written: a throw leaves it out
    };
    std::vector<Kept> mEntries;
    std::size_t mWalked = 0;  // the walk's runners so far
    std::string mCurrency;    // of every valid entry
    std::string mText;
    uint64_t mChanges = nextChange();
    uint64_t mTextAt = 0;  // changes() when mText was built; 0: never
    std::size_t mBuilds = 0;
};

template <typename Format>
void OVBetsTail::add(const std::string& key, const std::string& name, const Figures& figures,
                     Format&& format)
{
    if (mWalked == mEntries.size())
        mEntries.emplace_back();  // not valid: written below
    Kept& entry = mEntries[mWalked++];
    if (entry.valid && entry.figures == figures && entry.key == key && entry.name == name) {
#ifdef OV_VIEW_MEMO_CHECK
        Entry fresh;
        fresh.key = key;
        fresh.name = name;
        fresh.figures = figures;
        format(fresh);
        checkKept(entry, fresh);
#endif
        return;
    }
    changed();  // first: a throw below leaves the number moved and the entry out
    entry.valid = false;
    entry.key = key;
    entry.name = name;
    entry.figures = figures;
    format(static_cast<Entry&>(entry));
    entry.valid = true;
}
