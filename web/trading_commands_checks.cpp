#include <cmath>

#include "foundation/conversions.h"
#include "web/trading_commands.h"

namespace ovtrading {

namespace {

const char* inRange(const std::string& value, double low, double high)
{
    const double price = AsDouble(value);
    return price >= low && price <= high ? nullptr : "Price not specified or out of range.";
}

const char* finite(const std::string& value, const char* refusal)
{
    return std::isfinite(AsDouble(value)) ? nullptr : refusal;
}

}  // namespace

const char* priceFrom1(const std::string& value) { return inRange(value, 1, 1000); }

const char* priceFrom101(const std::string& value) { return inRange(value, 1.01, 1000); }

const char* positiveAmount(const std::string& value)
{
    const double amount = AsDouble(value);
    if (!(amount > 0))
        return "Amount not specified or less than or equal to zero.";
    return std::isfinite(amount) ? nullptr : "Amount must be a finite number.";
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
