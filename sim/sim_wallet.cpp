/*
 * Passes the simulator's wallet calls on through four slots of function pointers. The install
 * functions fill the slots one after another, and a forwarding call loads its slot at that moment
 * and runs what it finds on the caller's thread, so nothing here holds a lock or an amount.
 */
#include "sim/sim_wallet.h"

#include <atomic>

#include "foundation/service_entry.h"

namespace {

double readNothing() { return 0; }
// With a wallet that reads 0, a reserve is refused for lack of funds before a store is tried;
// false matters for a credit, which then goes to keep and is dropped.
bool storeNothing(double) { return false; }
void keepNothing(double) {}
std::string noStore() { return "no wallet store"; }

// Each slot starts on its missing stub (foundation/service_entry.h).
constinit ovServiceSlot<"simWalletServices::read", readNothing> gRead;
constinit ovServiceSlot<"simWalletServices::store", storeNothing> gStore;
constinit ovServiceSlot<"simWalletServices::keep", keepNothing> gKeep;
constinit ovServiceSlot<"simWalletServices::saveFailure", noStore> gFailure;

}  // namespace

void simWalletServices::install(Read read, Store store, Keep keep, SaveFailure failure)
{
    gRead.install(read);
    gStore.install(store);
    gKeep.install(keep);
    gFailure.install(failure);
}

void simWalletServices::installAbsenceWhereMissing()
{
    gRead.installAbsenceIfMissing();
    gStore.installAbsenceIfMissing();
    gKeep.installAbsenceIfMissing();
    gFailure.installAbsenceIfMissing();
}

double simWalletServices::read() { return gRead.load()(); }

bool simWalletServices::store(double amount) { return gStore.load()(amount); }

void simWalletServices::keep(double amount) { gKeep.load()(amount); }

std::string simWalletServices::saveFailure() { return gFailure.load()(); }
