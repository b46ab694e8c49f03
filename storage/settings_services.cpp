/*
 * Passes settings reads from lower layers to the function the application installed, through one
 * process-wide slot.
 */
#include "storage/settings_services.h"

#include <atomic>

#include "foundation/service_entry.h"

namespace {

std::string noSetting(const std::string&) { return std::string(); }

// Starts on its missing stub (foundation/service_entry.h).
constinit ovServiceSlot<"pelkSettingsServices::getSetting", noSetting> gGetSetting;

}  // namespace

void pelkSettingsServices::install(GetSetting get) { gGetSetting.install(get); }

void pelkSettingsServices::installAbsenceWhereMissing() { gGetSetting.installAbsenceIfMissing(); }

std::string pelkSettingsServices::getSetting(const std::string& name)
{
    // The slot is loaded on each call, so a newly installed read serves the next one.
    return gGetSetting.load()(name);
}
