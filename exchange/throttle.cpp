/*
 * Lets calls through at two nested rates. A waiting call picks its market's pacer under mLock,
 * polls it unlocked until it grants a reservation, then waits on the shared global pacer and gives
 * the granted time back to the market pacer. A market's pacers are built together on its first
 * paced call and stay until dropMarket. Statistics go through findPacer, which builds nothing.
 */
#include "exchange/throttle.h"

#include <optional>
#include <utility>

#include "exchange/ng_clock.h"

namespace {

std::optional<size_t> operationIndex(std::string_view operation)
{
    for (size_t i = 0; i < ngThrottle::kOperations.size(); ++i) {
        if (ngThrottle::kOperations[i].name == operation)
            return i;
    }
    return std::nullopt;
}

}  // namespace

ngThrottle::ngThrottle()
    : mGlobal(0, kGlobalCallsPerSecond, kGlobalId)
{
}

ngThrottle::MarketPacers& ngThrottle::pacersOf(long marketNumber)
{
    auto [at, added] = mMarkets.try_emplace(marketNumber);
    if (added) {
        for (size_t i = 0; i < kOperations.size(); ++i) {
            const int rate =
                marketNumber < 1 ? kNoMarketCallsPerSecond : kOperations[i].callsPerSecond;
            // Ids run on across markets and are not reused: the first market built takes 1001 to
            // 1012, the next 1013 to 1024, even if the first was dropped in between.
            at->second[i] = std::make_shared<ngMarketThrottleAPI>(marketNumber, rate, mNextId++);
        }
    }
    return at->second;
}

uint64_t ngThrottle::waitForTimeSlot(const std::string& operation, const std::string& /*detail*/,
                                     int /*flag*/, long marketNumber)
{
    const std::optional<size_t> index = operationIndex(operation);
    std::shared_ptr<ngMarketThrottleAPI> pacer;
    {
        std::lock_guard guard(mLock);
        // Runs whether or not the operation has a pacer, so an unlisted operation builds the
        // market's set too. The pointer copied below keeps its pacer alive once the lock is
        // released.
        MarketPacers& pacers = pacersOf(marketNumber);
        if (index)
            pacer = pacers[*index];
    }
    if (!pacer)
        return mGlobal.wait();

    // Reserving first keeps a call that its market holds back from using up a global slot while it
    // waits.
    while (!pacer->tryReserve())
        ngClock::pauseBeforeRetry(0, kRetryMicroseconds);
    const uint64_t granted = mGlobal.wait();
    pacer->stamp(granted);
    return granted;
}

void ngThrottle::getStats(long marketNumber, int& callsLastSecond, double& average)
{
    if (marketNumber == 0) {
        mGlobal.getStats(callsLastSecond, average);
        return;
    }
    const std::shared_ptr<ngMarketThrottleAPI> pacer = findPacer(marketNumber, "listMarketBook");
    if (!pacer) {
        callsLastSecond = 0;
        average = 0;
        return;
    }
    pacer->getStats(callsLastSecond, average);
}

void ngThrottle::dropMarket(long marketNumber)
{
    MarketPacers dropped;  // released after the lock, outside it
    std::lock_guard guard(mLock);
    const auto at = mMarkets.find(marketNumber);
    if (at == mMarkets.end())
        return;
    dropped = std::move(at->second);
    mMarkets.erase(at);
}

std::shared_ptr<ngMarketThrottleAPI> ngThrottle::findPacer(long marketNumber,
                                                           std::string_view operation)
{
    const std::optional<size_t> index = operationIndex(operation);
    if (!index)
        return nullptr;
    std::lock_guard guard(mLock);
    const auto at = mMarkets.find(marketNumber);
    return at == mMarkets.end() ? nullptr : at->second[*index];
}

ngThrottle& ngThrottle::forEndpoint(const std::string& endpoint)
{
    // Never destroyed: detached threads may pace after main returns.
    static std::mutex& lock = *new std::mutex;
    static auto& pacings = *new std::map<std::string, std::unique_ptr<ngThrottle>>;
    std::lock_guard guard(lock);
    std::unique_ptr<ngThrottle>& pacing = pacings[endpoint];
    // A new endpoint's entry starts null and is filled under the same lock, so two first callers
    // get one instance.
    if (!pacing)
        pacing = std::make_unique<ngThrottle>();
    return *pacing;
}
