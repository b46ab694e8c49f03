#pragma once
// Pacing of the exchange calls: one global pacer bounds every paced call to
// 30 a second; each market number has one pacer per operation (5 or 10 calls
// a second, 20 for market numbers below 1). A paced call first reserves its
// market pacer, then waits for the global slot, then stamps the market pacer
// with the global grant time.
//
// Thread-safe. The pacing lock guards the market table and the next id only;
// it is never held while a pacer sleeps, and no thread holds two of these
// locks at once. Pacers are shared: one that a running waitForTimeSlot or
// getStats has looked up stays valid after dropMarket removed it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "exchange/market_throttle.h"

class ngThrottle {
public:
    static constexpr int kGlobalId = 1000;
    static constexpr int kGlobalCallsPerSecond = 30;
    static constexpr int kNoMarketCallsPerSecond = 20;
    // The reserve request is asked again after this sleep while held.
    static constexpr int kRetryMicroseconds = 18'000;

    // The paced operations, in the order their pacers are built.
    struct Operation {
        std::string_view name;
        int callsPerSecond;
    };
    static constexpr std::array<Operation, 12> kOperations{{
        {"listMarketCatalogue", 5},
        {"listMarketBook", 5},
        {"listMarketProfitandLoss", 5},
        {"placeOrders", 10},
        {"cancelOrders", 10},
        {"replaceOrders", 10},
        {"updateOrders", 10},
        {"listCurrentOrders", 5},
        {"getAccountFunds", 5},
        {"getAccountDetails", 5},
        {"listEvents", 5},
        {"listClearedOrders", 5},
    }};

    ngThrottle();
    ngThrottle(const ngThrottle&) = delete;

    // The one pacing of this process for an exchange endpoint: every client
    // of that endpoint shares it, so a client ended while still in use and
    // the client after it never pace side by side at full rate each. Lives
    // to the end of the process.
    static ngThrottle& forEndpoint(const std::string& endpoint);

    ngThrottle& operator=(const ngThrottle&) = delete;

    // Returns when the call may be sent; never fails and has no time limit.
    // An operation without a pacer is paced by the global pacer alone. The
    // detail and the flag are accepted and not used. Returns the global
    // pacer's grant time (an ngClock reading).
    uint64_t waitForTimeSlot(const std::string& operation, const std::string& detail, int flag,
                             long marketNumber);

    // Market number 0: the global pacer's calls last second and average;
    // otherwise those of the market's "listMarketBook" pacer, or 0 and 0 when
    // the market has none (the look-up creates none).
    void getStats(long marketNumber, int& callsLastSecond, double& average);

    // Forgets the market's pacers; its next paced call builds new ones.
    void dropMarket(long marketNumber);

    // The pacer of a market number and operation, or null; creates none.
    std::shared_ptr<ngMarketThrottleAPI> findPacer(long marketNumber, std::string_view operation);
    ngMarketThrottleAPI& globalPacer() { return mGlobal; }

private:
    using MarketPacers = std::array<std::shared_ptr<ngMarketThrottleAPI>, kOperations.size()>;

    // Under mLock: the market's pacers, built on first use.
    MarketPacers& pacersOf(long marketNumber);

    std::mutex mLock;  // guards mMarkets and mNextId
    std::map<long, MarketPacers> mMarkets;
    int mNextId = kGlobalId + 1;
    ngMarketThrottleAPI mGlobal;
};
