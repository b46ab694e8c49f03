/*
 * Commands that act on one market use this code to hold it locked and to build instructions for
 * it. Instructions come either blank for the market or as copies of a model, one per runner.
 * Listing one in progress writes the entry embedded in the instruction, then gives the store that
 * entry's address under progressLock.
 */
#include "trading/bet_commands_support.h"

#include <algorithm>
#include <utility>

#include "market/bet_tools.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "market/bet.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"

namespace ovcommands {

namespace {

// Seconds an entry stays listed beyond the market's bet delay.
constexpr time_t kInProgressWait = 9;

}  // namespace

HeldMarket::HeldMarket(const char* tag, long long marketId, int exchangeId)
    : mTag(tag),
      mClient(pelkBetfairNg::instance())
{
    // With no client the look-up is skipped and mMarket stays null, so the object tests false and
    // the destructor unlocks nothing.
    if (mClient)
        mMarket = mClient->marketFind(tag, marketId, exchangeId, false);
}

HeldMarket::~HeldMarket()
{
    // The destructor body runs before the members are destroyed, so the unlock happens while
    // mClient still holds the client.
    if (mMarket != nullptr)
        mMarket->unlock(mTag);
}

std::shared_ptr<pelkBetTools> newInstruction(const pelkMarket& market)
{
    auto tool = std::make_shared<pelkBetTools>();
    tool->mMarketId = market.marketId;
    tool->mExchangeId = market.exchangeId;
    return tool;
}

void listInProgress(pelkMarket& market, pelkBetTools& tool, const pelkBet& bet, double price,
                    double size)
{
    pelkBetsInProgress& entry = tool.mInProgress;
    entry.selectionId = bet.selectionId;
    entry.betType = bet.betType;
    entry.locked = bet.locked;
    entry.betId = 0;
    entry.price = price;
    entry.size = size;
    // A bet delay of 5 gives a deadline 14 seconds from now.
    entry.deadline = pelkClock::now() + market.mInPlayDelay.peek() + kInProgressWait;
    // Taken after the entry is filled, so progressLock covers just the insertion.
    pelkLockHold progress(market.bets->progressLock, "listInProgress");
    market.bets->addInProgress(&entry);
}

int64_t ladderStepsOf(const std::string& text)
{
    // strtol saturates: every integer text keeps its sign and size.
    return std::clamp<int64_t>(AsLong(text), -kLadderSteps, kLadderSteps);
}

std::vector<std::shared_ptr<pelkBetTools>> perRunner(const pelkMarket& market,
                                                     const pelkBetTools& model)
{
    std::vector<std::shared_ptr<pelkBetTools>> copies;
    copies.reserve(market.runners.size());
    for (const auto& [key, runner] : market.runners) {
        auto copy = std::make_shared<pelkBetTools>(&model);
        copy->mSelectionId = key;
        copies.push_back(std::move(copy));
    }
    return copies;
}

}  // namespace ovcommands
