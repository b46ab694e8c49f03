/*
 * Works out the bet that makes a runner's result the same whether it wins or loses. The three
 * calculateHedge forms share isLevel and levelAt: one writes the runner's hedge fields, one fills
 * outputs under stricter checks, and the third calls the second again at a moved ladder price. All
 * read the two position profits, which must be current beforehand.
 */
#include "market/runners.h"

#include <cmath>

#include "foundation/money.h"
#include "market/ladder_prices.h"

namespace {

constexpr double kLevelBand = 0.02;  // |W - L| up to this: nothing to hedge
constexpr double kSmallestStake = 0.01;

bool isLevel(double winMinusLose)
{
    return winMinusLose >= -kLevelBand && winMinusLose <= kLevelBand;
}

// The bet that levels W and L at a price: false when its stake rounds
// below 0.01. A back hedge when W < L, a lay hedge otherwise.
struct Hedge {
    bool lay = false;
    double stake = 0;
    double profit = 0;
};

bool levelAt(double win, double lose, double price, Hedge& hedge)
{
    // Win 20, lose -10 at price 3 gives 30 / 3 = 10, a lay of 10: the win falls by 10 * 2 to 0 and
    // the loss rises by 10 to 0. With the two swapped the stake is -10, a back of 10 that levels
    // both at 10.
    const double stake = AsTwoPlaceDecimal((win - lose) / price);
    if (stake > -kSmallestStake && stake < kSmallestStake)
        return false;
    hedge.lay = stake >= 0;
    hedge.stake = std::fabs(stake);
    hedge.profit = AsTwoPlaceDecimal(hedge.lay ? lose + hedge.stake : lose - hedge.stake);
    return true;
}

}  // namespace

double pelkRunners::calculateHedge(double price)
{
    hedgeProfit = 0;
    hedgePrice = 0;
    hedgeStake = 0;
    hedgeSide = "back";

    const double win = runnerProfitIfWin;
    const double lose = runnerProfitIfLose;
    if (isLevel(win - lose))
        return 0;

    if (price == 0)
        price = mLastPriceMatched.peek();
    if (price == 0) {
        // With nothing traded, the front of the chosen list is its best price; an empty list
        // leaves the cleared fields as the answer.
        const std::vector<double>& offers = win > 0 ? layPriceList : backPriceList;
        if (offers.empty())
            return 0;
        price = offers.front();
    }
    if (price == 0)
        return 0;

    Hedge hedge;
    if (!levelAt(win, lose, price, hedge))
        return 0;
    hedgePrice = price;
    hedgeStake = hedge.stake;
    hedgeProfit = hedge.profit;
    if (hedge.lay)
        hedgeSide = "lay";
    return hedgeProfit;
}

bool pelkRunners::calculateHedge(double price, std::string& side, double& profit,
                                 double& stake) const
{
    // Written as a negated range so that a NaN price is refused too.
    if (removed || !(price >= 1 && price <= kTopPrice))
        return false;

    const double win = runnerProfitIfWin;
    const double lose = runnerProfitIfLose;
    profit = lose;
    side = "back";
    stake = 0;
    if (isLevel(win - lose)) {
        side.clear();
        return false;
    }

    Hedge hedge;
    if (!levelAt(win, lose, price, hedge)) {
        side.clear();
        return false;
    }
    side = hedge.lay ? "lay" : "back";
    stake = hedge.stake;
    profit = hedge.profit;

    // A hedge that would leave a loss worse than an outcome that is already
    // a loss is no hedge.
    const bool worseThanWin = win < 0 && win > profit;
    // Win -5, lose -20 at price 3 gives a lay of 5 and a level -15, worse than the -5 already
    // there, so the hedge is refused.
    const bool worseThanLose = lose < 0 && lose > profit;
    if (profit < 0 && (worseThanWin || worseThanLose)) {
        profit = lose;
        side.clear();
        stake = 0;
        return false;
    }
    return true;
}

bool pelkRunners::calculateHedge(double price, int ticks, std::string& side, double& profit,
                                 double& stake, double& usedPrice) const
{
    usedPrice = price;
    if (!calculateHedge(price, side, profit, stake))
        return false;
    if (ticks == 0)
        return true;

    const auto noHedge = [&] {
        side.clear();
        profit = 0;
        stake = 0;
        usedPrice = 0;
        return false;
    };

    const ladderPrices& ladder = ladderPrices::shared();
    if (ladder.isValidPrice(price) == kLadderLowestIndex)
        return noHedge();

    const long from = ladder.getIndex(price, true);
    // The side comes from the first calculation and decides which way the index moves; clampIndex
    // then keeps it on the ladder.
    const long to = side == "back" ? from + ticks : from - ticks;
    usedPrice = *ladder.getOdds(ladderPrices::clampIndex(to));

    if (calculateHedge(usedPrice, side, profit, stake))
        return true;
    return noHedge();
}

// Clearing the records of added training amounts along with the maps matters: left behind, they
// would be subtracted from the next book.
void pelkRunners::clearBook()
{
    backPrices.clear();
    layPrices.clear();
    simBackAdded.clear();
    simLayAdded.clear();
    backPriceList.clear();
    layPriceList.clear();
    backAmountTop10 = 0;
    layAmountTop10 = 0;
}
