// The drip feed: a large stake placed as slices at the last traded price,
// one at a time; a slice the price has left is cancelled and fed again.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "trading/tool_descriptor.h"
#include "trading/moved_bets.h"
#include "trading/tool_steps.h"
#include "foundation/clock.h"
#include "market/bet.h"
#include "market/market_bets.h"

namespace {

bool stepDripFeed(pelkBetTools& tool, pelkMarket* market, time_t now)
{
    if (market == nullptr)
        return true;
    const double ltp = ovTools::lastTraded(*market, tool.mDripFeedSelectionId);
    if (!(ltp > 0) || !std::isfinite(ltp))
        return true;  // nothing traded, or a price that is no number
    if (now == 0)
        now = pelkClock::now();
    if (now < tool.mDripFeedLastTime + tool.mDripFeedSeconds)
        return true;

    // What is fed: every slice's matched size, and the unmatched rest of an
    // older slice still working (its cancellation may have failed: its rest
    // must not be fed twice).
    // A slice moved by hand is followed to the bets its moves made.
    tool.mDripFeedDone = 0;
    const pelkBet* newest = nullptr;
    bool listed = false;
    {
        std::lock_guard<PELKBaseMutex> hold(tool.mDripFeedMutex);
        listed = !tool.mDripFeedBetIds.empty();
        for (std::size_t i = 0; i < tool.mDripFeedBetIds.size(); ++i) {
            const ovMoved::Line line = ovMoved::follow(*market, tool.mDripFeedBetIds[i]);
            if (line.moving)
                return true;  // fed on once the move is through
            const bool last = i + 1 == tool.mDripFeedBetIds.size();
            tool.mDripFeedDone += line.matched + line.unmatched;
            if (last) {
                newest = line.currentBet;
                if (newest != nullptr && (newest->status == 4 || newest->status == 5))
                    tool.mDripFeedDone -= newest->unmatchedSize;  // weighed below
            }
        }
    }
    if (listed && newest == nullptr)
        return true;  // the newest slice has not reached the store yet

    if (newest != nullptr && (newest->status == 4 || newest->status == 5)) {
        if (tool.mPrice == ltp)
            return true;  // let it work
        tool.mReplaceAfterCancel = false;
        tool.mCancelRequested = 1;
        tool.mCancelBetIds.push_back(newest->betId);
        tool.mCancelPending = true;
        tool.cancelBet();
        tool.mDripFeedDone += newest->unmatchedSize;
        if (tool.mDripFeedAmount > tool.mDripFeedTotal - tool.mDripFeedDone)
            return true;  // fed again once the cancellation is through
    }

    tool.mStake =
        ovTools::toCents(std::min(tool.mDripFeedTotal - tool.mDripFeedDone, tool.mDripFeedAmount));
    // A slice or total that is no number feeds nothing (a slice of none
    // would place the whole rest at once).
    if (!(tool.mStake > 0) || !std::isfinite(tool.mDripFeedAmount)
        || !std::isfinite(tool.mDripFeedTotal)) {
        tool.mDripFeed = false;  // nothing left to feed (or a total that is no number)
        return true;
    }
    tool.mSelectionId = tool.mDripFeedSelectionId;
    tool.mPrice = ltp;
    tool.mSide = tool.mDripFeedSide;
    tool.mPersistence = 0;
    ovTools::place(tool);
    tool.mDripFeedLastTime = now;
    return true;
}

void dripFeedPlaced(pelkBetTools& tool, const OVPlacedBet& bet)
{
    if (!tool.mDripFeed)
        return;
    if (bet.cancelOnArrival) {
        // The slice goes as it stands: the feed stops, as it does when a
        // cancel-all takes a slice that stands (else it feeds it again).
        tool.mDripFeed = false;
        return;
    }
    std::lock_guard<PELKBaseMutex> hold(tool.mDripFeedMutex);
    tool.mDripFeedBetIds.push_back(bet.betId);
}

void dripFeedPlaceFailed(pelkBetTools& tool)
{
    if (tool.mDripFeed)
        tool.mDripFeedLastTime = 0;  // the next slice goes at once
}

// Another instruction cancels one of its slices (or a bet a slice's moves
// made): the feed stops.
void dripFeedOthersCancel(pelkBetTools& tool, const std::vector<long long>& cancelled,
                          pelkMarket& market, std::vector<long long>&)
{
    if (!tool.mDripFeed)
        return;
    const auto takesLineOf = [&](long long origin) {
        return std::any_of(cancelled.begin(), cancelled.end(), [&](long long betId) {
            return ovMoved::inLine(*market.bets, origin, betId);
        });
    };
    std::lock_guard<PELKBaseMutex> hold(tool.mDripFeedMutex);
    if (std::any_of(tool.mDripFeedBetIds.begin(), tool.mDripFeedBetIds.end(), takesLineOf))
        tool.mDripFeed = false;
}

// What is left to feed, at the slice's price, and its liability or profit.
int listDripFeed(const pelkBetTools& tool, pelkMarket&, OVToolListItem (&items)[2])
{
    OVToolListItem& item = items[0];
    const double left = tool.mDripFeedTotal - tool.mDripFeedDone;
    ovToolList::appendPlainPrice(item.price, tool.mPrice);
    ovToolList::setBet(item, tool.mDripFeedSide, left);
    ovToolList::appendSignedAmount(item.toolText, tool.mDripFeedSide == 1,
                                   left * (tool.mPrice - 1));
    item.line += "DF";
    return 1;
}

}  // namespace

namespace ovTools {

extern const OVToolDescriptor kDripFeedTool{
    .name = "drip feed",
    .flag = &pelkToolFlags::mDripFeed,
    .holdsActive = true,
    .step = stepDripFeed,
    .placed = dripFeedPlaced,
    .placeFailed = dripFeedPlaceFailed,
    .othersCancel = dripFeedOthersCancel,
    .listRank = 3,
    .list = listDripFeed,
};

}  // namespace ovTools
