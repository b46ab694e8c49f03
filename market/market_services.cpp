#include "market/market_services.h"

#include "foundation/service_entry.h"
#include "market/bet_tools.h"
#include "market/market.h"

std::atomic<bool> gBetSimulator{false};

namespace {

// The answers of an exchange client that is not there: not logged in.
constexpr int kNotLoggedIn = -1;
constexpr int kNoBook = -6;

int loadWithoutClient(pelkMarket& market, int&, std::string&)
{
    market.unlock("loadCatalogue");  // the contract: an error leaves it unlocked
    return kNotLoggedIn;
}

int pollWithoutClient(pelkMarket&) { return kNoBook; }

double noMinimumStake() { return 0; }

long noClockOffset() { return 0; }

void forgetNothing(long long, int) {}
void cancelNothing(pelkMarket&) {}
void updateNothing(marketBets&) {}

constexpr int kRefused = 4;

bool refusePlacement(pelkBetTools& tool)
{
    tool.mPlaceStatus = kRefused;
    return false;
}

bool updateNoBet(pelkBetTools&) { return false; }

bool cancelNoBet(long long, double, double& sizeCancelled, double& sizeMatched)
{
    sizeCancelled = 0;
    sizeMatched = 0;
    return false;
}

void fillNothing(pelkMarket&) {}

const char* refuseNothing(const pelkMarket&, const std::string&, int, double, double)
{
    return nullptr;
}

// Each slot starts on its missing stub (foundation/service_entry.h); the
// install functions put back the absent answers on a null entry.
std::atomic<pelkMarketServices::LoadCatalogue> gLoad{
    ovMissingEntry<"pelkMarketServices::loadCatalogue", loadWithoutClient>};
std::atomic<pelkMarketServices::PollBook> gPoll{
    ovMissingEntry<"pelkMarketServices::pollBook", pollWithoutClient>};
std::atomic<pelkMarketServices::MinimumStake> gMinimum{
    ovMissingEntry<"pelkMarketServices::minimumStake", noMinimumStake>};
std::atomic<pelkMarketServices::ExchangeClockOffset> gClockOffset{
    ovMissingEntry<"pelkMarketServices::exchangeClockOffset", noClockOffset>};
std::atomic<pelkMarketServices::ForgetSimulatedMarket> gForget{
    ovMissingEntry<"pelkMarketServices::forgetSimulatedMarket", forgetNothing>};
std::atomic<pelkMarketServices::CancelUnlockedSimulatedBets> gCancel{
    ovMissingEntry<"pelkMarketServices::cancelUnlockedSimulatedBets", cancelNothing>};
std::atomic<pelkMarketServices::SimulatedBetStatus> gBetStatus{
    ovMissingEntry<"pelkMarketServices::simulatedBetStatus", updateNothing>};
std::atomic<pelkMarketServices::PlaceSimulatedBet> gPlaceSimulated{
    ovMissingEntry<"pelkMarketServices::placeSimulatedBet", refusePlacement>};
std::atomic<pelkMarketServices::UpdateSimulatedBet> gUpdateSimulated{
    ovMissingEntry<"pelkMarketServices::updateSimulatedBet", updateNoBet>};
std::atomic<pelkMarketServices::CancelSimulatedBet> gCancelSimulated{
    ovMissingEntry<"pelkMarketServices::cancelSimulatedBet", cancelNoBet>};
std::atomic<pelkMarketServices::CancelAllSimulatedBets> gCancelAllSimulated{
    ovMissingEntry<"pelkMarketServices::cancelAllSimulatedBets", cancelNothing>};
std::atomic<pelkMarketServices::SimulatedBetHistory> gBetHistory{
    ovMissingEntry<"pelkMarketServices::simulatedBetHistory", fillNothing>};
std::atomic<pelkMarketServices::CertainRefusal> gCertainRefusal{
    ovMissingEntry<"pelkMarketServices::certainRefusal", refuseNothing>};

}  // namespace

void pelkMarketServices::installExchange(LoadCatalogue load, PollBook poll, MinimumStake minimum)
{
    ovInstallServiceEntry(gLoad, load, &loadWithoutClient);
    ovInstallServiceEntry(gPoll, poll, &pollWithoutClient);
    ovInstallServiceEntry(gMinimum, minimum, &noMinimumStake);
}

void pelkMarketServices::installExchangeClock(ExchangeClockOffset offset)
{
    ovInstallServiceEntry(gClockOffset, offset, &noClockOffset);
}

void pelkMarketServices::installSimulator(ForgetSimulatedMarket forget,
                                          CancelUnlockedSimulatedBets cancel,
                                          SimulatedBetStatus betStatus)
{
    ovInstallServiceEntry(gForget, forget, &forgetNothing);
    ovInstallServiceEntry(gCancel, cancel, &cancelNothing);
    ovInstallServiceEntry(gBetStatus, betStatus, &updateNothing);
}

void pelkMarketServices::installSimulatedBetHistory(SimulatedBetHistory fill)
{
    ovInstallServiceEntry(gBetHistory, fill, &fillNothing);
}

void pelkMarketServices::installSimulatorOrders(PlaceSimulatedBet place, UpdateSimulatedBet update,
                                                CancelSimulatedBet cancel,
                                                CancelAllSimulatedBets cancelAll)
{
    ovInstallServiceEntry(gPlaceSimulated, place, &refusePlacement);
    ovInstallServiceEntry(gUpdateSimulated, update, &updateNoBet);
    ovInstallServiceEntry(gCancelSimulated, cancel, &cancelNoBet);
    ovInstallServiceEntry(gCancelAllSimulated, cancelAll, &cancelNothing);
}

void pelkMarketServices::installSimulatorRefusal(CertainRefusal refusal)
{
    ovInstallServiceEntry(gCertainRefusal, refusal, &refuseNothing);
}

void pelkMarketServices::uninstallAll()
{
    installExchange(nullptr, nullptr, nullptr);
    installExchangeClock(nullptr);
    installSimulator(nullptr, nullptr);
    installSimulatedBetHistory(nullptr);
    installSimulatorOrders(nullptr, nullptr, nullptr, nullptr);
    installSimulatorRefusal(nullptr);
}

int pelkMarketServices::loadCatalogue(pelkMarket& market, int& errorCode, std::string& errorText)
{
    return gLoad.load()(market, errorCode, errorText);
}

int pelkMarketServices::pollBook(pelkMarket& market) { return gPoll.load()(market); }

double pelkMarketServices::minimumStake() { return gMinimum.load()(); }

long pelkMarketServices::exchangeClockOffset() { return gClockOffset.load()(); }

void pelkMarketServices::forgetSimulatedMarket(long long marketId, int exchangeId)
{
    gForget.load()(marketId, exchangeId);
}

void pelkMarketServices::cancelUnlockedSimulatedBets(pelkMarket& market) { gCancel.load()(market); }

void pelkMarketServices::simulatedBetStatus(marketBets& bets) { gBetStatus.load()(bets); }

void pelkMarketServices::simulatedBetHistory(pelkMarket& market) { gBetHistory.load()(market); }

bool pelkMarketServices::placeSimulatedBet(pelkBetTools& tool)
{
    return gPlaceSimulated.load()(tool);
}

bool pelkMarketServices::placeSimulatedSmallBet(pelkBetTools& tool)
{
    return gPlaceSimulated.load()(tool);
}

bool pelkMarketServices::updateSimulatedBet(pelkBetTools& tool)
{
    return gUpdateSimulated.load()(tool);
}

bool pelkMarketServices::cancelSimulatedBet(long long betId, double reduction,
                                            double& sizeCancelled, double& sizeMatched)
{
    return gCancelSimulated.load()(betId, reduction, sizeCancelled, sizeMatched);
}

void pelkMarketServices::cancelAllSimulatedBets(pelkMarket& market)
{
    gCancelAllSimulated.load()(market);
}

const char* pelkMarketServices::certainRefusal(const pelkMarket& live,
                                               const std::string& selectionKey, int side,
                                               double price, double stake)
{
    return gCertainRefusal.load()(live, selectionKey, side, price, stake);
}
