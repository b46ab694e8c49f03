// Catalogue look-ups for the front end: the markets of a sport or an event,
// the free-text market search, and the event listing with its cache. Each is
// one pooled call; texts from callers go into the bodies as JSON strings.
#include "exchange/betfair_ng.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/json_string.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/lock_hold.h"

namespace {

// Turns a parent id or a search text into one listMarketCatalogue or listEvents request and gives
// the reply back as a list or as XML items. Market lists are built new for each call and belong to
// the caller, while event lists stay in a cache by parent id, guarded by mEventListLock. The menu
// entries, under their own lock, decide whether a parent id is sent as a sport or as an event.
// getEventsAsXML joins both kinds: the events first, then the markets when the parent is not a
// sport. Input refused before a request is reported through `result`, an error code of -1 and a
// text.
constexpr const char* kNoParentText =
    "Parent event Id must be specified when retrieving markets for menu.";
constexpr const char* kSearchRefusedText =
    "Search term must be at least 3 characters in length and cannot start with *";
constexpr const char* kListingProjection =
    R"("MARKET_START_TIME","MARKET_DESCRIPTION","EVENT_TYPE")";
constexpr int kMenuMarketsLimit = 1000;
constexpr int kSearchLimit = 100;
constexpr int kMinimumSearchCharacters = 3;
// A list of age 2999 is still served from the cache; at 3000 it is asked for again.
constexpr time_t kEventListLife = 3000;

bool isBlank(char c)
{
    // Compared by hand because isspace depends on the locale and is undefined for the negative
    // values that UTF-8 bytes take where char is signed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// At least 3 characters (UTF-8 sequences, not bytes) once the blanks around
// it are gone, and no leading "*".
bool isSearchable(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    // Text made only of blanks ends with first == last, and that is tested before text[first] is
    // looked at.
    if (first == last || text[first] == '*')
        return false;
    int characters = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted: "éa" is three bytes but
    // two characters, so it is refused. Blanks inside the text do count, so "a b" passes.
    for (size_t i = first; i < last; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++characters;
    return characters >= kMinimumSearchCharacters;
}

// {"filter":{"<name>":["<id>"]}
std::string idFilter(bool sport, const std::string& parentId)
{
    std::string body = sport ? R"({"filter":{"eventTypeIds":[)" : R"({"filter":{"eventIds":[)";
    appendJSONString(body, parentId);
    // Closes the array and the filter but leaves the outer object open, so that callers can add
    // members; appendLocale closes it.
    body += "]}";
    return body;
}

// Must be the last addition to a body: it starts with a comma, so a member has to stand before it,
// and it ends with the brace that closes the whole object.
void appendLocale(std::string& body, const std::string& locale)
{
    body += R"(,"locale":)";
    appendJSONString(body, locale);
    body += '}';
}

// One <sport> item per element of the reply that names a market.
std::string searchItems(pelkXMLNode* root)
{
    std::string items;
    for (pelkXMLNodeIterator element(root); !element.end(); element++) {
        pelkXMLNode* entry = element.second();
        std::string number = entry->find("//marketId")->getValue();
        if (number.empty())
            continue;
        // "1.23456" becomes "23456"; an id without a point is kept whole. Cutting two characters
        // relies on the exchange being a single digit.
        if (number.find('.') != std::string::npos)
            number.erase(0, 2);  // the exchange digit and its "."
        items += "<sport><exchange>1</exchange><market>";
        appendXMLText(items, number);
        items += "</market><parentEvent>0</parentEvent><event>0</event><menuText><![CDATA[";
        // A raw "]]>" in a market name would end the CDATA section early, so the name goes through
        // the CDATA helper and not straight into the text.
        appendXMLCDataText(items, entry->find("//marketName")->getValue());
        items += "]]></menuText></sport>";
    }
    return items;
}

}  // namespace

// The list belongs to the caller and is null whenever `result` is not kSuccess. `projection` is
// put into the body as it stands, so it must already be quoted JSON strings with commas between
// them, as kListingProjection is.
std::unique_ptr<pelkEvents> pelkBetfairNg::getMenuMarkets(int exchangeId,
                                                          const std::string& parentId,
                                                          const std::string& projection,
                                                          int& result, int& errorCode,
                                                          std::string& errorText)
{
    errorCode = 0;
    errorText.clear();
    if (parentId.empty()) {
        result = kNetworkError;
        errorCode = -1;
        errorText = kNoParentText;
        return nullptr;
    }
    bool sport = false;
    {
        pelkLockHold hold(mMenuLock);
        const auto found = mMenuEntries.find(parentId);
        // A sport is a menu entry that names itself as its sport. An id the menu does not know is
        // therefore sent as an event id.
        sport = found != mMenuEntries.end() && found->second.sport == parentId;
    }
    std::string body = idFilter(sport, parentId);
    body += R"(,"marketProjection":[)" + projection + R"(],"maxResults":)"
            + std::to_string(kMenuMarketsLimit);
    appendLocale(body, getLocale());

    Call call;
    call.operation = "listMarketCatalogue";
    call.exchangeId = exchangeId;
    call.timeoutSeconds = kCatalogueTimeout;
    std::unique_ptr<pelkEvents> markets;
    result = callExchange(
        call, body,
        [&](pelkXMLDoc& reply) {
            markets = std::make_unique<pelkEvents>();
            markets->fromJSON(reply.getRootNode(), false);
            return kSuccess;
        },
        errorCode, errorText);
    // Keeps pointer and result in step, even if the reader had already created the list when the
    // call failed.
    if (result != kSuccess)
        markets.reset();
    return markets;
}

// An empty string can mean a refused text, a failed call or a search without hits; only `result`
// tells a search without hits from the other two.
std::string pelkBetfairNg::searchEvents(int exchangeId, const std::string& text, int& result,
                                        int& errorCode, std::string& errorText)
{
    errorCode = 0;
    errorText.clear();
    if (!isSearchable(text)) {
        result = kNetworkError;
        errorCode = -1;
        errorText = kSearchRefusedText;
        return "";
    }
    // The text goes as it came, blanks and all.
    std::string body = R"({"filter":{"textQuery":)";
    appendJSONString(body, text);
    body += R"(},"maxResults":)" + std::to_string(kSearchLimit);
    appendLocale(body, getLocale());

    Call call;
    call.operation = "listMarketCatalogue";
    call.exchangeId = exchangeId;
    call.timeoutSeconds = kCatalogueTimeout;
    std::string items;
    result = callExchange(
        call, body,
        [&](pelkXMLDoc& reply) {
            items = searchItems(reply.getRootNode());
            return kSuccess;
        },
        errorCode, errorText);
    return result == kSuccess ? items : "";
}

// The list returned stays owned by the cache and must not be deleted. A later fetch for the same
// parent refills that same object, so it has to be read under mEventListLock, as getEventsAsXML
// does.
pelkEvents* pelkBetfairNg::getEvents(int exchangeId, const std::string& parentId, int& result,
                                     int& errorCode, std::string& errorText, bool /*unused*/)
{
    errorCode = 0;
    errorText.clear();
    {
        // Checked before the cache, so that a list fetched earlier is not served once the session
        // has ended.
        const SessionState state = session();
        if (!state.loggedIn || state.sessionToken.empty() || !isAlive()) {
            result = kNotLoggedIn;
            return nullptr;
        }
    }
    {
        // An empty cached list does not count as a hit: the exchange is asked again, however young
        // the list is.
        pelkLockHold hold(mEventListLock);
        const auto found = mEventLists.find(parentId);
        // A calendar set back gives a negative age: the list's age is unknown.
        if (found != mEventLists.end() && !found->second->events().empty()
            && found->second->age() >= 0 && found->second->age() < kEventListLife) {
            result = kSuccess;
            return found->second.get();
        }
    }
    // The menu lock is taken and let go before the list lock: never both.
    std::string body = idFilter(isMenuEventType(parentId), parentId);
    appendLocale(body, getLocale());

    Call call;
    call.operation = "listEvents";
    call.exchangeId = exchangeId;
    call.timeoutSeconds = kEventsTimeout;
    pelkEvents* list = nullptr;
    result = callExchange(
        call, body,
        [&](pelkXMLDoc& reply) {
            // Taken inside the reader, when the reply is there, so other threads can use the
            // cached lists while the request is under way.
            pelkLockHold hold(mEventListLock);
            std::unique_ptr<pelkEvents>& cached = mEventLists[parentId];
            // Only a parent seen for the first time gets a new object. Replacing an existing one
            // would leave pointers handed out earlier dangling.
            if (!cached) {
                cached = std::make_unique<pelkEvents>();
                cached->parentEventId(parentId);
                cached->sortType("sort_name");
            }
            cached->fromJSON(reply.getRootNode(), true);
            list = cached.get();
            return kSuccess;
        },
        errorCode, errorText);
    return result == kSuccess ? list : nullptr;
}

std::string pelkBetfairNg::getEventsAsXML(int exchangeId, const std::string& parentId, int& result,
                                          int& errorCode, std::string& errorText)
{
    pelkEvents* events = getEvents(exchangeId, parentId, result, errorCode, errorText, false);
    if (result != kSuccess || !events)
        return "";
    std::unique_ptr<pelkEvents> markets;
    // The markets' outcome goes into local variables: when only that request fails, the caller
    // still gets the events and a successful `result`.
    if (!isMenuEventType(parentId)) {
        int marketResult = kSuccess, marketCode = 0;
        std::string marketText;
        markets = getMenuMarkets(exchangeId, parentId, kListingProjection, marketResult, marketCode,
                                 marketText);
    }
    std::string items;
    {
        // asXML sorts the list and writes its scratch: the cached list is
        // touched only under its lock.
        pelkLockHold hold(mEventListLock);
        items = events->asXML(false, false);
    }
    // No lock is needed here, since this list was built for this call alone.
    if (markets)
        items += markets->asXML(false, false);
    return items;
}
