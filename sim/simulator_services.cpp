// The simulator's entries of the data model's services: the order, status
// and history entries the exchange client calls in training mode, and the
// market's destructor and price reader entries.
#include "market/market.h"
#include "market/market_services.h"
#include "sim/simulator.h"

namespace {

// The services are handed plain functions, which carry no object, so each adapter here looks the
// simulator up through instance() when it is called.
void forget(long long marketId, int exchangeId)
{
    simulator::instance()->deleteMarket(marketId, exchangeId);
}

void cancelUnlocked(pelkMarket& market) { simulator::instance()->cancelUnlockedBets(&market); }

void cancelAll(pelkMarket& market) { simulator::instance()->cancelAllBets(&market); }

bool place(pelkBetTools& tool) { return simulator::instance()->placeBet(&tool); }

bool update(pelkBetTools& tool) { return simulator::instance()->updateBet(&tool); }

void betStatus(marketBets& bets) { simulator::instance()->getBetStatus(&bets); }

void betHistory(pelkMarket& market) { simulator::instance()->getBetHistory(&market); }

// Null means only that no refusal is certain; the placement itself may still be refused.
const char* refusal(const pelkMarket& live, const std::string& selectionKey, int side, double price,
                    double stake)
{
    return simulator::instance()->certainRefusal(live, selectionKey, side, price, stake);
}

// Splits the optional result into a flag and two amounts. When no market holds the bet it gives
// false and sets both amounts to 0, so the caller's variables never keep old figures.
bool cancel(long long betId, double reduction, double& sizeCancelled, double& sizeMatched)
{
    const std::optional<simCancelResult> result =
        simulator::instance()->cancelBet(betId, reduction);
    sizeCancelled = result ? result->sizeCancelled : 0;
    sizeMatched = result ? result->sizeMatched : 0;
    return result.has_value();
}

}  // namespace

void simulator::installServices()
{
    pelkMarketServices::installSimulator(&forget, &cancelUnlocked, &betStatus);
    // place and update have the same signature, so swapping them here would still compile and send
    // updates to placement.
    pelkMarketServices::installSimulatorOrders(&place, &update, &cancel, &cancelAll);
    pelkMarketServices::installSimulatedBetHistory(&betHistory);
    pelkMarketServices::installSimulatorRefusal(&refusal);
}
