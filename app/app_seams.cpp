#include "app/app_seams.h"

#include <string>

#include "app/app.h"
#include "app/ksdb.h"
#include "sim/sim_wallet.h"

namespace {

// ---- the simulator's training wallet --------------------------------------
double readWallet() { return gApp.getTrainingWallet(); }
bool storeWallet(double amount) { return gApp.setTrainingWallet(amount); }
void keepWallet(double amount) { gApp.mTrainingWallet.store(amount); }
std::string walletSaveFailure() { return KSDB::lastSaveFailure(); }

}  // namespace

void ovInstallAppEntries()
{
    simWalletServices::install(&readWallet, &storeWallet, &keepWallet, &walletSaveFailure);
}
