// The rules text of a market after a catalogue load.
#include <algorithm>
#include <string>

#include "views/market_info.h"
#include "foundation/escaping.h"
#include "market/market.h"

void cleanMarketDescription(pelkMarket& market)
{
    std::string text = market.mMarketDescription.peek();
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    std::replace(text.begin(), text.end(), '\x1d', '"');
    market.set_mMarketDescription(CGIEscape(text));
}
