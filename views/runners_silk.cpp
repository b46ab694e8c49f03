// One runner's race card: silks, trainer, jockey, form, draw, breeding,
// forecast price and silk address.
#include <memory>
#include <string>

#include "views/market_views.h"
#include "market/market_hold.h"
#include "views/runners.h"
#include "exchange/betfair_ng.h"
#include "foundation/id_text.h"
#include "foundation/conversions.h"
#include "foundation/escaping.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"

namespace {

void appendNumber(std::string& out, const char* name, int value)
{
    appendXMLElement(out, name, AsString(value));
}

// Wraps the three values in a parent element, so "sire" gives an element sire holding name, bred
// and yearBorn. The tag is pasted in unescaped on both sides, so callers pass a fixed, valid
// element name.
void appendBreeding(std::string& out, const char* name, const pelkRunnerBreeding& line)
{
    out += '<';
    out += name;
    out += '>';
    appendXMLCDataElement(out, "name", line.name);
    appendXMLCDataElement(out, "bred", line.bred);
    appendXMLElement(out, "yearBorn", line.yearBorn);
    out += "</";
    out += name;
    out += '>';
}

// Appends the card's elements to an already opened reply and closes nothing. It reads the runner
// in place, so the caller keeps the market held until this returns.
void appendRaceCard(std::string& out, const pelkRunners& runner, const std::string& contentCache)
{
    appendXMLElement(out, "selectionId", runner.selectionId.peek());
    appendXMLCDataElement(out, "silksText", runner.silksText.peek());
    appendXMLCDataElement(out, "trainerName", runner.trainerName.peek());
    appendXMLCDataElement(out, "ageWeight", runner.ageWeight.peek());
    appendXMLCDataElement(out, "form", runner.form.peek());
    appendNumber(out, "daysSince", runner.daysSince.peek());
    appendNumber(out, "jockeyClaim", runner.jockeyClaim.peek());
    appendXMLCDataElement(out, "wearing", runner.wearing.peek());
    appendNumber(out, "saddleCloth", runner.saddleCloth.peek());
    appendNumber(out, "stallDraw", runner.stallDraw.peek());
    appendXMLCDataElement(out, "ownerName", runner.ownerName.peek());
    appendXMLCDataElement(out, "jockeyName", runner.jockeyName.peek());
    appendXMLCDataElement(out, "colour", runner.colour.peek());
    appendXMLElement(out, "sex", runner.sex.peek());
    // The two halves are joined as text and nothing is divided: 5 and 2 give "5/2", and a zero
    // denominator is written out like any other number.
    appendXMLElement(out, "forecastPrice",
                     AsString(runner.forecastPriceNumerator.peek()) + "/"
                         + AsString(runner.forecastPriceDenominator.peek()));
    appendXMLCDataElement(out, "officialRating", AsString(runner.officialRating.peek()));
    appendBreeding(out, "sire", runner.sire);
    appendBreeding(out, "dam", runner.dam);
    appendBreeding(out, "damSire", runner.damSire);
    // An empty silk name gives an empty element here, not the blank silk image that getSilkUrl
    // would put in its place.
    const std::string& silk = runner.silksURL.peek();
    appendXMLElement(out, "silksURL",
                     silk.empty() ? std::string() : silkFileUrl(contentCache, silk));
}

}  // namespace

std::string ovviews::getRunnerSilk(std::string marketId, std::string exchangeId,
                                   std::string selectionId)
{
    // The settings entry must be called with no market lock held, so the address is read here and
    // handed down to the card.
    const std::string contentCache = getContentCache();  // before any market lock
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    OVMarketHold market(
        client->marketFind("getRunnerSilk", AsId(marketId), AsIntId(exchangeId), false));
    if (!market)
        return ovReply(-11, "Market Not Found", loginStatusXml());

    const auto found = market->runners.find(selectionId);
    if (found == market->runners.end()) {
        market.release();
        return ovReply(-2, "Runner Not Found In Market", loginStatusXml());
    }

    std::string reply = std::string(kOVRSuccessHead) + loginStatusXml();
    appendRaceCard(reply, found->second, contentCache);
    reply += "</OVR>";
    // The found entry points into the market's own runners, so the hold may end only once the card
    // has been copied into the reply.
    market.release();
    // Works on the finished text: a CDATA section whose whole text is null contains "[null]" and
    // becomes empty, while "[nullify]" stays as it is.
    replaceString("[null]", "[]", reply);
    return reply;
}
