#pragma once
// One bet instruction: the bet to place, the state of the place, update
// and cancel requests made for it, and the trading tools attached to it.
//
// The record lives with its market; the engine that runs it is the trading
// layer's, so the Part-named members below are defined in two folders (a
// program that uses the requests or the steps links `trading`):
//   market/bet_tools.cpp               construction, copies, keys, attachment
//   trading/bet_tools_requests.cpp     placeBet, updateBet, cancelBet: the ring producers
//   trading/bet_tools_results.cpp      processAPIResult and the outcome of each kind
//   trading/bet_tools_stage.cpp        processNextStage, isActive
//   trading/bet_tools_stop_loss.cpp    setStopLoss (the stop price and stake)
// Each tool's state is a base of its own (bet_tools_state.h); what a tool
// does is its descriptor's, in the tool's file (trading/tool_descriptor.h).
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
#include "market/bet_tools_state.h"
#include "market/order_status.h"

class marketBets;
class pelkBet;
class pelkMarket;
class pelkRunners;

class pelkBetTools;

// Everything an instruction holds but its number, copied member by member
// (a lock is never copied: each object keeps its own): the bet and its
// requests here, each tool's state in its own base (bet_tools_state.h).
struct pelkBetToolsFields : pelkToolStates {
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

    // An unknown placement outcome was delivered and its entry waits in
    // the store (the result handling's, trading/bet_tools_results.cpp);
    // never copied.
    bool mUnknownOutcomeWaits = false;

private:
    static int nextToolId();

    pelkMarket* mMarket = nullptr;  // set while attached; never copied
    std::atomic<bool> mDetached{false};
};
