/*
 * Turns grid values into XML field records, appended to a caller's string or returned as a new
 * one. The returning forms make text of the value first and end in appendField, so a record's
 * markup comes from openField and closeField alone. Decimal values go through appendGridDecimal,
 * which picks the formatting by size.
 */
#include "views/market_grid_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/money.h"

// Index i here and in amountFieldNames is the same slot, and the runner writer uses it as the bit
// number of its due masks, so both tables must keep one order.
const std::array<const char*, 10> priceFieldNames = {
    "gridRunnerBackPrice5_", "gridRunnerBackPrice4_", "gridRunnerBackPrice3_",
    "gridRunnerBackPrice2_", "gridRunnerBackPrice1_", "gridRunnerLayPrice1_",
    "gridRunnerLayPrice2_",  "gridRunnerLayPrice3_",  "gridRunnerLayPrice4_",
    "gridRunnerLayPrice5_"};

const std::array<const char*, 10> amountFieldNames = {
    "gridRunnerBackMoney5_", "gridRunnerBackMoney4_", "gridRunnerBackMoney3_",
    "gridRunnerBackMoney2_", "gridRunnerBackMoney1_", "gridRunnerLayMoney1_",
    "gridRunnerLayMoney2_",  "gridRunnerLayMoney3_",  "gridRunnerLayMoney4_",
    "gridRunnerLayMoney5_"};

void openField(std::string& out, const char* name, const std::string& suffix)
{
    out += "<fields><name>";
    out += name;
    out += suffix;
    out += "</name><value>";
}

void closeField(std::string& out) { out += "</value></fields>"; }

void appendField(std::string& out, const char* name, const std::string& suffix,
                 std::string_view text)
{
    openField(out, name, suffix);
    out += text;
    closeField(out);
}

std::string makeField(const std::string& name, const std::string& suffix, const std::string& text)
{
    std::string out;
    appendField(out, name.c_str(), suffix, text);
    return out;
}

std::string makeField(const std::string& name, const std::string& suffix, double value)
{
    // The largest double prints 309 digits before the point; with sign, point, six decimals and
    // terminator that is 318 characters, so nothing is cut.
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return makeField(name, suffix, std::string(text));
}

std::string makeField(const std::string& name, const std::string& suffix, int value)
{
    return makeField(name, suffix, std::to_string(value));
}

std::string makeField(const std::string& name, const std::string& suffix, long value)
{
    return makeField(name, suffix, std::to_string(value));
}

std::string makeMoneyField(const std::string& name, const std::string& suffix, double amount,
                           const std::string& currency, int width, bool commas, bool decimals)
{
    return makeField(name, suffix, AsMoney(amount, currency, width, commas, decimals));
}

std::string gridDecimal(double value, bool keepZeros)
{
    std::string text;
    appendGridDecimal(text, value, keepZeros);
    return text;
}

void appendGridDecimal(std::string& out, double value, bool keepZeros)
{
    // NaN and the infinities fail the first test and go on to AppendDecimal. In this branch
    // keepZeros has no effect: 1e15 gives 1000000000000000 either way.
    if (std::isfinite(value) && std::fabs(value) >= 1e15) {
        // Far beyond any price: whole, rounded as "%.0f" rounds.
        char text[400];
        // to_chars writes no terminator, so the text ends at written.ptr. A sign and 309 digits
        // are the most it can need here.
        const auto written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0);
        out.append(text, written.ptr);
        return;
    }
    // Below that, the cents rule is AsDecimal's with a blank zero.
    AppendDecimal(out, value, keepZeros, -1, true);
}

std::string makeDecimalField(const std::string& name, const std::string& suffix, double value,
                             bool keepZeros)
{
    return makeField(name, suffix, gridDecimal(value, keepZeros));
}
