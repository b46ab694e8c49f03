// Soccer market names per language, in rank order: position 0 ranks 1.
// Outer and doubled blanks and the exact letters are part of the names: the
// exchange writes them so ("Σύνολο Γκολ " ends with a blank, the Greek
// rank-1 name holds a Greek capital chi, the Swedish over/under names begin
// with a capital O with diaeresis, which ToLower leaves as it is).
#include "exchange/tables/soccer_order_table.h"

#include <iterator>

#include "foundation/text.h"

namespace {

// English
constexpr const char* kEn[] = {
    "Match Odds",            // 1
    "Over/Under 0.5 Goals",  // 2
    "Over/Under 1.5 Goals",  // 3
    "Over/Under 2.5 Goals",  // 4
    "Over/Under 3.5 Goals",  // 5
    "Over/Under 4.5 Goals",  // 6
    "Over/Under 5.5 Goals",  // 7
    "Over/Under 6.5 Goals",  // 8
    "Over/Under 7.5 Goals",  // 9
    "Over/Under 8.5 Goals",  // 10
    "Correct Score",         // 11
    "DRAW NO BET",           // 12
    "Next Goal",             // 13
    "Total Goals",           // 14
    "Both teams to Score?",  // 15
    "Correct Score 2 Away",  // 16
    "Correct Score 2 Home",  // 17
    "First Half Goals 0.5",  // 18
    "First Half Goals 1.5",  // 19
    "Half Time",             // 20
    "Half Time Score",       // 21
    "Half Time/Full Time",   // 22
    "Asian Handicap",        // 23
};
// The check stops the build when a name is dropped or a comma is forgotten, since two adjacent
// literals join into one. Without it, losing "DRAW NO BET" would move "Next Goal" from rank 13 to
// 12 and shift everything below it. It only counts: two swapped names still pass, so compare the
// position numbers when editing.
static_assert(std::size(kEn) == kSoccerMarketTypes);

// Bulgarian
constexpr const char* kBg[] = {
    "Коефициент",                  // 1
    "Над/Под 0.5 гола",            // 2
    "Над/Под 1.5 гола",            // 3
    "Над/Под 2.5 гола",            // 4
    "Над/Под 3.5 гола",            // 5
    "Над/Под 4.5 гола",            // 6
    "Над/Под 5.5 гола",            // 7
    "Над/Под 6.5 гола",            // 8
    "Над/Под 7.5 гола",            // 9
    "Над/Под 8.5 гола",            // 10
    "Точен резултат",              // 11
    "Равенството не важи",         // 12
    "Следващ гол",                 // 13
    "Голове - общо",               // 14
    "Двата отбора да отбележат?",  // 15
    "Точен резултат 2 Away",       // 16
    "Точен резултат 2 Home",       // 17
    "First Half Goals 0.5",        // 18
    "First Half Goals 1.5",        // 19
    "На почивката",                // 20
    "Резултат на почивката",       // 21
    "Полувреме/мач",               // 22
    "Азиатски хендикап",           // 23
};
// Positions 18 and 19 hold the English texts, as they do in the German and Greek tables. They give
// the same keys and the same ranks as the English table, so storing several of these languages in
// one map does not change them.
static_assert(std::size(kBg) == kSoccerMarketTypes);

// Danish
constexpr const char* kDa[] = {
    "Kampodds",                                    // 1
    "Over/Under 0.5 mål",                          // 2
    "Over/Under 1.5 mål",                          // 3
    "Over/Under 2.5 mål",                          // 4
    "Over/Under 3.5 mål",                          // 5
    "Over/Under 4.5 mål",                          // 6
    "Over/Under 5.5 mål",                          // 7
    "Over/Under 6.5 mål",                          // 8
    "Over/Under 7.5 mål",                          // 9
    "Over/Under 8.5 mål",                          // 10
    "Ciffertips",                                  // 11
    "Draw No Bet",                                 // 12
    "Næste mål",                                   // 13
    "Antal mål",                                   // 14
    "Begge hold scorer?",                          // 15
    "Ciffertips 2 Ude",                            // 16
    "Ciffertips 2 Hjemme",                         // 17
    "Hvor mange mål scores i første halvleg 0.5",  // 18
    "Hvor mange mål scores i første halvleg 1.5",  // 19
    "Halvleg",                                     // 20
    "Halvlegsresultat",                            // 21
    "Halvleg/fuldtid",                             // 22
    "Asian handicap",                              // 23
};
// "Draw No Bet" and the English "DRAW NO BET" become one key once lowercased, and both stand at
// position 12. "Asian handicap" likewise meets the English name at 23, so these entries must keep
// their positions in step.
static_assert(std::size(kDa) == kSoccerMarketTypes);

// German
constexpr const char* kDe[] = {
    "Wettquoten",                   // 1
    "Mehr/Weniger als 0,5 Tore",    // 2
    "Mehr/Weniger als 1,5 Tore",    // 3
    "Mehr/Weniger als 2,5 Tore",    // 4
    "Mehr/Weniger als 3,5 Tore",    // 5
    "Mehr/Weniger als 4,5 Tore",    // 6
    "Mehr/Weniger als 5,5 Tore",    // 7
    "Mehr/Weniger als 6,5 Tore",    // 8
    "Mehr/Weniger als 7,5 Tore",    // 9
    "Mehr/Weniger als 8,5 Tore",    // 10
    "Endstand",                     // 11
    "Sieger - Kein Unentschieden",  // 12
    "Nächstes Tor",                 // 13
    "Summe der Tore",               // 14
    "Beide Teams min. 1 Tor?",      // 15
    "Endstand 2 Gast",              // 16
    "Endstand 2 Heim",              // 17
    "First Half Goals 0.5",         // 18
    "First Half Goals 1.5",         // 19
    "Halbzeit",                     // 20
    "Halbzeitstand",                // 21
    "Halbzeit/Endstand",            // 22
    "Asiatisches Handicap",         // 23
};
// Positions 2 to 10 write the goal line with a decimal comma ("0,5"), while 18 and 19 use a point.
// The lookup compares characters and not numbers, so turning a comma into a point would leave that
// market unranked.
static_assert(std::size(kDe) == kSoccerMarketTypes);

// Greek
constexpr const char* kEl[] = {
    "12Χ Τελ.Αποτέλεσμα",             // 1
    "Over/Under 0.5 Γκολ",            // 2
    "Over/Under 1.5 Γκολ",            // 3
    "Over/Under 2.5 Γκολ",            // 4
    "Over/Under 3.5 Γκολ",            // 5
    "Over/Under 4.5 Γκολ",            // 6
    "Over/Under 5.5 Γκολ",            // 7
    "Over/Under 6.5 Γκολ",            // 8
    "Over/Under 7.5 Γκολ",            // 9
    "Over/Under 8.5 Γκολ",            // 10
    "Ακριβές Σκορ",                   // 11
    "Στοίχημα Χωρίς Ισοπαλία",        // 12
    "Επόμενο Γκολ",                   // 13
    "Σύνολο Γκολ ",                   // 14
    "Να σκοράρουν & οι δυο ομάδες;",  // 15
    "Ακριβές Σκορ 2 Φιλοξενούμενος",  // 16
    "Ακριβές Σκορ 2 Γηπεδούχος",      // 17
    "First Half Goals 0.5",           // 18
    "First Half Goals 1.5",           // 19
    "Ημίχρονο",                       // 20
    "Σκορ Ημιχρόνου",                 // 21
    "Ημίχρονο/Τελικό",                // 22
    "Ασιατικό handicap",              // 23
};
// The semicolon that ends position 15 is the Greek question mark and belongs to the name. Some
// names mix Latin words with Greek ones, such as "Over/Under" and "handicap"; retyping a Latin
// letter as its Greek lookalike gives another key that looks the same on screen.
static_assert(std::size(kEl) == kSoccerMarketTypes);

// Spanish
constexpr const char* kEs[] = {
    "Cuotas de partido",           // 1
    "Más/Menos de 0.5 goles",      // 2
    "Más/Menos de 1.5 goles",      // 3
    "Más/Menos de 2.5 goles",      // 4
    "Más/Menos de 3.5 goles",      // 5
    "Más/Menos de 4.5 goles",      // 6
    "Más/Menos de 5.5 goles",      // 7
    "Más/Menos de 6.5 goles",      // 8
    "Más/Menos de 7.5 goles",      // 9
    "Más/Menos de 8.5 goles",      // 10
    "Marcador final",              // 11
    "Empate no apuesta",           // 12
    "Próximo gol",                 // 13
    "Goles totales",               // 14
    "¿Marcarán ambos equipos?",    // 15
    "Marcador final 2 Visitante",  // 16
    "Marcador final 2 Local",      // 17
    "Goles 1ª parte  0.5",         // 18
    "Goles 1ª parte 1.5",          // 19
    "Descanso",                    // 20
    "Marcador al descanso",        // 21
    "Descanso/Final",              // 22
    "Hándicap asiático",           // 23
};
// Position 18 has two blanks before "0.5" and position 19 has one before "1.5". Evening them out
// would make the lookup miss the first of them.
static_assert(std::size(kEs) == kSoccerMarketTypes);

// Italian
constexpr const char* kIt[] = {
    "Esito Finale",                    // 1
    "Più/meno 0.5 goal",               // 2
    "Più/meno 1.5 goal",               // 3
    "Più/meno 2.5 goal",               // 4
    "Più/meno 3.5 goal",               // 5
    "Più/meno 4.5 goal",               // 6
    "Più/meno 5.5 goal",               // 7
    "Più/meno 6.5 goal",               // 8
    "Più/meno 7.5 goal",               // 9
    "Più/meno 8.5 goal",               // 10
    "Risultato Esatto",                // 11
    "Pareggio - No scommesse",         // 12
    "Prossimo goal",                   // 13
    "Goal Totali",                     // 14
    "Segneranno entrambe?",            // 15
    "Risultato Esatto 2 (Fuoricasa)",  // 16
    "Risultato Esatto 2 (Casa)",       // 17
    "Primo tempo goal 0.5",            // 18
    "Primo tempo goal 1.5",            // 19
    "Fine 1º Tempo",                   // 20
    "Risultato Fine 1º Tempo",         // 21
    "Fine 1º Tempo/Fine Partita",      // 22
    "Asian Handicap",                  // 23
};
// "Asian Handicap" is the English name too, at the same position 23, so either table stores the
// same rank for it.
static_assert(std::size(kIt) == kSoccerMarketTypes);

// Portuguese
constexpr const char* kPt[] = {
    "Probabilidades",               // 1
    "Mais/Menos de 0.5 Golos",      // 2
    "Mais/Menos de 1.5 golos",      // 3
    "Mais/Menos de 2.5 golos",      // 4
    "Mais/Menos de 3.5 golos",      // 5
    "Mais/Menos de 4.5 golos",      // 6
    "Mais/Menos de 5.5 golos",      // 7
    "Mais/Menos de 6.5 golos",      // 8
    "Mais/Menos de 7.5 golos",      // 9
    "Mais/Menos de 8.5 golos",      // 10
    "Resultado exato",              // 11
    "Empate, apostas anuladas",     // 12
    "Próximo golo",                 // 13
    "Total de golos",               // 14
    "Marcarão as duas equipas?",    // 15
    "Resultado exato 2 Visitante",  // 16
    "Resultado exato 2 Visitado",   // 17
    "Golos primeira parte 0.5",     // 18
    "Golos primeira parte 1.5",     // 19
    "Intervalo",                    // 20
    "Resultado ao intervalo",       // 21
    "Intervalo/Fim do jogo",        // 22
    "Handicap asiático",            // 23
};
// Position 2 writes "Golos" with a capital where positions 3 to 10 write "golos". Keys are
// lowercased when stored and when looked up, so that difference has no effect.
static_assert(std::size(kPt) == kSoccerMarketTypes);

// Russian
constexpr const char* kRu[] = {
    "Ставки",                   // 1
    "Б/М 0.5 гола",             // 2
    "Б/М 1.5 гола",             // 3
    "Б/М 2.5 гола",             // 4
    "Б/М 3.5 гола",             // 5
    "Б/М 4.5 гола",             // 6
    "Б/М 5.5 гола",             // 7
    "Б/М 6.5 гола",             // 8
    "Б/М 7.5 гола",             // 9
    "Б/М 8.5 гола",             // 10
    "Результат",                // 11
    "Результат не вкл. ничью",  // 12
    "Следующий гол",            // 13
    "Всего голов",              // 14
    "Обе команды забьют?",      // 15
    "Результат 2 Гости",        // 16
    "Результат 2 Хозяева",      // 17
    "Голы первого тайма 0.5",   // 18
    "Голы первого тайма 1.5",   // 19
    "Перерыв",                  // 20
    "Счёт после 1-го тайма",    // 21
    "1-й тайм/матч",            // 22
    "Азиатский гандикап",       // 23
};
// "Результат" at 11 is also the beginning of the names at 12, 16 and 17. They stay apart because
// the lookup takes the whole name; a search by prefix would confuse the four.
static_assert(std::size(kRu) == kSoccerMarketTypes);

// Swedish
constexpr const char* kSv[] = {
    "Matchodds",                     // 1
    "Över/under 0.5 mål",            // 2
    "Över/under 1.5 mål",            // 3
    "Över/under 2.5 mål",            // 4
    "Över/under 3.5 mål",            // 5
    "Över/under 4.5 mål",            // 6
    "Över/under 5.5 mål",            // 7
    "Över/under 6.5 mål",            // 8
    "Över/under 7.5 mål",            // 9
    "Över/under 8.5 mål",            // 10
    "Rätt resultat",                 // 11
    "Oavgjort (Inget spel)",         // 12
    "Nästa mål",                     // 13
    "Antal mål",                     // 14
    "Båda lagen gör mål",            // 15
    "Rätt resultat 2 (bortaseger)",  // 16
    "Rätt resultat 2 (hemmaseger)",  // 17
    "Mål i 1:a halvlek 0.5",         // 18
    "Mål i 1:a halvlek 1.5",         // 19
    "Halvtid",                       // 20
    "Halvtidsresultat",              // 21
    "Halvtid/fulltid",               // 22
    "Asiatiskt handikapp",           // 23
};
// "Antal mål" at 14 is the Danish name as well, at the same position, so the two tables agree on
// its rank.
static_assert(std::size(kSv) == kSoccerMarketTypes);

}  // namespace

// A constexpr object at namespace scope is private to its source file unless declared extern; the
// keyword lets other files link to these, while the arrays behind them stay hidden. The checks
// above give all the arrays one size and so one type, which means that pairing a language text
// with the wrong table would still compile.
extern constexpr pelkSoccerNames kSoccerNamesEn{"En", kEn};
extern constexpr pelkSoccerNames kSoccerNamesBg{"Bg", kBg};
extern constexpr pelkSoccerNames kSoccerNamesDa{"Da", kDa};
extern constexpr pelkSoccerNames kSoccerNamesDe{"De", kDe};
extern constexpr pelkSoccerNames kSoccerNamesEl{"El", kEl};
extern constexpr pelkSoccerNames kSoccerNamesEs{"Es", kEs};
extern constexpr pelkSoccerNames kSoccerNamesIt{"It", kIt};
extern constexpr pelkSoccerNames kSoccerNamesPt{"Pt", kPt};
extern constexpr pelkSoccerNames kSoccerNamesRu{"Ru", kRu};
extern constexpr pelkSoccerNames kSoccerNamesSv{"Sv", kSv};

// A new language needs its table, its object above, an entry here and a higher count. Too many
// entries for the count fail to compile, but too few compile and leave null pointers at the end,
// which a loop that follows each entry would run into.
extern constexpr std::array<const pelkSoccerNames*, 10> kSoccerLanguages{
    &kSoccerNamesEn, &kSoccerNamesBg, &kSoccerNamesDa, &kSoccerNamesDe, &kSoccerNamesEl,
    &kSoccerNamesEs, &kSoccerNamesIt, &kSoccerNamesPt, &kSoccerNamesRu, &kSoccerNamesSv,
};

// Adds to what the map already holds and does not clear it, so several languages can share one
// map. Where a key is already present the later call wins, and storing the same language twice
// changes nothing. Equal ranks across languages are expected: "match odds" and "wettquoten" both
// get 1.
void StoreSoccerNames(pelkSoccerSortMap& map, const pelkSoccerNames& language)
{
    // Counting starts at 1 because SoccerMarketRank takes 0 and below as no rank.
    int rank = 1;
    // The array order alone decides the rank, so inserting a name renumbers all that follow. The
    // old value of the counter is stored before it advances: the first name gets 1 and the
    // twenty-third gets 23.
    for (const char* name : language.names)
        map.insert_or_assign(ToLower(name), rank++);
}

// Matches the whole name without regard to the case ToLower folds, and trims nothing. With the
// English names stored, "OVER/UNDER 2.5 GOALS" becomes "over/under 2.5 goals" and gives 4, while
// "Match Odds" with a blank after it finds no key and gives kSoccerUnranked.
int SoccerMarketRank(const pelkSoccerSortMap& map, const std::string& name)
{
    // The name must go through the same ToLower that StoreSoccerNames applies to its keys;
    // changing the folding on one side only would make names with capitals miss. Using find also
    // leaves the map unchanged when a name is unknown.
    const auto found = map.find(ToLower(name));
    // StoreSoccerNames writes no rank below 1, so the second test matters only for entries put
    // into the map in another way. Such an entry counts as unknown and does not sort ahead of rank
    // 1.
    if (found == map.end() || found->second <= 0)
        return kSoccerUnranked;
    return found->second;
}
