#include <cmath>
#include <cstdlib>

#include "foundation/conversions.h"
#include "foundation/money.h"
#include "market/ladder_prices.h"
#include "web/trading_commands.h"

namespace ovtrading {

namespace {

constexpr const char* kPriceRange = "Price not specified or out of range.";

const char* inRange(const std::string& value, double low, double high)
{
    const double price = AsDouble(value);
    return price >= low && price <= high ? nullptr : kPriceRange;
}

const char* finite(const std::string& value, const char* refusal)
{
    return std::isfinite(AsDouble(value)) ? nullptr : refusal;
}

// Digits with at most one decimal point between digits: no sign, exponent,
// comma or other text, so what reads is what the user typed.
bool plainDecimal(const std::string& text)
{
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > from;
    };
    if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

}  // namespace

const char* priceFrom1(const std::string& value) { return inRange(value, 1, kTopPrice); }

const char* ladderPrice(const std::string& value)
{
    if (value.empty())
        return kPriceRange;
    if (!plainDecimal(value))
        return "Price is not a number: write it with digits and a decimal point only.";
    const double price = std::strtod(value.c_str(), nullptr);
    if (!(price >= kBottomPrice && price <= kTopPrice))
        return kPriceRange;
    // Both are the double nearest their decimal text, so a ladder price in
    // any spelling ("4", "4.0", "4.00") is equal, and a text merely close to
    // one ("4.0000000001") is not: that text is what goes on.
    const double tick =
        *ladderPrices::shared().getOdds(ladderPrices::shared().getIndex(price, false));
    return price == tick ? nullptr : "Price is not on the exchange's price ladder.";
}

const char* priceFrom101(const std::string& value)
{
    return inRange(value, kBottomPrice, kTopPrice);
}

const char* positiveAmount(const std::string& value)
{
    const double amount = AsDouble(value);
    if (!(amount > 0))
        return "Amount not specified or less than or equal to zero.";
    return std::isfinite(amount) ? nullptr : "Amount must be a finite number.";
}

const char* stakeAmount(const std::string& value)
{
    if (const char* refusal = positiveAmount(value))
        return refusal;
    return AsTwoPlaceDecimal(AsDouble(value)) >= 0.01 ? nullptr
                                                      : "Stake must be a finite number above 0";
}

const char* stakeSetIndex(const std::string& value)
{
    const int index = AsInt(value);
    return index >= 0 && index <= 4 ? nullptr : "StakeSetIndex not specified or out of range.";
}

const char* finitePrice(const std::string& value)
{
    return finite(value, "Price must be a finite number.");
}

const char* finiteOriginalPrice(const std::string& value)
{
    return finite(value, "OriginalPrice must be a finite number.");
}

const char* finiteNewPrice(const std::string& value)
{
    return finite(value, "NewPrice must be a finite number.");
}

}  // namespace ovtrading
