#include "views/countdown.h"

#include <cstdlib>

#include "views/view_services.h"
#include "market/market.h"

void appendCountdown(std::string& out, pelkMarket& market, time_t now, bool inPlay)
{
    const long long secs = market.secondsToOff(now);
    const bool started = inPlay && market.inPlaySince != 0;
    out += std::string("<marketStarted>") + (started ? "true" : "false")
           + "</marketStarted><countDownInd>" + (secs > 0 ? "true" : "false") + "</countDownInd>";
    OVViewServices::installed().playSounds(&market, static_cast<long>(secs));
    const long long s = std::llabs(secs);
    out += "<hour>" + std::to_string(s / 3600) + "</hour><minute>" + std::to_string(s % 3600 / 60)
           + "</minute><seconds>" + std::to_string(s % 60) + "</seconds>";
}
