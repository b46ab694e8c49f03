/*
 * Turns text into ids strictly: ReadId decides what counts as an id, AsId maps its refusals to 0,
 * and the other readers build on AsId.
 */
#include "foundation/id_text.h"

#include <charconv>

bool ReadId(std::string_view text, long long& id)
{
    if (text.empty() || text.size() > 19)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Nineteen digits can still overflow: 9999999999999999999 passes the checks above and is
    // refused here.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    id = value;
    return true;
}

long long AsId(std::string_view text)
{
    long long id = 0;
    return ReadId(text, id) ? id : 0;
}

long long MarketNumberOf(std::string_view exchangeMarketId)
{
    const size_t dot = exchangeMarketId.find('.');
    return dot == std::string_view::npos ? 0 : AsId(exchangeMarketId.substr(dot + 1));
}

int AsIntId(std::string_view text)
{
    const long long id = AsId(text);
    // No sign gets past ReadId, so only the upper bound needs a test.
    return id <= 2147483647 ? static_cast<int>(id) : 0;
}
