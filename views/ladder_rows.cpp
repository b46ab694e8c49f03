// The row pass of a price ladder (ladder_rows.h).
#include "views/ladder_rows.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "views/bets_cache.h"
#include "foundation/clock.h"
#include "foundation/money.h"
#include "market/ladder.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"

namespace {

constexpr double kNoFigure = pelkLadderRow::kNoValue;

std::string priceForm(double value) { return AsDecimal(value, true, 100, false); }
std::string plainForm(double value) { return AsDecimal(value, false, -1, false); }

// A profit cell: one blank for "no figure", else the price form with its sign.
std::string profitForm(double value)
{
    if (value == kNoFigure)
        return " ";
    if (value >= 0)
        return priceForm(value);
    std::string text(1, '-');  // appended, not "-" + text: GCC 12 warns falsely (-Wrestrict)
    text += priceForm(-value);
    return text;
}

int ladderIndex(double price) { return ladderPrices::shared().getIndex(price, true); }

// Whole hundreds of an amount; an amount that is not finite (or beyond what
// 64 bits hold) adds nothing.
int64_t hundreds(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 9e18)
        return 0;
    return static_cast<int64_t>(std::trunc(amount)) / 100;
}

// A row's hundreds plus one more entry's, held at the 64-bit limits: many
// prices (all those above 1000, say) may fall on one row.
int64_t addHundreds(int64_t sum, int64_t more)
{
    int64_t total = 0;
    if (!__builtin_add_overflow(sum, more, &total))
        return total;
    return more > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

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
    std::string text = AsMoney(amount, std::string(), 10, false, false);
    constexpr std::string_view kOpen = "<![CDATA[";
    constexpr std::string_view kClose = "]]>";
    if (text.size() < 18 || text.compare(0, kOpen.size(), kOpen) != 0)
        return text;
    const std::string digits =
        text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
    if (text.size() > 18)
        return std::string(kOpen) + digits.substr(0, digits.size() - 6) + "."
               + digits[digits.size() - 6] + "M" + std::string(kClose);
    return std::string(kOpen) + digits.substr(0, 3) + "." + digits[3] + "K" + std::string(kClose);
}

void OVLadderRowWriter::fill()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    pad.clear();
    fillStopLosses();
    fillBets();
    fillEntries();
    fillMoney();
    fillTraded();
    findLtpRows();
    fillProfit();
}

void OVLadderRowWriter::fillStopLosses()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    const std::string& key = mLadder.selectionId.peek();
    pelkLockHold tools(mMarket.toolsLock, "getLadderPricesXML");
    for (const auto& tool : mMarket.tools) {
        if (!tool || tool->mSelectionId != key || !tool->mStopLoss)
            continue;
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
    if (!mOptions.betCounts && mMarket.betListsCache)
        lists = &OVBetListsCache::of(mMarket);
    if (lists != nullptr && lists->pinned()) {
        OVBetListsCache::Runner& runner = lists->runners[key];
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
    std::vector<OVBetListsCache::PadBet> counted;
    collectBets(store, key, counted);
    for (const OVBetListsCache::PadBet& bet : counted)
        addLadderUnmatched(pad[bet.price], bet.betType, bet.unmatchedSize);
}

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
        if (bet.betId != 0 && !countOnce(bet.betId))
            continue;
        out.push_back({bet.betId, bet.price, bet.betType, bet.unmatchedSize});
    }
    return allShown;
}

bool OVLadderRowWriter::countOnce(long long betId)
{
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
    pelkLockHold bets(store.betsLock, "getLadderPricesXML");
    pelkLockHold progress(store.progressLock, "getLadderPricesXML");
    OVLadderEntryRows rows(pad);
    for (pelkBetsInProgress* entry : store.inProgress) {
        if (entry == nullptr || entry->marker != pelkBetsInProgress::kValidMarker
            || entry->selectionId != key || entry->linkedBetId != 0)
            continue;
        if (mOptions.entryCounts && !mOptions.entryCounts(*entry))
            continue;
        if (store.betFind(entry) != nullptr && entry->deadline <= now)
            continue;
        if (entry->betId != 0 && !countOnce(entry->betId))
            continue;
        rows.add(*entry);
    }
}

void OVLadderRowWriter::fillMoney()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    const bool training = gBetSimulator.load();
    for (const auto& [price, size] : mRunner.layPrices) {
        if (training && mRunner.simBackPrices[price] > 0)
            continue;
        pad[price].backMoney = size;
    }
    for (const auto& [price, size] : mRunner.backPrices) {
        if (training && mRunner.simLayPrices[price] > 0)
            continue;
        pad[price].layMoney = size;
    }
}

void OVLadderRowWriter::fillTraded()
{
    pelkLadderScratchPad& pad = *mOptions.pad;
    for (const auto& [price, amount] : mRunner.tradedVolume) {
        pelkLadderRow& row = pad[price];
        row.tradedHundreds = addHundreds(row.tradedHundreds, hundreds(amount));
        row.tradedAmount += amount;
    }
}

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
        base = mRunner.runnerProfitIfWin - mRunner.runnerProfitIfLose;
        layColumn = base > 0;
    } else if (mMode == 2) {
        const double net = mRunner.backStakeMatched - mRunner.layStakeMatched;
        layColumn = net > 0;
        base = -net;
        if (base > -0.01 && base < 0.01)
            base = 0;
    }
    if (base == 0)
        mMode = 0;
    mLadder.set_plIsVisible(mMode != 0);
    if (mMode == 0)
        return;
    pelkLadderScratchPad& pad = *mOptions.pad;
    const ladderPrices& ladder = ladderPrices::shared();
    for (int i = 0; i < kLadderSteps; ++i) {
        const double price = *ladder.getOdds(i);
        double value = 0;
        if (mMode == 2) {
            value = (price - 1) * base;
        } else {
            const double share = std::fabs(base / price);
            if (share > 0.01) {
                value = (price - 1) * share;
                value = layColumn ? mRunner.runnerProfitIfWin - value
                                  : mRunner.runnerProfitIfWin + value;
                if (value > -0.01 && value < 0.01)
                    value = 0;
            } else {
                value = kNoFigure;
            }
        }
        (layColumn ? pad[i].layProfitOrLoss : pad[i].backProfitOrLoss) = value;
    }
}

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

void OVLadderRowWriter::writeRows(std::string& out, int rowCount, int64_t top, int64_t centre)
{
    if (centre == kCentreIsTop)
        centre = top;
    const int64_t rows = rowCount;
    const int64_t totalHundreds = hundreds(mRunner.mTotalAmountMatched.peek());
    const ladderPrices& ladder = ladderPrices::shared();
    for (int i = 0; i < kLadderSteps; ++i) {
        const bool inWindow = (i >= centre && i <= centre + rows) || (i >= top && i <= top + rows);
        if (i != mChangedIndex && !inWindow)
            continue;
        const std::string text = rowText(i, totalHundreds);
        if (text.empty())
            continue;
        out += "<row><rowIndex>" + std::to_string(i) + "</rowIndex><odds>"
               + AsDecimal(*ladder.getOdds(i), true, -1, false) + "</odds>" + text + "</row>";
        mLadder.rows[static_cast<size_t>(i)] = (*mOptions.pad)[i];
    }
}

std::string OVLadderRowWriter::rowText(int index, int64_t totalHundreds)
{
    pelkLadderRow& pad = (*mOptions.pad)[index];
    const pelkLadderRow& sent = mLadder.rows[static_cast<size_t>(index)];
    const bool full = !mDelta;
    std::string t = index == mChangedIndex ? "<graphLtp>1</graphLtp>" : "";
    const char* mark = pad.inProgress ? "!" : "";

    if (pad.layUnmatchedFlag) {
        if (full || !sent.layUnmatchedFlag || sent.inProgress != pad.inProgress
            || sent.betLayUnmatched != pad.betLayUnmatched)
            t += "<betLayUnmatched>" + priceForm(pad.betLayUnmatched) + mark + "</betLayUnmatched>";
    } else if (full || sent.layUnmatchedFlag || sent.layProfitOrLoss != pad.layProfitOrLoss) {
        t += "<layProfitOrLoss>" + profitForm(pad.layProfitOrLoss) + "</layProfitOrLoss>";
    }
    if (pad.backUnmatchedFlag) {
        if (full || !sent.backUnmatchedFlag || sent.inProgress != pad.inProgress
            || sent.betBackUnmatched != pad.betBackUnmatched)
            t += "<betBackUnmatched>" + priceForm(pad.betBackUnmatched) + mark
                 + "</betBackUnmatched>";
    } else if (full || sent.backUnmatchedFlag || sent.backProfitOrLoss != pad.backProfitOrLoss) {
        t += "<backProfitOrLoss>" + profitForm(pad.backProfitOrLoss) + "</backProfitOrLoss>";
    }

    const auto stopLoss = [&](const char* name, double amount, double sentAmount) {
        if (!full && amount == sentAmount)
            return;
        const std::string value = mStopLossHedged && amount > 0 ? "H" : priceForm(amount);
        t += std::string("<") + name + ">" + value + "</" + name + ">";
    };
    stopLoss("layStopLoss", pad.layStopLoss, sent.layStopLoss);
    if (full || pad.layMoney != sent.layMoney)
        t += "<layMoney>" + shortMoney(pad.layMoney) + "</layMoney>";
    stopLoss("backStopLoss", pad.backStopLoss, sent.backStopLoss);
    if (full || pad.backMoney != sent.backMoney)
        t += "<backMoney>" + shortMoney(pad.backMoney) + "</backMoney>";

    if (index == mLtpIndex && mLadder.ltpCountdown == 0) {
        const double traded = (pad.tradedAmount - sent.tradedAmount) / 2;
        std::string amount = " ";
        if (traded > 0) {
            mLadder.ltpAmount = traded;
            amount = AsDecimal(traded, true, 1, true);
        }
        if (full || mChangedIndex == mLtpIndex || traded > 0) {
            if (pad.layMoney == 0)
                t += "<ltpLayAmount>" + amount + "</ltpLayAmount>";
            else if (pad.backMoney == 0)
                t += "<ltpBackAmount>" + amount + "</ltpBackAmount>";
        }
    }

    if (full || pad.tradedHundreds != sent.tradedHundreds) {
        const double thousands = static_cast<double>(pad.tradedHundreds) / 10;
        if (thousands >= 0.1)
            t += "<totalMatched><![CDATA[" + plainForm(thousands) + "]]></totalMatched>";
    }

    int64_t graph = 0;
    if (pad.tradedHundreds > 0 && totalHundreds != 0) {
        // In doubles: the product may pass 64 bits for absurd volumes.
        const double share =
            static_cast<double>(pad.tradedHundreds) * 85 / static_cast<double>(totalHundreds);
        graph = std::isfinite(share) && std::fabs(share) < 1e15 ? static_cast<int64_t>(share) : 0;
    }
    if (!full && std::llabs(graph - sent.volumeGraph) < 4) {
        pad.volumeGraph = sent.volumeGraph;
    } else {
        t += "<totalGraph>" + std::to_string(graph) + "</totalGraph>";
        pad.volumeGraph = static_cast<uint8_t>(graph < 0 ? 0 : graph > 255 ? 255 : graph);
    }
    return t;
}
