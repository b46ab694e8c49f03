#pragma once
// A test double of what the application installs for the exchange client:
// the settings store (pelkSettingsServices) as an in-memory map, so the
// client's tests read stored settings without linking the application.
// Each test is its own process: the map starts empty.
#include <map>
#include <mutex>
#include <string>

#include "storage/settings_services.h"

class exchangeTestSettings {
public:
    // Installs the map as the settings store; every name reads "" until set.
    static void install() { pelkSettingsServices::install(&get); }

    // Stores `value` under `name` (and installs the map).
    static void save(const std::string& name, const std::string& value)
    {
        install();
        std::lock_guard hold(state().lock);
        state().values[name] = value;
    }

    // The stored value of `name`, "" when it has none.
    static std::string get(const std::string& name)
    {
        std::lock_guard hold(state().lock);
        const auto found = state().values.find(name);
        return found == state().values.end() ? "" : found->second;
    }

    static bool has(const std::string& name)
    {
        std::lock_guard hold(state().lock);
        return state().values.count(name) != 0;
    }

private:
    struct State {
        std::mutex lock;
        std::map<std::string, std::string> values;
    };
    // Never destroyed: a detached thread may read settings after main.
    static State& state()
    {
        static State* const held = new State;
        return *held;
    }
};
