#include "trading/trading_services.h"

#include <atomic>

#include "foundation/ovr_reply.h"

namespace {

// The answers while no application is there.
constexpr OVTradingServices kNoApplication{
    [] { return false; },
    [](const std::string&, const std::string&) { return false; },
    [] { return std::string(ovFixedReply<-1, "Settings not saved: no settings store">); },
};

std::atomic<const OVTradingServices*> gInstalled{&kNoApplication};

}  // namespace

void OVTradingServices::install(const OVTradingServices* table)
{
    gInstalled.store(table != nullptr ? table : &kNoApplication);
}

const OVTradingServices& OVTradingServices::installed() { return *gInstalled.load(); }
