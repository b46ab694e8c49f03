// "/getEventMarketData", the event screen's combined poll, run on the
// connection's own thread: one parameter pass and one call.
#include <string>

#include "app/app.h"
#include "web/handler.h"
#include "web/parameter_check.h"

namespace {

using Kind = OVParamKind;

// These texts have no full stop.
constexpr OVParam kEventMarketData[] = {
    ovRequired("Delta", "Delta not specified", Kind::flag),
    ovRequired("LadderHedge", "LadderHedge not specified"),
    ovRequired("LadderMarketId", "LadderMarketId not specified", Kind::id),
    ovRequired("LadderTopRow", "LadderTopRow not specified", Kind::number),
    ovRequired("LadderRowCount", "LadderRowCount not specified", Kind::number),
    ovRequired("LadderExchangeId", "LadderExchangeId not specified", Kind::id),
    ovRequired("LadderSelectionId", "LadderSelectionId not specified", Kind::number),
    ovOptional("TurboMarket", Kind::id, "0"),
    ovRequired("LadderAsianLineId", "LadderAsianLineId not specified", Kind::number),
    ovRequired("MarketSummaryList", "MarketSummaryList not specified"),
    ovOptional("UniqueId"),
};

}  // namespace

// The table's order decides which 400 text a request gets when several parameters are absent:
// without Delta and LadderHedge it answers "Delta not specified". An absent TurboMarket reads as
// id 0 and an absent UniqueId as empty text, so neither causes a refusal.
bool OVHandler::getEventMarketData()
{
    return ovRunCommand(*this, OVLoginTest::full, kEventMarketData, [](const OVParamValues& v) {
        // Each name must be in the table under the matching kind, since a wrong one throws only
        // when a request arrives. LadderExchangeId goes through intId, so 2147483648 is passed on
        // as 0.
        return gApp.getEventMarketData(
            v.flag("Delta"), v.number("LadderRowCount"), v.text("LadderHedge"),
            v.number("LadderTopRow"), v.id("LadderMarketId"), v.intId("LadderExchangeId"),
            v.number("LadderSelectionId"), v.number("LadderAsianLineId"),
            v.text("MarketSummaryList"), v.id("TurboMarket"), v.text("UniqueId"));
    });
}
