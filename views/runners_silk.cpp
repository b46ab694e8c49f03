// One runner's race card: silks, trainer, jockey, form, draw, breeding,
// forecast price and silk address.
#include <memory>
#include <string>

#include "app/app.h"
#include "market/market_hold.h"
#include "views/runners.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/escaping.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"

namespace {

void appendCData(std::string& out, const char* name, const std::string& text)
{
    out += '<';
    out += name;
    out += '>';
    appendXMLCData(out, text);
    out += "</";
    out += name;
    out += '>';
}

void appendNumber(std::string& out, const char* name, int value)
{
    appendXMLElement(out, name, AsString(value));
}

void appendBreeding(std::string& out, const char* name, const pelkRunnerBreeding& line)
{
    out += '<';
    out += name;
    out += '>';
    appendCData(out, "name", line.name);
    appendCData(out, "bred", line.bred);
    appendXMLElement(out, "yearBorn", line.yearBorn);
    out += "</";
    out += name;
    out += '>';
}

void appendRaceCard(std::string& out, const pelkRunners& runner, const std::string& contentCache)
{
    appendXMLElement(out, "selectionId", runner.selectionId.peek());
    appendCData(out, "silksText", runner.silksText.peek());
    appendCData(out, "trainerName", runner.trainerName.peek());
    appendCData(out, "ageWeight", runner.ageWeight.peek());
    appendCData(out, "form", runner.form.peek());
    appendNumber(out, "daysSince", runner.daysSince.peek());
    appendNumber(out, "jockeyClaim", runner.jockeyClaim.peek());
    appendCData(out, "wearing", runner.wearing.peek());
    appendNumber(out, "saddleCloth", runner.saddleCloth.peek());
    appendNumber(out, "stallDraw", runner.stallDraw.peek());
    appendCData(out, "ownerName", runner.ownerName.peek());
    appendCData(out, "jockeyName", runner.jockeyName.peek());
    appendCData(out, "colour", runner.colour.peek());
    appendXMLElement(out, "sex", runner.sex.peek());
    appendXMLElement(out, "forecastPrice",
                     AsString(runner.forecastPriceNumerator.peek()) + "/"
                         + AsString(runner.forecastPriceDenominator.peek()));
    appendCData(out, "officialRating", AsString(runner.officialRating.peek()));
    appendBreeding(out, "sire", runner.sire);
    appendBreeding(out, "dam", runner.dam);
    appendBreeding(out, "damSire", runner.damSire);
    const std::string& silk = runner.silksURL.peek();
    appendXMLElement(out, "silksURL",
                     silk.empty() ? std::string() : silkFileUrl(contentCache, silk));
}

}  // namespace

std::string OVApp::getRunnerSilk(std::string marketId, std::string exchangeId,
                                 std::string selectionId)
{
    const std::string contentCache = getContentCache();  // before any market lock
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("getRunnerSilk", AsId(marketId), AsIntId(exchangeId), false));
    if (!market)
        return "<OVR><ErrorCode>-11</ErrorCode><ErrorText>Market Not Found</ErrorText>"
               + getLoginStatusXml() + "</OVR>";

    const auto found = market->runners.find(selectionId);
    if (found == market->runners.end()) {
        market.release();
        return "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Runner Not Found In Market</ErrorText>"
               + getLoginStatusXml() + "</OVR>";
    }

    std::string reply =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>" + getLoginStatusXml();
    appendRaceCard(reply, found->second, contentCache);
    reply += "</OVR>";
    market.release();
    replaceString("[null]", "[]", reply);
    return reply;
}
