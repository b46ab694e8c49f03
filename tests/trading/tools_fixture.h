#pragma once
// Scenario fixture for the trading tools: a followed market on a frozen
// clock, runs held (the test sends what is queued with send()), the
// scripted exchange, and the runner's last traded price and the store's
// bets set by hand between ticks.
#include <functional>
#include <memory>
#include <vector>

#include "market/bet.h"
#include "tests/trading/senders_fixture.h"
#include "tests/support/frozen_clock.h"

namespace tools_test {

constexpr time_t kT = 1'800'000'000;

// An order as the exchange saw it: side, price, size, persistence.
struct Sent {
    int side;
    double price;
    double stake;
    int persistence;

    bool operator==(const Sent& other) const
    {
        return side == other.side && std::abs(price - other.price) < 1e-9
               && std::abs(stake - other.stake) < 1e-9 && persistence == other.persistence;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Sent& sent)
{
    return out << (sent.side == 0 ? "back " : "lay ") << sent.stake << " at " << sent.price
               << " persistence " << sent.persistence;
}

}  // namespace tools_test

class ToolsTest : public SendersTest {
protected:
    void SetUp() override
    {
        SendersTest::SetUp();
        market = marketA.get();
    }

    // A new instruction set up by `fill` and attached in one hold of the
    // market's locks, as the tool commands attach.
    std::shared_ptr<pelkBetTools> tool(const std::function<void(pelkBetTools&)>& fill)
    {
        auto made = std::make_shared<pelkBetTools>();
        made->mMarketId = market->marketId;
        made->mExchangeId = market->exchangeId;
        made->mSelectionId = "11-0";
        fill(*made);
        underLocks(*market, [&] { market->addTool(made); });
        return made;
    }

    // One tools tick on the market at the frozen time.
    void tick()
    {
        market->lock();
        ovtrading::checkTools(market);
        market->unlock();
    }

    // Runs every sender until the rings are empty (results come back).
    void send()
    {
        for (int i = 0; i < 20; ++i) {
            bool any = false;
            for (OVOrderRing ring : {OVOrderRing::place, OVOrderRing::update, OVOrderRing::cancel})
                if (!ringOf(ring).isEmpty()) {
                    runOnce(ring);
                    any = true;
                }
            if (!any)
                return;
        }
    }

    // Ticks, then sends what the tick queued.
    void step()
    {
        tick();
        send();
    }

    // The placements sent since the last call, small stakes included.
    std::vector<tools_test::Sent> placed()
    {
        std::vector<tools_test::Sent> orders;
        const auto batches = fake->batches();
        for (std::size_t i = mPlacedSeen; i < batches.size(); ++i)
            if (batches[i].call == senders_test::Call::place
                || batches[i].call == senders_test::Call::placeSmall)
                for (const order_fake::Order& order : batches[i].orders)
                    orders.push_back({order.side, order.price, order.stake, order.persistence});
        mPlacedSeen = batches.size();
        return orders;
    }

    // The updates sent since the last call, as (bet, new price).
    std::vector<std::pair<long long, double>> updated()
    {
        std::vector<std::pair<long long, double>> changes;
        const auto batches = fake->batches(senders_test::Call::update);
        for (std::size_t i = mUpdatedSeen; i < batches.size(); ++i)
            for (const order_fake::Order& order : batches[i].orders)
                changes.emplace_back(order.betId, order.newPrice);
        mUpdatedSeen = batches.size();
        return changes;
    }

    // The bet ids sent for cancellation since the last call.
    std::vector<long long> cancelled()
    {
        std::vector<long long> ids;
        const auto batches = fake->batches(senders_test::Call::cancel);
        for (std::size_t i = mCancelledSeen; i < batches.size(); ++i)
            ids.insert(ids.end(), batches[i].betIds.begin(), batches[i].betIds.end());
        mCancelledSeen = batches.size();
        return ids;
    }

    void ltp(double price, const char* runner = "11-0")
    {
        underLocks(*market, [&] { market->runners[runner].set_mLastPriceMatched(price); });
    }

    // A bet in the store as the status update leaves it.
    void bet(long long betId, int side, double price, double size, double matched, int status,
             double averagePrice = 0, const char* runner = "11-0")
    {
        underLocks(*market, [&] {
            pelkBet* record = market->betFind(betId, true);
            record->betType = side;
            record->price = price;
            record->size = size;
            record->matchedSize = matched;
            record->unmatchedSize = status == 4 || status == 5 ? size - matched : 0;
            record->status = status;
            record->averagePriceMatched = averagePrice != 0 ? averagePrice : price;
            record->selectionId = runner;
        });
    }

    // A matched back of 10 at 3.0 (store bet `backBet`) with the price now at
    // 2.0, and an auto hedge due now that places its hedge again every 10 s;
    // nothing ticked yet.
    std::shared_ptr<pelkBetTools> resubmittingHedge(long long backBet)
    {
        bet(backBet, 0, 3.0, 10, 10, 3);
        ltp(2.0);
        return tool([](pelkBetTools& t) {
            t.mAutoHedge = true;
            t.mHedgeTime = tools_test::kT;
            t.mHedgeResubmitSeconds = 10;
        });
    }

    // A back of 20 at 3.0 (store bet `watched`) with a tick offset closing at
    // 2.5 and a stop loss of 2 ticks.
    std::shared_ptr<pelkBetTools> tickOffsetWithStop(long long watched)
    {
        return tool([watched](pelkBetTools& t) {
            t.mSide = 0;
            t.mPrice = 3.0;
            t.mStake = 20;
            t.mTickOffset = true;
            t.mTickOffsetBetId = watched;
            t.mTickOffsetPrice = 2.5;
            t.mTickOffsetRefPrice = 3.0;
            t.mStopLoss = true;
            t.mStopLossBetId = watched;
            t.mStopLossInTicks = true;
            t.mStopLossValue = 2;
            t.mStopLossSide = 0;
            t.mStopLossStake = 20;
        });
    }

    // The runner's matched stakes as the positions leave them.
    void matchedStakes(double back, double lay, const char* runner = "11-0")
    {
        underLocks(*market, [&] {
            market->runners[runner].backStakeMatched = back;
            market->runners[runner].layStakeMatched = lay;
        });
    }

    tools_test::Sent back(double price, double stake, int persistence = 0) const
    {
        return {0, price, stake, persistence};
    }
    tools_test::Sent lay(double price, double stake, int persistence = 0) const
    {
        return {1, price, stake, persistence};
    }

    FrozenClock clock{tools_test::kT};
    pelkMarket* market = nullptr;

private:
    std::size_t mPlacedSeen = 0;
    std::size_t mUpdatedSeen = 0;
    std::size_t mCancelledSeen = 0;
};
