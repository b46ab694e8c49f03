#pragma once
// Whether a market takes bets, as the exchange answers a placement on it.

inline constexpr const char* kNgMarketSuspended = "MARKET_SUSPENDED";

// The exchange's error code for a placement on a market of this status
// (pelkMarket::statusCode: 0 open, 1 inactive, 2 closed, 3 suspended), or
// null while the market is open.
inline const char* ngMarketClosedToBets(int statusCode)
{
    switch (statusCode) {
    case 0: return nullptr;
    case 3: return kNgMarketSuspended;
    default: return "MARKET_NOT_OPEN_FOR_BETTING";
    }
}
