// pelkMarket's cross-matched prices: best and cross odds, price-map changes, cross bets.
//
// Cross-matched prices are the offers that the other runners' books imply
// for one runner, added to the ladders the way the exchange would add its own.
#include <cmath>

#include "market/ladder_prices.h"
#include "market/market.h"

namespace {

// A level within this of zero is empty: amounts taken out and put back
// leave rounding noise that must not keep a level alive.
constexpr double kEmptyLevel = 1e-7;
constexpr double kSmallestOffer = 2;

double firstOrZero(const std::vector<double>& prices)
{
    return prices.empty() ? 0.0 : prices.front();
}

}  // namespace

double pelkMarket::getBestOdds(const pelkRunners& runner, bool laySide, double& amount)
{
    amount = 0;
    if (laySide) {
        if (runner.layPrices.empty())
            return 0;
        const auto& [price, available] = *runner.layPrices.begin();
        amount = available;
        return price;
    }
    if (runner.backPrices.empty())
        return 0;
    const auto& [price, available] = *runner.backPrices.rbegin();
    amount = available;
    return price;
}

bool pelkMarket::getCrossOdds(const std::string& key, bool laySide, double& price, double& amount)
{
    price = 0;
    amount = 0;
    const pelkRunners* self = nullptr;
    double inverseSum = 0;
    bool first = true;
    for (const auto& [otherKey, other] : runners) {
        if (otherKey == key) {
            self = &other;
            continue;
        }
        double available = 0;
        const double best = getBestOdds(other, laySide, available);
        if (best == 0)
            return false;
        inverseSum += 1 / best;
        const double stake = best * available;
        if (first || stake < amount)
            amount = stake;
        first = false;
    }

    const double remaining = numberOfWinners - inverseSum;
    if (!(remaining > 0)) {
        amount = 0;
        return false;  // the other runners' prices leave no room
    }
    price = 1 / remaining;
    if (amount != 0)
        amount /= price;

    // A book amount that is not a finite number (inf, or NaN that an
    // exchange text can carry) makes none: the walk of addCrossBets would
    // never take it out of the other books and so never end.
    if (!(amount > static_cast<double>(runners.size()) / 100) || !std::isfinite(amount)) {
        price = 0;
    } else {
        const ladderPrices& ladder = ladderPrices::shared();
        const int index = ladder.isValidPrice(price);
        price = index == kLadderLowestIndex ? 0 : *ladder.getOdds(index);
    }

    if (price != 0 && self != nullptr) {
        double ownAmount = 0;
        const double own = getBestOdds(*self, laySide, ownAmount);
        if (laySide ? own <= price : own >= price)
            price = 0;
    }
    return price != 0;
}

bool pelkMarket::adjustMoneyWaiting(pelkRunners& runner, bool laySide, double price, double amount,
                                    bool force)
{
    if (laySide ? (!force && price < runner.bestLayPrice)
                : (!force && price > runner.bestBackPrice))
        return false;

    pelkRunners::PriceMap& book = laySide ? runner.layPrices : runner.backPrices;
    const auto level = book.try_emplace(price, 0.0).first;
    level->second += amount;
    if (std::fabs(level->second) <= kEmptyLevel)
        book.erase(level);

    if (laySide) {
        if (runner.bestBackPrice == 0 || runner.bestBackPrice > price)
            runner.bestBackPrice = price;
    } else if (runner.bestLayPrice < price) {
        runner.bestLayPrice = price;
    }
    return true;
}

int pelkMarket::addCrossBets()
{
    int passes = 0;
    mCrossOffers.clear();
    for (auto& [key, runner] : runners) {
        for (const bool laySide : {true, false}) {
            mCrossShares.clear();
            double price = 0;
            double amount = 0;
            while (getCrossOdds(key, laySide, price, amount)) {
                ++passes;
                mCrossOffers.push_back({&runner, !laySide, price, amount});
                for (auto& [otherKey, other] : runners) {
                    if (otherKey == key)
                        continue;
                    other.bestBackPrice = firstOrZero(other.backPriceList);
                    other.bestLayPrice = firstOrZero(other.layPriceList);
                    double available = 0;
                    const double best = getBestOdds(other, laySide, available);
                    const double share = price / best * amount;
                    mCrossShares.push_back({&other, laySide, best, share, available});
                    adjustMoneyWaiting(other, laySide, best, -share, true);
                }
            }
            // Put back newest first, each level to the very amount it had: a
            // take-out and put-back of doubles may leave 99.9999... of a real
            // 100, which shows as 99.
            for (auto share = mCrossShares.rbegin(); share != mCrossShares.rend(); ++share) {
                adjustMoneyWaiting(*share->runner, share->laySide, share->price, share->amount,
                                   true);
                pelkRunners::PriceMap& book =
                    share->laySide ? share->runner->layPrices : share->runner->backPrices;
                book[share->price] = share->levelBefore;
            }
        }
    }
    for (const CrossAmount& offer : mCrossOffers)
        if (offer.amount > kSmallestOffer)
            adjustMoneyWaiting(*offer.runner, offer.laySide, offer.price, offer.amount, false);
    return passes;
}
