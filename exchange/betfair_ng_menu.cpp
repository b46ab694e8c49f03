// The navigation menu: the exchange's navigation file read into one
// document, its entries indexed by key, the list of sports with the three
// pseudo-sports, and the greyhound card completed from the catalogue.
//
// A rebuild fetches and walks the file without the menu lock, into maps only
// it sees, then swaps them in under the lock; the greyhound catalogue request
// runs under the lock, so readers wait for it. A file that yields no sport
// never replaces a menu.
#include <algorithm>
#include <cstring>

#include "exchange/betfair_ng.h"
#include "exchange/ng_clock.h"
#include "exchange/timeout_cap.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/trace.h"
#include "market/lock_hold.h"
#include "market/member_name.h"
#include "net/http_request.h"

namespace {

constexpr const char* kMenuPath = "/exchange/betting/rest/v1/";
constexpr const char* kMenuFile = "/navigation/menu.json";
constexpr const char* kGreyhoundProjection = R"("MARKET_START_TIME","EVENT")";

// The pseudo-sports, each inserted after the sport it belongs to.
struct PseudoSport {
    const char* after;
    const char* json;
};
constexpr PseudoSport kPseudoSports[] = {
    {"1", R"({"id":"14","name":"Soccer Fixtures","type":"EVENT_TYPE"})"},
    {"7", R"({"id":"13","name":"Horse Racing - Todays Card","type":"EVENT_TYPE"})"},
    {"4339", R"({"id":"15","name":"Greyhounds - Todays Card","type":"EVENT_TYPE"})"},
};

std::string menuKey(std::string id)
{
    std::replace(id.begin(), id.end(), '.', '_');
    return id;
}

// A catalogue market's menu key. The entry keeps the market number apart
// from its exchange, so the key is put together again: "1_4711".
std::string catalogueKey(const pelkEvent& market)
{
    const std::string number = market.getEventId();
    return market.getExchangeId() > 0 ? std::to_string(market.getExchangeId()) + "_" + number
                                      : number;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::unique_ptr<pelkEventType> pseudoSport(const char* json)
{
    pelkXMLDoc document;
    document.parseJSONFromCString(json, static_cast<long>(std::char_traits<char>::length(json)));
    auto sport = std::make_unique<pelkEventType>();
    sport->fromJSON(document.getRootNode(), true);
    return sport;
}

// The sports below the root entry, in file order, with the pseudo-sports;
// `real` counts the entries that made a sport themselves.
std::vector<std::unique_ptr<pelkEventType>> sportsOf(pelkXMLNode* root, int& real)
{
    std::vector<std::unique_ptr<pelkEventType>> sports;
    real = 0;
    for (pelkXMLNodeIterator member(root); !member.end(); member++) {
        if (memberName(member) != "children")
            continue;
        auto sport = std::make_unique<pelkEventType>();
        const bool taken = sport->fromJSON(member.second(), true);
        const std::string id = sport->getEventId();  // read whether taken or not
        if (taken) {
            ++real;
            sports.push_back(std::move(sport));
        }
        for (const PseudoSport& pseudo : kPseudoSports)
            if (id == pseudo.after)
                sports.push_back(pseudoSport(pseudo.json));
    }
    return sports;
}

// Whether a member's value is non-empty; a plain JSON value (no escapes) is
// judged without copying it.
bool hasText(pelkXMLNode* value)
{
    const pelkQuickString* stored = value->getXMLValue();
    if (value->isJSONTypeSet() && stored->length > 0
        && !std::memchr(stored->data, '\\', static_cast<size_t>(stored->length)))
        return true;
    return !value->getValue().empty();
}

// The node's direct child of that name; the not-found node when it has none.
// Names are compared whole, never read as a path.
pelkXMLNode* member(pelkXMLNode* node, std::string_view name)
{
    if (node && !name.empty())
        for (pelkXMLNodeIterator child(node); !child.end(); child++)
            if (memberName(child) == name)
                return child.second();
    return pelkXMLNode::returnNotFound();
}

}  // namespace

std::string cleanEventName(const std::string& name)
{
    const auto found = pelkBetfairNg::marketMap.find(name);
    return found == pelkBetfairNg::marketMap.end() ? name : found->second;
}

// ---- reading -------------------------------------------------------------------

std::string pelkBetfairNg::getLocale()
{
    const std::string code = locale();
    if (code.size() >= 2 && isAsciiLetter(code[0]) && isAsciiLetter(code[1]))
        return code.substr(0, 2);
    return "en";
}

int pelkBetfairNg::getAllEventTypes(int /*exchangeId*/, int& errorCode, std::string& errorText)
{
    errorCode = 0;
    errorText.clear();
    {
        const SessionState state = session();
        if (!state.loggedIn || state.sessionToken.empty())
            return kNotLoggedIn;
    }
    if (!isAlive())
        return kNotLoggedIn;
    const uint64_t started = ngClock::nowMilliseconds();
    {
        pelkLockHold hold(mMenuLock);
        const int64_t age = static_cast<int64_t>(started) - static_cast<int64_t>(mMenuTimeMs);
        if (!mEventTypes.empty() && age >= 0 && age < kMenuLife * 1000)
            return kSuccess;
    }

    // A request of its own: the file can be large and is read rarely.
    auto document = std::make_unique<pelkXMLDoc>();
    pelkHTTPRequest request;
    prepareHeader(&request, false);
    request.getSocket()->setTimeout(ngTimeoutCap::apply(kMenuTimeout));
    const bool answered =
        request.invokeRequest(mConfig.endpoint(1) + kMenuPath + getLocale() + kMenuFile,
                              pelkHTTPRequest::methodGet, document.get());
    const int status = request.getHttpStatus();
    // An error page parses too: only a good status with sports replaces the menu.
    const bool installed = answered && status < 400 && document->getRootNode()
                           && installMenu(std::move(document), started);
    if (gTrace.beginLine(5))
        gTrace << "navigation menu status " << status << " installed " << installed << " error "
               << request.errorCode << std::endl;
    return installed ? kSuccess : kNetworkError;
}

// ---- installing --------------------------------------------------------------

bool pelkBetfairNg::createMenuMap(std::unique_ptr<pelkXMLDoc> document)
{
    return installMenu(std::move(document), std::nullopt);
}

bool pelkBetfairNg::installMenu(std::unique_ptr<pelkXMLDoc> document,
                                std::optional<uint64_t> readStartedMs)
{
    if (!document)
        return false;
    MenuBuild build{std::move(document), {}, {}};
    if (!buildMenu(build))
        return false;  // the document is freed; the menu in force stays
    publishMenu(build, readStartedMs);
    return true;  // `build` holds the previous menu: freed on return, off the lock
}

bool pelkBetfairNg::buildMenu(MenuBuild& build)
{
    // About one entry per 30 bytes of the texts a parsed navigation file
    // keeps (its values, an entry's type or start time only where it
    // differs from the last one after its key, and each distinct key about
    // once): one per 128 bytes of the file.
    build.entries.reserve(static_cast<size_t>(build.document->getSourceLength() / 30));
    createMenuMap(build.entries, build.document->getRootNode(), "", "0", "");
    const auto root = build.entries.find("0");
    int real = 0;
    if (root != build.entries.end())
        build.sports = sportsOf(root->second.node, real);
    return real > 0;
}

void pelkBetfairNg::publishMenu(MenuBuild& build, std::optional<uint64_t> readStartedMs)
{
    pelkLockHold hold(mMenuLock);
    mMenuDocument.swap(build.document);
    mMenuEntries.swap(build.entries);
    mEventTypes.swap(build.sports);
    if (readStartedMs)
        mMenuTimeMs = *readStartedMs;
    fixGreyhoundsMenu();
}

void pelkBetfairNg::createMenuMap(MenuMap& entries, pelkXMLNode* node,
                                  const std::string& parentSport, const std::string& parentId,
                                  const std::string& inheritedStart)
{
    if (!node || node->notFound())
        return;
    std::string id, start = inheritedStart;
    bool named = false, typed = false, registered = false, hasParentId = false, hasStart = false;
    std::vector<pelkXMLNode*> subEntries;
    for (pelkXMLNodeIterator child(node); !child.end(); child++) {
        const std::string_view key = memberName(child);
        pelkXMLNode* value = child.second();
        if (key == "id") {
            id = menuKey(value->getValue());
        } else if (key == "name") {
            named = hasText(value);  // the walk needs to know only that there is one
        } else if (key == "type") {
            typed = hasText(value);
        } else if (key == "startTime") {
            start = value->getValue();
            hasStart = true;
        } else if (key == "parentEventId") {
            hasParentId = true;
        } else if (key == "children") {
            subEntries.push_back(value);
        }
        if (!registered && !id.empty() && named && typed) {
            registered = true;
            MenuEntry& entry = entries[id];
            entry.node = node;
            entry.sport = !parentSport.empty() ? parentSport : parentId == "0" ? id : parentId;
        }
    }
    // Added after the visit: the child list must not change under its walk.
    // Without a start time of its own the entry carries the inherited one.
    if (registered && !hasParentId)
        node->createChildNode("parentEventId", parentId);
    if (registered && !hasStart)
        node->createChildNode("startTime", inheritedStart);

    std::string sport = !parentSport.empty() ? parentSport : parentId == "0" ? id : parentId;
    if (sport == "0")
        sport.clear();
    for (pelkXMLNode* sub : subEntries)
        createMenuMap(entries, sub, sport, id, start);
}

// ---- greyhounds ----------------------------------------------------------------

void pelkBetfairNg::fixGreyhoundsMenu()
{
    pelkLockHold hold(mMenuLock);
    mGreyhoundCard->reset();
    mGreyhoundCard->sortType("sort_time");
    mGreyhoundCard->parentEventId("15");
    int result = kSuccess, errorCode = 0;
    std::string errorText;
    const std::unique_ptr<pelkEvents> catalogue =
        getMenuMarkets(1, "4339", kGreyhoundProjection, result, errorCode, errorText);
    if (result == kSuccess && catalogue)
        completeGreyhounds(*catalogue);
}

void pelkBetfairNg::completeGreyhounds(const pelkEvents& catalogue)
{
    pelkLockHold hold(mMenuLock);
    for (pelkEvent* entry : catalogue.events()) {
        if (entry->isEvent())
            continue;
        mGreyhoundCard->addEvent(entry, true);
        const auto found = mMenuEntries.find(catalogueKey(*entry));
        if (found == mMenuEntries.end())
            continue;
        pelkXMLNode* node = found->second.node;
        if (const std::string date = entry->getDate(); !date.empty()) {
            pelkXMLNode* start = member(node, "startTime");
            if (start->notFound())
                node->createChildNode("startTime", date);
            else if (start->getValue().empty())
                start->setValue(date, true);
        }
        if (const std::string venue = entry->getVenue();
            !venue.empty() && member(node, "venue")->notFound())
            node->createChildNode("venue", venue);
    }
}

// ---- readers -------------------------------------------------------------------

void pelkBetfairNg::enrichMenuNode(pelkXMLNode* node, const std::string& parentId,
                                   const std::string& inheritedStart)
{
    if (!node || node->notFound())
        return;
    pelkLockHold hold(mMenuLock);
    if (member(node, "startTime")->notFound()) {
        std::string start = inheritedStart;
        pelkXMLNode* parent = node->getParentNode();
        if (!parentId.empty() && parent)
            if (pelkXMLNode* parentStart = member(parent, "startTime"); parentStart->found())
                start = parentStart->getValue();
        if (!start.empty()) {
            node->createChildNode("startTime", start);
        } else if (const std::string id = member(node, "id")->getValue(); !id.empty()) {
            const auto found = mMenuEntries.find(id);
            if (found != mMenuEntries.end())
                if (pelkXMLNode* known = member(found->second.node, "startTime"); known->found())
                    node->createChildNode("startTime", known->getValue());
        }
    }
    if (member(node, "parentEventId")->notFound())
        node->createChildNode("parentEventId", parentId);
}

void pelkBetfairNg::lockMenu() { mMenuLock.lock("lockMenu"); }

void pelkBetfairNg::unlockMenu() { mMenuLock.unlock("unlockMenu"); }

const std::vector<std::unique_ptr<pelkEventType>>& pelkBetfairNg::eventTypes(int exchangeId) const
{
    return exchangeId == 1 ? mEventTypes : mNoEventTypes;
}

std::string pelkBetfairNg::getMenuNodeValue(pelkXMLNode* node, const std::string& name)
{
    if (!node || name.empty())
        return "";
    pelkLockHold hold(mMenuLock);
    return member(node, name)->getValue();
}

bool pelkBetfairNg::isMenuEventType(const std::string& id)
{
    pelkLockHold hold(mMenuLock);
    return std::any_of(
        mEventTypes.begin(), mEventTypes.end(),
        [&](const std::unique_ptr<pelkEventType>& sport) { return sport->getEventId() == id; });
}
