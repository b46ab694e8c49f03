#pragma once
// Exchange ids (markets, events, bets, exchanges) read from text without
// loss. AsInt and kin read a leading number and wrap what does not fit,
// which turns market 4294971617 into market 4321; ids go through here.
#include <string_view>

// Whether `text` is a whole id: 1 to 19 decimal digits, nothing else, at
// most 9223372036854775807. `id` is set only on success.
bool ReadId(std::string_view text, long long& id);

// The id of `text`, or 0 (no such market, event or bet) when it is not one.
long long AsId(std::string_view text);

// The number after the first "." of an exchange market id ("1.4294971617"),
// or 0 when that part is not an id.
long long MarketNumberOf(std::string_view exchangeMarketId);

// An id that must fit an int (an exchange number): the id, or 0 when it
// is not one or is wider.
int AsIntId(std::string_view text);
