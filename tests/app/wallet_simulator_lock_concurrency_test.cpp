// The application's wallet reads and writes against the simulator's
// read-modify-write of the wallet: each waits for the simulator's wallet
// lock, so a value the browser sets is never overwritten by a simulator
// update that read the wallet before it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/ksdb.h"
#include "market/lock_hold.h"
#include "sim/simulator.h"
#include "tests/support/temp_home.h"

namespace {

double storedWallet() { return std::stod(KSDB().getSetting("trainingWallet")); }

TEST(WalletSimulatorLock, EntriesWaitForTheSimulatorsWalletUpdate)
{
    struct Case {
        const char* name;
        std::function<void()> entry;
        double after;  // stored once both have run, the entry last
    };
    const Case cases[] = {
        {"set amount", [] { gApp.setTrainingWallet(50.0); }, 50},
        {"set text",
         [] {
             std::string text = "50";
             gApp.setTrainingWallet(text);
         },
         50},
        {"get", [] { gApp.getTrainingWallet(); }, 90},
        {"save", [] { gApp.saveTrainingWallet(); }, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        gApp.setTrainingWallet(100.0);
        std::atomic<bool> done{false};
        std::thread browser;
        {
            // The simulator's update: read, then write the wallet less 10.
            pelkLockHold hold(simulator::instance()->mWalletMutex);
            const double read = gApp.getTrainingWallet();
            browser = std::thread([&] {
                c.entry();
                done.store(true);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(done.load()) << "ran inside the simulator's update";
            gApp.setTrainingWallet(read - 10);
        }
        browser.join();
        EXPECT_EQ(storedWallet(), c.after);
        EXPECT_EQ(gApp.getTrainingWallet(), c.after);
    }
}

}  // namespace
