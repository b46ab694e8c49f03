#pragma once
// The value checks the trading commands share. Each returns nullptr when
// the value passes, else its 400 text. Written so that a number that reads
// as NaN fails every range, and one that reads as infinite never passes as
// a price or an amount.
#include <string>

namespace ovtrading {

const char* priceFrom1(const std::string& value);    // 1 to 1000
const char* priceFrom101(const std::string& value);  // 1.01 to 1000
// Wholly a plain decimal number (no sign, exponent or comma) that is one of
// the exchange's ladder prices.
const char* ladderPrice(const std::string& value);
const char* positiveAmount(const std::string& value);  // above 0 and finite
// A stake as sent: a positive amount that keeps at least 0.01 in two
// decimals (0.004 would go as a stake of 0).
const char* stakeAmount(const std::string& value);
const char* stakeSetIndex(const std::string& value);  // AsInt 0 to 4
// Prices without a range: any finite number (an empty text reads as 0).
const char* finitePrice(const std::string& value);
const char* finiteOriginalPrice(const std::string& value);
const char* finiteNewPrice(const std::string& value);

}  // namespace ovtrading
