#include "sim/sim_wallet.h"

#include <atomic>

#include "foundation/service_entry.h"

namespace {

double readNothing() { return 0; }
bool storeNothing(double) { return false; }
void keepNothing(double) {}
std::string noStore() { return "no wallet store"; }

std::atomic<simWalletServices::Read> gRead{readNothing};
std::atomic<simWalletServices::Store> gStore{storeNothing};
std::atomic<simWalletServices::Keep> gKeep{keepNothing};
std::atomic<simWalletServices::SaveFailure> gFailure{noStore};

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
