#pragma once
// One bet instruction: the bet to place, the state of the place, update
// and cancel requests made for it, and the trading tools attached to it.
// Attached instructions are owned by their market's tool list and stepped
// under the market's tools lock; the two id lists have locks of their own
// because result handling on sender threads touches them too.
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "market/bet_in_progress.h"

class marketBets;

// Everything an instruction holds but its number, copied member by member
// (a lock is never copied: each object keeps its own).
struct pelkBetToolsFields {
    // The bet.
    bool mFinished = false;
    bool mAwaitingBetLink = false;
    marketBets* mMarketBets = nullptr;  // set by pelkMarket::addTool
    long long mBetId = 0;
    int mMarketId = 0;
    int mExchangeId = 0;
    pelkBetsInProgress mInProgress{false};
    std::string mSelectionId;
    int mSide = 0;         // 0 back, 1 lay
    int mPersistence = 0;  // 0 lapse, 1 persist, other: market on close
    double mPrice = 0;
    double mStake = 0;

    // Placement.
    bool mPlacePending = false;
    int mPlaceRequested = 0;
    int mPlaceStatus = 0;  // 0 none, 2 queued, 3 succeeded, 4 failed
    int mPlaceCount = 0;
    int mPlaceRetries = 0;
    bool mJustPlaced = false;
    bool mSmallStake = false;
    time_t mPlacedTime = 0;
    long long mPlacedBetId = 0;
    double mPlacedAvgPrice = 0;
    double mPlacedSizeMatched = 0;
    // Set while a placement's outcome is unknown (its request went out and
    // no definite answer came back): a bet may stand, so it is never
    // queued again; the bet-status update and the current orders tell.
    bool mPlaceOutcomeUnknown = false;
    bool mSkipBetDelay = false;  // training mode: no bet-delay sleep

    // Update of an existing bet.
    bool mUpdatePending = false;
    int mUpdateRequested = 0;
    int mUpdateStatus = 0;  // also 6 (dropped duplicate) and 8 (failed replacement)
    int mUpdateCount = 0;
    long long mUpdateBetId = 0;
    double mUpdateOldPrice = 0;
    double mUpdateNewPrice = 0;
    double mUpdateSize = 0;
    double mUpdateNewSize = 0;
    int mUpdatePersistence = 0;
    int mUpdateNewPersistence = 0;
    long long mUpdateResultBetId = 0;
    double mUpdateResultPrice = 0;
    double mUpdateResultSize = 0;
    double mUpdateResultSizeCancelled = 0;

    // Cancellation.
    bool mCancelPending = false;
    int mCancelRequested = 0;
    int mCancelStatus = 0;
    int mCancelCount = 0;
    bool mCancelOnly = false;
    bool mReplaceAfterCancel = false;
    std::vector<long long> mCancelBetIds;
    int mCancelResults = 0;
    double mCancelledTotal = 0;
    double mLastSizeCancelled = 0;
    double mCancelMatchedSize = 0;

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
};

class pelkBetTools : public pelkBetToolsFields {
public:
    // Kinds of results fed back to an instruction.
    enum apiResponder { placement = 0, update = 1, cancellation = 2 };

    pelkBetTools();
    // A new instruction with every setting of `source` (its in-progress entry
    // values and number included), its own locks, no place retries and a
    // new instruction number. Makes one instruction per runner from a
    // template.
    explicit pelkBetTools(const pelkBetTools* source);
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

private:
    static int nextToolId();
};
