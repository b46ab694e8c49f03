// The compiled-in soccer market order and race-venue country tables, filled
// the way the exchange client fills them: every list in its order through
// the store functions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/tables/soccer_order_table.h"
#include "exchange/tables/venue_tables.h"
#include "foundation/text.h"

namespace {

// Builds a fresh map for each caller, so a test that stores more names into its map cannot affect
// another.
pelkSoccerSortMap soccerMap()
{
    pelkSoccerSortMap map;
    for (const pelkSoccerNames* language : kSoccerLanguages)
        StoreSoccerNames(map, *language);
    return map;
}

// The lists are stored in order into one map, and a key stored twice keeps the later code. The
// order therefore decides the country of a venue that two lists share.
pelkRaceVenueMap venueMap()
{
    pelkRaceVenueMap map;
    for (const pelkRaceVenues* list : kRaceVenueLists)
        StoreRaceVenues(map, *list);
    return map;
}

// Storing goes by key, so a second pass finds its keys present and writes the same ranks again.
// The comparison with the first map covers the ranks as well as the number of keys.
TEST(SoccerOrderTable, HoldsTwoHundredTwentyKeysAndStoringAgainChangesNothing)
{
    pelkSoccerSortMap map = soccerMap();
    EXPECT_EQ(map.size(), 220u);

    const pelkSoccerSortMap first = map;
    for (const pelkSoccerNames* language : kSoccerLanguages)
        StoreSoccerNames(map, *language);
    EXPECT_EQ(map, first);
}

TEST(SoccerOrderTable, RanksNamesAsTheMenuSortReadsThem)
{
    // One map serves all languages, so a name is ranked without saying which language it comes
    // from.
    const pelkSoccerSortMap map = soccerMap();
    // Each row pairs a name with the rank expected for it, and near misses stand beside hits. For
    // example, the Spanish goals name for 0.5 is stored with two blanks and ranks 18, while the
    // same name with one blank is unranked.
    const struct {
        std::string name;
        int rank;
    } cases[] = {
        {"Over/Under 2.5 Goals", 4},
        {"OVER/UNDER 2.5 GOALS", 4},
        {"over/under 2.5 goals", 4},
        {"oVeR/uNdEr 2.5 gOaLs", 4},
        {"DRAW NO BET", 12},
        {"Draw No Bet", 12},
        {"draw no bet", 12},
        {"Asian Handicap", 23},
        {"Asian handicap", 23},
        {"Match Odds", 1},
        {"Correct Score", 11},
        // Blanks are part of the key: neither added nor trimmed.
        {"Σύνολο Γκολ ", 14},
        {"Σύνολο Γκολ", kSoccerUnranked},
        {"Goles 1ª parte  0.5", 18},
        {"Goles 1ª parte 0.5", kSoccerUnranked},
        {"Goles 1ª parte 1.5", 19},
        {" Match Odds", kSoccerUnranked},
        // Only ASCII letters fold: a small ö or a Latin X is another name.
        {"Över/under 0.5 mål", 2},
        {"över/under 0.5 mål", kSoccerUnranked},
        {"12Χ Τελ.Αποτέλεσμα", 1},
        {"12X Τελ.Αποτέλεσμα", kSoccerUnranked},
        {"12χ Τελ.Αποτέλεσμα", kSoccerUnranked},
        {"Mais/Menos de 0.5 golos", 2},
        {"Fine 1º Tempo", 20},
        {"Risultato Fine 1º Tempo", 21},
        {"Antal mål", 14},
        {"First Half Goals 1.5", 19},
        {"Счёт после 1-го тайма", 21},
        {"Winner 2025", kSoccerUnranked},
        {"", kSoccerUnranked},  // an entry without a name reads as empty
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoccerMarketRank(map, c.name), c.rank) << '"' << c.name << '"';
    EXPECT_EQ(map.size(), 220u) << "a look-up added a key";
}

// A row in the map is not enough: its rank must be positive. "Zero" folds to the stored key
// "zero", finds 0 and still comes out unranked, just like a name in an empty map.
TEST(SoccerOrderTable, StoredRankOfZeroOrLessCountsAsUnranked)
{
    const pelkSoccerSortMap map{{"zero", 0}, {"negative", -3}, {"first", 1}};
    EXPECT_EQ(SoccerMarketRank(map, "Zero"), kSoccerUnranked);
    EXPECT_EQ(SoccerMarketRank(map, "NEGATIVE"), kSoccerUnranked);
    EXPECT_EQ(SoccerMarketRank(map, "First"), 1);
    EXPECT_EQ(SoccerMarketRank(pelkSoccerSortMap{}, "Match Odds"), kSoccerUnranked);
}

// Rank is the position in a language's list, counted from 1. A key that appears in several
// languages must stand at the same position in each, because the shared map can keep only one rank
// for it.
TEST(SoccerOrderTable, EachLanguageRanksEachMarketTypeOnceAndSharedKeysAgree)
{
    std::map<std::string, int> rankOfKey;
    size_t insertions = 0;
    for (const pelkSoccerNames* language : kSoccerLanguages) {
        // This set is new for each language, while rankOfKey lives across them. That separates a
        // repeat within a list, which is an error, from one between languages, which is allowed if
        // the ranks agree.
        std::set<std::string> keys;
        int rank = 1;
        for (const char* name : language->names) {
            const std::string text(name);
            EXPECT_FALSE(text.empty()) << language->language << " rank " << rank;
            // Keys are folded before they are compared, so two spellings that differ only in ASCII
            // case count as the same name.
            const std::string key = ToLower(text);
            // A name repeated within one language would take two positions, and the map could hold
            // only one of them.
            EXPECT_TRUE(keys.insert(key).second)
                << language->language << " holds \"" << key << "\" twice";
            // emplace does not overwrite, so for a known key the entry still has the rank of the
            // first language that used it, and the next line compares the two.
            const auto [at, added] = rankOfKey.emplace(key, rank);
            EXPECT_EQ(at->second, rank) << '"' << key << "\" in " << language->language;
            ++insertions;
            ++rank;
        }
    }
    // The lists hold 230 names but only 220 different keys, so ten names repeat a key that an
    // earlier language already gave.
    EXPECT_EQ(insertions, 230u);
    EXPECT_EQ(rankOfKey.size(), 220u);
}

TEST(SoccerOrderTable, LanguagesComeInTheClientsOrder)
{
    // string_view makes the comparison go by text and not by the address of the literals.
    std::vector<std::string_view> order;
    for (const pelkSoccerNames* language : kSoccerLanguages)
        order.push_back(language->language);
    EXPECT_EQ(order, (std::vector<std::string_view>{"En", "Bg", "Da", "De", "El", "Es", "It", "Pt",
                                                    "Ru", "Sv"}));
}

// The counts are per stored key, so they can be lower than the lengths of the lists. USA has 188
// names but 184 keys here, UK 114 and 113, and France 40 and 39.
TEST(RaceVenueTable, HoldsTheVenuesOfEachCountry)
{
    const pelkRaceVenueMap map = venueMap();
    EXPECT_EQ(map.size(), 1073u);

    std::map<std::string, size_t> perCode;
    // Counting by the stored code shows who owns a key in the end, after later lists have replaced
    // earlier ones.
    for (const auto& [key, code] : map)
        ++perCode[code];
    EXPECT_EQ(perCode, (std::map<std::string, size_t>{{"AUS", 419},
                                                      {"USA", 184},
                                                      {"NZL", 133},
                                                      {"UK", 113},
                                                      {"SWE", 65},
                                                      {"IRE", 52},
                                                      {"FRA", 39},
                                                      {"RSA", 27},
                                                      {"GER", 20},
                                                      {"ITA", 13},
                                                      {"UAE", 5},
                                                      {"TUR", 2},
                                                      {"SG", 1}}));
}

// Australia and New Zealand belong to exchange 2 and the other lists to exchange 1. The exchange
// id becomes part of the key, so a wrong one would make a whole list impossible to find. The
// lengths count names before repeats are merged.
TEST(RaceVenueTable, ListsComeInTheClientsOrderWithTheirExchangeAndCode)
{
    const struct {
        std::string_view country, exchangeId, code;
        size_t names;
    } expected[] = {
        {"UK", "1", "UK", 114},         {"Ireland", "1", "IRE", 52},
        {"Australia", "2", "AUS", 419}, {"NewZealand", "2", "NZL", 133},
        {"USA", "1", "USA", 188},       {"SouthAfrica", "1", "RSA", 27},
        {"France", "1", "FRA", 40},     {"Germany", "1", "GER", 20},
        {"Italy", "1", "ITA", 13},      {"UAE", "1", "UAE", 5},
        {"Turkey", "1", "TUR", 2},      {"Singapore", "1", "SG", 1},
        {"Sweden", "1", "SWE", 65},
    };
    // This has to stop the test on a mismatch, because the loop uses the index of a list to read
    // the expected rows.
    ASSERT_EQ(std::size(expected), kRaceVenueLists.size());
    for (size_t i = 0; i < kRaceVenueLists.size(); ++i) {
        const pelkRaceVenues& list = *kRaceVenueLists[i];
        EXPECT_EQ(list.country, expected[i].country) << "list " << i;
        EXPECT_EQ(list.exchangeId, expected[i].exchangeId) << list.country;
        EXPECT_EQ(list.code, expected[i].code) << list.country;
        EXPECT_EQ(list.names.size(), expected[i].names) << list.country;
    }
}

// Rebuilds the keys independently of the store function to find the repeats. Of 1079 names, six
// repeat a key. Five of these repeat it with the same code, which is harmless, and one changes the
// country.
TEST(RaceVenueTable, OnlySolanIsStoredWithTwoCodesAndNoNameHasAnOuterBlank)
{
    // The codes are kept in a set, so a venue listed twice for the same country counts once, and
    // only a real conflict gives more than one.
    std::map<std::string, std::set<std::string_view>> codesOfKey;
    size_t insertions = 0;
    for (const pelkRaceVenues* list : kRaceVenueLists) {
        for (const char* name : list->names) {
            const std::string text(name);
            EXPECT_FALSE(text.empty()) << list->country;
            // A look-up trims the venue it is given, so a name stored with an outer blank could
            // never be found.
            EXPECT_EQ(Trim(text), text) << list->country << " \"" << text << '"';
            // The exchange id goes in front of the name, as in "1_solan". This keeps Ascot on
            // exchange 1 apart from Ascot on exchange 2.
            const std::string key = ToLower(std::string(list->exchangeId) + "_" + text);
            codesOfKey[key].insert(list->code);
            ++insertions;
        }
    }
    EXPECT_EQ(insertions, 1079u);
    EXPECT_EQ(codesOfKey.size(), 1073u);

    std::vector<std::string> twoCodes;
    for (const auto& [key, codes] : codesOfKey) {
        if (codes.size() > 1)
            twoCodes.push_back(key);
    }
    EXPECT_EQ(twoCodes, std::vector<std::string>{"1_solan"});
    // The later list wins, so moving Sweden before the USA in the table would change the country
    // of this venue.
    EXPECT_EQ(venueMap().at("1_solan"), "SWE");  // the Swedish list comes after the USA's
}

// The same venue is asked for on both exchanges. Sandown, for example, gives UK on 1 and AUS on 2,
// while a venue listed for one exchange only gives an empty string on the other.
TEST(RaceVenueTable, CountryOfAVenueOnEachExchange)
{
    const pelkRaceVenueMap map = venueMap();
    // The rows cover outer blanks, case, letters beyond ASCII, and names with brackets, slashes,
    // an ampersand or an apostrophe, which must be found exactly as they are stored.
    const struct {
        std::string venue;
        std::string onOne, onTwo;  // "" is no country
    } cases[] = {
        {"Aintree", "UK", ""},
        {" aintree ", "UK", ""},
        {"  AINTREE", "UK", ""},
        {"Ascot", "UK", "AUS"},
        {"Newcastle", "UK", "AUS"},
        {"Hamilton", "UK", "AUS"},
        {"Warwick", "UK", "AUS"},
        {"York", "UK", "AUS"},
        {"Sandown", "UK", "AUS"},
        {"Solan", "SWE", ""},
        {"Cant", "USA", ""},
        {"Cant (AUS)", "", "AUS"},
        {"Åby", "SWE", ""},
        {"ÅBY", "SWE", ""},
        {"Aby", "SWE", ""},
        {"åby", "", ""},  // ToLower leaves the capital A-ring of the key alone
        {"Örebro", "SWE", ""},
        {"Fair Meadows", "USA", ""},
        {"Dalb (AUS)", "", "AUS"},
        {"Te Kapua", "", "NZL"},
        {"Forbury Park (NZ)", "", "NZL"},
        {"Charles Town Races & Slots", "USA", ""},
        {"Horsemen's Park", "USA", ""},
        {"Thistle / Beulah", "USA", ""},
        {"Capannelle (Rome)", "ITA", ""},
        {"Istanb (TUR)", "TUR", ""},
        {"Kranji", "SG", ""},
        {"Galway", "IRE", ""},
        {"Kingsbridge Downs", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaceVenueCountry(&map, "1", c.venue), c.onOne) << '"' << c.venue << "\" on 1";
        EXPECT_EQ(RaceVenueCountry(&map, "2", c.venue), c.onTwo) << '"' << c.venue << "\" on 2";
    }
    EXPECT_EQ(map.size(), 1073u) << "a look-up added a key";
}

// For this venue the answer on exchange 1 comes from a fixed rule, not from the map. It holds with
// an empty map and with none, after trimming and folding, and it does not apply to exchange 2.
TEST(RaceVenueTable, SandownIsBritishOnTheMainExchangeWithoutARow)
{
    const pelkRaceVenueMap empty;
    for (const char* venue : {"Sandown", "sandown ", "  SANDOWN  "}) {
        EXPECT_EQ(RaceVenueCountry(&empty, "1", venue), "UK") << '"' << venue << '"';
        EXPECT_EQ(RaceVenueCountry(nullptr, "1", venue), "UK") << '"' << venue << '"';
        EXPECT_EQ(RaceVenueCountry(&empty, "2", venue), "") << '"' << venue << '"';
    }
    // The rule is about the venue alone, not about a map row it overrides.
    const pelkRaceVenueMap wrong{{"1_sandown", "IRE"}, {"1_sand", "IRE"}};
    // The rule goes before the map, so the IRE stored for this key is not used.
    EXPECT_EQ(RaceVenueCountry(&wrong, "1", "Sandown"), "UK");
    // The rule compares the whole name. "Sand" is only the beginning of it and takes its country
    // from its own row.
    EXPECT_EQ(RaceVenueCountry(&wrong, "1", "Sand"), "IRE");
    // A longer name does not fall under the rule either, and without a row it has no country.
    EXPECT_EQ(RaceVenueCountry(&wrong, "1", "Sandown Park"), "");
    // Without a map, a venue outside the rule gets the empty answer that stands for no country.
    EXPECT_EQ(RaceVenueCountry(nullptr, "1", "Aintree"), "");
}

}  // namespace
