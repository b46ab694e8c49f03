#pragma once
// The order in which the menu lists a soccer match's markets: one rank per
// market type (match odds 1 ... Asian handicap 23), the same rank in each of
// the ten languages the exchange may name its markets in. The names are
// compiled in; nothing is read at run time.
//
// The tables are constant and the functions pure; the map is the caller's,
// who serialises writes to it (the exchange client fills it in its
// constructor and only reads it afterwards, under its menu lock).
#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

// Market name lower-cased by ToLower -> rank.
using pelkSoccerSortMap = std::map<std::string, int>;

inline constexpr std::size_t kSoccerMarketTypes = 23;
// The rank of a market the table does not know: after every listed one.
inline constexpr int kSoccerUnranked = 99;

// One language's market names, byte for byte as the exchange writes them
// (outer and doubled blanks included), in rank order: names[0] ranks 1.
struct pelkSoccerNames {
    std::string_view language;  // "En", "Bg", ...
    std::span<const char* const, kSoccerMarketTypes> names;
};

extern const pelkSoccerNames kSoccerNamesEn;  // English
extern const pelkSoccerNames kSoccerNamesBg;  // Bulgarian
extern const pelkSoccerNames kSoccerNamesDa;  // Danish
extern const pelkSoccerNames kSoccerNamesDe;  // German
extern const pelkSoccerNames kSoccerNamesEl;  // Greek
extern const pelkSoccerNames kSoccerNamesEs;  // Spanish
extern const pelkSoccerNames kSoccerNamesIt;  // Italian
extern const pelkSoccerNames kSoccerNamesPt;  // Portuguese
extern const pelkSoccerNames kSoccerNamesRu;  // Russian
extern const pelkSoccerNames kSoccerNamesSv;  // Swedish

// The languages in the order the exchange client stores them.
extern const std::array<const pelkSoccerNames*, 10> kSoccerLanguages;

// Stores each name of the language, lower-cased by ToLower, with its rank;
// an equal key already present takes the new rank.
void StoreSoccerNames(pelkSoccerSortMap& map, const pelkSoccerNames& language);

// The rank the menu sorts a soccer market by: the name lower-cased by
// ToLower, not trimmed, looked up in the map; kSoccerUnranked for a name the
// map lacks or a stored rank of 0 or less. Never adds a key.
int SoccerMarketRank(const pelkSoccerSortMap& map, const std::string& name);
