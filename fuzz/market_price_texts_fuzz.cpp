// The market's compressed price-text readers over any bytes, in training
// mode so the simulated amounts join in: each reading must end, leave the
// market unlocked, and keep every runner book consistent with its lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "market/market.h"
#include "market/market_services.h"

namespace {

// The harness runs without the simulator and the application: their
// entries answer as absent (a debug build aborts on an entry never installed).
[[maybe_unused]] const bool kServicesAbsent = [] {
    pelkMarketServices::uninstallAll();
    return true;
}();

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkMarket(const pelkMarket& market)
{
    check(market.marketLock.heldDepth() == 0);
    for (const auto& [key, runner] : market.runners) {
        check(runner.backPriceList.size() == runner.backPrices.size());
        check(runner.layPriceList.size() == runner.layPrices.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gBetSimulator = true;
    pelkMarket market(1234567, 1);
    market.numberOfWinners = 1;
    for (const char* key : {"1234-0", "5678-0", "12-0"}) {
        pelkRunners& runner = market.runners[key];
        runner.selectionId.store(key);
        runner.simBackPrices[250] = 3;
        runner.simLayPrices[249] = 4;
    }
    std::string text(reinterpret_cast<const char*>(data), size);

    std::string first = text;
    market.compressedPrices.setSource(first.data(), true);
    market.parseMarketPrices();
    checkMarket(market);

    std::string second = text;
    market.compressedPrices.setSource(second.data(), true);
    market.parsePrices();
    checkMarket(market);
    return 0;
}
