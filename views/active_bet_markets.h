#pragma once
// Holds the exchange client's active-bets lock for one scope. It guards the
// client's active-bets and active-bet markets maps, and comes before any
// market lock: never take it while holding one.
#include "exchange/betfair_ng.h"

class OVActiveBetsHold {
public:
    explicit OVActiveBetsHold(pelkBetfairNg& client)
        : mClient(client)
    {
        mClient.lockActiveBets();
    }
    ~OVActiveBetsHold() { mClient.unlockActiveBets(); }
    OVActiveBetsHold(const OVActiveBetsHold&) = delete;
    OVActiveBetsHold& operator=(const OVActiveBetsHold&) = delete;

private:
    pelkBetfairNg& mClient;
};
