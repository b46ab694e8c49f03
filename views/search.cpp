// Market search by text, on both exchanges.
#include <memory>
#include <string>

#include "views/market_views.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"

// Asks exchange 1, then exchange 2, with the same upper-cased text and joins the two answers in
// that order. A nonzero result from the first ends the search with that code, before the second is
// asked.
std::string ovviews::searchAllMarkets(std::string text)
{
    text = ToUpper(text);
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int result = 0;
    int errorCode = 0;
    std::string errorText;
    const std::string first = client->searchEvents(1, text, result, errorCode, errorText);
    if (result != 0) {
        return ovReply(result,
                       AsXMLText(errorText.empty() ? "An unknown error occurred." : errorText));
    }
    // The second exchange's answer goes in whatever its code.
    const std::string second = client->searchEvents(2, text, result, errorCode, errorText);
    // The code is a fixed 0, so a failure of the second search does not hide the first one's
    // markets.
    return ovReply(0, {}, first + second);
}
