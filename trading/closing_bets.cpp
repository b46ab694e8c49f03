#include "trading/closing_bets.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "market/bet_tools.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/runners.h"
#include "trading/moved_bets.h"

namespace {

bool isWorking(int status) { return status == 4 || status == 5; }

// Whether a working bet of `side` at `price` matches once the market trades
// at `reach` (0: any price counts).
bool within(int side, double price, double reach)
{
    return reach <= 0 || (side == 1 ? price >= reach : price <= reach);
}

// A placement not yet answered: its bet may stand or come to stand.
bool onItsWay(const pelkBetTools& tool)
{
    return tool.mPlacePending && !tool.mFinished && !tool.isDetached() && !tool.mTimedBet;
}

// What `self` cancels itself when it closes: a stop's tick offset's further
// bets and closing bets (and the bets their moves made), and its closers
// still being placed.
class OwnBets {
public:
    OwnBets(const marketBets& store, pelkBetTools* self)
        : mOwner(self)
    {
        if (self == nullptr)
            return;
        std::lock_guard<PELKBaseMutex> hold(self->mTickOffsetMutex);
        for (const auto* ids : {&self->mTickOffsetBetIds, &self->mTickOffsetClosingBetIds})
            for (const long long id : *ids) {
                const std::vector<long long> line = ovMoved::lineIds(store, id);
                mIds.insert(mIds.end(), line.begin(), line.end());
            }
    }
    bool has(long long betId) const
    {
        return std::find(mIds.begin(), mIds.end(), betId) != mIds.end();
    }
    bool owns(const pelkBetTools& tool) const
    {
        return &tool == mOwner
               || (mOwner != nullptr && tool.mTickOffsetOwner.lock().get() == mOwner);
    }

private:
    const pelkBetTools* mOwner;
    std::vector<long long> mIds;
};

// Each closer of `side` as (stake, price).
template <typename Visit>
void eachCloser(pelkMarket& market, const std::string& selectionId, int side, pelkBetTools* self,
                double reach, Visit visit)
{
    const OwnBets own(*market.bets, self);
    for (const auto& [id, bet] : market.bets->betsById)
        if (bet && bet->selectionId == selectionId && bet->betType == side && isWorking(bet->status)
            && bet->unmatchedSize > 0 && within(side, bet->price, reach) && !own.has(id))
            visit(bet->unmatchedSize, bet->price);
    for (const auto& tool : market.tools)
        if (tool && !own.owns(*tool) && tool->mSelectionId == selectionId && tool->mSide == side
            && onItsWay(*tool) && tool->mStake > 0)
            visit(tool->mStake, tool->mPrice);
}

}  // namespace

namespace ovClosing {

double pendingStake(pelkMarket& market, const std::string& selectionId, int side,
                    pelkBetTools* self, double reach)
{
    double stake = 0;
    eachCloser(market, selectionId, side, self, reach, [&](double size, double) { stake += size; });
    return stake;
}

bool hedge(pelkMarket& market, pelkRunners& runner, const std::string& selectionId, double price,
           pelkBetTools* self, double reach)
{
    runner.calculateHedge(price);
    if (runner.hedgeStake == 0)
        return false;
    const int side = runner.hedgeSide == "lay" ? 1 : 0;
    double win = runner.runnerProfitIfWin;
    double lose = runner.runnerProfitIfLose;
    bool any = false;
    eachCloser(market, selectionId, side, self, reach, [&](double size, double at) {
        any = true;
        const double sign = side == 0 ? 1 : -1;
        win += sign * size * (at - 1);
        lose -= sign * size;
    });
    if (!any)
        return false;
    // The hedge of the position as it stands once the closers matched; the
    // runner's own figures stay those of its matched bets.
    const double matchedWin = runner.runnerProfitIfWin;
    const double matchedLose = runner.runnerProfitIfLose;
    runner.runnerProfitIfWin = win;
    runner.runnerProfitIfLose = lose;
    runner.calculateHedge(price);
    runner.runnerProfitIfWin = matchedWin;
    runner.runnerProfitIfLose = matchedLose;
    const bool sameSide = (runner.hedgeSide == "lay") == (side == 1);
    if (sameSide && runner.hedgeStake >= 0.01)
        return false;
    // Closed already (or beyond): nothing more to send.
    runner.hedgeStake = 0;
    runner.hedgeProfit = 0;
    return true;
}

double openStake(const pelkRunners& runner, int side)
{
    const double open = side == 0 ? runner.backStakeMatched - runner.layStakeMatched
                                  : runner.layStakeMatched - runner.backStakeMatched;
    return open > 0 ? open : 0;
}

std::vector<long long> outOfReach(pelkMarket& market, const std::string& selectionId, int side,
                                  double reach)
{
    std::vector<long long> ids;
    if (!(reach > 0))
        return ids;
    for (const auto& [id, bet] : market.bets->betsById)
        if (bet && bet->selectionId == selectionId && bet->betType == side && isWorking(bet->status)
            && bet->unmatchedSize > 0 && !within(side, bet->price, reach))
            ids.push_back(id);
    return ids;
}

bool placementOnItsWay(pelkMarket& market, const std::string& selectionId, int side,
                       const pelkBetTools* self)
{
    for (const auto& tool : market.tools)
        if (tool && tool.get() != self && tool->mSelectionId == selectionId && tool->mSide == side
            && onItsWay(*tool))
            return true;
    return false;
}

}  // namespace ovClosing
