// The event ladder (event_ladder.h): header figures of the ladder runner,
// then its rows through the ladder row writer, with the event view's own
// rules for the user's bets and bets in progress, then its bets.
#include "views/event_ladder.h"

#include <algorithm>
#include <string>
#include <vector>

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

int hedgeMode(const std::string& text)
{
    if (text == "H")
        return 1;
    if (text == "P")
        return 2;
    return 0;
}

// The runner's name elements, when changed or `full`: "(W) " before a
// withdrawn runner's name, then the jockey and form.
void appendEventName(std::string& out, pelkRunners& runner, pelkLadder& ladder, bool full)
{
    ladder.set_name(runner.name.peek());
    if (!full && !ladder.name.changed() && runner.removed == runner.removedSent)
        return;
    std::string name;
    if (runner.removed) {
        name = "(W) ";
        runner.removedSent = true;
    }
    name += ladder.get_name();
    appendXMLCDataElement(out, "runnerName", name);
    appendXMLCDataElement(out, "jockeyName", runner.jockeyName.peek());
    appendXMLCDataElement(out, "horseForm", runner.form.peek());
}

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
            if (bet->betId != 0 && !note(bet->betId))
                continue;
            if (bet->unmatchedSize <= 0 || (bet->status != 4 && bet->status != 5)
                || !bet->isOK2Display())
                continue;
            addLadderUnmatched(mPad[bet->price], bet->betType, bet->unmatchedSize);
        }
    }

    void fillEntries()
    {
        OVLadderEntryRows rows(mPad);
        for (pelkBetsInProgress* entry : mStore.inProgress) {
            if (entry == nullptr || entry->marker != pelkBetsInProgress::kValidMarker
                || entry->selectionId != mKey)
                continue;
            if (mStore.betFind(entry) != nullptr)
                continue;
            if (entry->betId != 0 && !note(entry->betId))
                continue;
            rows.add(*entry);
        }
    }

    // False when the id is noted already; else notes it. A runner has few
    // bets: a sorted vector beats a tree.
    bool note(long long betId)
    {
        const auto at = std::lower_bound(mNoted.begin(), mNoted.end(), betId);
        if (at != mNoted.end() && *at == betId)
            return false;
        mNoted.insert(at, betId);
        return true;
    }

    marketBets& mStore;
    const std::string& mKey;
    pelkLadderScratchPad& mPad;
    std::vector<long long> mNoted;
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

void appendEventLadder(pelkMarket& market, pelkRunners& runner, const OVEventLadderRequest& request,
                       std::string& ladderText)
{
    pelkLadder& ladder = market.ladders[kEventSlot];
    appendEventName(ladderText, runner, ladder, !request.delta);
    OVLadderFigureStyle style;
    style.ltpBlankZero = true;
    style.sharesApart = true;
    appendLadderFiguresXML(ladderText, market, runner, ladder, !request.delta, style);

    marketBets& store = *market.bets;
    pelkLockHold bets(store.betsLock, kTag);
    pelkLockHold progress(store.progressLock, kTag);
    pelkLockHold positions(store.positionsLock, kTag);
    pelkLockHold tools(market.toolsLock, kTag);

    // The pad is the thread's: event polls need no admission of their own.
    pelkLadderScratchPad* const pad = &ovThreadLadderPad();
    OVLadderRowOptions options;
    options.pad = pad;
    // The writer's own rules for bets and entries are the ladder view's;
    // this view puts its own on the pad after the writer's fill.
    options.betCounts = [](const pelkBet&) { return false; };
    options.entryCounts = [](const pelkBetsInProgress&) { return false; };
    OVLadderRowWriter rows(market, runner, ladder, std::move(options), request.delta,
                           hedgeMode(request.ladderHedge));
    rows.fill(request.rowCount, request.topRow);
    EventLadderBets(store, ladder.selectionId.peek(), *pad).fill();

    const int64_t top = rows.top();
    ladderText += "<rows>";
    rows.writeRows(ladderText);
    ladder.plIsVisible.lower();
    ladderText += "</rows>";
    ladderText += ovviews::getLadderBets(&market, &ladder, request.delta);
    if (ladderText != "<rows></rows>") {
        std::string head = "<gsmLadder><topRowIndex>";
        AppendInteger(head, top);
        head += "</topRowIndex>";
        ladderText.insert(0, head);
        ladderText += "</gsmLadder>";
    } else {
        ladderText.clear();
    }
    if (ladder.ltpCountdown > 0)
        --ladder.ltpCountdown;
}
