// A followed market's catalogue (listMarketCatalogue for one market) and the
// light names call of the current-orders list. getMarket is the only writer
// of a market's catalogue data; it runs on the caller's thread with no
// market lock held during the exchange call.
#include <cstdio>
#include <memory>

#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/id_text.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/json_string.h"
#include "foundation/timetext.h"
#include "market/event.h"
#include "market/market.h"

namespace {

// Loads one market's catalogue: getMarket asks the exchange about a single market, reads the reply
// into a local pelkEvent, finds the market again by number and exchange, and only then lets
// applyCatalogue copy the event into it. applyCatalogue fills the market's own fields first and
// then its runners, one applyRunner call for each selection. The market comes in locked, is
// unlocked for the request and is locked again only when kSuccess is returned. getMarketNames is a
// separate path that touches no market and only fills the caller's map.
constexpr const char* kCatalogueProjection =
    R"("EVENT","MARKET_START_TIME","MARKET_DESCRIPTION","RUNNER_DESCRIPTION","RUNNER_METADATA","EVENT_TYPE")";
constexpr int kMarketNamesLimit = 200;

// The metadata value under `key`, or null when the runner does not carry it.
const std::string* metadataOf(const pelkEventSelection& runner, const char* key)
{
    // The pointer returned points into the runner's own metadata, so it is good only while that
    // runner lives and its metadata is unchanged.
    const auto found = runner.metadata.find(key);
    return found == runner.metadata.end() ? nullptr : &found->second;
}

// An absent key and an empty value both leave the target as it was, so a reply that carries less
// than an earlier one erases nothing.
template <typename Setter>
void setIfPresent(const pelkEventSelection& runner, const char* key, Setter set)
{
    const std::string* value = metadataOf(runner, key);
    if (value && !value->empty())
        set(*value);
}

// "5 years / 140pounds"; empty when neither part is there.
std::string ageWeightOf(const pelkEventSelection& runner)
{
    std::string text;
    if (const std::string* age = metadataOf(runner, "AGE"); age && !age->empty())
        text = *age + " years";
    const std::string* weight = metadataOf(runner, "WEIGHT_VALUE");
    const std::string* units = metadataOf(runner, "WEIGHT_UNITS");
    // A weight needs both its value and its units, and the separator appears only after an age:
    // without an age the same runner reads "140pounds".
    if (weight && units) {
        if (!text.empty())
            text += " / ";
        text += *weight + *units;
    }
    return text;
}

// " +1.5", " -0.25", " +2.0", " -0": three decimals, trailing zeros cut
// while more than three characters remain and the cut keeps one decimal.
std::string handicapSuffix(double handicap)
{
    // The longest finite double prints 309 digits, and with sign, point and three decimals that
    // makes 314 characters, so 400 holds any handicap.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.3f", handicap);
    std::string text = buffer;
    // 1.5 prints as "1.500" and is cut to "1.5", where the length test stops it. -1 prints as
    // "-1.000" and reaches "-1.0", four characters long, where only the test for '.' keeps it from
    // becoming "-1.".
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    // Zero has no sign of its own in the text; "-0" sends it through the minus branch below, which
    // gives " -0" and not " +0.0".
    if (text == "0.0")
        text = "-0";
    return text[0] == '-' ? " " + text : " +" + text;
}

bool isAsianHandicap(const std::string& bettingType)
{
    return bettingType == "ASIAN_HANDICAP_DOUBLE_LINE"
           || bettingType == "ASIAN_HANDICAP_SINGLE_LINE";
}

// Fills one runner from its catalogue entry. Id, handicap and name are written on each load, while
// the metadata fields change only when the entry carries a value for them.
void applyRunner(pelkRunners& runner, const pelkEventSelection& entry, const std::string& key,
                 bool asianHandicap, bool silks)
{
    runner.selectionId.store(key);
    runner.set_handicap(entry.handicap);
    runner.set_name(entry.runnerName);
    // This must follow set_name: the suffix goes onto the name just read, giving for example "Home
    // +1.5". Added to the name of an earlier load it would pile up with each reload.
    if (asianHandicap)
        runner.name.store(runner.name.peek() + handicapSuffix(entry.handicap));

    const auto text = [&](const char* metaKey, pelkObservable<std::string>& field) {
        setIfPresent(entry, metaKey, [&](const std::string& value) { field.set(value); });
    };
    // For keys whose value may be the word "null": that text is treated like a missing value and
    // does not reach the field.
    const auto textNotNull = [&](const char* metaKey, pelkObservable<std::string>& field) {
        setIfPresent(entry, metaKey, [&](const std::string& value) {
            if (value != "null")
                field.set(value);
        });
    };
    const auto number = [&](const char* metaKey, pelkObservable<int>& field) {
        setIfPresent(entry, metaKey, [&](const std::string& value) { field.set(AsInt(value)); });
    };
    // The prefix "SIRE" reads SIRE_NAME, SIRE_YEAR_BORN and SIRE_BRED. The joined key is a
    // temporary that lives until the setIfPresent call ends, which is as long as the look-up needs
    // it.
    const auto breeding = [&](const char* prefix, pelkRunnerBreeding& line) {
        const std::string p = prefix;
        setIfPresent(entry, (p + "_NAME").c_str(), [&](const std::string& v) { line.name = v; });
        setIfPresent(entry, (p + "_YEAR_BORN").c_str(),
                     [&](const std::string& v) { line.yearBorn = v; });
        setIfPresent(entry, (p + "_BRED").c_str(), [&](const std::string& v) { line.bred = v; });
    };

    // Only the picture's file name depends on `silks`; the description in words is taken for every
    // country.
    if (silks)
        text("COLOURS_FILENAME", runner.silksURL);
    text("COLOURS_DESCRIPTION", runner.silksText);
    text("TRAINER_NAME", runner.trainerName);
    if (const std::string ageWeight = ageWeightOf(entry); !ageWeight.empty())
        runner.set_ageWeight(ageWeight);
    textNotNull("FORM", runner.form);
    text("WEARING", runner.wearing);
    text("OWNER_NAME", runner.ownerName);
    textNotNull("JOCKEY_NAME", runner.jockeyName);
    text("COLOUR_TYPE", runner.colour);
    text("SEX_TYPE", runner.sex);
    text("BRED", runner.bred);
    number("DAYS_SINCE_LAST_RUN", runner.daysSince);
    number("JOCKEY_CLAIM", runner.jockeyClaim);
    number("CLOTH_NUMBER", runner.saddleCloth);
    number("STALL_DRAW", runner.stallDraw);
    number("FORECASTPRICE_NUMERATOR", runner.forecastPriceNumerator);
    number("OFFICIAL_RATING", runner.officialRating);
    breeding("SIRE", runner.sire);
    breeding("DAM", runner.dam);
    breeding("DAMSIRE", runner.damSire);
}

// Racing markets are named "<market> <venue>"; other sports take the event's
// name and keep the market name as their type.
void applyNames(pelkMarket& market, const pelkEvent& entry)
{
    const std::string type = entry.getEventTypeId();
    const std::string marketName = entry.getEventName();
    const std::string eventName = entry.getParentEventName();
    const std::string venue = entry.getVenue();
    // A "Match Odds" market of the event "A v B" gets the type "Match Odds" and the name "A v B".
    // A market of the two racing types, or one without an event name, falls through to market name
    // plus venue, then to the market name alone. Without a market name the old name stays.
    if (type != "7" && type != "4339" && !marketName.empty() && !eventName.empty()) {
        market.setMarketType(marketName);
        market.set_mName(eventName);
    } else if (!marketName.empty() && !venue.empty()) {
        market.set_mName(marketName + " " + venue);
    } else if (!marketName.empty()) {
        market.set_mName(marketName);
    }
}

}  // namespace

// Runs with the market's lock held by getMarket. Numbers, flags and times are overwritten on each
// load, while country, rules and time zone keep their earlier value when the reply leaves them
// empty.
void pelkBetfairNg::applyCatalogue(pelkMarket& market, const pelkEvent& entry)
{
    market.catalogueLoaded = true;
    market.parentEventId = AsId(entry.getParentEventId());
    market.eventTypeId = AsInt(entry.getEventTypeId());
    market.bspMarket = entry.isBspMarket();
    market.discountAllowed = entry.isDiscountAllowed();
    market.set_mMarketBaseRate(static_cast<float>(entry.getMarketBaseRate()));
    market.set_mMarketDescriptionHasDate(entry.isRulesHasDate());
    const time_t start = AsTime_tFromRaceDate(entry.getDate());
    market.set_mMarketDisplayTime(start);
    market.set_mMarketSuspendTime(AsTime_tFromRaceDate(entry.getSuspendTime()));
    market.set_mMarketTime(start);
    market.setMarketType(entry.getMarketType());
    market.inPlaySince = 0;
    market.set_mCurrencyCode("");
    // Has to come before the runners: whether they get silks is decided from the country stored
    // here, or from an earlier load's when the reply names none.
    if (const std::string country = entry.getCountryCode(); !country.empty())
        market.set_mCountryISO3(country);
    if (const std::string rules = entry.getRules(); !rules.empty())
        market.set_mMarketDescription(rules);
    // After setMarketType above, because for sports other than racing applyNames replaces that
    // type with the market's name.
    applyNames(market, entry);
    if (const std::string zone = entry.getTimezone(); !zone.empty())
        market.set_mTimezone(zone);
    market.inPlayText = entry.isTurnInPlayEnabled() ? "true" : "false";

    const pelkEvent::Selections& selections = entry.getSelections();
    // A reply without selections still updates the market's own fields but leaves the runners and
    // their order alone.
    if (selections.empty())
        return;
    // The runner order is the first load's; a later load only adds runners.
    const bool firstOrder = market.catalogueOrder.empty();
    const bool asianHandicap = isAsianHandicap(entry.getBettingType());
    const bool silks = market.mCountryISO3.peek() != "US";
    int position = 0;
    for (const std::unique_ptr<pelkEventSelection>& selection : selections) {
        // The key is made from the selection id and a constant 0, not the handicap, so entries
        // that share a selection id share one runner.
        const std::string key = AsCombinedString(static_cast<long>(selection->selectionId), 0);
        // `firstOrder` was read before the loop on purpose: asked here, the map would no longer be
        // empty after position 0 and the order would stop at one runner.
        if (firstOrder)
            market.catalogueOrder[position] = key;
        ++position;
        // The index creates a runner that is not there yet and otherwise updates the existing one
        // in place.
        applyRunner(market.runners[key], *selection, key, asianHandicap, silks);
    }
}

// The caller must hold the market's lock. After kSuccess it holds it again; after any other result
// the lock is not held, and the market may be gone, so the pointer must not be used.
int pelkBetfairNg::getMarket(pelkMarket* market, int& errorCode, std::string& errorText)
{
    errorCode = 0;
    errorText.clear();
    if (!market)
        return kNoMarketData;
    // Copied while the lock is still held: once it is released the market can disappear, and
    // everything up to marketFind works from these copies.
    const long long number = market->marketId;
    const int exchange = market->exchangeId;
    // Who the caller's market is, to tell it from a market that took its
    // key meanwhile (an expired reference: the caller's is gone).
    const std::weak_ptr<pelkMarket> callers = market->weak_from_this();
    const std::weak_ptr<pelkMarket> none;
    // An empty weak_ptr and an expired one both give null from lock(), but only the expired one
    // still has an owner. Comparing ownership both ways with an empty pointer tells a market never
    // held by a shared_ptr from one already destroyed.
    const bool owned = callers.owner_before(none) || none.owner_before(callers);
    market->unlock("getMarket");

    std::string body = R"({ "filter": { "marketIds": [")" + exchangeMarketId(number, exchange)
                       + R"("] }, "marketProjection": [)" + kCatalogueProjection
                       + R"(], "maxResults": 1, "locale": ")" + getLocale() + R"(" })";
    Call call;
    call.operation = "listMarketCatalogue";
    call.exchangeId = exchange;
    call.timeoutSeconds = kCatalogueTimeout;
    call.marketNumber = number;
    pelkEvent entry;
    // The reply is read into the local `entry` only, so a bad or failed reply changes nothing in
    // the market.
    const int result = callExchange(
        call, body,
        [&](pelkXMLDoc& reply) {
            // The first element of the array; "[]" gives one empty element.
            pelkXMLNode* first = reply.getRootNode()->find("anon", false);
            if (!first || first->notFound())
                return kBadReply;
            if (!entry.fromJSON(first, false))
                return kBadReply;
            // An entry naming another market would write its runners into ours.
            const std::string id = entry.getEventId();
            if (!id.empty() && (id != std::to_string(number) || entry.getExchangeId() != exchange))
                return kBadReply;
            return kSuccess;
        },
        errorCode, errorText);
    if (result != kSuccess)
        return result;

    pelkMarket* found = marketFind("getMarket", number, exchange, false);
    if (!found)
        return kNoMarketData;
    // The address alone is not proof, since a new market may be allocated where the old one was.
    // If the caller's was owned, its weak reference must still lead to the object found; if it
    // never was, the address is all there is to compare.
    const bool same = found == market && (!owned || callers.lock().get() == found);
    if (!same) {
        // marketFind handed this other market over locked, and the caller will not release it
        // after a failure.
        found->unlock("getMarket");
        return kNoMarketData;
    }
    applyCatalogue(*found, entry);
    return kSuccess;
}

int pelkBetfairNg::loadCatalogueEntry(pelkMarket& market, int& errorCode, std::string& errorText)
{
    // The shared_ptr keeps the client alive until getMarket returns, even if the current client is
    // replaced during the request.
    const std::shared_ptr<pelkBetfairNg> client = current();
    if (!client) {
        errorCode = 0;
        errorText.clear();
        // Released here because getMarket, which would do it, is not reached: a failure leaves the
        // market unlocked on this path too.
        market.unlock("getMarket");
        return kNotLoggedIn;
    }
    return client->getMarket(&market, errorCode, errorText);
}

void pelkBetfairNg::getMarketNames(int exchangeId, const std::vector<std::string>& marketIds,
                                   std::map<std::string, std::string>& names)
{
    std::string body = R"({ "filter": { "marketIds": [)";
    for (size_t i = 0; i < marketIds.size(); ++i) {
        if (i)
            body += ',';
        appendJSONString(body, marketIds[i]);
    }
    body += R"(] }, "marketProjection":["EVENT"], "maxResults": )"
            + std::to_string(kMarketNamesLimit) + R"(, "locale": ")" + getLocale() + R"(" })";
    Call call;
    call.operation = "listMarketCatalogue";
    call.exchangeId = exchangeId;
    call.timeoutSeconds = kMarketNamesTimeout;
    call.checkAlive = false;
    // Read into a copy first: an unreadable reply leaves the map as it was.
    std::map<std::string, std::string> read = names;
    int errorCode = 0;
    std::string errorText;
    const int result = callExchange(
        call, body,
        [&](pelkXMLDoc& reply) {
            for (pelkXMLNodeIterator element(reply.getRootNode()); !element.end(); element++) {
                pelkXMLNode* node = element.second();
                if (!node->nodeNameEquals("anon", false))
                    continue;
                const std::string id = node->find("marketId", false)->getValue();
                if (id.empty())
                    continue;
                // Market name, a blank, then event name: "Match Odds" and "A v B" give "Match Odds
                // A v B". An id the map already held gets the new text.
                read[id] = node->find("marketName", false)->getValue() + " "
                           + node->find("event/name", false)->getValue();
            }
            return kSuccess;
        },
        errorCode, errorText);
    // The result is not passed on, so a caller sees a failure only as an unchanged map.
    if (result == kSuccess)
        names.swap(read);
}

int pelkBetfairNg::getMarkets(int, std::string, int&, std::string&) { return kSuccess; }
