#pragma once
// Runner texts shared by the views: silk image addresses and race-card
// names.
#include <string>
#include <string_view>

class pelkMarket;

// The settings key of the exchange's content-network base address (silk
// images), and the address used while the setting is empty.
inline constexpr const char* kContentCacheSetting = "contentCacheAddress";
inline constexpr const char* kContentCacheDefault = "https://content-cache.betfair.com";

// The content-network base address, without a trailing "/".
std::string getContentCache();
// "graphics/blanksilk.png" for an empty silk file name, else the address of
// the file under the content network.
std::string getSilkUrl(const std::string& silk);
// The same under a base address the caller read once (a reply of many
// runners reads the setting once).
std::string getSilkUrl(const std::string& base, const std::string& silk);
// The address of a silk file under a base address (no blank-silk rule).
std::string silkFileUrl(const std::string& base, const std::string& silk);
// The name without a leading race-card number: one or two digits and "."
// starting the name, then everything after the first ". ". Other names, such
// names without ". " ("1.5 Goals") and names holding a line break come back
// unchanged.
std::string cleanName(const std::string& name);

// Fills an empty display order: the catalogue's order, else the runner
// keys in key order. The caller holds the market lock.
void fillDisplayOrder(pelkMarket& market);
