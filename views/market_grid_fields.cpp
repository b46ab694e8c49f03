#include "views/market_grid_fields.h"

#include <cmath>
#include <cstdio>

#include "foundation/money.h"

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

void appendField(std::string& out, const char* name, const std::string& suffix,
                 const std::string& text)
{
    out += "<fields><name>";
    out += name;
    out += suffix;
    out += "</name><value>";
    out += text;
    out += "</value></fields>";
}

std::string makeField(const std::string& name, const std::string& suffix, const std::string& text)
{
    std::string out;
    appendField(out, name.c_str(), suffix, text);
    return out;
}

std::string makeField(const std::string& name, const std::string& suffix, double value)
{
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
    if (value == 0 || !std::isfinite(value))
        return " ";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e15) {  // far beyond any price: whole, never overflowing
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    const auto hundredths = static_cast<unsigned long long>(std::floor(100 * magnitude + 0.5));
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(hundredths / 100);
    unsigned cents = static_cast<unsigned>(hundredths % 100);
    if (keepZeros) {
        text += cents < 10 ? ".0" : ".";
        text += std::to_string(cents);
        return text;
    }
    if (cents == 0)
        return text;
    if (cents % 10 == 0) {
        text += ".";
        text += std::to_string(cents / 10);
    } else {
        text += cents < 10 ? ".0" : ".";
        text += std::to_string(cents);
    }
    return text;
}

std::string makeDecimalField(const std::string& name, const std::string& suffix, double value,
                             bool keepZeros)
{
    return makeField(name, suffix, gridDecimal(value, keepZeros));
}
