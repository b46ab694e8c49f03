// The row pass of a price ladder (ladder_rows.h).
#include "views/ladder_rows.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "views/bets_cache.h"
#include "views/ladder_text_memo.h"
#include "foundation/clock.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "market/ladder.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "market/runners.h"

namespace {

// Sentinel for a profit that cannot be given: fillProfit stores it in the pad and appendProfitForm
// finds it again by exact comparison, so it must be passed on unchanged, with no arithmetic done
// on it.
constexpr double kNoFigure = pelkLadderRow::kNoValue;

void appendPriceForm(std::string& out, double value)
{
    AppendDecimal(out, value, true, 100, false);
}

// A profit cell: one blank for "no figure", else the price form with its sign.
void appendProfitForm(std::string& out, double value)
{
    if (value == kNoFigure) {
        out += ' ';
        return;
    }
    if (!(value >= 0))  // NaN too, as before: "-0.00"
        out += '-';
    // The sign is already written, so the amount goes in without it; otherwise a loss would carry
    // two minus signs.
    appendPriceForm(out, std::fabs(value));
}

// The odds text of every ladder step, written once: the ladder is fixed.
const std::string& oddsText(int index)
{
    // Built on the first call, under the language's one-time initialisation of local statics, so
    // threads may race to it. The returned reference stays good for the rest of the program. The
    // index is not checked: callers pass a row from 0 to kLadderSteps - 1.
    static const std::array<std::string, kLadderSteps> texts = [] {
        std::array<std::string, kLadderSteps> all;
        for (int i = 0; i < kLadderSteps; ++i)
            all[static_cast<size_t>(i)] =
                AsDecimal(*ladderPrices::shared().getOdds(i), true, -1, false);
        return all;
    }();
    return texts[static_cast<size_t>(index)];
}

int ladderIndex(double price) { return ladderPrices::shared().getIndex(price, true); }

// The rows of prices met in ascending order (a price map's walk): a price
// on a tick is found by stepping down the ladder from the last one, any
// other by the ladder's look-up, which gives a tick its own row too.
class AscendingRows {
public:
    // A walk that starts (or goes on) at prices at or above the tick of
    // `index` may start its stepping there.
    void from(int index) { mIndex = std::min(mIndex, index); }

    // Rows count downwards in price: row 0 is the highest tick. The index moves one way during a
    // walk, so a whole map costs at most one pass down the ladder plus its look-ups. A price
    // between two ticks stops at the tick above it, fails the equality test and goes to
    // ladderIndex, as does a price lower than one already passed.
    int operator()(double price)
    {
        while (mIndex > 0 && lPrices[mIndex] < price)
            --mIndex;
        return lPrices[mIndex] == price ? mIndex : ladderIndex(price);
    }

private:
    // The walk begins at the row of the lowest tick, since a price map yields its lowest key
    // first.
    int mIndex = kLadderLowestIndex;
};

// The runs of consecutive wanted rows, [first, last] each, ascending:
// found through the set rows alone (a window is some 20 of 350).
struct WantedRuns {
    struct Run {
        int first;
        int last;
    };
    // Two runs have at least one unwanted row between them, so 350 rows hold at most 175 runs and
    // the array of 176 cannot overflow.
    Run runs[kLadderSteps / 2 + 1];  // the first `count` are set
    int count = 0;
};

// Rows 3, 4, 5 and 9 give the runs [3, 5] and [9, 9]. The bitset searches are libstdc++ extensions
// that return the bitset's size when no further bit is set, which ends both loops; an empty set
// therefore gives a count of 0.
WantedRuns wantedRuns(const std::bitset<kLadderSteps>& wanted)
{
    WantedRuns out;
    for (size_t first = wanted._Find_first(); first < kLadderSteps;) {
        size_t last = first;
        size_t next = wanted._Find_next(first);
        while (next < kLadderSteps && next == last + 1) {
            last = next;
            next = wanted._Find_next(next);
        }
        out.runs[out.count++] = {static_cast<int>(first), static_cast<int>(last)};
        first = next;
    }
    return out;
}

// Calls add(row, price, amount) for each entry of an ascending price map
// whose row is wanted, walking only the stretches of prices that can fall
// on wanted rows: row r takes prices from 0.005 below its tick up to the
// tick above it, and row 349 also every price above 1000. A NaN key orders
// nowhere, so a map that holds one is walked whole.
template <typename Add>
void forWantedEntries(const pelkRunners::PriceMap& map, const std::bitset<kLadderSteps>& wanted,
                      Add&& add)
{
    AscendingRows rows;
    auto it = map.begin();
    // The iterator is shared by all calls, so each stretch goes on where the one before stopped
    // and no entry is added twice. The test for a wanted row is still needed, because the ends of
    // a stretch also take in prices that belong to a neighbouring row.
    const auto visitTo = [&](auto&& more) {
        for (; it != map.end() && more(it->first); ++it) {
            const int row = rows(it->first);
            if (wanted.test(static_cast<size_t>(row)))
                add(row, it->first, it->second);
        }
    };
    // Must come before the NaN test, which reads the first and last entries and would be undefined
    // on an empty map.
    if (map.empty())
        return;
    if (std::isnan(map.begin()->first) || std::isnan(map.rbegin()->first)) {
        visitTo([](double) { return true; });
        return;
    }
    // Runs of wanted rows, lowest prices (highest rows) first.
    const WantedRuns runs = wantedRuns(wanted);
    for (int r = runs.count - 1; r >= 0; --r) {
        const auto [first, last] = runs.runs[r];
        // The stretch starts at the tick below the run, because prices just under the run's lowest
        // tick still fall on its last row. The lowest row has no tick below it, so there the walk
        // starts from the iterator as it stands.
        if (last != kLadderLowestIndex) {
            // Jumps forwards, not back. With the runs [3, 5] and [7, 9], the stretch for [7, 9]
            // already took the prices up to tick 6, which is also where the stretch for [3, 5]
            // begins; going back there would visit those entries again.
            if (it != map.end() && it->first < lPrices[last + 1])
                it = map.lower_bound(lPrices[last + 1]);
            rows.from(last + 1);
        }
        // The stretch ends at the tick above the run, that tick included; row 0 has none above it,
        // so the top price is the end.
        const double high = first == 0 ? kTopPrice : lPrices[first - 1];
        visitTo([high](double price) { return price <= high; });
    }
    // Prices above the top one sort last in the map but belong to the lowest row, so they need a
    // walk of their own after all the runs. The iterator skips ahead to them unless it is already
    // there.
    if (wanted.test(kLadderLowestIndex)) {
        if (it != map.end() && !(it->first > kTopPrice))
            it = map.upper_bound(kTopPrice);
        visitTo([](double) { return true; });
    }
}

// Whole hundreds of an amount; an amount that is not finite (or beyond what
// 64 bits hold) adds nothing.
int64_t hundreds(double amount)
{
    // The limit of 9e18 lies just below the largest 64-bit integer, about 9.22e18, so the cast
    // that follows is always defined.
    if (!std::isfinite(amount) || std::fabs(amount) >= 9e18)
        return 0;
    // Rounds towards zero twice: 1299.99 becomes 1299 and then 12, and -250 becomes -2.
    return static_cast<int64_t>(std::trunc(amount)) / 100;
}

// A row's hundreds plus one more entry's, held at the 64-bit limits: many
// prices (all those above 1000, say) may fall on one row.
int64_t addHundreds(int64_t sum, int64_t more)
{
    int64_t total = 0;
    if (!__builtin_add_overflow(sum, more, &total))
        return total;
    // A sum can overflow only when both parts have the same sign, so the sign of the new part
    // tells which limit was passed.
    return more > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

// Type 1 goes to the lay column and any other type to the back column. The flag matters as much as
// the sum: rowFigures uses it to choose between showing a stake and showing a profit in that cell.
void addLadderUnmatched(pelkLadderRow& row, int betType, double size)
{
    if (betType == 1) {
        row.betLayUnmatched += size;
        row.layUnmatchedFlag = true;
    } else {
        row.betBackUnmatched += size;
        row.backUnmatchedFlag = true;
    }
}

// The first entry to reach a row drops the stakes that fillBets put there, on both sides, and
// later entries add up. With 10 from bets and then entries of 4 and 3 on the same side, the row
// shows 7. This is why the entries must be filled in after the bets.
void OVLadderEntryRows::add(const pelkBetsInProgress& entry)
{
    const int index = ladderIndex(entry.price);
    pelkLadderRow& row = mPad[index];
    row.inProgress = true;
    if (!mSeen.test(static_cast<size_t>(index))) {
        mSeen.set(static_cast<size_t>(index));
        row.betLayUnmatched = 0;
        row.betBackUnmatched = 0;
    }
    addLadderUnmatched(row, entry.betType, entry.size);
}

// The market, runner and ladder are used in place and must outlive the writer. Modes 1 and 2 pick
// the formulas of fillProfit; any other mode leaves the profit columns switched off.
OVLadderRowWriter::OVLadderRowWriter(pelkMarket& market, pelkRunners& runner, pelkLadder& ladder,
                                     OVLadderRowOptions options, bool delta, int mode)
    : mMarket(market),
      mRunner(runner),
      mLadder(ladder),
      mOptions(std::move(options)),
      mDelta(delta),
      mMode(mode)
{
}

std::string OVLadderRowWriter::shortMoney(double amount)
{
    std::string text;
    appendShortMoney(text, amount);
    return text;
}

// Shortens by cutting, not by rounding: 123456 becomes 123.4K and 1234567 becomes 1.2M. Text of up
// to five characters between the CDATA marks stays whole, and so does text that does not open with
// the CDATA mark.
void OVLadderRowWriter::appendShortMoney(std::string& out, double amount)
{
    constexpr std::string_view kOpen = "<![CDATA[";
    constexpr std::string_view kClose = "]]>";
    const size_t start = out.size();
    AppendMoney(out, amount, std::string_view(), 10, false, false);
    const size_t length = out.size() - start;
    if (length < 18 || out.compare(start, kOpen.size(), kOpen) != 0)
        return;
    // Cut in place: six digits keep three and one decimal ("K"), more keep
    // all but six and one decimal ("M").
    const size_t digits = start + kOpen.size();
    const size_t count = length - kOpen.size() - kClose.size();
    const size_t kept = length > 18 ? count - 6 : 3;
    // Read before the resize below, which cuts this digit off together with the closing mark; that
    // is why the mark is written again at the end.
    const char decimal = out[digits + kept];
    out.resize(digits + kept);
    out += '.';
    out += decimal;
    out += length > 18 ? 'M' : 'K';
    out += kClose;
}

// One pad per thread, made on first use and kept until the thread ends, which spares an allocation
// per ladder. Everything on a thread shares the same pad, so a second fill overwrites the first
// one's rows; write them out before starting another.
pelkLadderScratchPad& ovThreadLadderPad()
{
    thread_local std::unique_ptr<pelkLadderScratchPad> tPad;
    if (!tPad)
        tPad = std::make_unique<pelkLadderScratchPad>();
    return *tPad;
}

// The order matters. chooseRows needs the changed row from findLtpRows, and the money, traded and
// profit steps look at wanted rows only. fillEntries replaces stakes that fillBets left and relies
// on the bet ids it counted. writeRows may run only after this. The counted ids are not emptied
// here, so a second fill on the same writer would leave out bets already seen.
void OVLadderRowWriter::fill(int rowCount, int64_t centre)
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    pad.clear();
    findLtpRows();
    chooseRows(rowCount, centre);
    fillStopLosses();
    fillBets();
    fillEntries();
    fillMoney();
    fillTraded();
    fillProfit();
#ifdef OV_VIEW_MEMO_CHECK
    checkWantedRows();
#endif
}

// Wants two windows, the one asked for and the one around the present price, so both are ready if
// the view moves between them. They may overlap. The row of a changed last price is added even
// when it lies outside both, because its mark has to be sent.
void OVLadderRowWriter::chooseRows(int rowCount, int64_t centre)
{
    mTop = topRow(rowCount);
    if (centre == kCentreIsTop)
        centre = mTop;
    mWanted.reset();
    wantWindow(centre, rowCount);
    wantWindow(mTop, rowCount);
    if (mChangedIndex >= 0)
        mWanted.set(static_cast<size_t>(mChangedIndex));
}

void OVLadderRowWriter::wantWindow(int64_t first, int rowCount)
{
    // Rows first..first+rowCount, as far as they are on the ladder.
    const int64_t from = std::max<int64_t>(first, 0);
    // The end is included, so a window covers one row more than rowCount. The sum is done in 64
    // bits because first is a 64-bit value that may lie far off the ladder.
    const int64_t to = std::min<int64_t>(first + rowCount, kLadderLowestIndex);
    if (from > to)
        return;
    // Set as one run of bits, not bit by bit.
    std::bitset<kLadderSteps> run;
    run.set();
    // For rows 10 to 12 of 350, shifting the full set right by 347 leaves three low bits, and
    // shifting those left by 10 puts them on rows 10, 11 and 12.
    run >>= static_cast<size_t>(kLadderSteps - 1 - (to - from));
    mWanted |= run << static_cast<size_t>(from);
}

void OVLadderRowWriter::fillStopLosses()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    const std::string& key = mLadder.selectionId.peek();
    pelkLockHold tools(mMarket.toolsLock, "getLadderPricesXML");
    for (const auto& tool : mMarket.tools) {
        if (!tool || tool->mSelectionId != key || !tool->mStopLoss)
            continue;
        // Stakes of several tools at the same place add up, each on its own side. Empty slots,
        // other selections and tools without a stop loss were skipped above.
        pelkLadderRow& row = pad[tool->mStopLossPrice];
        (tool->mStopLossSide == 1 ? row.backStopLoss : row.layStopLoss) += tool->mStopLossStake;
        mStopLossHedged = tool->mStopLossHedge;
    }
}

void OVLadderRowWriter::fillBets()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    const std::string& key = mLadder.selectionId.peek();
    marketBets& store = *mMarket.bets;
    pelkLockHold bets(store.betsLock, "getLadderPricesXML");
    // Under a look at the bets that holds for the whole build, the runner's
    // bets are walked again only when one changed (or one was hidden that
    // an allowance may show).
    OVBetListsCache* lists = nullptr;
    // The kept lists are used only when no betCounts filter is set: a filtered list must neither
    // be stored for other builds nor be replaced by an unfiltered one.
    if (!mOptions.betCounts && mMarket.betListsCache)
        lists = &OVBetListsCache::of(mMarket);
    if (lists != nullptr && lists->pinned()) {
        OVBetListsCache::Runner& runner = lists->runners[key];
        // padAt holds the change count at which the list was collected, or 0 when a hidden bet may
        // yet appear and the list must be collected again. When the list is reused collectBets
        // does not run, so its ids are counted here; without that, fillEntries would not know
        // these bets and could show them a second time.
        if (runner.padAt != lists->changes())
            runner.padAt = collectBets(store, key, runner.padBets) ? lists->changes() : 0;
        else
            for (const OVBetListsCache::PadBet& bet : runner.padBets)
                if (bet.betId != 0)
                    countOnce(bet.betId);
        for (const OVBetListsCache::PadBet& bet : runner.padBets)
            addLadderUnmatched(pad[bet.price], bet.betType, bet.unmatchedSize);
        return;
    }
    // Without a pinned cache the bets are collected into a local list, used once and dropped.
    std::vector<OVBetListsCache::PadBet> counted;
    collectBets(store, key, counted);
    for (const OVBetListsCache::PadBet& bet : counted)
        addLadderUnmatched(pad[bet.price], bet.betType, bet.unmatchedSize);
}

// Collects the selection's bets that still have an unmatched part, recording their ids through
// countOnce. The result tells whether the list may be reused: false means that a bet was left out
// which could become visible without any change being counted. The caller holds betsLock.
bool OVLadderRowWriter::collectBets(const marketBets& store, const std::string& key,
                                    std::vector<OVBetListsCache::PadBet>& out)
{
    out.clear();
    bool allShown = true;
    for (const auto& [id, owned] : store.betsById) {
        pelkBet& bet = *owned;
        if (bet.selectionId != key || bet.unmatchedSize <= 0
            || (bet.status != 4 && bet.status != 5))
            continue;
        if (mOptions.betCounts && !mOptions.betCounts(bet))
            continue;
        if (!bet.isOK2Display()) {
            // A bet at the ladder's ends may be shown once an allowance
            // comes, with none of its fields changed.
            if (bet.price == kTopPrice || bet.price == kBottomPrice)
                allShown = false;
            continue;
        }
        // Comes after all the other tests because it records the id: a bet rejected earlier must
        // not block an entry with the same id in fillEntries. An id of 0 identifies nothing, so
        // such bets are all counted.
        if (bet.betId != 0 && !countOnce(bet.betId))
            continue;
        out.push_back({bet.betId, bet.price, bet.betType, bet.unmatchedSize});
    }
    return allShown;
}

bool OVLadderRowWriter::countOnce(long long betId)
{
    // The list is kept sorted. Ids that arrive in ascending order are simply appended; one that
    // arrives out of order is searched for and, if new, inserted in its place.
    if (mCounted.empty() || mCounted.back() < betId) {
        mCounted.push_back(betId);
        return true;
    }
    const auto at = std::lower_bound(mCounted.begin(), mCounted.end(), betId);
    if (at != mCounted.end() && *at == betId)
        return false;
    mCounted.insert(at, betId);
    return true;
}

void OVLadderRowWriter::fillEntries()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    const std::string& key = mLadder.selectionId.peek();
    marketBets& store = *mMarket.bets;
    const time_t now = pelkClock::now();
    // Takes betsLock before progressLock. Code that needs both must keep this order, or two
    // threads could each wait for the lock the other holds.
    pelkLockHold bets(store.betsLock, "getLadderPricesXML");
    pelkLockHold progress(store.progressLock, "getLadderPricesXML");
    // Made anew for each build, so that the first entry on a row replaces the stakes from the bets
    // and the following ones add to it.
    OVLadderEntryRows rows(pad);
    for (pelkBetsInProgress* entry : store.inProgress) {
        // The null and marker tests come first, so no other field is read from an entry whose
        // marker does not match. An entry linked to a bet is left to fillBets.
        if (entry == nullptr || entry->marker != pelkBetsInProgress::kValidMarker
            || entry->selectionId != key || entry->linkedBetId != 0)
            continue;
        if (mOptions.entryCounts && !mOptions.entryCounts(*entry))
            continue;
        // An entry whose bet is found in the store counts until its deadline, which is itself
        // already too late. One without a bet in the store counts however old it is.
        if (store.betFind(entry) != nullptr && entry->deadline <= now)
            continue;
        // Skips an entry whose bet was already added by fillBets or by an earlier entry, so that
        // one stake is not shown twice.
        if (entry->betId != 0 && !countOnce(entry->betId))
            continue;
        rows.add(*entry);
    }
}

void OVLadderRowWriter::fillMoney()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    const bool training = gBetSimulator.load();
    // The sides cross over: the runner's lay prices fill the back money column and its back prices
    // the lay money column. Amounts are assigned, not added, so when several prices fall on one
    // row the highest wins. In training mode a price with a simulated amount above 0 is left out.
    forWantedEntries(mRunner.layPrices, mWanted, [&](int row, double price, double size) {
        if (!training || !(mRunner.simBackPrices[price] > 0))
            pad[row].backMoney = size;
    });
    forWantedEntries(mRunner.backPrices, mWanted, [&](int row, double price, double size) {
        if (!training || !(mRunner.simLayPrices[price] > 0))
            pad[row].layMoney = size;
    });
}

void OVLadderRowWriter::fillTraded()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    forWantedEntries(mRunner.tradedVolume, mWanted, [&](int index, double, double amount) {
        pelkLadderRow& row = pad[index];
        // Each entry is cut to whole hundreds before adding, so two entries of 150 on one row give
        // 2, not 3. The exact sum of 300 is kept beside it in tradedAmount, which rowFigures uses
        // to find what was traded since the row was last written.
        row.tradedHundreds = addHundreds(row.tradedHundreds, hundreds(amount));
        row.tradedAmount += amount;
    });
}

#ifdef OV_VIEW_MEMO_CHECK
// The wanted rows' money and traded figures against a walk of the whole
// maps with the plain look-up; aborts with both on a difference.
void OVLadderRowWriter::checkWantedRows()
{
    // A pad of its own, because the one being checked may be the thread's shared pad.
    thread_local std::unique_ptr<pelkLadderScratchPad> tWhole;
    if (!tWhole)
        tWhole = std::make_unique<pelkLadderScratchPad>();
    pelkLadderScratchPad& whole = *tWhole;
    whole.clear();
    const bool training = gBetSimulator.load();
    for (const auto& [price, size] : mRunner.layPrices)
        if (!training || !(mRunner.simBackPrices[price] > 0))
            whole[ladderIndex(price)].backMoney = size;
    for (const auto& [price, size] : mRunner.backPrices)
        if (!training || !(mRunner.simLayPrices[price] > 0))
            whole[ladderIndex(price)].layMoney = size;
    for (const auto& [price, amount] : mRunner.tradedVolume) {
        pelkLadderRow& row = whole[ladderIndex(price)];
        row.tradedHundreds = addHundreds(row.tradedHundreds, hundreds(amount));
        row.tradedAmount += amount;
    }
    pelkLadderScratchPad& pad = *mOptions.pad;
    // NaN differs from itself, so without this two equal NaN figures would be taken for a mismatch
    // and abort the process.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (int i = 0; i < kLadderSteps; ++i) {
        if (!mWanted.test(static_cast<size_t>(i)))
            continue;
        const pelkLadderRow& a = pad[i];
        const pelkLadderRow& b = whole[i];
        if (same(a.backMoney, b.backMoney) && same(a.layMoney, b.layMoney)
            && a.tradedHundreds == b.tradedHundreds && same(a.tradedAmount, b.tradedAmount))
            continue;
        std::fprintf(stderr,
                     "ladder row %d: windowed back %g lay %g traded %lld/%g, whole back %g lay "
                     "%g traded %lld/%g\n",
                     i, a.backMoney, a.layMoney, static_cast<long long>(a.tradedHundreds),
                     a.tradedAmount, b.backMoney, b.layMoney,
                     static_cast<long long>(b.tradedHundreds), b.tradedAmount);
        std::abort();
    }
}
#endif

// Sets two rows, each -1 when there is none. mChangedIndex is the row of a last price that has
// just changed; mLtpIndex is the row of the last price whether it changed or not. The first adds a
// wanted row and the graphLtp mark, the second places the traded amount.
void OVLadderRowWriter::findLtpRows()
{
    mChangedIndex = -1;
    mLtpIndex = -1;
    if (mRunner.mLastPriceMatched.peek() != 0 && mLadder.ltp.changed()) {
        const double ltp = mLadder.get_ltp();
        if (ltp != 0)
            mChangedIndex = ladderIndex(ltp);
    }
    if (mChangedIndex == -1) {
        const double ltp = mLadder.get_ltp();
        if (ltp != 0)
            mLtpIndex = ladderIndex(ltp);
    } else {
        mLtpIndex = mChangedIndex;
    }
}

void OVLadderRowWriter::fillProfit()
{
    double base = 0;
    bool layColumn = false;
    if (mMode == 1) {
        // Mode 1 gives the profit left after closing the position evenly at each price. With 30 on
        // a win and -10 on a loss, base is 40; at price 2 the stake is 40 / 2 = 20, and laying it
        // leaves 30 - 20 = 10 either way. A negative base uses the back column and adds instead.
        base = mRunner.runnerProfitIfWin - mRunner.runnerProfitIfLose;
        layColumn = base > 0;
    } else if (mMode == 2) {
        // Mode 2 gives what the net stake is worth at each price: with 10 backed and 4 laid, base
        // is -6 and the row of price 3 shows -12. A net stake within a cent of zero counts as
        // none.
        const double net = mRunner.backStakeMatched - mRunner.layStakeMatched;
        layColumn = net > 0;
        base = -net;
        if (base > -0.01 && base < 0.01)
            base = 0;
    }
    if (base == 0)
        mMode = 0;
    // Told to the ladder before the early return, so that a profit column with nothing to show is
    // recorded as hidden as well.
    mLadder.set_plIsVisible(mMode != 0);
    if (mMode == 0)
        return;
    pelkLadderScratchPad& pad = *mOptions.pad;
    const ladderPrices& ladder = ladderPrices::shared();
    for (size_t row = mWanted._Find_first(); row < kLadderSteps; row = mWanted._Find_next(row)) {
        const int i = static_cast<int>(row);
        const double price = *ladder.getOdds(i);
        double value = 0;
        if (mMode == 2) {
            value = (price - 1) * base;
        } else {
            const double share = std::fabs(base / price);
            // A closing stake of a cent or less gives no meaningful figure, so the cell is left
            // blank instead of showing a number.
            if (share > 0.01) {
                value = (price - 1) * share;
                value = layColumn ? mRunner.runnerProfitIfWin - value
                                  : mRunner.runnerProfitIfWin + value;
                // Takes amounts within a cent of zero as zero, so that a tiny negative one does
                // not get a minus sign.
                if (value > -0.01 && value < 0.01)
                    value = 0;
            } else {
                value = kNoFigure;
            }
        }
        (layColumn ? pad[i].layProfitOrLoss : pad[i].backProfitOrLoss) = value;
    }
}

// Puts the best back price in the middle of the window, or failing that the best lay price, or the
// last matched one. With 20 rows and the price on row 100 the top is 100 - 10 + 2 = 92. The cap is
// then 332, which is also the result when there is no price. Near row 0 the result may be
// negative; wantWindow clips it.
int64_t OVLadderRowWriter::topRow(int rowCount) const
{
    const int64_t rows = rowCount;
    const int64_t half = rows / 2;
    int64_t top = kLadderSteps - rows;
    if (mRunner.bestBackPrice != 0)
        top = ladderIndex(mRunner.bestBackPrice) - half;
    else if (mRunner.bestLayPrice != 0)
        top = ladderIndex(mRunner.bestLayPrice) - half;
    else if (mRunner.mLastPriceMatched.peek() != 0)
        top = ladderIndex(mRunner.mLastPriceMatched.peek()) - half;
    top += 2;
    if (top > kLadderSteps + 2 - rows)
        top = kLadderSteps + 2 - rows;
    return top;
}

void OVLadderRowWriter::writeRows(std::string& out)
{
    const int64_t totalHundreds = hundreds(mRunner.mTotalAmountMatched.peek());
    // The slot is found by address, because the text memo is kept per ladder slot of the market. A
    // ladder that is none of the market's own keeps -1, and its rows are formatted without the
    // memo.
    int slot = -1;
    for (int k = 0; k < pelkMarket::kLadderSlots; ++k)
        if (&mMarket.ladders[static_cast<size_t>(k)] == &mLadder)
            slot = k;
    OVLadderTextMemo* memo = slot >= 0 ? &OVLadderTextMemo::of(mMarket) : nullptr;
    // One set of figures for all rows, set back to its defaults only after
    // a row with cells: most rows of a delta reply have none, and clearing
    // the whole set costs more than reading the row.
    OVLadderRowFigures figures;
    for (size_t row = mWanted._Find_first(); row < kLadderSteps; row = mWanted._Find_next(row)) {
        const int i = static_cast<int>(row);
        rowFigures(i, totalHundreds, figures);
        if (figures.cells == 0)
            continue;
        if (memo != nullptr)
            memo->appendRow(out, slot, i, figures);
        else
            formatLadderRow(out, i, figures);
        // Keeps the row as last written, the base for the next delta. A row without cells is not
        // stored, so small changes add up against the older copy until they are large enough to
        // send. The copy must follow rowFigures, which still sets the pad's volumeGraph.
        mLadder.rows[static_cast<size_t>(i)] = (*mOptions.pad)[i];
        figures = OVLadderRowFigures();
    }
}

// Every field is written with its cell's bit, so a row without cells
// leaves `f` as it came.
void OVLadderRowWriter::rowFigures(int index, int64_t totalHundreds, OVLadderRowFigures& f)
{
    using Figures = OVLadderRowFigures;
    pelkLadderRow& pad = (*mOptions.pad)[index];
    const pelkLadderRow& sent = std::as_const(mLadder.rows)[static_cast<size_t>(index)];
    const bool full = !mDelta;
    if (index == mChangedIndex)
        f.cells |= Figures::kGraphLtp;

    // One cell shows either the unmatched stake or the profit. Once the stake is gone the profit
    // is sent even if it did not change, because the browser still shows the stake there. A change
    // of inProgress alone also resends the stake, since its mark changes. The back side below
    // follows the same rules.
    if (pad.layUnmatchedFlag) {
        if (full || !sent.layUnmatchedFlag || sent.inProgress != pad.inProgress
            || sent.betLayUnmatched != pad.betLayUnmatched) {
            f.cells |= Figures::kBetLayUnmatched;
            f.betLayUnmatched = {pad.betLayUnmatched};
            f.inProgress = pad.inProgress;
        }
    } else if (full || sent.layUnmatchedFlag || sent.layProfitOrLoss != pad.layProfitOrLoss) {
        f.cells |= Figures::kLayProfitOrLoss;
        f.layProfitOrLoss = {pad.layProfitOrLoss};
    }
    if (pad.backUnmatchedFlag) {
        if (full || !sent.backUnmatchedFlag || sent.inProgress != pad.inProgress
            || sent.betBackUnmatched != pad.betBackUnmatched) {
            f.cells |= Figures::kBetBackUnmatched;
            f.betBackUnmatched = {pad.betBackUnmatched};
            f.inProgress = pad.inProgress;
        }
    } else if (full || sent.backUnmatchedFlag || sent.backProfitOrLoss != pad.backProfitOrLoss) {
        f.cells |= Figures::kBackProfitOrLoss;
        f.backProfitOrLoss = {pad.backProfitOrLoss};
    }

    if (full || pad.layStopLoss != sent.layStopLoss) {
        f.cells |= Figures::kLayStopLoss;
        // A hedged stop loss is flagged instead of given as an amount, and the formatter writes H
        // for it. An amount of 0 still goes out as a number, which clears the cell.
        if (mStopLossHedged && pad.layStopLoss > 0)
            f.layStopHedged = true;
        else
            f.layStopLoss = {pad.layStopLoss};
    }
    if (full || pad.layMoney != sent.layMoney) {
        f.cells |= Figures::kLayMoney;
        f.layMoney = {pad.layMoney};
    }
    if (full || pad.backStopLoss != sent.backStopLoss) {
        f.cells |= Figures::kBackStopLoss;
        if (mStopLossHedged && pad.backStopLoss > 0)
            f.backStopHedged = true;
        else
            f.backStopLoss = {pad.backStopLoss};
    }
    if (full || pad.backMoney != sent.backMoney) {
        f.cells |= Figures::kBackMoney;
        f.backMoney = {pad.backMoney};
    }

    if (index == mLtpIndex && mLadder.ltpCountdown == 0) {
        // Half of the volume added since the row was last written: 1000 then and 1300 now give
        // 150. Zero or less counts as nothing traded and leaves the ladder's ltpAmount as it was.
        const double traded = (pad.tradedAmount - sent.tradedAmount) / 2;
        if (traded > 0)
            mLadder.ltpAmount = traded;
        // The amount goes into a money column that is empty in this row, so nothing is sent when
        // both hold money. It goes on the back side if the lay side has money, else on the lay
        // side. With nothing traded the cell is sent as a blank.
        if ((full || mChangedIndex == mLtpIndex || traded > 0)
            && (pad.layMoney == 0 || pad.backMoney == 0)) {
            f.cells |= Figures::kLtpAmount;
            f.ltpOnBack = pad.layMoney != 0;
            f.ltpTraded = {traded > 0 ? traded : 0.0};
        }
    }

    if (full || pad.tradedHundreds != sent.tradedHundreds) {
        // Hundreds to thousands with one decimal: an amount of 12345 is 123 hundreds and shows as
        // 12.3. A row with less than one hundred gets no cell.
        const double thousands = static_cast<double>(pad.tradedHundreds) / 10;
        if (thousands >= 0.1) {
            f.cells |= Figures::kTotalMatched;
            f.thousands = {thousands};
        }
    }

    int64_t graph = 0;
    if (pad.tradedHundreds > 0 && totalHundreds != 0) {
        // In doubles: the product may pass 64 bits for absurd volumes.
        const double share =
            static_cast<double>(pad.tradedHundreds) * 85 / static_cast<double>(totalHundreds);
        graph = std::isfinite(share) && std::fabs(share) < 1e15 ? static_cast<int64_t>(share) : 0;
    }
    // A bar that moved by less than 4 is not resent, and the pad takes over the old value so that
    // later changes are measured from what the browser shows. After 10 was sent, 13 is held back
    // but 14 goes out.
    if (!full && std::llabs(graph - sent.volumeGraph) < 4) {
        pad.volumeGraph = sent.volumeGraph;
    } else {
        f.cells |= Figures::kTotalGraph;
        f.graph = graph;
        // Held to 0..255 because the stored copy is a single byte; the figure sent is not clamped.
        pad.volumeGraph = static_cast<uint8_t>(graph < 0 ? 0 : graph > 255 ? 255 : graph);
    }
}

// Writes exactly the cells whose bits are set, in a fixed order. The text depends on nothing but
// the row index and the figures, so equal input gives equal text.
void formatLadderRow(std::string& t, int index, const OVLadderRowFigures& f)
{
    using Figures = OVLadderRowFigures;
    const auto has = [&f](Figures::Cell cell) { return (f.cells & cell) != 0; };
    t += "<row><rowIndex>";
    AppendInteger(t, index);
    t += "</rowIndex><odds>";
    t += oddsText(index);
    t += "</odds>";
    if (has(Figures::kGraphLtp))
        t += "<graphLtp>1</graphLtp>";
    // Added after either unmatched stake while an entry on the row is still in progress.
    const char* mark = f.inProgress ? "!" : "";
    if (has(Figures::kBetLayUnmatched)) {
        t += "<betLayUnmatched>";
        appendPriceForm(t, f.betLayUnmatched.value);
        t += mark;
        t += "</betLayUnmatched>";
    }
    if (has(Figures::kLayProfitOrLoss)) {
        t += "<layProfitOrLoss>";
        appendProfitForm(t, f.layProfitOrLoss.value);
        t += "</layProfitOrLoss>";
    }
    if (has(Figures::kBetBackUnmatched)) {
        t += "<betBackUnmatched>";
        appendPriceForm(t, f.betBackUnmatched.value);
        t += mark;
        t += "</betBackUnmatched>";
    }
    if (has(Figures::kBackProfitOrLoss)) {
        t += "<backProfitOrLoss>";
        appendProfitForm(t, f.backProfitOrLoss.value);
        t += "</backProfitOrLoss>";
    }
    const auto stopLoss = [&t](std::string_view name, bool hedged, double amount) {
        t += '<';
        t += name;
        t += '>';
        if (hedged)
            t += 'H';
        else
            appendPriceForm(t, amount);
        t += "</";
        t += name;
        t += '>';
    };
    if (has(Figures::kLayStopLoss))
        stopLoss("layStopLoss", f.layStopHedged, f.layStopLoss.value);
    if (has(Figures::kLayMoney)) {
        t += "<layMoney>";
        OVLadderRowWriter::appendShortMoney(t, f.layMoney.value);
        t += "</layMoney>";
    }
    if (has(Figures::kBackStopLoss))
        stopLoss("backStopLoss", f.backStopHedged, f.backStopLoss.value);
    if (has(Figures::kBackMoney)) {
        t += "<backMoney>";
        OVLadderRowWriter::appendShortMoney(t, f.backMoney.value);
        t += "</backMoney>";
    }
    if (has(Figures::kLtpAmount)) {
        const std::string_view name = f.ltpOnBack ? "ltpBackAmount" : "ltpLayAmount";
        t += '<';
        t += name;
        t += '>';
        // The blank clears an amount shown earlier in this cell.
        if (f.ltpTraded.value > 0)
            AppendDecimal(t, f.ltpTraded.value, true, 1, true);
        else
            t += ' ';
        t += "</";
        t += name;
        t += '>';
    }
    if (has(Figures::kTotalMatched)) {
        t += "<totalMatched><![CDATA[";
        AppendDecimal(t, f.thousands.value, false, -1, false);
        t += "]]></totalMatched>";
    }
    if (has(Figures::kTotalGraph)) {
        t += "<totalGraph>";
        AppendInteger(t, f.graph);
        t += "</totalGraph>";
    }
    t += "</row>";
}

void formatLadderRunner(std::string& out, const OVLadderRunnerTexts& texts,
                        const OVLadderRunnerFigures& f)
{
    using Figures = OVLadderRunnerFigures;
    const auto has = [&f](Figures::Field field) { return (f.fields & field) != 0; };
    // A runner without changed fields is left out of the reply altogether, unless it is withdrawn:
    // that is repeated in every reply, as it has no field bit of its own.
    if (f.fields == 0 && !f.withdrawn)
        return;
    out += "<runner><runnerId>";
    out += texts.key;
    out += "</runnerId>";
    if (has(Figures::kNames)) {
        out += "<runnerName>";
        // Names and form are free text and go out as CDATA, so that characters such as & or < do
        // not break the XML.
        appendXMLCData(out, texts.name);
        out += "</runnerName><jockeyName>";
        appendXMLCData(out, texts.jockey);
        out += "</jockeyName><horseForm>";
        appendXMLCData(out, texts.form);
        out += "</horseForm>";
    }
    if (has(Figures::kLtp)) {
        out += "<ltp>";
        appendPriceForm(out, f.ltp.value);
        out += "</ltp>";
        // The percentage goes out only together with the last price, so a change to it alone sends
        // nothing.
        if (f.hasPercent) {
            out += "<winPercent>";
            AppendInteger(out, f.percent);
            out += "%</winPercent>";
        }
    }
    if (has(Figures::kLtpColor)) {
        out += "<ltpColor>";
        out += f.colour;
        out += "</ltpColor>";
    }
    if (has(Figures::kBackPrice)) {
        out += "<backPrice>";
        appendPriceForm(out, f.backPrice.value);
        out += "</backPrice>";
    }
    if (has(Figures::kLayPrice)) {
        out += "<layPrice>";
        appendPriceForm(out, f.layPrice.value);
        out += "</layPrice>";
    }
    if (f.withdrawn)
        out += "<runnerWithdrawn>true</runnerWithdrawn>";
    if (has(Figures::kOnLadder)) {
        out += f.onLadder ? "<onLadder>1</onLadder>" : "<onLadder>0</onLadder>";
        // Slots count from 0 here and from 1 in the reply, so slot 0 is sent as 1. A negative slot
        // means the runner has no ladder, and no index is written.
        if (f.slot >= 0) {
            out += "<ladderIndex>";
            AppendInteger(out, f.slot + 1);
            out += "</ladderIndex>";
        }
    }
    out += "</runner>";
}
