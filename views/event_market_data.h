#pragma once
// The event poll's pieces below the reply frame
// (views/event_market_data*.cpp). Each is called with the market locked.
#include <string>

class pelkBetfairNg;
class pelkMarket;
class pelkRunners;

struct OVEventLiveRequest {
    bool delta = false;
    bool openOnAnotherTab = false;
    // The ladder runner's key ("<selection>-<line>") in the ladder market,
    // empty in every other market.
    std::string ladderKey;
};

// The live element of a described market: its head and the runners that
// have something to send, appended to `reply` only when a runner has. The
// ladder runner's bets text also goes to `ladderText`. Returns the ladder
// runner, or null.
pelkRunners* appendEventMarketLive(pelkBetfairNg& client, pelkMarket& market,
                                   const OVEventLiveRequest& request, std::string& reply,
                                   std::string& ladderText);

// The runner id of the event screen: market number, "_", line, "_",
// selection, from the runner key "<selection>-<line>".
std::string eventRunnerId(const pelkMarket& market, const std::string& key);
