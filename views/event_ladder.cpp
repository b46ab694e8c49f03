// The event ladder (event_ladder.h): header figures of the ladder runner,
// then its rows through the ladder row writer, with the event view's own
// rules for the user's bets and bets in progress, then its bets.
#include "views/event_ladder.h"

#include <bitset>
#include <memory>
#include <set>
#include <string>

#include "views/market_views.h"
#include "views/ladder.h"
#include "views/ladder_rows.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "market/ladder.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace {

constexpr const char* kTag = "getEventMarketData";
constexpr size_t kEventSlot = pelkMarket::kLadderSlots - 1;

std::string ltpForm(double value) { return AsDecimal(value, true, 100, true); }

void appendCDataElement(std::string& out, const char* name, const std::string& text)
{
    out += '<';
    out += name;
    out += '>';
    appendXMLCData(out, text);
    out += "</";
    out += name;
    out += '>';
}

int hedgeMode(const std::string& text)
{
    if (text == "H")
        return 1;
    if (text == "P")
        return 2;
    return 0;
}

// The runner's header figures, each written in a full reply or when it changed.
class EventLadderHeader {
public:
    EventLadderHeader(pelkMarket& market, pelkRunners& runner, pelkLadder& ladder, bool delta,
                      std::string& out)
        : mMarket(market),
          mRunner(runner),
          mLadder(ladder),
          mFull(!delta),
          mOut(out),
          mCurrency(market.mCurrencyCode.peek())
    {
    }

    void write()
    {
        writeNames();
        mLadder.set_silk(mRunner.silksURL.peek());
        const bool silkChanged = mLadder.silk.changed();
        const std::string silk = mLadder.get_silk();
        if (mFull || silkChanged)
            mOut += ladderSilkXML(mMarket.eventTypeId, silk);
        writeLtp();
        writeWeightOfMoney();
        writeHedge();
        writePosition();
    }

private:
    void writeNames()
    {
        mLadder.set_name(mRunner.name.peek());
        if (!mFull && !mLadder.name.changed() && mRunner.removed == mRunner.removedSent)
            return;
        std::string name;
        if (mRunner.removed) {
            name = "(W) ";
            mRunner.removedSent = true;
        }
        name += mLadder.get_name();
        appendCDataElement(mOut, "runnerName", name);
        appendCDataElement(mOut, "jockeyName", mRunner.jockeyName.peek());
        appendCDataElement(mOut, "horseForm", mRunner.form.peek());
    }

    void writeLtp()
    {
        mLadder.set_ltp(mRunner.mLastPriceMatched.peek());
        if (!mFull && !mLadder.ltp.changed())
            return;
        // Read without the getter: the row pass looks at the mark.
        mOut += "<ltp>" + ltpForm(mLadder.ltp.peek()) + "</ltp>";
        const double price = mRunner.get_mLastPriceMatched();
        long percent = 0;
        if (price != 0 && ladderWholePercent(100 / price, percent))
            mOut += "<winPercent>" + std::to_string(percent) + "%</winPercent>";
    }

    void writeWeightOfMoney()
    {
        setLadderWeightOfMoney(mLadder, mRunner);
        if (mFull || mLadder.backPercent.changed())
            mOut += "<backPercent>" + mLadder.get_backPercent() + "</backPercent>";
        if (mFull || mLadder.layPercent.changed())
            mOut += "<layPercent>" + mLadder.get_layPercent() + "</layPercent>";
    }

    void writeHedge() { appendLadderHedgeXML(mOut, mRunner, mLadder, mFull, mCurrency); }

    void writePosition()
    {
        appendLadderPositionXML(mOut, mMarket, mRunner, mLadder, mFull, mCurrency);
    }

    pelkMarket& mMarket;
    pelkRunners& mRunner;
    pelkLadder& mLadder;
    const bool mFull;
    std::string& mOut;
    const std::string mCurrency;
};

// The runner's unmatched bets, then its bets in progress, onto the pad.
// Every bet of the runner is noted by its id (not only those shown), and an
// entry counts unless the store finds its bet; only non-zero ids are
// compared, so entries not yet answered (id 0) all count. The caller holds
// betsLock and progressLock.
class EventLadderBets {
public:
    EventLadderBets(marketBets& store, const std::string& key, pelkLadderScratchPad& pad)
        : mStore(store),
          mKey(key),
          mPad(pad)
    {
    }

    void fill()
    {
        fillBets();
        fillEntries();
    }

private:
    void fillBets()
    {
        for (const auto& [id, owned] : mStore.betsById) {
            pelkBet* bet = owned.get();
            if (bet == nullptr || bet->selectionId != mKey)
                continue;
            if (bet->betId != 0 && !mNoted.insert(bet->betId).second)
                continue;
            if (bet->unmatchedSize <= 0 || (bet->status != 4 && bet->status != 5)
                || !bet->isOK2Display())
                continue;
            pelkLadderRow& row = mPad[bet->price];
            if (bet->betType == 1) {
                row.betLayUnmatched += bet->unmatchedSize;
                row.layUnmatchedFlag = true;
            } else {
                row.betBackUnmatched += bet->unmatchedSize;
                row.backUnmatchedFlag = true;
            }
        }
    }

    void fillEntries()
    {
        std::bitset<kLadderSteps> seen;
        for (pelkBetsInProgress* entry : mStore.inProgress) {
            if (entry == nullptr || entry->marker != pelkBetsInProgress::kValidMarker
                || entry->selectionId != mKey)
                continue;
            if (mStore.betFind(entry) != nullptr)
                continue;
            if (entry->betId != 0 && !mNoted.insert(entry->betId).second)
                continue;
            const int index = ladderPrices::shared().getIndex(entry->price, true);
            pelkLadderRow& row = mPad[index];
            row.inProgress = true;
            if (!seen.test(static_cast<size_t>(index))) {
                seen.set(static_cast<size_t>(index));
                row.betLayUnmatched = 0;
                row.betBackUnmatched = 0;
            }
            if (entry->betType == 1) {
                row.betLayUnmatched += entry->size;
                row.layUnmatchedFlag = true;
            } else {
                row.betBackUnmatched += entry->size;
                row.backUnmatchedFlag = true;
            }
        }
    }

    marketBets& mStore;
    const std::string& mKey;
    pelkLadderScratchPad& mPad;
    std::set<long long> mNoted;
};

}  // namespace

void resetEventLadder(pelkMarket& market, pelkRunners* runner, const OVEventLadderRequest& request)
{
    pelkLadder& ladder = market.ladders[kEventSlot];
    const bool otherRunner = request.selectionId != market.eventLadderRunner
                             || request.asianLineId != market.eventLadderOffset;
    // A runner found after a poll that did not find it yet: the ladder
    // holds no runner's rows, so it starts cleared under the runner's key.
    const bool unkeyed =
        runner != nullptr && ladder.selectionId.peek() != runner->selectionId.peek();
    if (request.delta && !otherRunner && !unkeyed)
        return;
    market.eventLadderRunner = request.selectionId;
    market.eventLadderOffset = request.asianLineId;
    ladder.clear();
    if (runner != nullptr)
        ladder.set_selectionId(runner->selectionId.peek());
}

void appendEventLadder(pelkMarket& market, pelkRunners& runner,
                       const OVEventLadderRequest& request, std::string& ladderText)
{
    pelkLadder& ladder = market.ladders[kEventSlot];
    EventLadderHeader(market, runner, ladder, request.delta, ladderText).write();

    marketBets& store = *market.bets;
    pelkLockHold bets(store.betsLock, kTag);
    pelkLockHold progress(store.progressLock, kTag);
    pelkLockHold positions(store.positionsLock, kTag);
    pelkLockHold tools(market.toolsLock, kTag);

    // The pad is this call's: event polls need no admission of their own.
    const auto pad = std::make_unique<pelkLadderScratchPad>();
    OVLadderRowOptions options;
    options.pad = pad.get();
    // The writer's own rules for bets and entries are the ladder view's;
    // this view puts its own on the pad after the writer's fill.
    options.betCounts = [](const pelkBet&) { return false; };
    options.entryCounts = [](const pelkBetsInProgress&) { return false; };
    OVLadderRowWriter rows(market, runner, ladder, std::move(options), request.delta,
                           hedgeMode(request.ladderHedge));
    rows.fill();
    EventLadderBets(store, ladder.selectionId.peek(), *pad).fill();

    const int64_t top = rows.topRow(request.rowCount);
    ladderText += "<rows>";
    rows.writeRows(ladderText, request.rowCount, top, request.topRow);
    ladder.plIsVisible.lower();
    ladderText += "</rows>";
    ladderText += ovviews::getLadderBets(&market, &ladder, request.delta);
    if (ladderText != "<rows></rows>")
        ladderText = "<gsmLadder><topRowIndex>" + std::to_string(top) + "</topRowIndex>"
                     + ladderText + "</gsmLadder>";
    else
        ladderText.clear();
    if (ladder.ltpCountdown > 0)
        --ladder.ltpCountdown;
}
