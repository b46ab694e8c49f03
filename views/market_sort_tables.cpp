// The market name tables of the event view's order. UTF-8; the texts are
// the exchange's own, byte for byte (one total-goals name ends with a blank,
// and one name stands twice).
#include "views/market_sort.h"

const std::array<std::string_view, 13> orderBy = {
    "Match Odds",        "Коефициент",   "Kampodds",       "Wettquoten", "12Χ Τελ.Αποτέλεσμα",
    "Cuotas de partido", "Esito Finale", "Probabilidades", "Ставки",     "Matchodds",
    "To Be Placed",      "Forecast",     "Reverse FC",
};

const std::array<std::string_view, 10> csOrderBy = {
    "Correct Score",  "Точен резултат",   "Ciffertips",      "Endstand",  "Ακριβές Σκορ",
    "Marcador final", "Risultato Esatto", "Resultado exato", "Результат", "Rätt resultat",
};

const std::array<std::string_view, 10> tgOrderBy = {
    "Total Goals",   "Голове - общо", "Antal mål",      "Summe der Tore", "Σύνολο Γκολ ",
    "Goles totales", "Goal Totali",   "Total de golos", "Всего голов",    "Antal mål",
};

const std::array<std::string_view, 8> overUnderPhrases = {
    "Over/Under",        // English
    "Над/Под",           // Bulgarian
    "Mehr/Weniger als",  // German
    "Más/Menos de",      // Spanish
    "Più/meno",          // Italian
    "Mais/Menos de",     // Portuguese
    "Б/М",               // Russian
    "Över/under",        // Swedish
};
