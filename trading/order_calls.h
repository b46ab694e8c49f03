#pragma once
// The four order operations of the exchange client as the order senders
// reach them: one table of function pointers, the exchange client's
// operations until another table is installed. Tests and benchmarks install
// a scripted exchange; nothing else replaces the entries.
//
// Each entry is one atomic word, read afresh for every call, installed and
// read from any thread. An operation is called with no lock of the market,
// its store or a ring held; it writes the statuses and report fields of the
// instructions it is given, calls no result handler and frees nothing.
#include <vector>

class pelkBetTools;

struct OVOrderCalls {
    // One market's placements (at or above the minimum stake, or below it
    // for the small-stake route) and changes of standing bets.
    using Place = int (*)(const std::vector<pelkBetTools*>& tools);
    using Update = int (*)(const std::vector<pelkBetTools*>& tools);
    // Cancels betIds[start ..] (at most 40; owners[i] asked for betIds[i]);
    // 0 when the call was answered.
    using Cancel = int (*)(int start, const std::vector<long long>& betIds,
                           const std::vector<pelkBetTools*>& owners);

    Place placeBetsNew = nullptr;
    Place placeBetsNewSmall = nullptr;
    Update updateBetsNew = nullptr;
    Cancel cancelBetsNew = nullptr;

    // Installs `calls` (a null entry: the exchange client's) and returns the
    // table it replaces (null entries where the client's were installed).
    static OVOrderCalls install(const OVOrderCalls& calls);
    // Back to the exchange client's operations.
    static void uninstall() { install(OVOrderCalls{}); }

    // The installed operations.
    static int placeNew(const std::vector<pelkBetTools*>& tools);
    static int placeNewSmall(const std::vector<pelkBetTools*>& tools);
    static int updateNew(const std::vector<pelkBetTools*>& tools);
    static int cancelNew(int start, const std::vector<long long>& betIds,
                         const std::vector<pelkBetTools*>& owners);
};
