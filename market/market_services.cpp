/*
 * Forwards the data model's calls to functions that the exchange client and the simulator install,
 * one slot for each entry. Every slot is declared with the stub that answers for an absent
 * subsystem; installing null selects that stub, so the forwarding functions test no pointer. A
 * call loads its slot's pointer and runs it on the caller's thread with the arguments passed
 * through. An entry must be installed, or given its absent answer, before the first call through
 * it.
 */
#include "market/market_services.h"

#include "foundation/service_entry.h"
#include "market/bet_tools.h"
#include "market/market.h"

std::atomic<bool> gBetSimulator{false};

namespace {

// The answers of an exchange client that is not there: not logged in.
constexpr int kNotLoggedIn = -1;
// The value PollBook's contract gives for no book, so pollers need no separate case for a missing
// client.
constexpr int kNoBook = -6;

// Leaves both outputs as the caller set them: only the return value tells of the failure.
int loadWithoutClient(pelkMarket& market, int&, std::string&)
{
    market.unlock("loadCatalogue");  // the contract: an error leaves it unlocked
    return kNotLoggedIn;
}

int pollWithoutClient(pelkMarket&) { return kNoBook; }

double noMinimumStake() { return 0; }

// With 0, pelkMarket::localMarketTime() returns the catalogue's start unchanged.
long noClockOffset() { return 0; }

void forgetNothing(long long, int) {}
// Serves two slots of the same signature, gCancel and gCancelAllSimulated.
void cancelNothing(pelkMarket&) {}
void updateNothing(marketBets&) {}

bool refusePlacement(pelkBetTools& tool)
{
    // The status is settled along with the result, because a tool left on `queued` would read as
    // an outcome still pending.
    tool.mPlaceStatus = pelkOrderStatus::failed;
    return false;
}

bool updateNoBet(pelkBetTools&) { return false; }

// Writes both sizes even though no bet was found, so a caller may pass uninitialised variables and
// read them after a false.
bool cancelNoBet(long long, double, double& sizeCancelled, double& sizeMatched)
{
    sizeCancelled = 0;
    sizeMatched = 0;
    return false;
}

void fillNothing(pelkMarket&) {}

// Null lets the order go on to placement, where refusePlacement turns it down if no simulator is
// installed.
const char* refuseNothing(const pelkMarket&, const std::string&, int, double, double)
{
    return nullptr;
}

// Each slot starts on its missing stub (foundation/service_entry.h); a null
// entry installs its absent answer.
constinit ovServiceSlot<"pelkMarketServices::loadCatalogue", loadWithoutClient> gLoad;
// constinit rules out run-time initialisation of a slot, so an entry installed from another file's
// static initialiser is not overwritten afterwards by this file's start-up.
constinit ovServiceSlot<"pelkMarketServices::pollBook", pollWithoutClient> gPoll;
constinit ovServiceSlot<"pelkMarketServices::minimumStake", noMinimumStake> gMinimum;
constinit ovServiceSlot<"pelkMarketServices::exchangeClockOffset", noClockOffset> gClockOffset;
constinit ovServiceSlot<"pelkMarketServices::forgetSimulatedMarket", forgetNothing> gForget;
constinit ovServiceSlot<"pelkMarketServices::cancelUnlockedSimulatedBets", cancelNothing> gCancel;
constinit ovServiceSlot<"pelkMarketServices::simulatedBetStatus", updateNothing> gBetStatus;
constinit ovServiceSlot<"pelkMarketServices::placeSimulatedBet", refusePlacement> gPlaceSimulated;
constinit ovServiceSlot<"pelkMarketServices::updateSimulatedBet", updateNoBet> gUpdateSimulated;
constinit ovServiceSlot<"pelkMarketServices::cancelSimulatedBet", cancelNoBet> gCancelSimulated;
constinit ovServiceSlot<"pelkMarketServices::cancelAllSimulatedBets", cancelNothing>
    gCancelAllSimulated;
constinit ovServiceSlot<"pelkMarketServices::simulatedBetHistory", fillNothing> gBetHistory;
constinit ovServiceSlot<"pelkMarketServices::certainRefusal", refuseNothing> gCertainRefusal;

}  // namespace

// The three slots change one after another, not as a unit: a thread calling meanwhile can meet the
// new load with the old poll.
void pelkMarketServices::installExchange(LoadCatalogue load, PollBook poll, MinimumStake minimum)
{
    gLoad.install(load);
    gPoll.install(poll);
    gMinimum.install(minimum);
}

void pelkMarketServices::installExchangeClock(ExchangeClockOffset offset)
{
    gClockOffset.install(offset);
}

// betStatus defaults to null in the declaration, so a call with two arguments also puts
// updateNothing back over a status function installed earlier.
void pelkMarketServices::installSimulator(ForgetSimulatedMarket forget,
                                          CancelUnlockedSimulatedBets cancel,
                                          SimulatedBetStatus betStatus)
{
    gForget.install(forget);
    gCancel.install(cancel);
    gBetStatus.install(betStatus);
}

void pelkMarketServices::installSimulatedBetHistory(SimulatedBetHistory fill)
{
    gBetHistory.install(fill);
}

void pelkMarketServices::installSimulatorOrders(PlaceSimulatedBet place, UpdateSimulatedBet update,
                                                CancelSimulatedBet cancel,
                                                CancelAllSimulatedBets cancelAll)
{
    gPlaceSimulated.install(place);
    gUpdateSimulated.install(update);
    gCancelSimulated.install(cancel);
    gCancelAllSimulated.install(cancelAll);
}

void pelkMarketServices::installSimulatorRefusal(CertainRefusal refusal)
{
    gCertainRefusal.install(refusal);
}

// A slot added above needs its line here too, or a program without the upper layers reaches that
// slot's missing stub.
void pelkMarketServices::installAbsenceWhereMissing()
{
    gLoad.installAbsenceIfMissing();
    gPoll.installAbsenceIfMissing();
    gMinimum.installAbsenceIfMissing();
    gClockOffset.installAbsenceIfMissing();
    gForget.installAbsenceIfMissing();
    gCancel.installAbsenceIfMissing();
    gBetStatus.installAbsenceIfMissing();
    gPlaceSimulated.installAbsenceIfMissing();
    gUpdateSimulated.installAbsenceIfMissing();
    gCancelSimulated.installAbsenceIfMissing();
    gCancelAllSimulated.installAbsenceIfMissing();
    gBetHistory.installAbsenceIfMissing();
    gCertainRefusal.installAbsenceIfMissing();
}

// Later calls get the absent answers, but a call that has already loaded the old pointer still
// runs it, so whatever the old functions use must outlive such calls.
void pelkMarketServices::uninstallAll()
{
    installExchange(nullptr, nullptr, nullptr);
    installExchangeClock(nullptr);
    installSimulator(nullptr, nullptr);
    installSimulatedBetHistory(nullptr);
    installSimulatorOrders(nullptr, nullptr, nullptr, nullptr);
    installSimulatorRefusal(nullptr);
}

// After a negative code the lock is already released: a caller keeping the market in an
// OVMarketHold must disown() it, or the hold unlocks a second time.
int pelkMarketServices::loadCatalogue(pelkMarket& market, int& errorCode, std::string& errorText)
{
    return gLoad.load()(market, errorCode, errorText);
}

int pelkMarketServices::pollBook(pelkMarket& market) { return gPoll.load()(market); }

double pelkMarketServices::minimumStake() { return gMinimum.load()(); }

// Subtracted from exchange times to get local ones: with an offset of 30, a start at 12:00:30 by
// the exchange is 12:00:00 on this PC.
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

// With 10 unmatched, a reduction of 4 leaves 6 and a reduction of 0 takes off all 10.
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
