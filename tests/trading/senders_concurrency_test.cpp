// The three senders on real sender threads against the scripted exchange
// (20 ms a call), while producers queue as the tools tick does, a tick steps
// the markets' tools and another thread queues cancellations: every request
// a ring took is sent once, none it refused is sent, every instruction is
// answered and the runs go idle.
#include <atomic>
#include <mutex>
#include <thread>

#include "tests/trading/senders_fixture.h"

using senders_test::Call;

namespace {

struct Queued {
    std::shared_ptr<pelkBetTools> tool;
    bool refused = false;
};

}  // namespace

class SendersConcurrencyTest : public SendersTest {
protected:
    void SetUp() override
    {
        SendersTest::SetUp();
        ovInstallOrderSenders();
        setSenderStarter(nullptr);
        fake->delay(std::chrono::milliseconds(20));
    }

    // A new instruction set up by `fill`, attached and queued by `queue` in
    // one hold of the market's locks, as the tick attaches and queues (a
    // tick between the two would find it idle and finish it).
    template <typename Fill, typename Queue>
    Queued attachAndQueue(pelkMarket& market, Fill fill, Queue queue)
    {
        Queued queued;
        queued.tool = std::make_shared<pelkBetTools>();
        pelkBetTools& tool = *queued.tool;
        tool.mMarketId = market.marketId;
        tool.mExchangeId = market.exchangeId;
        fill(tool);
        underLocks(market, [&] {
            market.addTool(queued.tool);
            queued.refused = queue(tool) == -1;
        });
        return queued;
    }

    Queued queuePlacement(pelkMarket& market, int side, double price)
    {
        return attachAndQueue(
            market,
            [&](pelkBetTools& tool) {
                tool.mSelectionId = side == 0 ? "11-0" : "12-0";
                tool.mSide = side;
                tool.mPrice = price;
                tool.mStake = 5;
                tool.mPlacePending = true;
                tool.mPlaceRequested = 1;
            },
            [](pelkBetTools& tool) { return tool.placeBet(); });
    }

    Queued queueCancellation(pelkMarket& market, long long betId)
    {
        return attachAndQueue(
            market,
            [&](pelkBetTools& tool) {
                tool.mSelectionId = "11-0";
                tool.mCancelBetIds = {betId, betId + 1};
                tool.mCancelPending = true;
                tool.mCancelRequested = 1;
            },
            [](pelkBetTools& tool) { return tool.cancelBet(); });
    }
};

TEST_F(SendersConcurrencyTest, EveryRequestSentOnceAndAnswered)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 200;
    std::vector<std::vector<Queued>> placed(kProducers);
    std::vector<Queued> cancels;
    std::atomic<bool> producing{true};

    std::thread tick([&] {
        while (producing.load())
            for (pelkMarket* market : {marketA.get(), marketB.get()}) {
                market->lock();
                ovtrading::checkTools(market);
                market->unlock();
            }
    });
    std::thread canceller([&] {
        for (long long id = 1; producing.load() && id < 400; id += 2)
            cancels.push_back(queueCancellation(id % 4 == 1 ? *marketA : *marketB, 100000 + id));
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                pelkMarket& market = (i + p) % 2 == 0 ? *marketA : *marketB;
                // Backs and lays that never cross: the lays lie under the backs.
                const int side = i % 3 == 0 ? 1 : 0;
                placed[p].push_back(queuePlacement(market, side, side == 0 ? 3.0 : 2.0));
            }
        });
    for (std::thread& producer : producers)
        producer.join();
    producing.store(false);
    canceller.join();
    ASSERT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(60)));
    tick.join();

    EXPECT_TRUE(ovtrading::state().mPlaceRing.isEmpty());
    EXPECT_TRUE(ovtrading::state().mCancelRing.isEmpty());
    int sentPlacements = 0;
    for (const auto& list : placed)
        for (const Queued& queued : list) {
            const pelkBetTools& tool = *queued.tool;
            const int times = fake->timesSent(Call::place, tool.mToolId);
            EXPECT_EQ(times, queued.refused ? 0 : 1) << tool.mToolId;
            EXPECT_EQ(tool.mPlaceStatus,
                      queued.refused ? pelkOrderStatus::failed : pelkOrderStatus::done)
                << tool.mToolId;
            EXPECT_FALSE(tool.mPlacePending) << tool.mToolId;  // answered
            sentPlacements += times;
        }
    for (const Queued& queued : cancels) {
        const pelkBetTools& tool = *queued.tool;
        EXPECT_EQ(fake->timesSent(Call::cancel, tool.mToolId), queued.refused ? 0 : 2);
        EXPECT_FALSE(tool.mCancelPending) << tool.mToolId;  // both ids answered
    }
    // Batched: far fewer calls than placements.
    EXPECT_GT(sentPlacements, 0);
    EXPECT_LT(fake->calls(Call::place), sentPlacements);
    EXPECT_EQ(OVSenderRuns::inFlight(), 0);
}
