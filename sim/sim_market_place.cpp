// simMarket: placement of a new bet.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "exchange/betting_status.h"
#include "market/bet_tools.h"
#include "foundation/clock.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "sim/sim_live_market.h"
#include "sim/sim_market.h"
#include "sim/simulator.h"

// "Training back 10.00 at 3.05 refused: <reason>." for the bets view.
std::string simMarket::refusalText(int side, double stake, double price, const char* reason)
{
    char text[96];
    std::snprintf(text, sizeof text,
                  "Training %s %.2f at %.2f refused: ", side == simBet::kLay ? "lay" : "back",
                  stake, price);
    return text + std::string(reason) + ".";
}

bool simMarket::placeBet(pelkBetTools* tool)
{
    if (!simBet::validPrice(tool->mPrice) || !simBet::validStake(tool->mStake)) {
        tool->mPlaceStatus = pelkOrderStatus::failed;
        if (simLiveMarket live("simMarket::placeBet()", mMarketId, mExchangeId);
            live && simBet::validStake(tool->mStake)) {
            live->noteBetRefusal(tool->mSelectionId, 0,
                                 refusalText(tool->mSide, tool->mStake, tool->mPrice, kOffLadder));
            tool->mRefusalNoted = true;
        }
        return false;
    }
    const time_t now = pelkClock::now();
    auto made = std::make_unique<simBet>();
    simBet& bet = *made;
    bet.mMarketId = tool->mMarketId;
    bet.mExchangeId = tool->mExchangeId;
    bet.mSelectionKey = tool->mSelectionId;
    bet.mPrice = tool->mPrice;
    bet.mSize = tool->mStake;
    bet.mSide = tool->mSide == simBet::kLay ? simBet::kLay : simBet::kBack;
    bet.mPersistence = tool->mPersistence;
    bet.mSizeRemaining = bet.mSize;
    bet.mPlacedTime = now;

    assert(holdsNoLock() && simulator::instance()->holdsNoLock());
    simLiveMarket live("simMarket::placeBet()", mMarketId, mExchangeId);
    if (!live)
        return false;  // the bet goes; the instruction is left as it was
    const pelkRunners* liveRunner = live->findRunner(bet.mSelectionKey);
    if (liveRunner && liveRunner->removed) {
        // A removed runner's bets are void; a new one would escape that and
        // could match the runner's last book.
        tool->mPlaceStatus = pelkOrderStatus::failed;
        live->noteBetRefusal(bet.mSelectionKey, 0,
                             refusalText(bet.mSide, bet.mSize, bet.mPrice, kRemoved));
        tool->mRefusalNoted = true;
        return false;
    }
    if (const char* closed = ngMarketClosedToBets(live->statusCode)) {
        // Refused as the exchange refuses it, with its code: the bets view
        // says so as in trading. A bet whose delay saw a suspension never
        // gets here (the order entry refuses it).
        tool->mPlaceStatus = pelkOrderStatus::failed;
        tool->mPlaceErrorCode = closed;
        return false;
    }
    pelkLockHold hold(mMarketMutex, kTag);
    // Checked under the market's lock, which leaving training takes to
    // forget the bets: no bet lands after the switch.
    if (!simulator::instance()->accepting()) {
        tool->mPlaceStatus = pelkOrderStatus::failed;
        return false;
    }

    if (mRunners.empty())
        for (const auto& [key, runner] : live->runners)
            mRunners.try_emplace(key);
    simRunner& runner = mRunners[bet.mSelectionKey];
    runner.mActive = true;
    getMarketInfo(live.get());

    // Money on offer beyond the bet's price matches it in full at the
    // farthest such price (on an ordinary book the best one).
    const double offered = farthestOffer(runner.mAvailable[1 - bet.mSide],
                                         simPriceArray::getIndex(bet.mPrice), bet.direction());
    if (offered != 0)
        bet.mPrice = offered;

    {
        pelkLockHold bets(mBetsMutex, kTag);
        mBets.emplace(bet.mBetId, std::move(made));
    }
    if (std::string why; !calculatePosition(&why)) {
        // Kept and reported as refused, never matched, not registered.
        bet.mStatus = simBet::kRefused;
        tool->mPlaceStatus = pelkOrderStatus::failed;
        live->noteBetRefusal(
            bet.mSelectionKey, bet.mBetId,
            refusalText(bet.mSide, bet.mSize, tool->mPrice, why.empty() ? kNoFunds : why.c_str()));
        tool->mRefusalNoted = true;
        return false;
    }

    tool->mPlaceStatus = pelkOrderStatus::done;
    tool->mPlacedBetId = bet.mBetId;
    tool->mPlacedSizeMatched = 0;
    tool->mPlacedAvgPrice = 0;
    tool->mPlacedTime = bet.mPlacedTime;
    writeInProgress(tool, live.get(), bet.mPrice, bet.mSize);
    runner.mActive = true;

    // Judged against the price asked for, even when the walk moved the bet.
    if (matchOwnBets(bet, tool->mPrice, now) > 0) {
        tool->mPlacedSizeMatched = bet.mSizeMatched;
        tool->mPlacedAvgPrice = bet.mPrice;
        writeInProgress(tool, live.get(), bet.mPrice, bet.mSize);
    }
    if (offered != 0) {
        // The amount on offer neither limits the match nor is used up.
        bet.mSizeMatched = bet.mSize;
        bet.mSizeRemaining = 0;
        bet.mAveragePriceMatched = bet.mPrice;
        bet.mStatus = simBet::kMatched;
        bet.mMatchedTime = bet.mPlacedTime;
        tool->mPlacedSizeMatched = bet.mSize;
        tool->mPlacedAvgPrice = bet.mPrice;
        writeInProgress(tool, live.get(), bet.mPrice, bet.mSize);
    } else {
        joinQueue(bet, live.get());
    }
    simulator::instance()->betPlaced(bet.mBetId, shared_from_this());
    return true;
}

double simMarket::farthestOffer(const simPriceArray& offers, int index, int direction)
{
    double found = 0;
    for (int i = index + direction; i >= 0 && i < kLadderSteps; i += direction)
        if (offers[i] > 0)
            found = simPriceArray::priceFromIndex(i);
    return found;
}

double simMarket::matchOwnBets(simBet& bet, double price, time_t now)
{
    pelkLockHold bets(mBetsMutex, kTag);
    double total = 0;
    for (auto& [id, other] : mBets) {
        if (other.get() == &bet || other->mSelectionKey != bet.mSelectionKey
            || other->mSide == bet.mSide || !other->isWaiting())
            continue;
        const bool crosses =
            bet.mSide == simBet::kLay ? other->mPrice <= price : other->mPrice >= price;
        if (!crosses)
            continue;
        // A waiting bet cut down to its matched part has nothing to give.
        const double amount = std::min(other->mSizeRemaining, bet.mSizeRemaining);
        if (!(amount > 0))
            continue;
        other->match(amount, now);
        bet.match(amount, now);
        total += amount;
        if (bet.mStatus == simBet::kMatched)
            break;
    }
    return total;
}

void simMarket::joinQueue(simBet& bet, pelkMarket* live)
{
    const pelkRunners* runner = live->findRunner(bet.mSelectionKey);
    if (!runner)
        return;
    copyAmounts(runner->tradedVolume, bet.mTradedVolumeSeen);
    // A back waits among the offers to lay at its price, a lay among those
    // to back: the others' money there, as the last refresh copied it.
    bet.mQueueAhead = mRunners[bet.mSelectionKey].mAvailable[bet.mSide][bet.mPrice];
}

void simMarket::writeInProgress(pelkBetTools* tool, pelkMarket* live, double price,
                                std::optional<double> size)
{
    marketBets* store = live->bets.get();
    if (store)
        store->progressLock.lock(kTag);
    tool->mInProgress.price = price;
    if (size)
        tool->mInProgress.size = *size;
    if (store)
        store->progressLock.unlock(kTag);
}
