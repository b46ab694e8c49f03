#include "storage/settings_services.h"

#include <atomic>

#include "foundation/service_entry.h"

namespace {

std::string noSetting(const std::string&) { return std::string(); }

// Starts on its missing stub (foundation/service_entry.h).
std::atomic<pelkSettingsServices::GetSetting> gGetSetting{
    ovMissingEntry<"pelkSettingsServices::getSetting", noSetting>};

}  // namespace

void pelkSettingsServices::install(GetSetting get)
{
    ovInstallServiceEntry(gGetSetting, get, &noSetting);
}

std::string pelkSettingsServices::getSetting(const std::string& name)
{
    return gGetSetting.load()(name);
}
