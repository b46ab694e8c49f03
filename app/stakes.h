#pragma once
// OVStakes: one stake set as the browser sent it, carried from the request
// handler to the application: a name and eight button texts, kept as sent
// (amounts, tick counts or percentages; nothing here reads them). A plain
// copyable value.
#include <array>
#include <string>
#include <utility>

class OVStakes {
public:
    static constexpr int kButtons = 8;

    OVStakes() = default;

    void setName(std::string name) { mName = std::move(name); }
    const std::string& getName() const { return mName; }
    // Button `index`, 0 to 7; any other index changes nothing.
    void setValue(int index, std::string value);
    // Button `index`, 0 to 7; the empty text for any other index.
    std::string at(int index) const;

private:
    static bool isButton(int index) { return index >= 0 && index < kButtons; }

    std::string mName;
    std::array<std::string, kButtons> mButtons;
};
