// The readers of the tool table beside the tools tick and the commands on
// the same instructions: the tools list's hooks, the armed count the mode
// switch and the logout take, and the activity test read the flags and
// settings the tick and the commands change. Each reads under the market
// lock, as the views and the status commands do; the real order senders
// answer through the scripted exchange meanwhile. Run under the thread
// sanitizer, a read outside the locks shows here.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "market/bet.h"
#include "market/tool_settings.h"
#include "trading/armed_tools.h"
#include "trading/tool_descriptor.h"
#include "tests/trading/senders_fixture.h"

TEST_F(SendersTest, ToolTableReadersBesideTheTickAndTheCommands)
{
    ovInstallOrderSenders();
    setSenderStarter(nullptr);  // every queued request starts a sender thread
    fake->delay(std::chrono::milliseconds(1));
    pelkMarket& market = *marketA;
    {
        marketBets& store = *market.bets;
        store.lock();
        for (long long id = 1; id <= 20; ++id) {
            pelkBet& bet = *store.betCreate(id);
            bet.marketId = market.marketId;
            bet.exchangeId = market.exchangeId;
            bet.selectionId = "11-0";
            bet.price = 3.0;
            bet.size = 10;
            bet.matchedSize = id % 2 ? 10 : 0;
            bet.unmatchedSize = id % 2 ? 0 : 10;
            bet.status = id % 2 ? 3 : 4;
        }
        store.unlock();
    }

    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done.load()) {
            market.lock();
            ovtrading::checkTools(&market);
            market.unlock();
            std::this_thread::yield();
        }
    });
    std::atomic<long> listed{0};
    std::thread reader([&] {
        OVToolListItem items[2];
        while (!done.load()) {
            market.lock();
            for (const auto& tool : market.tools) {
                if (!tool)
                    continue;
                (void)tool->isActive();
                for (const OVToolDescriptor* each : ovTools::listOrder())
                    if ((*tool).*each->flag) {
                        items[0].clear();
                        items[1].clear();
                        listed += each->list(*tool, market, items);
                        break;
                    }
            }
            (void)ovtrading::armedToolsOf(market).count;
            market.unlock();
            (void)ovtrading::armedToolsOnLiveMarkets(*client).count;
            std::this_thread::yield();
        }
    });
    const std::string m = std::to_string(market.marketId);
    OVStopEntry stopEntry;
    stopEntry.setRunner("all");
    OVAutoHedge hedge;
    hedge.setRunner("");
    OVOCO oco;
    oco.setRunner("11-0");
    for (int round = 0; round < 40; ++round) {
        ovtrading::setStopEntry("1", m, stopEntry);
        ovtrading::setAutoHedge("1", m, hedge);
        ovtrading::setOco("1", m, oco);
        ovtrading::cancelBet(m, "1", "L" + std::to_string(round));
        ovtrading::cancelBet(m, "1", "L" + std::to_string(round + 1) + "b");
        if (round % 7 == 0)
            ovtrading::cancelPriceBets(m, "1", round % 2 ? "11-0" : "", "both", "0");
    }
    done = true;
    ticker.join();
    reader.join();
    ASSERT_TRUE(OVSenderRuns::waitIdle());
    EXPECT_GT(listed.load(), 0);
}
