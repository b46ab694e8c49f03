// pelkMarket: life, look-ups, catalogue and price requests, polls, and its tools.
#include "market/market.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <thread>

#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "market/bet_id.h"
#include "market/lock_hold.h"
#include "market/market_services.h"

namespace {

constexpr int kCatalogueTries = 5;
constexpr int kNoMarketData = -6;  // the exchange client's "no data for the market"
constexpr time_t kBrowserPollWindow = 300;
constexpr int kFullReplyEvery = 3;

// The window is inclusive: a poll stamped 1000 is recent at 1300 and no longer at 1301. A stamp of
// 0 passes too, so a market nobody has polled yet does not count as left.
bool isRecent(time_t polledAt)
{
    return polledAt == 0 || pelkClock::now() - polledAt <= kBrowserPollWindow;
}

}  // namespace

pelkMarket::pelkMarket(long long marketId, int exchangeId)
    : marketId(marketId),
      exchangeId(exchangeId),
      bets(std::make_unique<marketBets>(marketId, exchangeId)),
      mMarketDescriptionHasDate(true),
      createdAt(pelkClock::now()),
      gsmMarketOpenOnAnotherTab(true)
{
}

pelkMarket::~pelkMarket()
{
    pelkMarketServices::forgetSimulatedMarket(marketId, exchangeId);
    // The instructions must go while the store still exists: deleteTools locks bets->progressLock
    // and takes each embedded entry out of the store's list, and after the reset bets is null.
    cancelTools();
    bets.reset();
}

pelkRunners* pelkMarket::findRunner(const std::string& key)
{
    const auto found = runners.find(key);
    return found == runners.end() ? nullptr : &found->second;
}

pelkBet* pelkMarket::betFind(const std::string& betIdText)
{
    return bets->betFind(stringToBetId(betIdText), false);
}

int pelkMarket::getMarket()
{
    // One level only, because a failed catalogue read gives up one level; a second would stay held
    // through the pauses and block every other thread.
    assert(marketLock.heldDepth() == 1 && "getMarket needs the market locked once");
    if (catalogueLoaded)
        return 0;
    // The catalogue read unlocks the market between tries: hold a reference
    // meanwhile. A retired market has none to give and is read no more.
    const std::shared_ptr<pelkMarket> self = keepAlive();
    // keepAlive gives null in two cases, and only the retired market is refused. One that no
    // shared pointer ever owned goes on, kept alive by its owner.
    if (!self && isRetired()) {
        unlock("getMarket");
        return kNoMarketData;
    }

    int result = 0;
    for (int attempt = 1; attempt <= kCatalogueTries; ++attempt) {
        int errorCode = 0;
        std::string errorText;
        result = pelkMarketServices::loadCatalogue(*this, errorCode, errorText);
        if (result == 0)
            return 0;  // locked again by the catalogue read
        std::this_thread::sleep_for(std::chrono::milliseconds(cataloguePauseMs.load()));
        // Tries 1 to 4 take the lock back for the next read. After the fifth it stays released,
        // which is what a non-zero result tells the caller.
        if (attempt < kCatalogueTries)
            lock("getMarket");
    }
    return result;  // unlocked
}

int pelkMarket::getPrices()
{
    // The caller holds no market lock, while the book poller writes the
    // status under it.
    bool closed = false;
    std::shared_ptr<pelkMarket> self;  // keeps the market while the poll copies into it
    {
        pelkLockHold hold(marketLock, "getPrices");
        closed = statusCode == kStatusClosed;
        self = keepAlive();
        if (!self && isRetired())
            return kNoMarketData;
    }
    if (closed)
        return 0;
    return pelkMarketServices::pollBook(*this);
}

bool pelkMarket::isRetired() const
{
    // An empty weak pointer: never owned. An expired one that shares an
    // owner block: owned once, all references gone.
    const std::weak_ptr<const pelkMarket> self = weak_from_this();
    const std::weak_ptr<const pelkMarket> none;
    // expired() is also true for an empty weak pointer, so the owner blocks are compared as well:
    // owner_before is false both ways only when neither side has one.
    const bool everOwned = self.owner_before(none) || none.owner_before(self);
    return everOwned && self.expired();
}

void pelkMarket::trackBrowserPoll() { lastBrowserPoll = pelkClock::now(); }

bool pelkMarket::isPolledByBrowser() const { return isRecent(lastBrowserPoll); }

bool pelkMarket::isSportsPolledByBrowser() const { return isRecent(lastSportsPoll); }

bool pelkMarket::isDeltaOverride()
{
    if (++deltaCount % kFullReplyEvery == 0) {
        deltaCount = 0;
        return false;
    }
    return true;
}

void pelkMarket::addTool(pelkBetTools* tool)
{
    // A second shared pointer made from the raw address would keep its own count and free the
    // instruction twice, so an existing owner is joined when there is one. The pointer must not be
    // null.
    std::shared_ptr<pelkBetTools> shared = tool->weak_from_this().lock();
    addTool(shared ? std::move(shared) : std::shared_ptr<pelkBetTools>(tool));
}

void pelkMarket::addTool(std::shared_ptr<pelkBetTools> tool)
{
    pelkLockHold hold(toolsLock, "addTool");
    tool->attach(this, bets.get());
    tools.push_back(std::move(tool));
}

void pelkMarket::addTool(const std::vector<pelkBetTools*>& list)
{
    pelkLockHold hold(toolsLock, "addTool");
    for (pelkBetTools* tool : list)
        addTool(tool);
}

template <typename Doomed>
void pelkMarket::deleteTools(Doomed doomed)
{
    pelkLockHold market(marketLock, "deleteTools");
    // removeInProgress takes progressLock again further down. Taking it here first keeps it ahead
    // of toolsLock in the lock order; the inner call then only re-enters it.
    pelkLockHold progress(bets->progressLock, "deleteTools");
    pelkLockHold hold(toolsLock, "deleteTools");
    std::erase_if(tools, [&](const std::shared_ptr<pelkBetTools>& tool) {
        if (!doomed(*tool))
            return false;
        // The clean-up can sit in the predicate because erase_if asks once per element. The entry
        // is a member of the instruction, so it must leave the store's list before the erase drops
        // what may be the last reference.
        bets->removeInProgress(&tool->mInProgress);
        tool->detach();
        return true;
    });
}

void pelkMarket::cancelTools()
{
    deleteTools([](const pelkBetTools&) { return true; });
}

void pelkMarket::cancelSelectionTools(const std::string& key)
{
    deleteTools([&](const pelkBetTools& tool) {
        return tool.mSelectionId == key || tool.mDripFeedSelectionId == key;
    });
}

pelkBetTools* pelkMarket::toolFind(const std::string& toolKey)
{
    if (toolKey.empty())
        return nullptr;
    // The first character is dropped unread, so "L42" looks for id 42. The empty check above is
    // needed because substr(1) throws on an empty string.
    const int toolId = AsInt(toolKey.substr(1));
    pelkLockHold hold(toolsLock, "toolFind");
    for (const auto& tool : tools)
        if (tool->mToolId == toolId)
            return tool.get();
    return nullptr;
}

pelkBetTools* pelkMarket::toolFindByBetId(const std::string& text)
{
    if (text.empty())
        return nullptr;
    const long long betId = AsLong(text.substr(1));
    if (betId == 0)
        return nullptr;  // instructions without a bet all carry 0
    pelkLockHold hold(toolsLock, "toolFindByBetId");
    for (const auto& tool : tools)
        if (tool->mBetId == betId)
            return tool.get();
    return nullptr;
}

pelkBetTools* pelkMarket::toolFind(const std::string& key, const std::string& kind,
                                   const std::string& price, const std::string& side)
{
    if (kind != "stoploss")
        return nullptr;
    const double stopPrice = AsDouble(price);
    // A ladder stop-loss click on the "back" side makes an instruction of side 1.
    const int clickSide = side == "back" ? 1 : 0;
    pelkLockHold hold(toolsLock, "toolFind");
    // A match on price and side wins wherever it stands in the list; the runner's first
    // instruction is only the fallback. Prices are compared as exact doubles, with no tolerance.
    pelkBetTools* firstOfRunner = nullptr;
    for (const auto& tool : tools) {
        if (tool->mSelectionId != key)
            continue;
        if (tool->mStopLossPrice == stopPrice && tool->mSide == clickSide)
            return tool.get();
        if (firstOfRunner == nullptr)
            firstOfRunner = tool.get();
    }
    return firstOfRunner;
}

// The instruction must already carry its runner key and side: the chaser default is checked
// against mSelectionId, and copyStopLoss copies mSide.
void pelkMarket::copyToolSettings(pelkBetTools& tool) const
{
    if (fillOrKill.isActive())
        copyFillOrKill(tool);
    const std::string chaserRunner = chaser.getRunner();
    if (chaser.isActive() && (chaserRunner == "all" || chaserRunner == tool.mSelectionId))
        copyChaser(tool);
    if (stopLoss.isActive())
        copyStopLoss(tool);
}

void pelkMarket::copyFillOrKill(pelkBetTools& tool) const
{
    tool.mFillOrKill = true;
    tool.mFillOrKillSeconds = fillOrKill.getSeconds();
    tool.mFillOrKillStart = 0;
    tool.mFillOrKillBetId = 0;
}

int pelkMarket::copyChaser(pelkBetTools& tool) const
{
    const int seconds = chaser.getSecond();
    // With zero or negative seconds nothing is written, so an mChaser that was already set stays
    // set.
    if (seconds > 0) {
        tool.mChaser = true;
        tool.mChaserBetId = 0;
        tool.mChaserTicks = AsInt(chaser.getTicks());
        tool.mChaserTicksLeft = AsInt(chaser.getMax());
        tool.mChaserSeconds = seconds;
        tool.mChaserLastTime = 0;
    }
    return seconds;
}

void pelkMarket::copyStopLoss(pelkBetTools& tool) const
{
    tool.mStopLoss = true;
    tool.mStopLossArmed = false;
    tool.mStopLossBetId = 0;
    tool.mStopLossInTicks = stopLoss.getType() == "tick";
    tool.mStopLossValue = AsDouble(stopLoss.getValue());
    tool.mStopLossTrailing = stopLoss.isTrailing();
    tool.mStopLossHedge = stopLoss.isHedged();
    tool.mStopLossChaser = stopLoss.isChaser();
    tool.mStopLossSide = tool.mSide;
    // Skipped when the instruction already has a chaser of its own: its settings are then in
    // place, and clearing mChaser would switch that chaser off.
    if (tool.mStopLossChaser && !tool.mChaser) {
        // The chaser settings serve the stop loss's closing bet only.
        copyChaser(tool);
        tool.mChaser = false;
    }
}

void pelkMarket::suspendBetCreation()
{
    pelkLockHold hold(betCreationLock, "suspendBetCreation");
    // A count rather than a flag, so suspensions nest: two suspends need two resumes to come back
    // to 0. Each resume must pair with one suspend.
    ++betCreationSuspended;
}

void pelkMarket::resumeBetCreation()
{
    pelkLockHold hold(betCreationLock, "resumeBetCreation");
    --betCreationSuspended;
}
