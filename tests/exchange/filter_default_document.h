/*
 * Holds the expected text of the default market filter, which the filter tests compare exactly
 * with what the filter builds and returns.
 */
#pragma once
// The default filter document, written out rather than built: the text the
// front end reads back.
#include <string>

// The literals join into one line with no blanks between the elements, so order and spelling both
// count. Of the 18 flags only the last, includeAllHorseRacing, is false. A flag added to the
// filter's table needs its element here, at the same place.
inline const std::string kDefaultFilterDocument =
    "<filters>"
    "<includeAusExchange>true</includeAusExchange>"
    "<includeUKExchange>true</includeUKExchange>"
    "<nextHorseRaceIncludeAus>true</nextHorseRaceIncludeAus>"
    "<nextHorseRaceIncludeUK>true</nextHorseRaceIncludeUK>"
    "<includeUKHorseRacing>true</includeUKHorseRacing>"
    "<includeIREHorseRacing>true</includeIREHorseRacing>"
    "<includeFRAHorseRacing>true</includeFRAHorseRacing>"
    "<includeGERHorseRacing>true</includeGERHorseRacing>"
    "<includeITAHorseRacing>true</includeITAHorseRacing>"
    "<includeUAEHorseRacing>true</includeUAEHorseRacing>"
    "<includeTURHorseRacing>true</includeTURHorseRacing>"
    "<includeSGHorseRacing>true</includeSGHorseRacing>"
    "<includeSWEHorseRacing>true</includeSWEHorseRacing>"
    "<includeUSHorseRacing>true</includeUSHorseRacing>"
    "<includeAUSHorseRacing>true</includeAUSHorseRacing>"
    "<includeNZLHorseRacing>true</includeNZLHorseRacing>"
    "<includeRSAHorseRacing>true</includeRSAHorseRacing>"
    "<includeAllHorseRacing>false</includeAllHorseRacing>"
    "</filters>";
