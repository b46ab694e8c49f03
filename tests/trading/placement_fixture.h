#pragma once
// The placement and hedging commands on a market in the exchange client's
// cache: fixed balances (200 on exchange 1, 0 on exchange 2), a minimum
// stake of 2, no clock offset, three runners, the calendar clock frozen,
// TZ UTC0, a temporary HOME, and the sender starter holding runs so every
// queued request stays in its ring for the test to take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "trading/bet_placement.h"
#include "trading/positions.h"
#include "trading/tools_tick.h"
#include "trading/trading_state.h"
#include "market/bet_tools.h"
#include "trading/sender_starter.h"
#include "exchange/betfair_ng.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "trading/store_locks.h"
#include "tests/trading/trading_fixture.h"
#include "tests/support/frozen_clock.h"
#include "tests/support/temp_home.h"

// Befriended by the exchange client: its balances as a funds read left them.
struct pelkBetfairNgFundsAccess {
    static void set(pelkBetfairNg& client, double first, double second)
    {
        std::lock_guard guard(client.mFundsLock);
        client.mFunds[0].availableToBetBalance = first;
        client.mFunds[1].availableToBetBalance = second;
    }
};

namespace placement_test {

using trading_test::kT;
using trading_test::runs;
using trading_test::takeAll;

constexpr int kMarket = 4321;
const std::string kMarketText = "4321";
const std::string kOk = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trading_test::installServices();
        setenv("TZ", "UTC0", 1);
        tzset();
        setSenderStarter(&trading_test::holdRun);
        client = pelkBetfairNg::instance();
        client->mMinimumStake = 2.0;
        client->mServerClockOffset = 0;
        pelkBetfairNgFundsAccess::set(*client, 200, 0);
        market = client->marketFind("test", kMarket, 1, true);
        ASSERT_NE(market, nullptr);
        market->inPlayText = "false";
        market->mMarketTime.store(kT + 3600);
        for (const char* key : {"11-0", "22-0", "33-0"})
            market->runners[key].selectionId.store(key);
        market->unlock();
    }
    void TearDown() override
    {
        if (market != nullptr)
            market->cancelTools();
        for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
            takeAll(ring);
        setSenderStarter(nullptr);
        client.reset();
        pelkBetfairNg::terminate();
    }

    pelkRunners& runner(const std::string& key) { return market->runners[key]; }

    // The attached instructions, in order.
    std::vector<std::shared_ptr<pelkBetTools>> tools()
    {
        market->lock();
        std::vector<std::shared_ptr<pelkBetTools>> copy = market->tools;
        market->unlock();
        return copy;
    }
    std::vector<pelkBetsInProgress*> inProgress()
    {
        market->lock();
        std::vector<pelkBetsInProgress*> copy = market->bets->inProgress;
        market->unlock();
        return copy;
    }

    // One pass of the tools tick.
    void tick()
    {
        market->lock();
        ovtrading::checkTools(market);
        market->unlock();
    }

    pelkBet& bet(long long id, int status, int side, const std::string& selection, double price,
                 double size, double matched = 0)
    {
        pelkBet& made = *market->betCreate(id);
        made.status = status;
        made.betType = side;
        made.selectionId = selection;
        made.price = price;
        made.size = size;
        made.matchedSize = matched;
        made.averagePriceMatched = matched > 0 ? price : 0;
        made.unmatchedSize = size - matched;
        made.apiCalls = pelkBet::kOwnBetMark;
        return made;
    }

    // The exchange completes every cancellation the tick sent: a bet still
    // unmatched is cancelled, or with `fillFirst` matched in full before the
    // cancellation reaches it (a partly matched one keeps its matched part).
    void completeCancellations(bool fillFirst)
    {
        for (const auto& cancel : takeAll(OVOrderRing::cancel)) {
            market->lock();
            {
                OVStoreLocks locks(*market);
                for (const long long id : cancel->mCancelBetIds) {
                    pelkBet* found = market->betFind(id, false);
                    if (found == nullptr)
                        continue;
                    if (fillFirst && found->status == 4) {
                        found->matchedSize = found->size;
                        found->averagePriceMatched = found->price;
                    }
                    found->unmatchedSize = 0;
                    found->status = 3;
                }
                cancel->mCancelStatus = pelkOrderStatus::done;
                for (std::size_t i = 0; i < cancel->mCancelBetIds.size(); ++i)
                    cancel->processAPIResult(pelkBetTools::cancellation);
            }
            market->unlock();
        }
    }

    std::string betRunner(const std::string& runnerKey, const std::string& side,
                          const std::string& price, const std::string& amount,
                          const std::string& index = "0", bool keepInPlay = false)
    {
        return ovtrading::betRunner(kMarketText, "1", runnerKey, side, price, amount, index,
                                    keepInPlay);
    }

    TempHome home;
    FrozenClock clock{kT};
    std::shared_ptr<pelkBetfairNg> client;
    pelkMarket* market = nullptr;
};

}  // namespace placement_test
