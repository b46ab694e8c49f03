#include "storage/settings_services.h"

#include <atomic>

namespace {

std::atomic<pelkSettingsServices::GetSetting> gGetSetting{nullptr};

}  // namespace

void pelkSettingsServices::install(GetSetting get) { gGetSetting.store(get); }

std::string pelkSettingsServices::getSetting(const std::string& name)
{
    const GetSetting get = gGetSetting.load();
    return get ? get(name) : std::string();
}
