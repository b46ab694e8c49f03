#pragma once
// Each trading tool's settings and working state, one struct per tool. An
// instruction (bet_tools.h) inherits them all, so every field keeps its
// name on the instruction; the trading layer's tool table
// (trading/tool_descriptor.h) says what each tool does with its own.
//
// Copied member by member with the instruction; a lock is never copied
// (each object keeps its own).
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mutex.h"

class pelkBetTools;

// The flag of each tool: set while the tool is attached and has work.
struct pelkToolFlags {
    bool mFillOrKill = false;
    bool mTickOffset = false;
    bool mChaser = false;
    bool mTimedBet = false;
    bool mStopLoss = false;
    bool mAutoHedge = false;
    bool mDripFeed = false;
    bool mStopEntry = false;
};

// Stop entry (leg 0) and one-cancels-other (legs 0 and 1).
struct pelkStopEntryState {
    std::array<bool, 2> mLegArmed{};
    std::array<std::string, 2> mLegOperator;  // "lt", "eq" or "gt"
    std::array<double, 2> mLegTriggerPrice{};
    std::array<double, 2> mLegStake{};
    std::array<bool, 2> mLegFixedPrice{};
    std::array<double, 2> mLegPrice{};
    std::array<int, 2> mLegTicks{};
};

struct pelkFillOrKillState {
    long long mFillOrKillBetId = 0;
    int mFillOrKillSeconds = 0;
    time_t mFillOrKillStart = 0;
};

struct pelkDripFeedState {
    std::string mDripFeedSelectionId;
    int mDripFeedSide = 0;
    double mDripFeedAmount = 0;
    double mDripFeedTotal = 0;
    double mDripFeedDone = 0;
    int mDripFeedSeconds = 0;
    time_t mDripFeedLastTime = 0;
    std::vector<long long> mDripFeedBetIds;  // guarded by mDripFeedMutex
    PELKBaseMutex mDripFeedMutex;
};

struct pelkTickOffsetState {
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
};

struct pelkChaserState {
    long long mChaserBetId = 0;
    time_t mChaserLastTime = 0;
    int mChaserTicks = 0;
    int mChaserTicksLeft = 0;
    int mChaserSeconds = 0;
};

struct pelkTimedBetState {
    int mTimerSeconds = 0;
    time_t mTimerTime = 0;  // 0: count mTimerSeconds from going in play
};

struct pelkAutoHedgeState {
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
};

struct pelkStopLossState {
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

// Every tool's state, as the instruction holds it.
struct pelkToolStates : pelkToolFlags,
                        pelkStopEntryState,
                        pelkFillOrKillState,
                        pelkDripFeedState,
                        pelkTickOffsetState,
                        pelkChaserState,
                        pelkTimedBetState,
                        pelkAutoHedgeState,
                        pelkStopLossState {};
