/*
 * Turns the market's signed seconds to the off into XML: the sign picks countDownInd, the
 * magnitude gives the clock figures.
 */
#include "views/countdown.h"

#include <cstdlib>

#include "views/view_services.h"
#include "foundation/money.h"
#include "market/market.h"

void appendCountdown(std::string& out, pelkMarket& market, time_t now, bool inPlay)
{
    const long long secs = market.secondsToOff(now);
    const bool started = inPlay && market.inPlaySince != 0;
    out += started ? "<marketStarted>true</marketStarted>" : "<marketStarted>false</marketStarted>";
    out += secs > 0 ? "<countDownInd>true</countDownInd>" : "<countDownInd>false</countDownInd>";
    OVViewServices::installed().playSounds(&market, static_cast<long>(secs));
    // The sign is already spent, so the figures count up once the off is past: -3725 gives 1, 2
    // and 5.
    const long long s = std::llabs(secs);
    out += "<hour>";
    AppendInteger(out, s / 3600);
    out += "</hour><minute>";
    AppendInteger(out, s % 3600 / 60);
    out += "</minute><seconds>";
    AppendInteger(out, s % 60);
    out += "</seconds>";
}
