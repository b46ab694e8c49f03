#include "market/bet.h"

#include <cmath>

#include "market/bet_id.h"
#include "market/ladder_prices.h"
#include "market/market_services.h"

std::atomic<int> gBetAtMax{0};
std::atomic<int> gBetAtMin{0};

namespace {

constexpr int kUnclaimedBelow = 99;

// Takes one allowance when there is one, in one atomic step.
bool takeAllowance(std::atomic<int>& allowances)
{
    int available = allowances.load();
    while (available > 0)
        if (allowances.compare_exchange_weak(available, available - 1))
            return true;
    return false;
}

}  // namespace

std::string pelkBet::getKey() const { return betIdToString(betId); }

long long pelkBet::stringToBetId(const std::string& text)
{
    betId = ::stringToBetId(text);
    return betId;
}

bool pelkBet::isOK2Display()
{
    // The minimum stake is asked for (it takes the client's lock) only for
    // a bet at one of the ladder's ends.
    const bool atEnd =
        (betType == 0 && price == kTopPrice) || (betType == 1 && price == kBottomPrice);
    std::atomic<int>* allowances = nullptr;
    if (atEnd && apiCalls < kUnclaimedBelow && size == pelkMarketServices::minimumStake())
        allowances = betType == 0 ? &gBetAtMax : &gBetAtMin;

    if (allowances != nullptr) {
        if (!takeAllowance(*allowances))
            return false;
        apiCalls = kOwnBetMark;
        return true;
    }
    return toolLink != 0 || apiCalls >= kOwnBetMark;
}

bool looseCompare(double a, double b) { return std::fabs(std::fabs(a) - std::fabs(b)) < 0.01; }
