// Market search by text, on both exchanges.
#include <memory>
#include <string>

#include "views/market_views.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/text.h"
#include "foundation/xml_text.h"

std::string ovviews::searchAllMarkets(std::string text)
{
    text = ToUpper(text);
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    int result = 0;
    int errorCode = 0;
    std::string errorText;
    const std::string first = client->searchEvents(1, text, result, errorCode, errorText);
    if (result != 0) {
        std::string reply = "<OVR><ErrorCode>" + AsString(result) + "</ErrorCode><ErrorText>";
        appendXMLText(reply, errorText.empty() ? "An unknown error occurred." : errorText);
        reply += "</ErrorText></OVR>";
        return reply;
    }
    // The second exchange's answer goes in whatever its code.
    const std::string second = client->searchEvents(2, text, result, errorCode, errorText);
    return "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>" + first + second + "</OVR>";
}
