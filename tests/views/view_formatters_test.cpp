// The grid's price text and the ladder's short money, now written in
// place, against the string-building forms they replaced (kept here as
// the reference): the same bytes over edge values and a spread of random
// ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/money.h"
#include "views/ladder_rows.h"
#include "views/market_grid_fields.h"

namespace reference {

// Holds plain string-building versions of the two formatters and runs the production ones against
// them, value by value. Both tests draw on the same generated list, which mixes chosen edge values
// with random magnitudes and then mirrors them to negatives. Each formatter is checked in its
// appending form, which must leave the text already in the buffer alone, and in the form that
// returns a string.
std::string gridDecimal(double value, bool keepZeros)
{
    if (value == 0 || !std::isfinite(value))
        return " ";
    const double magnitude = std::fabs(value);
    // Below this limit the hundredths stay under about 1e17 and fit the integer used next. The
    // buffer is ample, as the largest double has 309 digits before the point.
    if (magnitude >= 1e15) {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Halves round away from zero, but on the binary value: 1.005 times 100 falls just short of
    // 100.5, so it gives 100 hundredths and not 101.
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
    // With zeros dropped, 50 hundredths become ".5", while 5 keep their leading zero as ".05".
    if (cents % 10 == 0) {
        text += ".";
        text += std::to_string(cents / 10);
    } else {
        text += cents < 10 ? ".0" : ".";
        text += std::to_string(cents);
    }
    return text;
}

std::string shortMoney(double amount)
{
    std::string text = AsMoney(amount, std::string(), 10, false, false);
    const std::string open = "<![CDATA[";
    const std::string close = "]]>";
    // The two markers take 12 characters, so 18 means six between them; anything shorter is
    // returned unabridged.
    if (text.size() < 18 || text.compare(0, open.size(), open) != 0)
        return text;
    const std::string digits = text.substr(open.size(), text.size() - open.size() - close.size());
    // The tail is cut, not rounded: 1234567 becomes 1.2M, and 123456 below becomes 123.4K.
    if (text.size() > 18)
        return open + digits.substr(0, digits.size() - 6) + "." + digits[digits.size() - 6] + "M"
               + close;
    return open + digits.substr(0, 3) + "." + digits[3] + "K" + close;
}

}  // namespace reference

namespace {

std::vector<double> values()
{
    std::vector<double> all = {0.0,
                               -0.0,
                               0.004,
                               0.005,
                               1.005,
                               1.01,
                               2.005,
                               2.675,
                               999.995,
                               99999.0,
                               100000.0,
                               123456.0,
                               999999,
                               1000000,
                               1234567,
                               9999999.99,
                               1e12,
                               1e15 - 0.5,
                               1e15,
                               1e15 + 0.5,
                               1e16 + 1,
                               1e22,
                               1.7976931348623157e308,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    std::mt19937_64 random(42);
    // Drawing the exponent evenly gives small and huge values a like share, and its range crosses
    // the 1e15 switch. The fixed seed repeats the same values on each run.
    std::uniform_real_distribution<double> exponent(-3, 17);
    for (int i = 0; i < 2000; ++i)
        all.push_back(std::pow(10.0, exponent(random)));
    // The size is taken before the loop because the loop itself grows the list.
    const size_t count = all.size();
    for (size_t i = 0; i < count; ++i)
        all.push_back(-all[i]);
    return all;
}

TEST(ViewFormatters, GridDecimalWritesWhatItWrote)
{
    for (const double value : values())
        for (const bool keepZeros : {false, true}) {
            std::string appended = "<v>";
            appendGridDecimal(appended, value, keepZeros);
            ASSERT_EQ(appended, "<v>" + reference::gridDecimal(value, keepZeros))
                << value << " " << keepZeros;
            ASSERT_EQ(gridDecimal(value, keepZeros), reference::gridDecimal(value, keepZeros));
        }
}

TEST(ViewFormatters, ShortMoneyWritesWhatItWrote)
{
    for (const double value : values()) {
        std::string appended = "<m>";
        OVLadderRowWriter::appendShortMoney(appended, value);
        ASSERT_EQ(appended, "<m>" + reference::shortMoney(value)) << value;
        ASSERT_EQ(OVLadderRowWriter::shortMoney(value), reference::shortMoney(value));
    }
}

}  // namespace
