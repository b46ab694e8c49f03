/*
 * Routes the four order operations through atomic slots that start out null. A send function loads
 * its slot, takes the matching client wrapper when it finds null, and hands back the call's result
 * unchanged. The table install() returns can be installed again to restore what stood before.
 */
#include "trading/order_calls.h"

#include <atomic>

#include "exchange/betfair_ng.h"

namespace {

std::atomic<OVOrderCalls::Place> gPlace{nullptr};
std::atomic<OVOrderCalls::Place> gPlaceSmall{nullptr};
std::atomic<OVOrderCalls::Update> gUpdate{nullptr};
std::atomic<OVOrderCalls::Cancel> gCancel{nullptr};

// The exchange client's operations, on the current client (held for the
// call: a logout may end it meanwhile).
int clientPlace(const std::vector<pelkBetTools*>& tools)
{
    return pelkBetfairNg::instance()->placeBetsNew(tools);
}

int clientPlaceSmall(const std::vector<pelkBetTools*>& tools)
{
    return pelkBetfairNg::instance()->placeBetsNewSmall(tools);
}

int clientUpdate(const std::vector<pelkBetTools*>& tools)
{
    return pelkBetfairNg::instance()->updateBetsNew(tools);
}

int clientCancel(int start, const std::vector<long long>& betIds,
                 const std::vector<pelkBetTools*>& owners)
{
    return pelkBetfairNg::instance()->cancelBetsNew(start, betIds, owners);
}

// Loads the slot once and tests that copy; a second load could find null after an uninstall in
// between.
template <typename Call>
Call orDefault(const std::atomic<Call>& installed, Call fallback)
{
    const Call call = installed.load();
    return call != nullptr ? call : fallback;
}

}  // namespace

// Four separate exchanges, not one atomic step: a sender running meanwhile may place through the
// new table and cancel through the old. A call that has already loaded its pointer still runs the
// replaced operation.
OVOrderCalls OVOrderCalls::install(const OVOrderCalls& calls)
{
    OVOrderCalls previous;
    previous.placeBetsNew = gPlace.exchange(calls.placeBetsNew);
    previous.placeBetsNewSmall = gPlaceSmall.exchange(calls.placeBetsNewSmall);
    previous.updateBetsNew = gUpdate.exchange(calls.updateBetsNew);
    previous.cancelBetsNew = gCancel.exchange(calls.cancelBetsNew);
    return previous;
}

int OVOrderCalls::placeNew(const std::vector<pelkBetTools*>& tools)
{
    return orDefault(gPlace, &clientPlace)(tools);
}

int OVOrderCalls::placeNewSmall(const std::vector<pelkBetTools*>& tools)
{
    return orDefault(gPlaceSmall, &clientPlaceSmall)(tools);
}

int OVOrderCalls::updateNew(const std::vector<pelkBetTools*>& tools)
{
    return orDefault(gUpdate, &clientUpdate)(tools);
}

// `start` indexes the whole lists: for 85 ids the cancel sender passes 0, 40, then 80, stopping
// early at a nonzero result.
int OVOrderCalls::cancelNew(int start, const std::vector<long long>& betIds,
                            const std::vector<pelkBetTools*>& owners)
{
    return orDefault(gCancel, &clientCancel)(start, betIds, owners);
}
