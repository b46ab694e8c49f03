// The runner list of a market: silk or sport icon, cloth number and name
// per runner, in display order.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "views/market_views.h"
#include "market/market_hold.h"
#include "views/runners.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"

namespace {

// Event types with an icon of their own under graphics/sportsicons/ (every
// type of 6 or less has one too); the others show 0.png.
constexpr std::array<int, 23> kIconEventTypes = {
    8,    10,   14,    15,     1477,   3503,   4339,   6231,   6422,    6423,    7511,    7522,
    7523, 7524, 61420, 451485, 468328, 998917, 998919, 998920, 2378961, 5412697, 26420387};

bool isRacingCard(int eventTypeId) { return eventTypeId == 7 || eventTypeId == 13; }

std::string sportIcon(int eventTypeId)
{
    const bool own = eventTypeId <= 6
                     || std::find(kIconEventTypes.begin(), kIconEventTypes.end(), eventTypeId)
                            != kIconEventTypes.end();
    return "graphics/sportsicons/" + (own ? AsString(eventTypeId) : std::string("0")) + ".png";
}

void appendRunner(std::string& out, pelkRunners& runner, int eventTypeId,
                  const std::string& contentCache)
{
    out += "<runners>";
    appendXMLElement(out, "runnerId", runner.get_selectionId());
    out += "<runnerSilk>";
    if (isRacingCard(eventTypeId))
        appendXMLText(out, getSilkUrl(contentCache, runner.get_silksURL()));
    else
        out += sportIcon(eventTypeId);
    out += "</runnerSilk><runnerNumber>";
    if (runner.saddleCloth.peek() < 100)
        out += AsString(runner.get_saddleCloth());
    out += "</runnerNumber>";
    appendXMLElement(out, "runnerName", cleanName(runner.name.peek()));
    out += "</runners>";
}

}  // namespace

std::string ovviews::getMarketRunners(std::string marketId, std::string exchangeId)
{
    // Read before any market lock: the settings store has locks of its own.
    const std::string contentCache = getContentCache();
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("getMarketRunners", AsId(marketId), AsIntId(exchangeId), true));
    if (!market)
        return ovReply(-2, "Error Retrieving Market from Market Array", loginStatusXml());

    const int loaded = market->getMarket();
    if (loaded != 0) {
        market.disown();  // the failed load released it
        return ovReply(loaded, {}, loginStatusXml());
    }

    // Prices are polled without the lock; the reference keeps the market
    // while nobody holds it. A market the cache let go of has none to give:
    // only our hold keeps it from being reaped, so it keeps its prices.
    pelkMarket* const raw = market.get();
    if (const std::shared_ptr<pelkMarket> keep = raw->keepAlive()) {
        market.release();
        raw->getPrices();
        raw->lock("getMarketRunners");
        market.adopt(raw);
    }

    const std::string login = loginStatusXml();
    if (market->runners.empty())
        return ovReply(0, "There are no runners", login);

    const int eventTypeId = market->eventTypeId;
    std::string reply = std::string(kOVRSuccessHead) + login;
    fillDisplayOrder(*market.get());
    for (const auto& [index, key] : market->displayOrder)
        appendRunner(reply, market->runners[key], eventTypeId, contentCache);
    reply += isRacingCard(eventTypeId) ? "<showVideoOption>YES</showVideoOption>"
                                       : "<showVideoOption>NO</showVideoOption>";
    reply += "</OVR>";
    return reply;
}

void fillDisplayOrder(pelkMarket& market)
{
    if (!market.displayOrder.empty())
        return;
    if (!market.catalogueOrder.empty()) {
        market.displayOrder = market.catalogueOrder;
        return;
    }
    int index = 0;
    for (const auto& [key, runner] : market.runners)
        market.displayOrder[index++] = key;
}
