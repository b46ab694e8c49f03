// simMarket: the refusals of a placement that are certain before it is
// made, so that the click that asked for it is answered with the reason.
#include <algorithm>

#include "market/lock_hold.h"
#include "market/market.h"
#include "sim/sim_market.h"
#include "sim/sim_wallet.h"

namespace {

// The price a lay of `price` is walked to: the lowest price below it where
// others offer money to lay (the user's own stakes left out), else its own.
double layWalkPrice(const pelkRunners& runner, double price)
{
    for (const auto& [offered, amount] : runner.layPrices) {
        if (offered >= price)
            break;
        const auto own = runner.simLayAdded.find(offered);
        if (amount - (own == runner.simLayAdded.end() ? 0 : own->second) > 1e-9)
            return offered;
    }
    return price;
}

}  // namespace

const char* simMarket::certainRefusal(const pelkMarket& live, const std::string& selectionKey,
                                      int side, double price, double stake)
{
    if (!simBet::validPrice(price))
        return kOffLadder;
    if (!simBet::validStake(stake))
        return nullptr;  // the placement's own checks answer it
    pelkLockHold market(mMarketMutex, kTag);
    pelkLockHold bets(mBetsMutex, kTag);
    // With other bets on the market the reserve of the whole may shrink
    // (a hedge): only a market without any is certain.
    for (const auto& [id, bet] : mBets)
        if (bet->mStatus == simBet::kMatched || bet->isWaiting())
            return nullptr;
    const auto found = live.runners.find(selectionKey);
    const pelkRunners* runner = found == live.runners.end() ? nullptr : &found->second;
    if (!runner || runner->removed
        || static_cast<int>(live.runners.size()) <= std::max(live.numberOfWinners, 1))
        return nullptr;
    const double liability =
        side == simBet::kLay ? stake * (layWalkPrice(*runner, price) - 1) : stake;
    return simToCents(liability) > simToCents(simWalletServices::read()) ? kNoFunds : nullptr;
}
