#pragma once
// The field records of the market grid: one runner value per
// "<fields><name>NAME+ID</name><value>VALUE</value></fields>". Values are
// written as given: money texts carry their own CDATA, prices and numbers
// need no escaping; a text from outside must be escaped by the caller.
#include <array>
#include <string>
#include <string_view>

// Slot 0..4: the back prices, fifth best first; 5..9: the lay prices, best first.
extern const std::array<const char*, 10> priceFieldNames;
extern const std::array<const char*, 10> amountFieldNames;

std::string makeField(const std::string& name, const std::string& suffix, const std::string& text);
std::string makeField(const std::string& name, const std::string& suffix, double value);  // "%f"
std::string makeField(const std::string& name, const std::string& suffix, int value);
std::string makeField(const std::string& name, const std::string& suffix, long value);
// The value is AsMoney(amount, currency, width, commas, decimals).
std::string makeMoneyField(const std::string& name, const std::string& suffix, double amount,
                           const std::string& currency, int width, bool commas, bool decimals);
// A price: " " for 0; else rounded half up to cents, trailing zeros of the
// cents dropped unless keepZeros (1.5, 1.05, 2, 1000; 2.00 with keepZeros).
std::string makeDecimalField(const std::string& name, const std::string& suffix, double value,
                             bool keepZeros);
// The value text of makeDecimalField.
std::string gridDecimal(double value, bool keepZeros);
// gridDecimal's text appended to `out`.
void appendGridDecimal(std::string& out, double value, bool keepZeros);

// Appends the record to `out` (the grid's own writer; no temporary text).
void appendField(std::string& out, const char* name, const std::string& suffix,
                 std::string_view text);
// The record in two halves, for a value written straight into `out`
// between them.
void openField(std::string& out, const char* name, const std::string& suffix);
void closeField(std::string& out);
