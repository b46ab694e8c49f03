// The append formatters against the string-building ones they replaced
// (kept here as the reference): every byte the same over edge values and a
// spread of random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/conversions.h"
#include "foundation/money.h"

namespace reference {

// The buffer holds the largest double in %.0f form, 309 digits and a sign, with room to spare. A
// failed snprintf gives an empty string.
std::string printfText(const char* format, double value)
{
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string wholeDigits(double integral)
{
    // The limit is 2^53. Below it the integer formatter is used; from there on printf writes the
    // digits, so a value too large for a long never reaches the cast. Callers pass magnitudes, not
    // negative values.
    if (integral < 9007199254740992.0)
        return AsString(static_cast<long>(integral));
    return printfText("%.0f", integral);
}

// Rounds the magnitude to hundredths, halves up, splits that into whole part and cents, and puts
// the sign back at the end. With two places, -0.125 becomes 12.5 + 0.5 = 13 hundredths and prints
// -0.13, while -0.001 rounds to 0 hundredths but keeps its sign as -0.00.
std::string AsDecimal(double value, bool twoPlaces, long wholeFrom, bool blankZero)
{
    if (value == 0.0 || !std::isfinite(value))
        return blankZero ? " " : (twoPlaces ? "0.00" : "0");
    const bool negative = value < 0.0;
    const double magnitude = std::fabs(value);
    const double hundredths = std::floor(100.0 * magnitude + 0.5);
    std::string whole;
    long cents = 0;
    // The hundredths must fit a 64-bit long. Past this limit the magnitude is about 9e16 or more,
    // where doubles have no fraction, so leaving cents at 0 loses nothing.
    if (hundredths < 9.0e18) {
        const auto n = static_cast<long>(hundredths);
        whole = AsString(n / 100);
        cents = n % 100;
    } else {
        whole = wholeDigits(std::floor(magnitude));
    }
    // Compares the unrounded magnitude, and drops the cents without rounding to a whole: with
    // wholeFrom 20, 20.75 prints 20. A wholeFrom of -1 turns this off.
    if (wholeFrom != -1 && magnitude >= static_cast<double>(wholeFrom)) {
        cents = 0;
        twoPlaces = false;
    }
    // Must be taken before the trimming below: 1.50 has cents 50, trimmed to 5, and prints 1.5,
    // while 1.05 has cents 5 and needs the zero.
    const bool leadingZero = cents < 10;
    if (!twoPlaces) {
        while (cents > 0 && cents % 10 == 0)
            cents /= 10;
    }
    std::string text;
    if (negative)
        text += '-';
    text += whole;
    if (cents > 0 || twoPlaces) {
        text += '.';
        if (leadingZero)
            text += '0';
        text += AsString(cents);
    }
    return text;
}

void groupThousands(std::string& text)
{
    const size_t firstDigit = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    // Works from the right so that an insertion does not shift the positions still to come:
    // -1234567.89 gets commas at index 5, then 2, giving -1,234,567.89. Stopping at firstDigit + 3
    // keeps a comma from landing before the first digit.
    for (size_t at = end; at > firstDigit + 3; at -= 3)
        text.insert(at - 3, 1, ',');
}

// Returns false and leaves text alone when there is nothing to print: a value that is not finite,
// zero or, without decimals, one that truncates to zero, such as 0.995. With decimals 0.001 still
// prints, as 0.00.
bool moneyNumber(double value, bool grouping, bool decimals, std::string& text)
{
    if (!std::isfinite(value))
        return false;
    if (decimals) {
        if (value == 0.0)
            return false;
        text = value > 0.0 ? AsDecimal(value, true, -1, false)
                           : "-" + AsDecimal(-value, true, -1, false);
    } else {
        const double whole = std::trunc(value);
        if (whole == 0.0)
            return false;
        text = whole < 0.0 ? "-" + wholeDigits(-whole) : wholeDigits(whole);
    }
    if (grouping)
        groupThousands(text);
    return true;
}

// Takes the minus off so that the caller can put the currency between it and the digits.
bool takeSign(std::string& text)
{
    if (text.empty() || text[0] != '-')
        return false;
    text.erase(0, 1);
    return true;
}

std::string AsMoney(double value, std::string currency, int width, bool grouping, bool decimals)
{
    // Negative widths have a short form from 1000 up: 1234.5 gives 1234, without currency or
    // commas, whatever the flags say. Infinities are kept out and end as the blank below.
    if (width < 0 && (value >= 1000.0 || value <= -1000.0) && std::isfinite(value))
        return AsDecimal(value, true, 999, false);
    std::string text;
    if (!moneyNumber(value, grouping, decimals, text))
        return " ";
    // A positive width adds the currency and zero does not. A negative one adds it only while the
    // text, sign and commas counted, is shorter than the width's magnitude: at -7, 999.00 has 6
    // characters and gets it, -999.00 has 7 and does not.
    const bool addCurrency =
        width > 0 || (width < 0 && static_cast<long>(text.size()) < -static_cast<long>(width));
    if (!addCurrency)
        return text;
    const bool negative = takeSign(text);
    return "<![CDATA[" + std::string(negative ? "-" : "") + currency + text + "]]>";
}

std::string AsHTMLMoney(double value, std::string currency, int width, bool grouping, bool decimals)
{
    std::string text;
    if (!moneyNumber(value, grouping, decimals, text))
        return " ";
    // The cast turns a negative width into a huge number, so the currency is then added; width 0
    // leaves the text bare. At width 5, 5.00 gets the currency but 10.00, already 5 characters,
    // does not.
    if (text.size() >= static_cast<unsigned int>(width))
        return text;
    const bool negative = takeSign(text);
    return std::string(negative ? "-" : "") + currency + text;
}

}  // namespace reference

namespace {

// Edge values: zeros of both signs, rounding halves (exact and not, both
// signs), the whole-number thresholds, grouping boundaries, the 2^53 and
// 9e16 (hundredths past 64 bits) steps, the extremes, NaN and infinities.
std::vector<double> edgeValues()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.001,
                                  0.004999,
                                  0.005,
                                  0.015,
                                  0.125,
                                  0.5,
                                  0.995,
                                  1.005,
                                  1.0,
                                  1.01,
                                  1.1,
                                  2.675,
                                  19.995,
                                  20.0,
                                  99.995,
                                  100.0,
                                  100.005,
                                  998.5,
                                  999.0,
                                  999.995,
                                  1000.0,
                                  1234.5,
                                  99999.99,
                                  100000.0,
                                  999999.995,
                                  1234567.891,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  9007199254740993.0,
                                  4.5e16,
                                  8.99e16,
                                  9.0e16,
                                  9.1e16,
                                  1e17,
                                  1e20,
                                  1e22,
                                  1.7976931348623157e308,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  nan,
                                  inf};
    // The count is fixed first because the loop grows the vector it reads; testing against the
    // live size would never end.
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i)
        values.push_back(-values[i]);
    return values;
}

std::vector<double> randomValues()
{
    std::mt19937_64 random(107);
    // Drawing the exponent evenly gives each power of ten from 0.0001 to 1e20 a like share;
    // drawing the value itself would leave hardly any small ones.
    std::uniform_real_distribution<double> exponent(-4, 20);
    std::uniform_int_distribution<int> cents(-200000, 200000);
    std::vector<double> values;
    for (int i = 0; i < 600; ++i) {
        values.push_back(std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1));
        values.push_back(cents(random) / 100.0);
        values.push_back(cents(random) / 1000.0);  // halves of hundredths
    }
    return values;
}

std::vector<double> allValues()
{
    std::vector<double> values = edgeValues();
    const std::vector<double> more = randomValues();
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

TEST(AppendDecimal, WritesWhatTheStringFormatterWrote)
{
    const long thresholds[] = {-1, 0, 1, 20, 100, 999};
    for (const double value : allValues())
        for (const bool twoPlaces : {false, true})
            for (const long wholeFrom : thresholds)
                for (const bool blankZero : {false, true}) {
                    const std::string expected =
                        reference::AsDecimal(value, twoPlaces, wholeFrom, blankZero);
                    // The text in front shows that the call appends and leaves what was there in
                    // place.
                    std::string appended = "<a>";
                    AppendDecimal(appended, value, twoPlaces, wholeFrom, blankZero);
                    ASSERT_EQ(appended, "<a>" + expected)
                        << value << " " << twoPlaces << " " << wholeFrom << " " << blankZero;
                    // The unqualified name is the library's own function, so the string-returning
                    // form is held to the same reference.
                    ASSERT_EQ(AsDecimal(value, twoPlaces, wholeFrom, blankZero), expected);
                }
}

TEST(AppendMoney, WritesWhatTheStringFormatterWrote)
{
    const int widths[] = {-15, -7, -1, 0, 5, 10, 15};
    const std::string currencies[] = {"", "$", "\xC2\xA3"};
    for (const double value : allValues())
        for (const std::string& currency : currencies)
            for (const int width : widths)
                for (const bool grouping : {false, true})
                    for (const bool decimals : {false, true}) {
                        const std::string expected =
                            reference::AsMoney(value, currency, width, grouping, decimals);
                        std::string appended = "<a>";
                        AppendMoney(appended, value, currency, width, grouping, decimals);
                        ASSERT_EQ(appended, "<a>" + expected)
                            << value << " '" << currency << "' " << width << " " << grouping << " "
                            << decimals;
                        ASSERT_EQ(AsMoney(value, currency, width, grouping, decimals), expected);
                        ASSERT_EQ(
                            AsHTMLMoney(value, currency, width, grouping, decimals),
                            reference::AsHTMLMoney(value, currency, width, grouping, decimals))
                            << value << " '" << currency << "' " << width;
                    }
}

}  // namespace
