#pragma once
// The order entry points against the test exchange: OrderTest's market 500
// with helpers to find the bodies the exchange received per operation, to
// run an entry point on a thread of its own, and recording fakes of the
// simulator's training entries.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "market/market_services.h"
#include "tests/exchange/order_fixture.h"

class OrderBatchTest : public OrderTest {
protected:
    void TearDown() override
    {
        gBetSimulator = false;
        pelkMarketServices::installSimulatorOrders(nullptr, nullptr, nullptr, nullptr);
        OrderTest::TearDown();
    }

    // The bodies of the requests to `operation` ("placeOrders", ...), in
    // arrival order.
    std::vector<std::string> bodiesOf(const std::string& operation)
    {
        std::vector<std::string> bodies;
        const int total = requests();
        for (int n = 1; n <= total; ++n) {
            std::string body;
            const std::vector<std::string> lines = headLines(n, &body);
            if (!lines.empty() && lines[0].find("/" + operation + "/") != std::string::npos)
                bodies.push_back(body);
        }
        return bodies;
    }

    // The operations of every betting request, in arrival order.
    std::vector<std::string> operations()
    {
        std::vector<std::string> names;
        const int total = requests();
        for (int n = 1; n <= total; ++n) {
            const std::vector<std::string> lines = headLines(n);
            const std::string first = lines.empty() ? "" : lines[0];
            if (first.find("/exchange/betting/") == std::string::npos)
                continue;
            const size_t end = first.rfind("/ ");
            const size_t start = first.rfind('/', end - 1);
            names.push_back(end == std::string::npos || start == std::string::npos
                                ? first
                                : first.substr(start + 1, end - start - 1));
        }
        return names;
    }

    // The most order requests of market 1.500 in flight at once since the
    // last reset.
    int mostInFlight()
    {
        Json records(exchange.records());
        return std::atoi(records("operations/orders/markets/1.500/max_in_flight").c_str());
    }

    // A standing unmatched bet of runner 12 (empty ladder) and an update
    // instruction for it from (size, price, persistence) to the new ones.
    pelkBetTools* change(double size, double price, double newSize, double newPrice,
                         int persistence = 0, int newPersistence = 0)
    {
        const std::string id =
            standing(12, "BACK", size, price, persistence == 1 ? "PERSIST" : "LAPSE");
        pelkBetTools* made = tool(12, 0, size, price, persistence);
        made->mPlaceStatus = pelkOrderStatus::done;
        made->mPlacedBetId = AsLong(id);
        made->mUpdateBetId = AsLong(id);
        made->mUpdateStatus = pelkOrderStatus::queued;
        made->mUpdateSize = size;
        made->mUpdateNewSize = newSize;
        made->mUpdateOldPrice = price;
        made->mUpdateNewPrice = newPrice;
        made->mUpdatePersistence = persistence;
        made->mUpdateNewPersistence = newPersistence;
        return made;
    }

    // Every order operation of the exchange answers `seconds` late, `times`
    // requests each.
    void delayOrders(double seconds, int times = 10)
    {
        for (const char* op : {"placeOrders", "cancelOrders", "replaceOrders", "updateOrders"})
            exchange.faults(std::string("{\"op\":\"") + op
                            + "\",\"kind\":\"delay\",\"seconds\":" + std::to_string(seconds)
                            + ",\"times\":" + std::to_string(times) + "}");
    }

    // What the store holds of a bet, read under the market's and the store's
    // locks; nothing when the store has no such bet. isOK2Display, which may
    // take an allowance, is asked only with `display`.
    struct StoredBet {
        int toolLink = 0;
        double matchedSize = 0;
        double averagePriceMatched = 0;
        double unmatchedSize = 0;
        int status = 0;
        bool shown = false;
    };
    static std::optional<StoredBet> storedBet(pelkMarket* market, long long betId,
                                              bool display = false)
    {
        std::optional<StoredBet> copy;
        market->lock();
        market->bets->lock();
        if (pelkBet* stored = market->betFind(betId, false)) {
            copy.emplace();
            copy->toolLink = stored->toolLink;
            copy->matchedSize = stored->matchedSize;
            copy->averagePriceMatched = stored->averagePriceMatched;
            copy->unmatchedSize = stored->unmatchedSize;
            copy->status = stored->status;
            copy->shown = display && stored->isOK2Display();
        }
        market->bets->unlock();
        market->unlock();
        return copy;
    }

    // Waits (up to 10 s) until `ready` holds.
    static bool eventually(const std::function<bool()>& ready)
    {
        for (int i = 0; i < 1000; ++i) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ready();
    }

    // Recording fakes of the simulator's training entries.
    struct SimulatorCalls {
        std::mutex lock;
        std::vector<std::string> calls;  // "place <tool id>", "update ...", "cancel <bet id>"
        long long nextBetId = 9000;
        void note(const std::string& call)
        {
            std::lock_guard hold(lock);
            calls.push_back(call);
        }
    };
    static SimulatorCalls& simulator()
    {
        static auto* calls = new SimulatorCalls;
        return *calls;
    }
    static void installFakeSimulator()
    {
        pelkMarketServices::installSimulatorOrders(
            [](pelkBetTools& tool) {
                simulator().note("place " + std::to_string(tool.mToolId));
                tool.mPlaceStatus = pelkOrderStatus::done;
                tool.mPlacedBetId = ++simulator().nextBetId;
                tool.mPlacedSizeMatched = 1;
                tool.mPlacedAvgPrice = tool.mPrice;
                return true;
            },
            [](pelkBetTools& tool) {
                simulator().note("update " + std::to_string(tool.mToolId));
                tool.mUpdateStatus = pelkOrderStatus::done;
                return true;
            },
            [](long long betId, double reduction, double& cancelled, double& matched) {
                simulator().note("cancel " + std::to_string(betId)
                                 + (reduction != 0 ? " by " + std::to_string(reduction) : ""));
                cancelled = betId == 77 ? 0 : 1.5;
                matched = betId == 77 ? 0 : 0.5;
                return betId != 77;
            },
            [](pelkMarket&) {});
    }
};
