#pragma once
// One bet instruction: the bet to place, the state of the place, update
// and cancel requests made for it, and the trading tools attached to it.
//
// The record lives with its market; the engine that runs it is the trading
// layer's, so its members are defined in two folders (a program that uses
// the requests or the steps links `trading`):
//   market/bet_tools.cpp               construction, copies, keys, attachment
//   trading/bet_tools_requests.cpp     placeBet, updateBet, cancelBet: the ring producers
//   trading/bet_tools_results.cpp      processAPIResult and the outcome of each kind
//   trading/bet_tools_stage.cpp        processNextStage, isActive, timed bet, fill or kill
//   trading/bet_tools_stop_loss.cpp    setStopLoss (the stop price and stake)
//   trading/bet_tools_attachment.cpp   the lock-set check of state changes
//   trading/tool_auto_hedge.cpp        one step per attached tool:
//   trading/tool_chaser.cpp              auto hedge, chaser, drip feed,
//   trading/tool_drip_feed.cpp           stop entry, stop loss (with its
//   trading/tool_stop_entry.cpp          firing and refusal) and tick offset
//   trading/tool_stop_loss.cpp
//   trading/tool_tick_offset.cpp
//
// Attached instructions are held by their market's tool list (and by the
// order rings while a request is queued) and change state under their
// market's lock set; the two id lists have locks of their own because the
// step of one instruction reads another's.
#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "market/bet_in_progress.h"
#include "market/order_status.h"

class marketBets;
class pelkBet;
class pelkMarket;
class pelkRunners;

class pelkBetTools;
namespace ovMoved {
struct Line;
}

// Everything an instruction holds but its number, copied member by member
// (a lock is never copied: each object keeps its own).
struct pelkBetToolsFields {
    pelkBetToolsFields() = default;
    explicit pelkBetToolsFields(pelkUnnumbered none)
        : mInProgress(none)
    {
    }

    // The bet.
    bool mFinished = false;
    bool mAwaitingBetLink = false;
    marketBets* mMarketBets = nullptr;  // set by pelkMarket::addTool
    long long mBetId = 0;
    long long mMarketId = 0;
    int mExchangeId = 0;
    pelkBetsInProgress mInProgress{false};
    std::string mSelectionId;
    int mSide = 0;         // 0 back, 1 lay
    int mPersistence = 0;  // 0 lapse, 1 persist, other: market on close
    double mPrice = 0;
    double mStake = 0;
    // The mode it was made in (stamped by the constructors): the order
    // calls send it only while that mode is on, so a training bet never
    // reaches the exchange and a real one never the simulator.
    bool mMadeInTraining = false;

    // Placement.
    bool mPlacePending = false;
    int mPlaceRequested = 0;
    pelkOrderStatus mPlaceStatus = pelkOrderStatus::none;
    int mPlaceCount = 0;
    int mPlaceRetries = 0;
    bool mJustPlaced = false;
    bool mSmallStake = false;
    time_t mPlacedTime = 0;
    long long mPlacedBetId = 0;
    double mPlacedAvgPrice = 0;
    double mPlacedSizeMatched = 0;
    // The bet this placement makes anew (a cancel placed again, the
    // small-stake route's auxiliary bet once moved): the placed bet goes on
    // its line, and the tools guarding it follow (0: none).
    long long mPlacedFromBetId = 0;
    // Set while a placement's outcome is unknown (its request went out and
    // no definite answer came back): a bet may stand, so it is never
    // queued again; the bet-status update and the current orders tell.
    bool mPlaceOutcomeUnknown = false;
    bool mSkipBetDelay = false;  // training mode: no bet-delay sleep
    // The exchange's reason for refusing the last placement ("MARKET_SUSPENDED"),
    // empty when it gave none.
    std::string mPlaceErrorCode;
    // A tool's own bet (a stop's or an auto hedge's closing bet): the tool
    // tries again itself, paced, so the sender does not re-queue a refusal.
    bool mRetriedByTool = false;
    // The simulator put the last refusal, with its reason, in the bets view:
    // the placement's failure adds no second line for it.
    bool mRefusalNoted = false;
    // A placement of unknown outcome that a book read after the bet delay
    // showed the exchange never took: told as "not placed", not refused.
    bool mPlaceNotTaken = false;
    // A cancel-all reached the instruction while its placement or change
    // was in flight: the bet that comes of it is cancelled once its id is
    // known, attached or not.
    bool mCancelOnArrival = false;

    // Update of an existing bet.
    bool mUpdatePending = false;
    int mUpdateRequested = 0;
    pelkOrderStatus mUpdateStatus = pelkOrderStatus::none;
    int mUpdateCount = 0;
    long long mUpdateBetId = 0;
    double mUpdateOldPrice = 0;
    double mUpdateNewPrice = 0;
    double mUpdateSize = 0;
    double mUpdateNewSize = 0;
    int mUpdatePersistence = 0;
    int mUpdateNewPersistence = 0;
    long long mUpdateResultBetId = 0;
    // The bet the extra stake of a change made (0: none), set with the
    // change's outcome.
    long long mUpdateExtraBetId = 0;
    // The bet a price change left standing at the new price under an id of
    // its own (0: none, or the bet kept its id), set with the outcome.
    long long mUpdateMovedBetId = 0;
    double mUpdateResultPrice = 0;
    double mUpdateResultSize = 0;
    double mUpdateResultSizeCancelled = 0;

    // Cancellation.
    bool mCancelPending = false;
    int mCancelRequested = 0;
    pelkOrderStatus mCancelStatus = pelkOrderStatus::none;
    int mCancelCount = 0;
    bool mCancelOnly = false;
    bool mReplaceAfterCancel = false;
    std::vector<long long> mCancelBetIds;
    int mCancelResults = 0;
    double mCancelledTotal = 0;
    double mLastSizeCancelled = 0;
    double mCancelMatchedSize = 0;
    // A call of this cancellation could not go (its status was "not sent"):
    // the user is told once every bet id has its result.
    bool mCancelNotSent = false;

    // Attached tools.
    bool mFillOrKill = false;
    bool mTickOffset = false;
    bool mChaser = false;
    bool mTimedBet = false;
    bool mStopLoss = false;
    bool mAutoHedge = false;
    bool mDripFeed = false;
    bool mStopEntry = false;

    // Stop entry (leg 0) and one-cancels-other (legs 0 and 1).
    std::array<bool, 2> mLegArmed{};
    std::array<std::string, 2> mLegOperator;  // "lt", "eq" or "gt"
    std::array<double, 2> mLegTriggerPrice{};
    std::array<double, 2> mLegStake{};
    std::array<bool, 2> mLegFixedPrice{};
    std::array<double, 2> mLegPrice{};
    std::array<int, 2> mLegTicks{};

    // Fill or kill.
    long long mFillOrKillBetId = 0;
    int mFillOrKillSeconds = 0;
    time_t mFillOrKillStart = 0;

    // Drip feed.
    std::string mDripFeedSelectionId;
    int mDripFeedSide = 0;
    double mDripFeedAmount = 0;
    double mDripFeedTotal = 0;
    double mDripFeedDone = 0;
    int mDripFeedSeconds = 0;
    time_t mDripFeedLastTime = 0;
    std::vector<long long> mDripFeedBetIds;  // guarded by mDripFeedMutex
    PELKBaseMutex mDripFeedMutex;

    // Tick offset.
    long long mTickOffsetBetId = 0;
    std::vector<long long> mTickOffsetBetIds;  // guarded by mTickOffsetMutex
    PELKBaseMutex mTickOffsetMutex;
    double mTickOffsetPrice = 0;
    double mTickOffsetRefPrice = 0;
    double mTickOffsetMinMatched = 0;
    double mTickOffsetHandled = 0;
    bool mTickOffsetHedge = false;
    // A closing instruction's watcher, and the watcher's closing bets and
    // closers (guarded by the watcher's mTickOffsetMutex): a stop loss that
    // fires cancels what of them still stands.
    std::weak_ptr<pelkBetTools> mTickOffsetOwner;
    std::vector<long long> mTickOffsetClosingBetIds;
    std::vector<std::weak_ptr<pelkBetTools>> mTickOffsetClosers;

    // Chaser.
    long long mChaserBetId = 0;
    time_t mChaserLastTime = 0;
    int mChaserTicks = 0;
    int mChaserTicksLeft = 0;
    int mChaserSeconds = 0;

    // Timed bet.
    int mTimerSeconds = 0;
    time_t mTimerTime = 0;  // 0: count mTimerSeconds from going in play

    // Auto hedge.
    int mHedgeSeconds = 0;
    time_t mHedgeTime = 0;
    long long mHedgeBetId = 0;
    time_t mHedgePlacedTime = 0;
    int mHedgeResubmitSeconds = 0;
    // The hedge bet a resubmission is cancelling: given back to mHedgeBetId
    // when that cancellation does not end in 3, so no second hedge is
    // placed beside one that may still stand.
    long long mHedgeCancelBetId = 0;
    // A refused hedge is tried again from this time on (0: at once).
    time_t mHedgeRetryTime = 0;

    // Stop loss.
    long long mStopLossBetId = 0;
    bool mStopLossArmed = false;
    bool mStopLossInTicks = false;
    double mStopLossValue = 0;
    bool mStopLossTrailing = false;
    bool mStopLossHedge = false;
    bool mStopLossChaser = false;
    int mStopLossSide = 0;
    double mStopLossPrice = 0;
    double mStopLossStake = 0;
    double mStopLossLastLtp = 0;
    double mStopLossSeenMatched = 0;
    // What the closing-side matches took off the stop stake so far; the
    // arming takes it off the matched size again.
    double mStopLossReduced = 0;
    // The closing bet's placement is on its way; a refusal re-arms the stop,
    // which tries again from mStopLossRetryTime while the price still hits.
    bool mStopLossFiring = false;
    int mStopLossTries = 0;
    time_t mStopLossRetryTime = 0;
    // The trailing reference price, kept across a refused closing bet.
    double mStopLossTrailPrice = 0;
    // What of the protected bet was matched when the stop armed on it
    // (partly matched: the stop follows what matches later).
    double mStopLossArmedMatched = 0;
};

// Instructions are shared: the market's tool list, each order-ring slot and
// each sender batch hold a reference, so an instruction lives as long as
// any request of it is queued or in flight. The producers take their
// reference from the instruction itself: an instruction no shared pointer
// owns cannot be queued.
class pelkBetTools : public pelkBetToolsFields, public std::enable_shared_from_this<pelkBetTools> {
public:
    // Kinds of results fed back to an instruction.
    enum apiResponder { placement = 0, update = 1, cancellation = 2 };

    pelkBetTools();
    // A new instruction with every setting of `source` (its in-progress entry
    // values and number included), its own locks, no place retries and a
    // new instruction number. Makes one instruction per runner from a
    // template.
    explicit pelkBetTools(const pelkBetTools* source);
    // An instruction of no number (0), its entry of none either.
    explicit pelkBetTools(pelkUnnumbered none);
    // As the pointer copy above, into an existing instruction: every setting
    // but the locks, no place retries, and a new number, so that two
    // instructions never share one. Assigning an instruction to itself
    // changes nothing.
    pelkBetTools& operator=(const pelkBetTools& other);
    pelkBetTools(const pelkBetTools&) = delete;
    ~pelkBetTools() = default;

    // "L" and the instruction number.
    std::string getKey() const;

    // The key of the execution report that answers this instruction: for
    // "change" the replacement's placement as sent; empty for any other
    // kind ("place", "cancel"), which no report key equals.
    std::string asPlaceInstructionKey(const std::string& kind) const;

    int mToolId = 0;  // unique among the instructions of the process

    // The terms a sender decides a queued request by, one set per ring
    // (placement, update, cancellation). queueRequest writes them under the
    // ring's lock from the producer's own view of the instruction, and the
    // sender's look reads them under the same lock: the fields themselves
    // may change meanwhile under the market's locks (a drip feed's next
    // slice), which the sender does not hold.
    struct QueuedTerms {
        long long marketId = 0;
        int exchangeId = 0;
        std::string selectionId;
        int side = 0;
        double price = 0;
        double stake = 0;
        long long updateBetId = 0;
    };
    std::array<QueuedTerms, 3> mQueuedTerms;

    // ---- requests and the state machine ----------------------------------
    // Locks: while an instruction is attached, processAPIResult and
    // processNextStage run only on a thread holding its market's lock and
    // the store's betsLock, progressLock and positionsLock, then the
    // market's toolsLock (the tools tick's set; asserted in debug builds).
    // The producers below may be called with them held.

    // Queue a request into the place, update or cancel ring and start one
    // sender run (sender_starter.h); the starter's result, 0 when started. A
    // full ring (or an instruction no shared pointer owns, or a detached
    // one) queues nothing: the status becomes 4, the failure result is
    // delivered at once on this thread (a cancellation gets one per bet id,
    // each cancelling nothing) and -1 is returned. placeBet reads the
    // exchange minimum stake afresh and marks a smaller stake small.
    int placeBet();
    int updateBet();
    int cancelBet();
    void setSmallBet() { mSmallStake = true; }
    // Queues a new cancel-only instruction for one bet of this market; the
    // ring slot is its only holder.
    int easyCancelBet(long long betId);
    static int easyCancelBet(long long marketId, int exchangeId, long long betId);
    // Tells the user that the cancellation of `betIds` (of runner
    // `selectionId` when known) could not be sent and the bets stay. Under
    // the market's lock set.
    static void noteCancelNotSent(pelkMarket& market, const std::string& selectionId,
                                  const std::vector<long long>& betIds);
    // A cancel-all let this placement go while its outcome is unknown: a
    // store-owned entry of its terms waits for its bet in `market`'s store,
    // and the tick cancels the bet found for it. Under the store's lock set.
    void leaveUnknownBetToCancel(pelkMarket& market) const;
    // The stop price and stake for a bet at `price` of `size` (0: mPrice,
    // mStake), in ticks or percent from it; false, the stop loss to be
    // dropped, when the stop falls off the ladder.
    bool setStopLoss(double price, double size);
    // A request pending, a placement just answered or a tool attached that
    // still has work (the timed bet and the stop entry keep the step from
    // reaching its finishing test instead).
    bool isActive() const;

    // The outcome of a request, after the exchange client wrote its status
    // and report fields. A result of a detached instruction starts nothing.
    void processAPIResult(int kind);
    // One step: serves a pending request, else lets one tool act, else
    // marks the instruction finished. `market` is the instruction's market
    // (null: the steps needing market data wait); `now` 0 reads the clock.
    void processNextStage(pelkMarket* market, time_t now);

    // Attachment. addTool attaches; every removal from the market's list
    // detaches, under the market lock, progressLock and toolsLock: the
    // instruction forgets its market and store, is finished, and a request
    // still queued or in flight comes back to nothing. The detached mark is
    // read by senders without the market's locks.
    void attach(pelkMarket* market, marketBets* store);
    void detach();
    bool isDetached() const { return mDetached.load(); }
    pelkMarket* attachedMarket() const { return mMarket; }

private:
    static int nextToolId();

    // The order rings' producers: stores a reference in `kind`'s ring and
    // starts a run, or refuses (see placeBet).
    int queueRequest(int kind);
    void refuseRequest(int kind);
    // The result handling of each kind.
    void placementResult();
    void placementSucceeded(long long betId);
    void placementFailed();
    void updateResult();
    // A change that made new bets: the store learns what became of the
    // changed bet, so the tools guarding it follow.
    void noteMove() const;
    void cancellationResult();
    // A placement whose outcome is unknown: the entry waits for the bet in
    // the store; settle it once the entry linked or left the store.
    void awaitUnknownOutcome();
    bool settleUnknownOutcome();
    // Steps of processNextStage.
    void cancellationCleanUp(pelkMarket& market);
    void stepTimedBet(pelkMarket* market, time_t now);
    void stepFillOrKill();
    // One step per tool; the chaser and the tick offset return whether the
    // step ends with them.
    void stepAutoHedge(pelkMarket* market, time_t now);
    void stepStopEntry(pelkMarket* market, time_t now);
    bool stepChaser(pelkMarket* market, time_t now);
    bool stepTickOffset(pelkMarket* market, time_t now);
    void stepStopLoss(pelkMarket* market, time_t now);
    // `line`: the protected bet's line (moved_bets.h), empty for a stop
    // that guards the runner.
    void fireStopLoss(pelkMarket& market, pelkRunners* runner, const ovMoved::Line& line);
    // The closing bet was refused: armed again, paced.
    void stopLossRefused();
    // Whether the protected bet still has an unmatched rest.
    bool stopLossBetWorking() const;
    // A refused placement: its text to the market's refusals.
    void noteRefusal() const;
    // A change that failed or could not be sent: its text to the market's
    // refusals (trading only: the simulator notes its own).
    void noteUpdateFailure() const;
    void stepDripFeed(pelkMarket* market, time_t now);
    void assertStateLocksHeld() const;

    pelkMarket* mMarket = nullptr;  // set while attached; never copied
    std::atomic<bool> mDetached{false};
    // An unknown placement outcome was delivered and its entry waits.
    bool mUnknownOutcomeWaits = false;
};
