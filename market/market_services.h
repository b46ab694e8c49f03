#pragma once
// What the data model needs of the exchange client and the training
// simulator, reached through one table of function pointers that those
// subsystems fill when they start (the data model keeps no pointer to them
// and needs no link to them). The application installs every entry as it
// starts; an entry called before it was installed is a fault that debug
// builds report and abort on (foundation/service_entry.h). A null entry
// installs the absent answer on purpose: a client that is not logged in, or
// a simulator that holds nothing.
//
// Entries are installed and read from any thread; each is one atomic word.
// Entries run on the caller's thread, some while store locks are held (the
// catalogue load is entered with the market locked; the simulated-bet cancel
// runs under it while prices are applied): an installed entry must not block
// and takes no lock of the data model beyond what its contract says (lock
// order in market_bets.h).
#include <atomic>
#include <string>

class marketBets;
class pelkBetTools;
class pelkMarket;

struct pelkMarketServices {
    // Reads the exchange catalogue of one market. Called with the market
    // locked once; releases that lock on entry and returns 0 with the market
    // locked again and filled, or a negative code (with the exchange's code
    // and text in the outputs) with the market unlocked.
    using LoadCatalogue = int (*)(pelkMarket& market, int& errorCode, std::string& errorText);
    // Polls the market book without the market lock (taking it to copy the
    // book in); 0 when a book was applied, -6 when none was available.
    using PollBook = int (*)(pelkMarket& market);
    // The exchange's smallest stake in the account currency: 2.0 from a
    // client's construction until the application sets it after login; 0
    // while no exchange client has installed its entries.
    using MinimumStake = double (*)();
    // Seconds the exchange's clock runs ahead of this PC's (exchange time =
    // local time + offset); 0 while no exchange client has installed it.
    using ExchangeClockOffset = long (*)();
    // Removes the simulated twin of a market, if any.
    using ForgetSimulatedMarket = void (*)(long long marketId, int exchangeId);
    // Cancels the market's simulated bets that are not set to persist.
    using CancelUnlockedSimulatedBets = void (*)(pelkMarket& market);
    // Brings a bet store up to date from the simulated market. Called
    // without the market lock; takes the store's own locks.
    using SimulatedBetStatus = void (*)(marketBets& bets);
    // Fills a closed market's bet store with the settled bets of its
    // simulated market. Called with no lock of the market or its store held:
    // it takes the market lock, the simulator's locks, then the store's.
    using SimulatedBetHistory = void (*)(pelkMarket& market);

    // Training orders, on the caller's thread, which holds no lock of the
    // market, its bet store or its tools. Placement writes the instruction's
    // place status (3 placed, 4 refused) and report fields; the result is
    // true when placed. An update writes the update status and results;
    // true when a change of persistence or price or a size increase was
    // applied. A cancellation gives the bet's cancelled and matched sizes,
    // false (and 0, 0) when no simulated market holds the bet id.
    using PlaceSimulatedBet = bool (*)(pelkBetTools& tool);
    using UpdateSimulatedBet = bool (*)(pelkBetTools& tool);
    // `reduction`: the size to take off the bet's unmatched rest; 0 cancels
    // the whole rest.
    using CancelSimulatedBet = bool (*)(long long betId, double reduction, double& sizeCancelled,
                                        double& sizeMatched);
    // Cancels every waiting simulated bet of the market; the caller may hold
    // the market's lock.
    using CancelAllSimulatedBets = void (*)(pelkMarket& market);
    // The reason a training placement of this bet on the live market would
    // certainly be refused, or null. The caller holds the live market's lock.
    using CertainRefusal = const char* (*)(const pelkMarket& live, const std::string& selectionKey,
                                           int side, double price, double stake);

    static void installExchange(LoadCatalogue load, PollBook poll, MinimumStake minimum);
    static void installExchangeClock(ExchangeClockOffset offset);
    static void installSimulator(ForgetSimulatedMarket forget, CancelUnlockedSimulatedBets cancel,
                                 SimulatedBetStatus betStatus = nullptr);
    // Null: the history fill fills nothing.
    static void installSimulatedBetHistory(SimulatedBetHistory fill);
    // Null: a placement is refused (status 4), an update and a
    // cancellation find no bet.
    static void installSimulatorOrders(PlaceSimulatedBet place, UpdateSimulatedBet update,
                                       CancelSimulatedBet cancel, CancelAllSimulatedBets cancelAll);
    // Null: no placement is certainly refused (the simulator's placement
    // decides).
    static void installSimulatorRefusal(CertainRefusal refusal);
    static void uninstallAll();  // every entry to its absent answer
    // The absent answer in every entry not installed yet, whatever the order
    // of this and the installations: for a program (a test) that may or may
    // not link the layers above.
    static void installAbsenceWhereMissing();

    static int loadCatalogue(pelkMarket& market, int& errorCode, std::string& errorText);
    static int pollBook(pelkMarket& market);
    static double minimumStake();
    static long exchangeClockOffset();
    static void forgetSimulatedMarket(long long marketId, int exchangeId);
    static void cancelUnlockedSimulatedBets(pelkMarket& market);
    static void simulatedBetStatus(marketBets& bets);
    static void simulatedBetHistory(pelkMarket& market);
    // One entry serves both order sizes: training has no small-stake route.
    static bool placeSimulatedBet(pelkBetTools& tool);
    static bool placeSimulatedSmallBet(pelkBetTools& tool);
    static bool updateSimulatedBet(pelkBetTools& tool);
    static bool cancelSimulatedBet(long long betId, double reduction, double& sizeCancelled,
                                   double& sizeMatched);
    static bool cancelSimulatedBet(long long betId, double& sizeCancelled, double& sizeMatched)
    {
        return cancelSimulatedBet(betId, 0, sizeCancelled, sizeMatched);
    }
    static void cancelAllSimulatedBets(pelkMarket& market);
    static const char* certainRefusal(const pelkMarket& live, const std::string& selectionKey,
                                      int side, double price, double stake);
};

// Set while the server runs in training mode. It lives here, not with the
// application's mode state, because the data model reads it and must not
// link the application above it.
extern std::atomic<bool> gBetSimulator;
