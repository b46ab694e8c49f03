#pragma once
// One runner (selection) of a followed market: catalogue metadata, the book
// as last polled, the user's position, the hedge that would level it, and
// the display state the views keep to send only what changed. A runner has
// no lock of its own: every reader and writer holds its market's lock.
#include <array>
#include <string>
#include <vector>

#include "market/observable.h"
#include "market/price_map.h"
#include "market/sim_price_array.h"

// Breeding line of a runner: name, year born, where bred.
struct pelkRunnerBreeding {
    std::string name;
    std::string yearBorn;
    std::string bred;
};

class pelkRunners {
public:
    using PriceMap = OVPriceMap;  // price -> amount, ascending

    // Display state of the ladder and the market grid (written by the views).
    PELK_OBSERVABLE(std::string, ladderName)
    PELK_OBSERVABLE(double, ladderLtp)
    PELK_OBSERVABLE(std::string, ladderLtpColor)
    PELK_OBSERVABLE(double, ladderBackPrice)
    PELK_OBSERVABLE(double, ladderLayPrice)
    PELK_OBSERVABLE(bool, onLadder)
    PELK_OBSERVABLE(std::string, gsmRunnerBackPercent)
    PELK_OBSERVABLE(std::string, gsmRunnerLayPercent)
    PELK_OBSERVABLE(double, gsmScrollHedge)
    PELK_OBSERVABLE(double, gsmScrollHedgePrice)
    PELK_OBSERVABLE(std::string, gsmScrollHedgeColor)
    PELK_OBSERVABLE(double, gsmRunnerHedge)
    PELK_OBSERVABLE(double, gsmRunnerHedgePrice)
    PELK_OBSERVABLE(std::string, gsmRunnerHedgeColor)

    // Identity and catalogue metadata. selectionId is the runner key (the
    // decimal selection id and "-0"), stored directly at creation.
    PELK_OBSERVABLE(std::string, selectionId)
    PELK_OBSERVABLE(std::string, name)
    PELK_OBSERVABLE(std::string, silksURL)
    PELK_OBSERVABLE(std::string, silksText)
    PELK_OBSERVABLE(std::string, trainerName)
    PELK_OBSERVABLE(std::string, ageWeight)
    PELK_OBSERVABLE(std::string, form)
    PELK_OBSERVABLE(std::string, wearing)
    PELK_OBSERVABLE(std::string, ownerName)
    PELK_OBSERVABLE(std::string, jockeyName)
    PELK_OBSERVABLE(std::string, colour)
    PELK_OBSERVABLE(std::string, sex)
    PELK_OBSERVABLE(std::string, bred)
    PELK_OBSERVABLE(int, forecastPriceNumerator)
    PELK_OBSERVABLE(int, forecastPriceDenominator)
    PELK_OBSERVABLE(int, daysSince)
    PELK_OBSERVABLE(int, jockeyClaim)
    PELK_OBSERVABLE(int, saddleCloth)
    PELK_OBSERVABLE(int, stallDraw)
    PELK_OBSERVABLE(int, officialRating)
    pelkRunnerBreeding sire;
    pelkRunnerBreeding dam;
    pelkRunnerBreeding damSire;

    // Book data, replaced by every book poll.
    PELK_OBSERVABLE(double, handicap)
    PELK_OBSERVABLE(double, mTotalAmountMatched)
    PELK_OBSERVABLE(double, mLastPriceMatched)  // 0 when nothing traded
    PELK_OBSERVABLE(double, mReductionFactor)
    PELK_OBSERVABLE(bool, mVacant)
    PELK_OBSERVABLE(double, mFarSPPrice)
    PELK_OBSERVABLE(double, mNearSPPrice)
    PELK_OBSERVABLE(double, mActualSPPrice)
    bool removed = false;      // removed or removed vacant: no hedge
    bool winner = false;       // set by the closing book: winner true, loser false
    bool removedSent = false;  // `removed` when the name was last written
    double spBackStakeTaken = 0;
    double spLayLiabilityTaken = 0;
    PriceMap backPrices;                // available to back; best is the highest key
    PriceMap layPrices;                 // available to lay; best is the lowest key
    std::vector<double> backPriceList;  // best first: highest down
    std::vector<double> layPriceList;   // best first: lowest up
    PriceMap tradedVolume;
    double maxTradedVolume = 0;
    double backAmountTop10 = 0;
    double layAmountTop10 = 0;
    double bestBackPrice = 0;
    double bestLayPrice = 0;
    double backBookPercent = 0;
    double layBookPercent = 0;
    simPriceArray simBackPrices;  // training amounts per ladder index
    simPriceArray simLayPrices;
    // The training amounts that stand in backPrices and layPrices (added by
    // the market's addSimulatedAmounts since clearBook): the book without
    // them is the others' money, which the simulator matches against.
    PriceMap simBackAdded;
    PriceMap simLayAdded;

    // Positions, computed from the market's matched bets.
    double runnerProfitIfWin = 0;
    double runnerProfitIfLose = 0;
    double marketProfitIfWin = 0;
    double backStakeMatched = 0;
    double layStakeMatched = 0;

    // The hedge written by calculateHedge(price).
    std::string hedgeSide = "back";
    double hedgePrice = 0;
    double hedgeStake = 0;
    double hedgeProfit = 0;
    // The user scrolled the hedge price: the views keep gsmScrollHedgePrice
    // from then on instead of following the default hedge price. Never cleared.
    bool mScrollHedgeChosen = false;

    // What the views last wrote.
    double marketProfitIfWinSent = 0;
    double hedgeProfitSent = 0;
    std::string hedgeColour;
    std::string hedgeColourSent;
    std::string ladderBetsSent;
    std::array<double, 10> priceSent{};
    std::array<double, 10> moneySent{};
    // The event poll's own copies: profit if it wins and its six best-price
    // slots (three back, three lay), apart from the grid's ten.
    double gsmRunnerPLSent = 0;
    std::array<double, 6> gsmPricesSent{};
    std::array<double, 6> gsmAmountsSent{};

    // Levels the position at `price` (0: the last traded price, then the
    // best price on the side the hedge would likely take) into the hedge
    // fields; returns the level profit, 0 when there is nothing to hedge.
    double calculateHedge(double price);

    // The hedge at `price` into the outputs, the runner untouched; false
    // when there is none (a removed runner or a price outside 1..1000 leave
    // the outputs as they were).
    bool calculateHedge(double price, std::string& side, double& profit, double& stake) const;

    // The same hedge at a price moved `ticks` ladder steps in the hedge's
    // favour (lower for a back hedge, higher for a lay hedge); usedPrice is
    // the price the hedge was worked out at.
    bool calculateHedge(double price, int ticks, std::string& side, double& profit, double& stake,
                        double& usedPrice) const;

    // Empties both price maps and lists and their top-10 sums, before a new
    // book fills them. Caller holds the market lock.
    void clearBook();
};
