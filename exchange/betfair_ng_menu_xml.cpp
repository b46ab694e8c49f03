// The navigation pane's items: the entries below a menu id, chosen by the
// kind of entry, filtered by the user's exchange and racing-country filters,
// ordered by one of five modes and written as <sport> items; the soccer
// fixtures of the day. Everything here runs under the menu lock.
#include <algorithm>
#include <ctime>
#include <numeric>

#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/doc/doc_document.h"
#include "foundation/doc/doc_iterator.h"
#include "foundation/json_string.h"
#include "foundation/text.h"
#include "foundation/timetext.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/lock_hold.h"
#include "market/member_name.h"

namespace {

// A fixture list younger than this is served again without a request, provided it also holds more
// than kFixturesKept entries and renders to some text.
constexpr time_t kFixturesLife = 600;
constexpr size_t kFixturesKept = 3;  // a list of this many or fewer is asked again
constexpr size_t kCaptionVenueCharacters = 10;

bool isRacing(const std::string& sport) { return sport == "7" || sport == "4339"; }

bool isRaceOrMarket(const std::string& type) { return type == "RACE" || type == "MARKET"; }

// The first `count` characters of a UTF-8 text: a cut inside a character
// would leave the reply malformed for the browser.
std::string firstCharacters(const std::string& text, size_t count)
{
    // Continuation bytes (10xxxxxx) fail the first test and are not counted, so the cut falls just
    // before the lead byte of the first character too many. With a count of 10, "Wolverhampton" is
    // cut at index 10 and gives "Wolverhamp".
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count)
            return text.substr(0, i);
    return text;
}

// The length of the well-formed UTF-8 sequence at `at` when XML can carry
// it; else minus the bytes to replace: one for a stray or overlong byte or
// one of an encoded surrogate, three for U+FFFE or U+FFFF.
int xmlCharacterLength(std::string_view text, size_t at)
{
    // Past the end this reads 0, which is no continuation byte, so a sequence truncated by the end
    // of the text fails the checks below without bounds tests of their own.
    const auto byte = [&](size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(at);
    // `count` is the length of the whole sequence, lead byte included: continued(at + 1, 3) checks
    // the bytes at + 1 and at + 2.
    const auto continued = [&](size_t from, size_t count) {
        for (size_t i = from; i < at + count; ++i)
            if ((byte(i) & 0xC0) != 0x80)
                return false;
        return true;
    };
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF (a continuation byte without a lead) and 0xC0 or 0xC1 (which could encode
    // nothing but overlong ASCII) match no range and reach the last return.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continued(at + 1, 2) ? 2 : -1;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(at + 1);
        // After 0xE0 a second byte below 0xA0 is overlong; after 0xED one above 0x9F is a
        // surrogate. Just the lead is given up here, and the bytes behind it are then judged as
        // strays, so ED A0 80 becomes three replacement characters.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)
            || !continued(at + 1, 3))
            return -1;
        // EF BF BE and EF BF BF are U+FFFE and U+FFFF: well formed, but not allowed in XML, so the
        // three bytes are replaced as one character.
        return lead == 0xEF && second == 0xBF && byte(at + 2) >= 0xBE ? -3 : 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(at + 1);
        // After 0xF0 a second byte below 0x90 is overlong; after 0xF4 one above 0x8F lies beyond
        // U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)
            || !continued(at + 1, 4))
            return -1;
        return 4;
    }
    return -1;
}

// The exchange's texts (menu entries, the greyhound card, the fixtures) are
// written into XML that a strict reader (the browser's) refuses whole for
// one character it cannot read: each stray byte or non-character becomes
// U+FFFD, in one pass however many there are. Well-formed text comes back
// unchanged.
std::string xmlCharactersOnly(std::string text)
{
    std::string out;
    size_t copied = 0;  // text before this is in out, once out is in use
    for (size_t at = 0; at < text.size();) {
        const int length = xmlCharacterLength(text, at);
        if (length > 0) {
            at += static_cast<size_t>(length);
            continue;
        }
        // Copies the good run since the last replacement, then the substitute. For the bytes 41 FF
        // 42 this appends "A" and U+FFFD and sets `copied` to 2; the append after the loop adds
        // "B".
        out.append(text, copied, at - copied);
        out += "\xEF\xBF\xBD";
        at += static_cast<size_t>(-length);
        copied = at;
    }
    // A replacement moves `copied` past at least one byte, so zero here means that nothing was
    // replaced and `out` was never used.
    if (copied == 0)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

// Which sub-entries a listing takes.
enum class Selection { All, RacesAndMarkets, AllButRacesAndMarkets };

bool admits(Selection selection, const std::string& type)
{
    switch (selection) {
    case Selection::RacesAndMarkets: return isRaceOrMarket(type);
    case Selection::AllButRacesAndMarkets: return !isRaceOrMarket(type);
    case Selection::All: break;
    }
    return true;
}

// "YYYY-MM-DD" of the UTC day `seconds` after now.
std::string utcDate(time_t seconds)
{
    // The day is taken in UTC because the fixtures request puts a "Z" time behind it. An offset of
    // 0 gives today, 86400 tomorrow.
    const time_t moment = pelkClock::now() + seconds;
    tm parts{};
    gmtime_r(&moment, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// The racing-country flag of each exchange and country code.
struct CountryFlag {
    const char* exchange;
    const char* country;
    std::atomic<bool> pelkBetfairFilter::*flag;
};
// The row holds a pointer to the flag's member, not its value, so the table can be constant while
// countryIncluded reads the current setting. A further country that is to be filtered needs a row
// here.
constexpr CountryFlag kCountryFlags[] = {
    {"1", "UK", &pelkBetfairFilter::includeUKHorseRacing},
    {"1", "IRE", &pelkBetfairFilter::includeIREHorseRacing},
    {"1", "FRA", &pelkBetfairFilter::includeFRAHorseRacing},
    {"1", "GER", &pelkBetfairFilter::includeGERHorseRacing},
    {"1", "ITA", &pelkBetfairFilter::includeITAHorseRacing},
    {"1", "UAE", &pelkBetfairFilter::includeUAEHorseRacing},
    {"1", "TUR", &pelkBetfairFilter::includeTURHorseRacing},
    {"1", "SG", &pelkBetfairFilter::includeSGHorseRacing},
    {"1", "SWE", &pelkBetfairFilter::includeSWEHorseRacing},
    {"1", "USA", &pelkBetfairFilter::includeUSHorseRacing},
    {"1", "RSA", &pelkBetfairFilter::includeRSAHorseRacing},
    {"2", "AUS", &pelkBetfairFilter::includeAUSHorseRacing},
    {"2", "NZL", &pelkBetfairFilter::includeNZLHorseRacing},
};

}  // namespace

// ---- entries -------------------------------------------------------------------

pelkBetfairNg::MenuFields pelkBetfairNg::menuFields(pelkXMLNode* node)
{
    // A null or not-found node gives the fields as constructed; callers test for empty strings
    // instead of a separate failure result.
    MenuFields fields;
    if (!node || node->notFound())
        return fields;
    for (pelkXMLNodeIterator child(node); !child.end(); child++) {
        const std::string_view name = memberName(child);
        pelkXMLNode* value = child.second();
        if (name == "children") {
            fields.subEntries.push_back(value);
        } else if (name == "id") {
            fields.id = value->getValue();
            // "1.4711" gives exchange "1". An id without a dot in second place, such as a sport's
            // "7", leaves the exchange alone.
            if (fields.id.size() > 2 && fields.id[1] == '.')
                fields.exchange = fields.id.substr(0, 1);
        } else if (name == "name") {
            fields.name = value->getValue();
        } else if (name == "type") {
            fields.type = value->getValue();
        } else if (name == "startTime") {
            fields.startTime = value->getValue();
        } else if (name == "venue") {
            fields.venue = value->getValue();
        } else if (name == "timezone") {
            fields.timezone = value->getValue();
        } else if (name == "parentEventId") {
            fields.parentEventId = value->getValue();
        } else if (name == "exchangeId") {
            fields.exchangeId = value->getValue();
            // This and the id's prefix set the same field, so whichever member comes later in the
            // node decides.
            fields.exchange = fields.exchangeId;
        }
    }
    // The same form as the keys of mMenuEntries, "1.4711" becoming "1_4711", so the key can be
    // looked up there while `id` keeps the file's spelling.
    fields.key = fields.id;
    std::replace(fields.key.begin(), fields.key.end(), '.', '_');
    return fields;
}

std::string pelkBetfairNg::venueCountry(const std::string& exchange, const std::string& venue) const
{
    return RaceVenueCountry(mRaceVenues.get(), exchange, venue);
}

bool pelkBetfairNg::countryIncluded(const std::string& exchange, const std::string& country) const
{
    for (const CountryFlag& row : kCountryFlags)
        if (exchange == row.exchange && country == row.country)
            return (mFilter.*row.flag).load();
    // A pair without a row is listed. That covers an unknown country as well as a known one under
    // the other exchange, such as "AUS" with exchange "1".
    return true;
}

// ---- listing -------------------------------------------------------------------

std::string pelkBetfairNg::getMenuAsXML(int /*exchangeId*/, const std::string& menuId,
                                        int& /*result*/, int& /*errorCode*/,
                                        std::string& /*errorText*/)
{
    // Loaded ahead of the lock and of the flags that menuNodeToXML and countryIncluded consult for
    // this listing.
    mFilter.load();
    // Held until the reply is built, because the nodes collected below point into the menu
    // document, which publishMenu swaps out under this lock. The helpers called from here take the
    // lock again, so it has to allow re-entry by the same thread.
    pelkLockHold hold(mMenuLock);
    if (mEventTypes.empty())
        return "";

    // `menuId` must be in key form, with underscores. An id that is not in the index leaves
    // `sport` empty, which matches none of the sport rules below.
    const auto asked = mMenuEntries.find(menuId);
    std::string sport = asked == mMenuEntries.end() ? "" : asked->second.sport;
    std::string listed = menuId;
    Selection selection = Selection::All;
    std::string mode = "menu_sort_event_time";
    // The card and the sport share one entry: 13 lists the races and markets directly below "7",
    // while asking for "7" itself lists the other sub-entries.
    if (menuId == "13") {
        listed = "7";
        sport = "7";
        selection = Selection::RacesAndMarkets;
        mode = "menu_sort_todays_card";
    } else if (menuId == "15") {
        mGreyhoundCard->sortType("menu_sort_todays_card");
        return xmlCharactersOnly(mGreyhoundCard->asXML(true, true));
    } else if (menuId == "14") {
        return getMenuSoccerFixturesAsXML();
    } else if (menuId == "7" || menuId == "4339") {
        selection = Selection::AllButRacesAndMarkets;
        mode = "menu_sort_name";
    } else if (isRacing(sport)) {
        // Below a racing sport, an EVENT shows its races and markets in card order; an entry of
        // another type shows the remaining sub-entries by name.
        const bool event =
            asked != mMenuEntries.end() && menuFields(asked->second.node).type == "EVENT";
        selection = event ? Selection::RacesAndMarkets : Selection::AllButRacesAndMarkets;
        mode = event ? "menu_sort_todays_card" : "menu_sort_name";
    } else if (sport == "1") {
        mode = "menu_sort_name";
    }
    const auto found = mMenuEntries.find(listed);
    if (found == mMenuEntries.end() || !found->second.node)
        return "";

    std::vector<pelkXMLNode*> taken;
    bool onlyMarkets = true;
    for (pelkXMLNode* sub : menuFields(found->second.node).subEntries) {
        // Must come before the type, sort keys and item are read, since it may add the missing
        // start time and parent id to the node. The additions stay in the menu document, so a
        // later listing finds them there.
        enrichMenuNode(sub, menuId, "");
        const std::string type = menuFields(sub).type;
        // Judged over all sub-entries, including those the selection leaves out. An entry without
        // a type does not count against it, and an empty list leaves it true.
        if (!type.empty() && type != "MARKET")
            onlyMarkets = false;
        if (admits(selection, type))
            taken.push_back(sub);
    }
    // Replaces the name order chosen above when a soccer entry holds nothing but markets, so that
    // they are ranked by mSoccerSortMap.
    if (sport == "1" && onlyMarkets)
        mode = "menu_sort_soccer";

    // Each entry's sort keys are read once, not per comparison.
    const pelkMenuComparator comparator(mode, mSoccerSortMap);
    std::vector<pelkMenuComparator::Keys> keys;
    keys.reserve(taken.size());
    for (pelkXMLNode* sub : taken)
        keys.push_back(comparator.keysOf(sub));
    // Positions are sorted instead of nodes, so that an index keeps pointing at both a node and
    // its keys. std::sort is not stable: entries that compare equal may come out in either order.
    std::vector<size_t> order(taken.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return comparator.less(keys[a], keys[b]); });
    std::vector<pelkXMLNode*> sorted;
    sorted.reserve(order.size());
    for (size_t index : order)
        sorted.push_back(taken[index]);

    // Reached for the 13 card and for an EVENT below horse racing; it is given the entries already
    // in their final order.
    if (sport == "7" && mode == "menu_sort_todays_card")
        searchNextHorseRace(sorted, onlyMarkets);

    std::string items;
    for (pelkXMLNode* sub : sorted)
        items += menuNodeToXML(sub, menuId, "", "", false);
    return items;
}

// Writes one item per entry, except that a RACE with sub-entries is replaced by their items, with
// its venue and start handed down. `parentId` stays the listed menu id throughout. An entry
// without id or name, or one a filter excludes, gives an empty string.
std::string pelkBetfairNg::menuNodeToXML(pelkXMLNode* node, const std::string& parentId,
                                         const std::string& venue, const std::string& startTime,
                                         bool redirected)
{
    if (!node || node->notFound())
        return "";
    pelkLockHold hold(mMenuLock);
    const MenuFields fields = menuFields(node);
    if (fields.id.empty() || fields.name.empty())
        return "";
    // The entry's own venue and start win; those handed down from the race fill gaps.
    const std::string& entryVenue = fields.venue.empty() ? venue : fields.venue;
    const std::string& entryStart = fields.startTime.empty() ? startTime : fields.startTime;
    const bool market = fields.type == "MARKET";

    if (fields.type == "RACE" && !fields.subEntries.empty()) {
        // A race reached through a redirect passes that on: a file whose
        // market keys name races could otherwise chain redirects without end.
        std::string items;
        for (pelkXMLNode* sub : fields.subEntries)
            items += menuNodeToXML(sub, parentId, entryVenue, entryStart, redirected);
        return items;
    }

    const auto registered = mMenuEntries.find(fields.key);
    const std::string sport = registered == mMenuEntries.end() ? "" : registered->second.sport;
    // A market listed without its race's start: the registered entry has it.
    if (market && isRacing(sport) && entryStart.empty() && !redirected && registered->second.node)
        return menuNodeToXML(registered->second.node, parentId, venue, startTime, true);

    // An entry whose exchange is neither "1" nor "2", including an empty one, passes both tests.
    if ((fields.exchange == "2" && !mFilter.includeAusExchange.load())
        || (fields.exchange == "1" && !mFilter.includeUKExchange.load()))
        return "";
    // The country filter applies to horse racing alone; greyhound entries and entries missing from
    // the index pass. It uses the handed-down venue when the entry has none.
    if (sport == "7"
        && !countryIncluded(fields.exchange, venueCountry(fields.exchange, entryVenue)))
        return "";

    // The second test looks at the start handed in, not at the entry's own, so an ordinary entry
    // with a start time of its own still shows its bare name. A time goes in front for racing
    // markets with a known start and for entries that were handed one.
    std::string caption;
    if (market && isRacing(sport) && !entryStart.empty())
        caption = AsRaceTime(entryStart) + " "
                  + firstCharacters(entryVenue, kCaptionVenueCharacters) + " "
                  + cleanEventName(fields.name);
    else if (startTime.empty())
        caption = fields.name;
    else
        caption = AsRaceTime(startTime) + " " + venue + " " + fields.name;

    std::string item = "<sport><exchange>";
    appendXMLText(item, fields.exchange);
    item += "</exchange><parentEvent>";
    appendXMLText(item, parentId);
    item += "</parentEvent>";
    if (market) {
        // Two characters, the exchange digit and its separator, are cut off: "1.4711" is written
        // as "4711" and an id without a separator is written whole. The std::min keeps substr from
        // throwing on an id shorter than two characters.
        const bool prefixed = fields.id.find_first_of("._") != std::string::npos;
        item += "<event>0</event><market>";
        appendXMLText(item, prefixed ? fields.key.substr(std::min<size_t>(2, fields.key.size()))
                                     : fields.id);
        item += "</market>";
    } else {
        item += "<market>0</market><event>";
        // Written in key form, the form in which getMenuAsXML looks up a menu id.
        appendXMLText(item, fields.key);
        item += "</event>";
    }
    item += "<startTime>";
    appendXMLText(item, entryStart);
    item += "</startTime><menuText>";
    appendXMLCData(item, caption);
    item += "</menuText><timezone>";
    appendXMLText(item, fields.timezone);
    item += "</timezone></sport>";
    return xmlCharactersOnly(std::move(item));
}

// ---- soccer fixtures ---------------------------------------------------------

std::string pelkBetfairNg::getMenuSoccerFixturesAsXML()
{
    pelkLockHold hold(mMenuLock);
    const SessionState state = session();
    // Without a live session nothing is requested or reset, and the list is rendered as it stands.
    if (state.loggedIn && !state.sessionToken.empty() && isAlive()) {
        if (mSoccerFixtures->age() < kFixturesLife
            && mSoccerFixtures->events().size() > kFixturesKept) {
            std::string items = xmlCharactersOnly(mSoccerFixtures->asXML(true, false));
            if (!items.empty())
                return items;
        }
        // Reset before the request, so the previous events are not mixed with the new ones. The
        // call's result is not used: whatever the list then holds is rendered, and a list of three
        // or fewer is asked for again next time.
        mSoccerFixtures->reset();
        mSoccerFixtures->parentEventId("14");
        mSoccerFixtures->sortType("sort_name");

        // The window runs from midnight UTC today to noon UTC tomorrow: on 2 May, from 2 May 00:00
        // to 3 May 12:00.
        std::string body = R"({"filter":{"eventTypeIds":["1"],"marketStartTime":{"from":")";
        body += utcDate(0) + R"(T00:00:00.000Z","to":")" + utcDate(86400)
                + R"(T12:00:00.000Z"}},"locale":)";
        appendJSONString(body, getLocale());
        body += '}';
        Call call;
        call.operation = "listEvents";
        call.exchangeId = 1;
        call.timeoutSeconds = kEventsTimeout;
        int errorCode = 0;
        std::string errorText;
        callExchange(
            call, body,
            [&](pelkXMLDoc& reply) {
                pelkEvents read;
                read.fromJSON(reply.getRootNode(), true);
                for (pelkEvent* entry : read.events())
                    mSoccerFixtures->addEvent(entry, true);
                return kSuccess;
            },
            errorCode, errorText);
    }
    return xmlCharactersOnly(mSoccerFixtures->asXML(true, false));
}

// ---- order -----------------------------------------------------------------------

pelkMenuComparator::Mode pelkMenuComparator::modeOf(const std::string& mode)
{
    if (mode == "menu_sort_time")
        return Mode::Time;
    if (mode == "menu_sort_todays_card")
        return Mode::TodaysCard;
    if (mode == "menu_sort_soccer")
        return Mode::Soccer;
    if (mode == "menu_sort_event_time")
        return Mode::EventTime;
    // "menu_sort_name" has no test of its own; it and any unknown mode end here.
    return Mode::Name;
}

// Keeps a pointer to the caller's sort map, which must therefore outlive the comparator.
pelkMenuComparator::pelkMenuComparator(std::string mode, const pelkSoccerSortMap& soccer)
    : mMode(modeOf(mode)),
      mSoccer(&soccer)
{
}

// mSoccer's initialiser reads mClient, so mClient has to be declared before it in the class:
// members are initialised in declaration order, not in the order written here.
pelkMenuComparator::pelkMenuComparator(std::string mode)
    : mMode(modeOf(mode)),
      mClient(pelkBetfairNg::instance()),
      mSoccer(&mClient->soccerSortMap())
{
}

bool pelkMenuComparator::isMainRace(const std::string& name) const
{
    // The name is put in lower case first, so its spelling in the menu does not affect the test.
    return pelkEventComparator("").isMainRace(ToLower(name));
}

pelkMenuComparator::Keys pelkMenuComparator::keysOf(pelkXMLNode* node) const
{
    Keys keys;
    if (!node || node->notFound())
        return keys;
    for (pelkXMLNodeIterator child(node); !child.end(); child++) {
        const std::string_view name = memberName(child);
        if (name == "id")
            keys.id = child.second()->getValue();
        else if (name == "name")
            keys.name = child.second()->getValue();
        else if (name == "type")
            keys.type = child.second()->getValue();
        else if (name == "startTime")
            keys.startTime = child.second()->getValue();
        else if (name == "parentEventId")
            keys.parentEventId = child.second()->getValue();
    }
    // Rank and main-race flag are worked out just for the mode that compares them. Keys must
    // therefore come from a comparator of the same mode as the one whose less() receives them.
    if (mMode == Mode::Soccer)
        keys.rank = SoccerMarketRank(*mSoccer, keys.name);
    if (mMode == Mode::TodaysCard)
        keys.mainRace = isMainRace(keys.name);
    return keys;
}

// Times are compared as text, which follows the clock only while they share one format; an empty
// time sorts first. Each mode has to remain a strict ordering, as std::sort requires.
bool pelkMenuComparator::less(const Keys& a, const Keys& b) const
{
    switch (mMode) {
    case Mode::Time: return a.startTime < b.startTime;
    case Mode::TodaysCard:
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        // At equal times, entries of one parent stay together; within a parent a main race goes
        // first, then name and id settle the rest.
        if (a.parentEventId != b.parentEventId)
            return a.parentEventId < b.parentEventId;
        if (a.mainRace != b.mainRace)
            return a.mainRace;
        if (a.name != b.name)
            return a.name < b.name;
        return a.id < b.id;
    case Mode::Soccer: return a.rank < b.rank;
    case Mode::EventTime: {
        const bool aMarket = a.type == "MARKET", bMarket = b.type == "MARKET";
        // Markets go last: if just `b` is a market the result is true and `a` precedes it. Two
        // markets are then ordered by start time, two other entries by name.
        if (aMarket != bMarket)
            return bMarket;
        return aMarket ? a.startTime < b.startTime : a.name < b.name;
    }
    case Mode::Name: break;
    }
    return a.name < b.name;
}

bool pelkMenuComparator::operator()(pelkXMLNode* a, pelkXMLNode* b) const
{
    // Reads both nodes anew for each comparison; a long list is cheaper to sort as getMenuAsXML
    // does, with keysOf once per entry and then less.
    return less(keysOf(a), keysOf(b));
}
