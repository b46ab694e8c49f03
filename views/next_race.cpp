// ovviews::getNextHorseRace: the market information of the next horse race
// the user's filters allow.
#include <cstdint>
#include <memory>
#include <string>

#include "views/market_views.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/ovr_reply.h"

std::string ovviews::getNextHorseRace()
{
    int64_t marketId = 0;
    int64_t exchangeId = 0;
    if (!pelkBetfairNg::instance()->nextHorseRace(marketId, exchangeId))
        return ovReply(-1, "Race not found", loginStatusXml());
    // No race found leaves both 0: "Could not create market(0,0)".
    return getMarketInfo(AsString(static_cast<long>(marketId)),
                         AsString(static_cast<long>(exchangeId)), false);
}
