#pragma once
// The user's positions: what each runner and the market stand to win or
// lose from the matched bets (trading/positions.cpp).
class pelkMarket;

namespace ovtrading {

// Each runner's and the market's position from the matched bets, under the
// store's betsLock and positionsLock whatever lockBets says. The caller
// holds the market lock.
void calculatePositions(pelkMarket* market, bool lockBets);
// The same for a settled market, with each bet's settled result.
void calculateFinalPositions(pelkMarket* market);

}  // namespace ovtrading
