#pragma once
// Test doubles of what the application gives the simulator, so its tests
// link no application: the training wallet (simWalletServices) kept in
// memory, and the switch into and out of training (the mode's three flags
// as the application sets them, without its checks or its clearing of the
// markets' stores).
#include <mutex>
#include <string>

#include "exchange/betfair_ng.h"
#include "market/market_services.h"
#include "sim/sim_wallet.h"
#include "sim/simulator.h"

// The wallet as the application keeps it: a stored amount and the one in
// use, which differs while saves fail (a kept amount is read until a save
// succeeds). Entries run under the simulator's wallet lock; the double's
// own lock lets a test read it from any thread.
class simTestWallet {
public:
    // Installs the entries with `amount` stored and in use; saves succeed.
    static void install(double amount = 100)
    {
        simWalletServices::install(&read, &store, &keep, &saveFailure);
        set(amount);
    }

    // Stores `amount` as a successful save would (the test's own wallet).
    static void set(double amount)
    {
        std::lock_guard hold(state().lock);
        state().stored = state().inUse = amount;
    }

    // Saves fail from now on, saying `why`; "" lets them succeed again.
    static void failSaves(const std::string& why)
    {
        std::lock_guard hold(state().lock);
        state().failure = why;
    }

    // What the last successful save wrote.
    static double stored()
    {
        std::lock_guard hold(state().lock);
        return state().stored;
    }

    static double read()
    {
        std::lock_guard hold(state().lock);
        return state().inUse;
    }

private:
    struct State {
        std::mutex lock;
        double stored = 0;
        double inUse = 0;
        std::string failure;  // "" while saves succeed
    };
    // Never destroyed: a detached thread may settle after main.
    static State& state()
    {
        static State* const held = new State;
        return *held;
    }

    static bool store(double amount)
    {
        std::lock_guard hold(state().lock);
        if (!state().failure.empty())
            return false;
        state().stored = state().inUse = amount;
        return true;
    }
    static void keep(double amount)
    {
        std::lock_guard hold(state().lock);
        state().inUse = amount;
    }
    static std::string saveFailure()
    {
        std::lock_guard hold(state().lock);
        return state().failure;
    }
};

// Training on and off as the application's mode switch turns it: the
// simulator takes bets, the client sends its orders to it.
struct simTestTraining {
    static void enter(pelkBetfairNg& client)
    {
        simulator::instance()->enterTraining();
        client.trainingMode(true);
        gBetSimulator.store(true);
    }
    // Every simulated bet goes, its reserve back to the wallet.
    static void leave(pelkBetfairNg& client)
    {
        simulator::instance()->leaveTraining();
        client.trainingMode(false);
        gBetSimulator.store(false);
    }
};
