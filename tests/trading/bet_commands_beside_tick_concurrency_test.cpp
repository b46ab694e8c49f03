// The browser's bet and tool commands on two connections beside the tools
// tick, with the real order senders' threads answering through the scripted
// exchange: no lock-order cycle between the commands, the tick and the
// senders' result delivery, every run ends, and no request of an instruction
// is sent twice (cancel-all detaching instructions in flight meanwhile).
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "market/bet.h"
#include "market/bet_id.h"
#include "market/tool_settings.h"
#include "tests/trading/senders_fixture.h"

using senders_test::Call;

namespace {

constexpr long long kBets = 200;

void addBets(pelkMarket& market)
{
    marketBets& store = *market.bets;
    store.lock();
    for (long long id = 1; id <= kBets; ++id) {
        pelkBet& bet = *store.betCreate(id);
        bet.marketId = market.marketId;
        bet.exchangeId = market.exchangeId;
        bet.selectionId = id % 2 ? "11-0" : "12-0";
        bet.betType = static_cast<int>(id % 3 == 0);
        bet.price = id % 5 ? 3.0 : 2.0;
        bet.size = 10;
        bet.unmatchedSize = 10;
        bet.status = id % 4 ? 4 : 5;
    }
    store.unlock();
}

}  // namespace

TEST_F(SendersTest, CommandsBesideTheTickAndTheRealSenders)
{
    ovInstallOrderSenders();
    setSenderStarter(nullptr);  // every queued request starts a sender thread
    fake->delay(std::chrono::milliseconds(1));
    pelkMarket& market = *marketA;
    addBets(market);

    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done.load()) {
            market.lock();
            ovtrading::checkTools(&market);
            market.unlock();
            std::this_thread::yield();
        }
    });
    const std::string m = std::to_string(market.marketId);
    const auto connection = [&](int first) {
        OVStopEntry stopEntry;
        stopEntry.setRunner("all");
        OVAutoHedge hedge;
        hedge.setRunner("");
        OVOCO oco;
        oco.setRunner("12-0");
        for (int round = first; round < first + 25; ++round) {
            const std::string bet = betIdToString(1 + round % kBets);
            ovtrading::repriceBet(m, "1", bet, round % 2 ? "3.2" : "3.0", "12");
            ovtrading::nudgeBackLayBet(m, "1", bet, round % 2 ? "2" : "-2");
            ovtrading::lockBet(m, "1", bet, round % 2 == 0);
            ovtrading::movePriceBets(m, "1", "11-0", "back", "3.0", "3.05");
            ovtrading::cancelBet(m, "1", betIdToString(1 + (round * 7) % kBets));
            ovtrading::cancelBet(m, "1", "L" + std::to_string(round) + "b");
            ovtrading::cancelPriceBets(m, "1", round % 5 ? "12-0" : "", "both", "0");
            ovtrading::setStopEntry("1", m, stopEntry);
            ovtrading::setAutoHedge("1", m, hedge);
            ovtrading::setOco("1", m, oco);
        }
    };
    std::thread first(connection, 0);
    std::thread second(connection, 1000);
    first.join();
    second.join();
    done = true;
    ticker.join();
    ASSERT_TRUE(OVSenderRuns::waitIdle());

    // Each instruction's placement and update went at most once, and each of
    // its cancellations named a bet once.
    for (Call call : {Call::place, Call::update}) {
        std::set<int> seen;
        for (const order_fake::Batch& batch : fake->batches(call))
            for (int toolId : batch.toolIds)
                EXPECT_TRUE(seen.insert(toolId).second) << "instruction " << toolId;
    }
    std::set<std::pair<int, long long>> cancelled;
    for (const order_fake::Batch& batch : fake->batches(Call::cancel))
        for (std::size_t i = 0; i < batch.betIds.size() && i < batch.toolIds.size(); ++i)
            EXPECT_TRUE(cancelled.emplace(batch.toolIds[i], batch.betIds[i]).second)
                << "instruction " << batch.toolIds[i] << " bet " << batch.betIds[i];
    EXPECT_FALSE(fake->batches().empty());
}
