#include "sim/sim_wallet.h"

#include <atomic>

#include "foundation/service_entry.h"

namespace {

double readNothing() { return 0; }
bool storeNothing(double) { return false; }
void keepNothing(double) {}
std::string noStore() { return "no wallet store"; }

// Each slot starts on its missing stub (foundation/service_entry.h).
std::atomic<simWalletServices::Read> gRead{ovMissingEntry<"simWalletServices::read", readNothing>};
std::atomic<simWalletServices::Store> gStore{
    ovMissingEntry<"simWalletServices::store", storeNothing>};
std::atomic<simWalletServices::Keep> gKeep{ovMissingEntry<"simWalletServices::keep", keepNothing>};
std::atomic<simWalletServices::SaveFailure> gFailure{
    ovMissingEntry<"simWalletServices::saveFailure", noStore>};

}  // namespace

void simWalletServices::install(Read read, Store store, Keep keep, SaveFailure failure)
{
    ovInstallServiceEntry(gRead, read, &readNothing);
    ovInstallServiceEntry(gStore, store, &storeNothing);
    ovInstallServiceEntry(gKeep, keep, &keepNothing);
    ovInstallServiceEntry(gFailure, failure, &noStore);
}

double simWalletServices::read() { return gRead.load()(); }

bool simWalletServices::store(double amount) { return gStore.load()(amount); }

void simWalletServices::keep(double amount) { gKeep.load()(amount); }

std::string simWalletServices::saveFailure() { return gFailure.load()(); }
