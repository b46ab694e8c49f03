// Ladder requests of several windows at once while other threads put
// runners on slots and take them off, and delete and re-create the market
// the requests wait for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "views/ladder_admission.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// Three windows ask for kMarket while one thread moves its runners on and off slots and another
// deletes and re-creates it; a fourth asks for kOther, which is left alone. The slot and replacer
// threads run until the windows have finished.
constexpr int kMarket = 7351;
constexpr int kOther = 7352;

class LadderSlotsWindowsConcurrency : public ViewsTest {
protected:
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        ViewsTest::TearDown();
    }

    // Follows the market (again) with three runners, two of them on slots.
    void prepare(int number)
    {
        // follow() hands the market over locked. The unlock comes after the last field is set, so
        // a request that takes the lock does not meet a half-filled market.
        pelkMarket* market = follow(number);
        market->set_mName("Race");
        market->inPlayText = "true";
        market->numberOfWinners = 1;
        market->eventTypeId = 7;
        for (int r = 0; r < 3; ++r) {
            const std::string key = std::to_string(100 + r) + "-0";
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            pelkRunners& runner = market->runners[key];
            runner.selectionId.store(key);
            runner.name.store("Runner");
            runner.bestBackPrice = 2.5;
            runner.backPrices[2.5] = 10;
            runner.layPrices[2.52] = 10;
            if (r < 2)
                market->ladders[static_cast<size_t>(r)].putRunner(key, "Runner", "");
        }
        market->freshPrices = true;
        market->unlock();
    }
};

TEST_F(LadderSlotsWindowsConcurrency, WindowsSlotCommandsAndAMarketReplaced)
{
    ovviews::ladderSleep = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
    prepare(kMarket);
    prepare(kOther);
    std::atomic<bool> stop{false};

    std::thread slots([&] {
        std::string number = std::to_string(kMarket);
        std::string exchangeId = "1";
        for (int round = 0; !stop.load(); ++round) {
            std::string key = std::to_string(100 + round % 3) + "-0";
            // Six rounds make a cycle: 100-0 onto slot 0, 101-0 off slot 1, 102-0 onto 2, 100-0
            // off 3, 101-0 onto 4, 102-0 off 5. Replies are ignored, since the market may be gone.
            const int slot = round % 6;
            if (round % 2 == 0)
                ovviews::addLadder(number, exchangeId, key, slot);
            else
                ovviews::dropLadder(number, exchangeId, key, slot);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread replacer([&] {
        for (int round = 0; !stop.load(); ++round) {
            if (pelkMarket* found = client->marketFind("test", kMarket, 1, false)) {
                // The market was found locked, is deleted under that lock and is unlocked last.
                // Until prepare() runs again a request can get the not-found reply.
                client->marketDelete(found);
                found->unlock();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            prepare(kMarket);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });

    std::atomic<int> answered{0};
    std::atomic<int> malformed{0};
    auto window = [&](int number, int id) {
        std::string tops[6] = {"1000", "1000", "150", "1000", "1000", "1000"};
        std::string uniqueId = "w" + std::to_string(id);
        for (int i = 0; i < 30; ++i) {
            // One request in four is full, at a different turn in each window: window 0 at i = 0,
            // window 1 at i = 3.
            const std::string reply =
                ovviews::getLadderPrices(number, 1, 20, "P", tops, (i + id) % 4 != 0, uniqueId);
            // rfind() from position 0 tests the prefix. Error and go-away replies share it, so
            // they count as answered.
            if (!parses(reply) || reply.rfind("<OVR><ErrorCode>", 0) != 0)
                ++malformed;
            else
                ++answered;
        }
    };
    std::vector<std::thread> windows;
    for (int id = 0; id < 3; ++id)
        windows.emplace_back(window, kMarket, id);
    windows.emplace_back(window, kOther, 3);
    for (auto& thread : windows)
        thread.join();
    // Set after the windows are joined, so the disturbance lasts through their last request.
    stop = true;
    slots.join();
    replacer.join();
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_EQ(answered.load(), 120);
    pelkLockHold hold(getLadderPricesMutex);
    // An entry left behind would turn away later requests for its market.
    EXPECT_TRUE(gLadderRequests.empty());
}

}  // namespace
