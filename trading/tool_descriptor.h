#pragma once
// A trading tool as the engine runs it: one descriptor per tool, defined in
// the tool's own file (trading/tool_<name>.cpp), listed once in
// trading/tool_table.cpp. The step, the activity and armed tests, the
// cancel of an instruction, the results, another instruction's cancel and
// the tools list read the table, so a tool added there is stepped, counted
// by the mode switch and the logout, ended, fed its bets and listed like
// every other.
//
// Every hook runs on the thread that holds the instruction's market lock
// set (store_locks.h), as the step and the results do; a hook takes no
// lock but the instruction's own list locks.
#include <ctime>
#include <span>
#include <vector>

#include "market/bet_tools.h"
#include "trading/tool_list_item.h"

class pelkMarket;

// What a placement that succeeded brings to the tools of its instruction.
struct OVPlacedBet {
    long long betId = 0;
    // The first bet of the new bet's line: the bet it was placed anew of
    // (moved_bets.h), else betId. The tools that guard a line keep it.
    long long origin = 0;
    bool cancelOnArrival = false;  // a cancel-all takes the bet as it stands
    bool retriedByTool = false;    // the tool's own bet (a stop's or a hedge's)
};

struct OVToolDescriptor {
    const char* name;  // "stop loss": texts and test names
    // Set while the tool is attached and has work; the step runs the tool
    // only while it is set.
    bool pelkToolFlags::*flag;
    // Counted by isActive. The timed bet and the stop entry are not: their
    // step always ends the instruction's step, before the finishing test.
    bool holdsActive;
    // The tool's turn in the instruction's step (`now` 0: read the clock):
    // true when the step ends with it, false to let the later tools of the
    // table and the finishing test run.
    bool (*step)(pelkBetTools& tool, pelkMarket* market, time_t now);
    // Armed beyond its flag (the stop entry's legs); null: the flag alone.
    bool (*armedBeyondFlag)(const pelkBetTools& tool) = nullptr;
    // The user cancels its instruction (ovtrading::cancelBet of its key):
    // what ends besides its flag (null: the flag alone).
    void (*end)(pelkBetTools& tool) = nullptr;

    // Results of the instruction's own requests, after the request's own
    // fields are written (null: nothing to do). Each hook tests its flag.
    void (*placed)(pelkBetTools& tool, const OVPlacedBet& bet) = nullptr;
    void (*placeFailed)(pelkBetTools& tool) = nullptr;
    void (*updated)(pelkBetTools& tool, bool succeeded) = nullptr;
    // Each result of a cancellation; `last`: every bet id has its result.
    void (*cancelled)(pelkBetTools& tool, bool succeeded, bool last) = nullptr;
    // Another instruction's cancellation takes `cancelled` (read-only: ids
    // the tool adds go to `added`): what that does to `tool`.
    void (*othersCancel)(pelkBetTools& tool, const std::vector<long long>& cancelled,
                         pelkMarket& market, std::vector<long long>& added) = nullptr;

    // The tools list shows an instruction by the first of its tools, in
    // listRank order, that has a list hook: the hook fills `items` (cleared)
    // and returns how many it filled (a one-cancels-other pair: 2). Under
    // the market lock. A tool without one rides on a timed bet's line as
    // its letter.
    int listRank = 0;
    int (*list)(const pelkBetTools& tool, pelkMarket& market, OVToolListItem (&items)[2]) = nullptr;
    char ridingLetter = 0;
};

namespace ovTools {

// Every tool, in the order the step tries them.
std::span<const OVToolDescriptor* const> table();

// The tools with a list hook, in listRank order.
std::span<const OVToolDescriptor* const> listOrder();

}  // namespace ovTools
