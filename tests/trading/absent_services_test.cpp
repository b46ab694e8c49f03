// The trading engine's tests: what the layers below answer unless installed.
// Every entry of the services tables below this layer that is still not
// installed when the program starts answers as absent; an entry that the
// program's own libraries install (the application's, when linked) stays,
// whichever runs first. The layer's own table is left to the tests' double,
// so a test that reaches it without one still fails loudly.
#include "market/market_services.h"
#include "storage/settings_services.h"

namespace {

[[maybe_unused]] const bool kLowerLayersAbsent = [] {
    pelkMarketServices::installAbsenceWhereMissing();
    pelkSettingsServices::installAbsenceWhereMissing();
    return true;
}();

}  // namespace
