// ovviews::getEventMarketInfo: every market of the opened market's event in
// ladder columns that fit the window, with the opened market's runners and
// the runner of its first ladder; marks the markets for the event poll and
// the background markets worker.
#include <memory>
#include <string>
#include <utility>

#include "views/market_views.h"
#include "views/event_market.h"
#include "views/market_info.h"
#include "market/market_hold.h"
#include "views/market_sort.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "foundation/timetext.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "foundation/ovr_reply.h"
#include "market/events.h"

namespace {

constexpr int kHidden = 2;  // eventViewState of a market whose runners the view hides
constexpr int kShown = 1;

std::string failure(const std::string& text) { return ovReply(-1, text); }

}  // namespace

std::string eventMarketsFailure(int code)
{
    switch (code) {
    case -1: return failure("You are not logged in to Betfair.");
    case -2:
        return failure("Unable to reserve resources to successfully poll Betfair API.  Recommend "
                       "you shutdown and restart the Orvello server.");
    case -3:
        return failure("API request to Betfair failed.  If the problem persists try restarting "
                       "the Orvello server.");
    case -4: return failure("Betfair returned no markets for that Event.");
    default: return failure("Betfair returned no markets for this Event.");
    }
}

namespace {

// A runner key "<selection>-<asian line>": the two parts (no "-": the
// line is empty).
std::pair<std::string, std::string> keyParts(const std::string& key)
{
    // Cut at the first dash only: "123-0" gives "123" and "0", and "123--1" gives "123" and "-1",
    // so a negative line keeps its sign.
    const size_t dash = key.find('-');
    if (dash == std::string::npos)
        return {key, ""};
    return {key.substr(0, dash), key.substr(dash + 1)};
}

// The market the view was asked for, resolved to its event.
struct Requested {
    // Shares ownership, so the market outlives the stretch between resolve and appendEventHead,
    // when this request holds no lock on it.
    std::shared_ptr<pelkMarket> market;  // taken while locked
    long long eventId = 0;
    int eventTypeId = 0;
};

// Step 1: finds or creates the market, loads its catalogue when missing
// (cleaning its rules) and reads its event. Leaves it unlocked.
std::string resolve(pelkBetfairNg& client, long long marketId, int exchangeId, Requested& requested)
{
    pelkMarket* market = client.marketFind("getEventMarketInfo", marketId, exchangeId, true);
    if (!market)
        return failure("Could not create market(" + AsString(marketId) + "," + AsString(exchangeId)
                       + ")");
    // marketFind returns the market already locked; the hold takes that lock over and drops it on
    // each return below.
    OVMarketHold hold(market);
    requested.market = market->keepAlive();
    if (!market->catalogueLoaded) {
        int errorCode = 0;
        std::string errorText;
        // The load releases our hold; on success it is ours again.
        hold.disown();
        // A failed load returns no text and leaves eventId at 0, which the caller turns into its
        // "No Event or Market Specified" reply. The hold stays disowned, so nothing is unlocked
        // twice.
        if (client.getMarket(market, errorCode, errorText) != 0)
            return "";
        hold.adopt(market);
        cleanMarketDescription(*market);
    }
    // Backdated past the 5 second test in appendMarket (60 is not under 5), so the market being
    // opened is not reported as open on another tab unless something polls it in between.
    market->lastBrowserPoll = pelkClock::now() - 60;
    requested.eventId = market->parentEventId;
    requested.eventTypeId = market->eventTypeId;
    return "";
}

// Step 8: the requested market's head elements; under its lock.
void appendEventHead(std::string& out, pelkMarket& market,
                     const bfMenuGetSportsMarketResult& result)
{
    appendXMLCDataElement(out, "gsmEventName", market.mName.peek());
    appendXMLCDataElement(out, "gsmEventTime", asMenuTime(market.mMarketTime.peek()));
    out += "<gsmLadderCount>" + AsString(result.ladderCount) + "</gsmLadderCount><gsmMarketCount>"
           + AsString(result.marketCount) + "</gsmMarketCount>";
    if (!market.catalogueOrder.empty()) {
        // The first entry of the catalogue order supplies the runner. When its key has no runner,
        // find adds nothing and the gsmLadderSelection element is left out.
        const auto runner = market.runners.find(market.catalogueOrder.begin()->second);
        if (runner != market.runners.end()) {
            const auto [selection, line] = keyParts(runner->second.selectionId.peek());
            out += "<gsmLadderSelection><marketId>" + AsString(market.marketId)
                   + "</marketId><exchangeId>" + AsString(market.exchangeId) + "</exchangeId>";
            appendXMLElement(out, "selectionId", selection);
            appendXMLElement(out, "asianLineId", line);
            appendXMLCDataElement(out, "selectionName", runner->second.name.peek());
            appendXMLCDataElement(out, "selectionSilk", runner->second.silksURL.peek());
            out += "</gsmLadderSelection>";
        }
    }
    // With this set, the event poll sends the market's live figures instead of describing it
    // first. The listing loop runs later and clears it again when the market is not selected.
    market.eventShown = true;
}

// Step 9.4: one listed market, with its runners when they are shown; the
// market (when followed) is locked.
void appendMarket(std::string& out, const bfMarket& record, pelkMarket* market, time_t now)
{
    // No window id is compared here, unlike in the event poll, so a recent poll by any window
    // counts: 4 seconds ago gives true, 5 gives false. A null market gives false.
    const bool onAnotherTab = market && now - market->lastBrowserPoll < 5;
    out += "<gsmMarket><gsmMarketId>" + AsString(static_cast<long>(record.marketId))
           + "</gsmMarketId><gsmExchangeId>" + AsString(record.exchangeId) + "</gsmExchangeId>";
    appendXMLCDataElement(out, "gsmMarketName", record.marketName);
    out += std::string("<gsmMarketState>open</gsmMarketState><gsmMarketOpenOnAnotherTab>")
           + (onAnotherTab ? "true" : "false") + "</gsmMarketOpenOnAnotherTab><gsmLadderIndex>"
           + AsString(record.ladderIndex)
           + "</gsmLadderIndex><gsmSelectionCount>2</gsmSelectionCount>";
    if (market && market->eventViewState != kHidden) {
        for (const auto& [priority, key] : market->catalogueOrder) {
            const auto runner = market->runners.find(key);
            if (runner == market->runners.end())
                continue;
            // Lowered once there is a runner to write. A market with none keeps the flag its
            // caller raised, and the event poll sends nothing for it while the flag stands.
            market->eventCatalogueToLoad = false;
            market->eventShown = true;
            const auto [selection, line] = keyParts(runner->second.selectionId.peek());
            // The line comes before the selection, the reverse of the key: market 9 with key
            // "47-0" gives "9_0_47".
            out += "<gsmRunner><gsmRunnerId>" + AsString(market->marketId) + "_";
            appendXMLText(out, line);
            out += "_";
            appendXMLText(out, selection);
            out += "</gsmRunnerId>";
            appendXMLCDataElement(out, "gsmRunnerName", runner->second.name.peek());
            out += "<gsmRunnerNumber>" + AsString(runner->second.stallDraw.peek())
                   + "</gsmRunnerNumber></gsmRunner>";
        }
    }
    out += "</gsmMarket>";
}

}  // namespace

// Market locks are held in turns: resolve lets go before the catalogue call, so no market stays
// locked while the exchange answers; the head locks its market again, then the loop holds one
// listed market at a time.
std::string ovviews::getEventMarketInfo(long long eventId, long long marketId, int exchangeId,
                                        int width, int height)
{
    const std::shared_ptr<pelkBetfairNg> client = pelkBetfairNg::instance();
    Requested requested;
    requested.eventId = eventId;
    if (eventId == 0) {
        const std::string refused = resolve(*client, marketId, exchangeId, requested);
        if (!refused.empty())
            return refused;
        // A market the cache no longer owns cannot be locked again safely.
        if (requested.eventId == 0 || !requested.market)
            return failure("No Event or Market Specified");
    }

    std::string projection =
        R"("EVENT","EVENT_TYPE","MARKET_START_TIME","MARKET_DESCRIPTION","RUNNER_DESCRIPTION")";
    if (requested.market && requested.eventTypeId == 7)
        projection += R"(,"RUNNER_METADATA")";
    int result = 0;
    int errorCode = 0;
    std::string errorText;
    std::unique_ptr<pelkEvents> entries = client->getMenuMarkets(
        exchangeId, std::to_string(requested.eventId), projection, result, errorCode, errorText);
    // Both tests are needed: a code outside -4 to -1 with no list still ends here, so sortMarkets
    // gets a list.
    if ((result >= -4 && result <= -1) || !entries)
        return eventMarketsFailure(result);
    if (!requested.market)
        return failure("No Event or Market specified");

    bfMenuGetSportsMarketResult sorted;
    sortMarkets(sorted, entries.get(), marketId, width, height);
    // The loop below still follows the pointers in sorted.orderedMarkets, so those records must
    // not belong to entries.
    entries.reset();

    std::string reply = std::string(kOVRSuccessHead) + "<gsmEventInfo><gsmEventId>"
                        + std::to_string(requested.eventId) + "</gsmEventId>";
    {
        pelkMarket& market = *requested.market;
        // This pointer does not come fresh from marketFind, so it is locked by hand before the
        // hold takes over. The block ends before the loop, which may lock the same market again.
        market.lock("getEventMarketInfo");
        OVMarketHold hold(&market);
        appendEventHead(reply, market, sorted);
    }

    const time_t now = pelkClock::now();
    std::string marketList;
    for (const bfMarket* record : sorted.orderedMarkets) {
        const long long number = record->marketId;
        pelkMarket* found =
            client->marketFind("getEventMarketInfo", number, record->exchangeId, false);
        // Only a selected market is created; others missing from the cache are listed from the
        // record alone.
        if (!found && record->selected)
            found = client->marketFind("getEventMarketInfo", number, record->exchangeId, true);
        OVMarketHold hold(found);
        if (record->selected) {
            if (found) {
                // Raised before appendMarket, which lowers it on writing a runner; the other order
                // would leave each shown market waiting for a load.
                found->eventCatalogueToLoad = true;
                found->eventViewState = kShown;
            }
        } else {
            reply += "<gsmHideSelections>true</gsmHideSelections>";
            if (found) {
                found->eventViewState = kHidden;
                // A later event poll that lists the market, with its catalogue in place, describes
                // it again before sending live figures.
                found->eventShown = false;
            }
        }
        if (!marketList.empty())
            marketList += ",";
        // Hidden markets are listed too. Ids 5 and 8 give "5,8", the comma form that the event
        // poll's walkList splits.
        marketList += AsString(static_cast<long>(record->marketId));
        appendMarket(reply, *record, found, now);
    }
    reply += "<gsmMarketList>" + marketList + "</gsmMarketList></gsmEventInfo></OVR>";
    return reply;
}
