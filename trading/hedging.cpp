// The green-up of one runner and of a whole market: cancel the tools and
// unmatched bets in scope, wait for the bets to go, queue the hedge bets.
//
// The wait holds no lock across a pause: each check finds the market again
// (it may have gone) and takes only its lock and the store's betsLock, so
// the tools tick can send the cancellation and the exchange client can
// update the bets meanwhile.
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "trading/bet_placement.h"
#include "trading/positions.h"
#include "trading/trading_state.h"
#include "trading/bet_placement_steps.h"
#include "market/bet_tools.h"
#include "trading/closing_bets.h"
#include "trading/market_hedge_bet.h"
#include "trading/sender_starter.h"
#include "trading/store_locks.h"
#include "market/market_hold.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/trace.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "net/socket.h"

namespace {

const std::string kMarketNotFound = ovplacing::reply(-1, "Market Not Found");
const std::string kRunnerNotFound = ovplacing::reply(-2, "Runner not found in market");
const std::string kRunnerInProgress =
    ovplacing::reply(-1, "Market has Bets-In-Progress.  Hedge bet not placed.");
const std::string kRunnerTimedOut =
    ovplacing::reply(-1, "Cancel bets for selection timed out.  Hedge bet not placed.");
const std::string kNoOdds = ovplacing::reply(-3, "No Odds Available");
const std::string kHedgeOnItsWay =
    ovplacing::reply(-1, "A bet of this runner is still being placed.  Hedge bet not placed.");
const std::string kAlreadyClosed = ovplacing::reply(
    -3, "Bets of this runner that are waiting or being placed close the position already.  "
        "Hedge bet not placed.");
const std::string kBelowMinimum = ovplacing::reply(-3, "Unable to place below minimum bet");
const std::string kNoBets = ovplacing::reply(-1, "No Bets to Place");
const std::string kBadSide = ovplacing::reply(-1, "Side must be back or lay");
const std::string kMarketInProgress =
    ovplacing::reply(-1, "Market has Bets-In-Progress. Cannot hedge market.");
const std::string kMarketTimedOut =
    ovplacing::reply(-1, "Cancel bets timed out.  Hedge bet not placed.");
const std::string kSelectionNotFound = ovplacing::reply(-1, "Selection Not Found");

// Decreased before each check, which runs only while above 0: 499 checks.
constexpr int kWaitCountdown = 500;
constexpr int kPauseMicroseconds = 54000;
constexpr double kSmallestHedge = 0.01;

// What a cancel-and-wait covers: one runner, or the whole market.
struct Scope {
    const std::string& runner;  // empty: every runner
    bool covers(const std::string& selection) const
    {
        return runner.empty() || selection == runner;
    }
};

bool isUnmatched(const pelkBet& bet) { return bet.status == 4 || bet.status == 5; }

// Under betsLock.
bool anyUnmatched(const marketBets& store, const Scope& scope)
{
    for (const auto& [id, bet] : store.betsById)
        if (isUnmatched(*bet) && scope.covers(bet->selectionId))
            return true;
    return false;
}

// Whole market: in training mode an entry not yet sent refuses, in trading
// mode any entry. One runner: an entry of the runner not yet sent.
bool inProgressRefuses(const marketBets& store, const Scope& scope)
{
    for (const pelkBetsInProgress* entry : store.inProgress) {
        if (entry == nullptr || !scope.covers(entry->selectionId))
            continue;
        if (scope.runner.empty() && !gBetSimulator.load())
            return true;
        if (!entry->active)
            return true;
    }
    return false;
}

// Takes the scope's entries out of the in-progress list; the store's own
// entries had no other holder.
void dropInProgress(marketBets& store, const Scope& scope)
{
    std::erase_if(store.inProgress, [&](pelkBetsInProgress* entry) {
        if (entry == nullptr || !scope.covers(entry->selectionId))
            return false;
        if (entry->ownedByStore)
            delete entry;
        return true;
    });
}

void pause()
{
    if (void (*hook)() = ovtrading::hedgeWaitPause.load())
        hook();
    else
        PELKSocket::takeABreak(0, kPauseMicroseconds);
}

int asNumber(long long value)
{
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

// Cancels the scope's tools and unmatched bets and waits for the bets to
// go. Entered with `market` held; true with it held again (maybe another
// object, found afresh); false with `failure` the reply, the market then
// held only when the in-progress entries refused (the holder releases it).
bool cancelAndWait(pelkBetfairNg& client, OVMarketHold& market, const char* tag, const Scope& scope,
                   const std::string& inProgressReply, const std::string& timedOutReply,
                   std::string& failure)
{
    const long long marketNumber = market->marketId;
    const int exchangeId = market->exchangeId;
    {
        marketBets& store = *market->bets;
        OVStoreLocks locks(*market.get(), tag);
        if (inProgressRefuses(store, scope)) {
            failure = inProgressReply;
            return false;
        }
        dropInProgress(store, scope);
        // Detached, not freed: a ring may still hold an instruction.
        if (scope.runner.empty())
            market->cancelTools();
        else
            market->cancelSelectionTools(scope.runner);

        auto cancel = std::make_shared<pelkBetTools>();
        cancel->mCancelPending = true;
        cancel->mCancelRequested = 0;
        cancel->mMarketId = marketNumber;
        cancel->mExchangeId = exchangeId;
        cancel->mUpdateSize = 0;
        cancel->mUpdateNewSize = 0;
        for (const auto& [id, bet] : store.betsById)
            if (isUnmatched(*bet) && scope.covers(bet->selectionId))
                cancel->mCancelBetIds.push_back(id);
        if (!cancel->mCancelBetIds.empty())
            market->addTool(cancel);
    }
    market.release();

    for (int countdown = kWaitCountdown; --countdown > 0;) {
        market.adopt(client.marketFind(tag, marketNumber, exchangeId, false));
        if (!market) {
            failure = kMarketNotFound;
            return false;
        }
        bool waiting = false;
        {
            pelkLockHold bets(market->bets->betsLock, tag);
            waiting = anyUnmatched(*market->bets, scope);
            // Another green-up of the scope that waited beside this one
            // may have queued its hedge first: a second would double it.
            if (!waiting) {
                pelkLockHold progress(market->bets->progressLock, tag);
                if (inProgressRefuses(*market->bets, scope)) {
                    failure = inProgressReply;
                    return false;
                }
            }
        }
        if (!waiting)
            return true;
        market.release();
        pause();
    }
    failure = timedOutReply;
    return false;
}

// Queues a filled hedge bet; false, the bet dropped, for a back below the
// minimum stake while money is offered at 1000.
bool queueHedgeBet(pelkMarket& market, const pelkRunners& runner,
                   const std::shared_ptr<pelkBetTools>& tool, double minimum)
{
    if (ovplacing::refusesSmallBack(runner, tool->mSide, tool->mStake, minimum)) {
        ovtrading::refreshLadderRow(market, tool->mSelectionId, tool->mPrice, tool->mSide);
        return false;
    }
    tool->mPlacePending = true;
    tool->mPlaceRequested = 0;
    ovplacing::fillInProgress(*tool, ovplacing::placementDeadline(market, tool->mStake, minimum));
    ovplacing::attachPlacement(market, tool);
    return true;
}

int persistenceOf(const pelkMarket& market) { return market.inPlayText == "false" ? 0 : 1; }

}  // namespace

std::string ovtrading::hedgedBetRunner(std::string marketId, std::string exchangeId,
                                       std::string selectionId, std::string price,
                                       bool /*keepInPlay*/, bool isLadder)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("hedgedBetRunner", AsId(marketId), AsIntId(exchangeId), false));
    if (!market)
        return kMarketNotFound;
    if (market->findRunner(selectionId) == nullptr)
        return kRunnerNotFound;
    if (!isLadder) {
        std::string failure;
        if (!cancelAndWait(*client, market, "hedgedBetRunner", Scope{selectionId},
                           kRunnerInProgress, kRunnerTimedOut, failure))
            return failure;
    }
    // Found again: the market may be another object after the wait.
    pelkRunners* runner = market->findRunner(selectionId);
    if (runner == nullptr)
        return kRunnerNotFound;

    // Fills during the wait count: the hedge is worked out from positions
    // computed now, and from the runner's closing bets working or on their
    // way (a ladder green-up leaves them standing), those that can match at
    // the hedge's price: one that cannot (a take-profit the price ran away
    // from) is left out and cancelled with the green-up, so the runner is
    // level whether it would have matched later or not.
    calculatePositions(market.get(), true);
    std::optional<OVStoreLocks> locks(std::in_place, *market.get(), "hedgedBetRunner");
    runner->calculateHedge(AsDouble(price));
    const int closingSide = runner->hedgeSide == "lay" ? 1 : 0;
    const double reach = runner->hedgePrice;
    if (runner->hedgeStake > 0
        && ovClosing::placementOnItsWay(*market.get(), selectionId, closingSide, nullptr))
        return kHedgeOnItsWay;  // a green-up clicked twice
    if (ovClosing::hedge(*market.get(), *runner, selectionId, AsDouble(price), nullptr, reach))
        return kAlreadyClosed;
    auto tool = std::make_shared<pelkBetTools>();
    tool->mSelectionId = selectionId;
    tool->mPrice = runner->hedgePrice;
    tool->mStake = runner->hedgeStake;
    tool->mMarketId = AsId(marketId);
    tool->mExchangeId = AsIntId(exchangeId);
    tool->mSide = runner->hedgeSide == "lay" ? 1 : 0;
    tool->mPersistence = persistenceOf(*market.get());
    if (!(tool->mStake >= kSmallestHedge) || !std::isfinite(tool->mStake) || !(tool->mPrice > 0)
        || !std::isfinite(tool->mPrice))
        return kNoOdds;

    if (gTrace.beginLine(0))
        gTrace << "hedgedBetRunner"
               << " "
               << "hedge bet received at " << price << std::endl;
    if (!queueHedgeBet(*market.get(), *runner, tool, ovplacing::minimumStake()))
        return kBelowMinimum;
    for (const long long betId :
         ovClosing::outOfReach(*market.get(), selectionId, tool->mSide, reach))
        pelkBetTools::easyCancelBet(tool->mMarketId, tool->mExchangeId, betId);
    locks.reset();
    market.release();
    startSenderRun(OVOrderRing::place);
    return ovplacing::kSuccess;
}

std::string ovtrading::hedgeMarket(std::string /*marketId*/, std::string /*exchangeId*/,
                                   const std::vector<MarketHedgeBet>& bets)
{
    // Refused before anything changes: after the wait the market would be
    // left with its tools gone and no hedge.
    for (const MarketHedgeBet& bet : bets)
        if (ovplacing::sideOf(bet.side) < 0)
            return kBadSide;
    if (bets.empty())
        return kNoBets;

    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    const MarketHedgeBet& first = bets.front();
    // Market numbers run past 32 bits; exchange ids do not.
    OVMarketHold market(
        client->marketFind("hedgeMarket", first.marketId, asNumber(first.exchangeId), false));
    if (!market)
        return kMarketNotFound;
    const std::string wholeMarket;
    std::string failure;
    if (!cancelAndWait(*client, market, "hedgeMarket", Scope{wholeMarket}, kMarketInProgress,
                       kMarketTimedOut, failure))
        return failure;

    // Fills during the wait count: each runner's hedge is worked out afresh
    // from the positions now, at the price the page sent (its hedge offset
    // kept), as the runner's green-up does; a runner level by now, or listed
    // twice, gets none.
    calculatePositions(market.get(), true);
    const double minimum = ovplacing::minimumStake();
    bool attached = false;
    std::set<std::string> hedged;
    for (const MarketHedgeBet& bet : bets) {
        const pelkRunners* runner = market->findRunner(bet.selection);
        if (runner == nullptr)
            return kSelectionNotFound;  // the bets before it stay queued
        std::string side;
        double profit = 0;
        double stake = 0;
        if (!hedged.insert(bet.selection).second
            || !runner->calculateHedge(bet.price, side, profit, stake))
            continue;
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = bet.selection;
        tool->mPrice = bet.price;
        tool->mStake = AsTwoPlaceDecimal(stake);
        tool->mMarketId = bet.marketId;
        tool->mExchangeId = asNumber(bet.exchangeId);
        tool->mSide = ovplacing::sideOf(side);
        tool->mPersistence = persistenceOf(*market.get());
        if (gTrace.beginLine(0))
            gTrace << "hedgeMarket"
                   << " "
                   << "normal " << bet.side << " bet received at " << bet.price << std::endl;
        attached = queueHedgeBet(*market.get(), *runner, tool, minimum) || attached;
    }
    market.release();
    if (attached)
        startSenderRun(OVOrderRing::place);
    return ovplacing::kSuccess;
}
