#pragma once
// The country of a horse-racing venue, by exchange and venue name as the
// exchange's navigation menu writes it, for the menu's racing-country
// filters and the next-race search. The names are compiled in; nothing is
// read at run time.
//
// The tables are constant and the functions pure; the map is the caller's,
// who serialises writes to it (the exchange client fills it in its
// constructor and only reads it afterwards, under its menu lock).
#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>

// Exchange id, "_" and venue, the whole lower-cased by ToLower -> country
// code ("UK", "IRE", "AUS", "NZL", "USA", "RSA", "FRA", "GER", "ITA", "UAE",
// "TUR", "SG", "SWE").
using pelkRaceVenueMap = std::map<std::string, std::string>;

// One country's venue names, byte for byte as the exchange writes them, full
// names and short forms, in the order they are stored.
struct pelkRaceVenues {
    std::string_view country;     // the builder's suffix: "UK", "Ireland", ...
    std::string_view exchangeId;  // "1", or "2" for Australia and New Zealand
    std::string_view code;        // the value every name of the list stores
    std::span<const char* const> names;
};

extern const pelkRaceVenues kRaceVenuesUK;
extern const pelkRaceVenues kRaceVenuesIreland;
extern const pelkRaceVenues kRaceVenuesAustralia;
extern const pelkRaceVenues kRaceVenuesNewZealand;
extern const pelkRaceVenues kRaceVenuesUSA;
extern const pelkRaceVenues kRaceVenuesSouthAfrica;
extern const pelkRaceVenues kRaceVenuesFrance;
extern const pelkRaceVenues kRaceVenuesGermany;
extern const pelkRaceVenues kRaceVenuesItaly;
extern const pelkRaceVenues kRaceVenuesUAE;
extern const pelkRaceVenues kRaceVenuesTurkey;
extern const pelkRaceVenues kRaceVenuesSingapore;
extern const pelkRaceVenues kRaceVenuesSweden;

// The lists in the order the exchange client stores them. The order matters:
// "Solan" is a short form in the USA list and in the Swedish one, and the
// later list wins.
extern const std::array<const pelkRaceVenues*, 13> kRaceVenueLists;

// Stores each name of the list under its exchange id, "_" and the name, the
// whole lower-cased by ToLower, with the list's code; an equal key already
// present takes the new code.
void StoreRaceVenues(pelkRaceVenueMap& map, const pelkRaceVenues& list);

// The country code of a venue on an exchange ("1" or "2"), or "" when none:
// the map's value for the exchange id, "_" and the venue trimmed of spaces
// (no other blank), the whole lower-cased. On exchange "1" the venue
// "sandown" (any ASCII case, spaces around it) is "UK" whatever the map
// holds. A null map holds nothing. Never adds a key.
std::string RaceVenueCountry(const pelkRaceVenueMap* map, std::string_view exchangeId,
                             std::string_view venue);
