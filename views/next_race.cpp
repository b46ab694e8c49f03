// OVApp::getNextHorseRace: the market information of the next horse race
// the user's filters allow.
#include <cstdint>
#include <memory>
#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"

std::string OVApp::getNextHorseRace()
{
    int64_t marketId = 0;
    int64_t exchangeId = 0;
    if (!pelkBetfairNg::instance()->nextHorseRace(marketId, exchangeId))
        return "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Race not found</ErrorText>"
               + getLoginStatusXml() + "</OVR>";
    // No race found leaves both 0: "Could not create market(0,0)".
    return getMarketInfo(AsString(static_cast<long>(marketId)),
                         AsString(static_cast<long>(exchangeId)), false);
}
