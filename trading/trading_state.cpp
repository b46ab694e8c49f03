#include "trading/trading_state.h"

OVTradingState& ovtrading::state()
{
    // Never destroyed: detached sender threads may outlive main.
    static OVTradingState& engine = *new OVTradingState();
    return engine;
}

std::atomic<void (*)()> ovtrading::hedgeWaitPause{nullptr};
