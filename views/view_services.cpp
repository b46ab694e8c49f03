#include "views/view_services.h"

#include <atomic>

namespace {

// The answers while no application is there.
constexpr OVViewServices kNoApplication{
    [] { return std::string("trading"); },
    [] { return 0.0; },
    [] { return false; },
    [] { return std::string(); },
    [](long long, long long) {},
    [](pelkMarket*, long) {},
    [] {},
    [] { return false; },
    [](const std::string&) { return std::string(); },
};

std::atomic<const OVViewServices*> gInstalled{&kNoApplication};

}  // namespace

void OVViewServices::install(const OVViewServices* table)
{
    gInstalled.store(table != nullptr ? table : &kNoApplication);
}

const OVViewServices& OVViewServices::installed() { return *gInstalled.load(); }
