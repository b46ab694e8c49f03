// Reading a market catalogue reply into catalogue entries, and writing the
// menu items of a catalogue list, against what a user would pick instead:
// RapidJSON's DOM with a hand-written walk into the same fields, and
// pugixml building and saving the same items.
// Inputs: a synthetic 1,000-market catalogue (10 runners each, 20 metadata
// keys per runner) and a list of 2,000 market entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/doc/doc_document.h"
#include "foundation/timetext.h"
#include "market/event.h"
#include "market/events.h"

#ifdef OV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif
#ifdef OV_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

// The remainder keeps a non-negative value within two digits: 7 gives "07" and 105 gives "05".
std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

// Builds the same text on every call. Market 13 gets the id "1.210000013", the name "R5 480m Grd1"
// and the start 2026-05-01T11:13:00.000Z. fillMenu relies on each market id starting with "1.2"
// straight after its opening quote.
std::string makeCatalogueJSON(int markets)
{
    std::string text = "[";
    for (int m = 0; m < markets; ++m) {
        // Hours stay within 10 to 21 and minutes within 0 to 59, so each start is a valid time for
        // any number of markets.
        const std::string start =
            "2026-05-01T" + twoDigits(10 + m % 12) + ":" + twoDigits(m % 60) + ":00.000Z";
        if (m)
            text += ',';
        text +=
            R"({"marketId":"1.2)" + std::to_string(10000000 + m) + R"(","marketName":"R)"
            + std::to_string(m % 9 + 1) + R"( 480m Grd)" + std::to_string(m % 6)
            + R"(","marketStartTime":")" + start
            + R"(","description":{"persistenceEnabled":true,"bspMarket":true,)"
              R"("marketTime":")"
            + start + R"(","suspendTime":")" + start
            + R"(","bettingType":"ODDS",)"
              R"("turnInPlayEnabled":false,"marketType":"WIN","regulator":"GIBRALTAR REGULATOR",)"
              R"("marketBaseRate":5.0,"discountAllowed":true,"wallet":"UK wallet",)"
              R"("rules":"<b>Market Information</b><br>Standard rules apply & more.","rulesHasDate":true},)"
              R"("totalMatched":)"
            + std::to_string(1000 + m) + R"(.5,"runners":[)";
        // Runners are written in falling sortPriority, from 10 down to 1, so a reader that orders
        // them by priority has real work to do.
        for (int r = 0; r < 10; ++r) {
            if (r)
                text += ',';
            text += R"({"selectionId":)" + std::to_string(2000000 + m * 10 + (9 - r))
                    + R"(,"runnerName":")" + std::to_string(r + 1) + R"(. Runner Name )"
                    + std::to_string(r) + R"(","handicap":0.0,"sortPriority":)"
                    + std::to_string(10 - r) + R"(,"metadata":{)";
            // The values depend on the runner as well as the key: runner 0 has "value 0"
            // throughout, while runner 3 has "value 57" under KEY_19.
            for (int k = 0; k < 20; ++k) {
                if (k)
                    text += ',';
                text +=
                    R"("KEY_)" + std::to_string(k) + R"(":"value )" + std::to_string(k * r) + '"';
            }
            text += "}}";
        }
        // Twelve markets in a row share one event id, which gives 84 events for 1,000 markets.
        text += R"(],"eventType":{"id":"4339","name":"Greyhound Racing"},)"
                R"("event":{"id":")"
                + std::to_string(30000000 + m / 12)
                + R"(","name":"Track 1st May","countryCode":"GB","timezone":"Europe/London",)"
                  R"("venue":"Track","openDate":"2026-05-01T10:00:00.000Z"}})";
    }
    return text + "]";
}

// The text is built on the first call and shared by the benchmarks afterwards. Callers fetch it
// before their timed loop, so building it is not measured; whoever wants to alter it must take a
// copy.
const std::string& catalogueJSON()
{
    static const std::string text = makeCatalogueJSON(1000);
    return text;
}

// The document and the list are created inside the loop, so each pass also pays for freeing
// everything it read.
void catalogueOurs(benchmark::State& state)
{
    const std::string& text = catalogueJSON();
    for (auto _ : state) {
        pelkXMLDoc doc;
        doc.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
        pelkEvents list;
        list.fromJSON(doc.getRootNode(), false);
        benchmark::DoNotOptimize(list.events().data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(catalogueOurs)->Name("catalogue_parse_fromJSON/ours")->Unit(benchmark::kMillisecond);

#ifdef OV_HAVE_RAPIDJSON
// The same fields as a catalogue entry, filled by a walk over the DOM.
struct PeerRunner {
    int64_t selectionId = 0;
    std::string runnerName;
    double handicap = 0;
    int sortPriority = 0;
    // Like the runner itself, the map is rebuilt for each market on each pass, so its node
    // allocations are part of the peer's time.
    std::map<std::string, std::string> metadata;
};

struct PeerMarket {
    int exchangeId = 0;
    std::string id, name, date, marketType, bettingType, regulator, rules, suspendTime, settleTime;
    std::string eventTypeId, eventTypeName, parentId, parentName, countryCode, timezone, venue;
    bool persistence = false, bsp = false, turnInPlay = false, discount = false,
         rulesHasDate = false;
    double baseRate = 0, totalMatched = 0;
    // Held by pointer, so sorting the runners swaps pointers and leaves their strings and maps
    // where they are.
    std::vector<std::unique_ptr<PeerRunner>> runners;
};

// A missing member or one that is not a string gives an empty string. FindMember is used because
// RapidJSON's operator[] asserts when the name is absent. The length is passed along, so a zero
// byte inside the text does not cut it short.
std::string textOf(const rapidjson::Value& object, const char* name)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString())
        return {};
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

// A missing member and one of another type both read as false.
bool flagOf(const rapidjson::Value& object, const char* name)
{
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsBool() && member->value.GetBool();
}

// A missing or non-numeric member reads as 0, so the caller cannot tell it from a real 0.
double numberOf(const rapidjson::Value& object, const char* name)
{
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsNumber() ? member->value.GetDouble() : 0;
}

void readPeerMarket(const rapidjson::Value& element, PeerMarket& market)
{
    const std::string marketId = textOf(element, "marketId");
    // "1.210000013" is split into exchange 1 and id "210000013". The split expects a single digit
    // before the dot, as it drops exactly two characters; an id without a dot is kept whole and
    // exchangeId stays 0.
    if (marketId.find('.') != std::string::npos) {
        market.exchangeId = marketId[0] - '0';
        market.id = marketId.size() > 2 ? marketId.substr(2) : std::string();
    } else {
        market.id = marketId;
    }
    market.name = textOf(element, "marketName");
    market.date = textOf(element, "marketStartTime");
    // The check has to come first, because operator[] needs the member to exist. Without a
    // description these fields keep their defaults.
    if (element.HasMember("description")) {
        const rapidjson::Value& d = element["description"];
        market.persistence = flagOf(d, "persistenceEnabled");
        market.bsp = flagOf(d, "bspMarket");
        market.turnInPlay = flagOf(d, "turnInPlayEnabled");
        market.discount = flagOf(d, "discountAllowed");
        market.rulesHasDate = flagOf(d, "rulesHasDate");
        market.suspendTime = textOf(d, "suspendTime");
        // The synthetic catalogue has no settleTime, so this look-up runs but leaves the field
        // empty.
        market.settleTime = textOf(d, "settleTime");
        market.bettingType = textOf(d, "bettingType");
        market.marketType = textOf(d, "marketType");
        market.regulator = textOf(d, "regulator");
        market.rules = textOf(d, "rules");
        market.baseRate = numberOf(d, "marketBaseRate");
    }
    market.totalMatched = numberOf(element, "totalMatched");
    if (element.HasMember("runners")) {
        for (const rapidjson::Value& r : element["runners"].GetArray()) {
            auto runner = std::make_unique<PeerRunner>();
            // A runner without a selectionId gets 0 here and is dropped further down, after its
            // other fields have been read.
            runner->selectionId = r.HasMember("selectionId") ? r["selectionId"].GetInt64() : 0;
            runner->runnerName = textOf(r, "runnerName");
            runner->handicap = numberOf(r, "handicap");
            runner->sortPriority = static_cast<int>(numberOf(r, "sortPriority"));
            // Values that are not strings are stored as empty text, and if a key occurs twice the
            // later value replaces the earlier one.
            if (r.HasMember("metadata"))
                for (const auto& item : r["metadata"].GetObject())
                    runner->metadata[item.name.GetString()] =
                        item.value.IsString() ? item.value.GetString() : "";
            if (runner->selectionId >= 1)
                market.runners.push_back(std::move(runner));
        }
    }
    // std::sort does not keep the order of equal priorities. The catalogue gives each runner of a
    // market its own priority, so the result is fixed here.
    std::sort(market.runners.begin(), market.runners.end(),
              [](const auto& a, const auto& b) { return a->sortPriority < b->sortPriority; });
    if (element.HasMember("eventType")) {
        market.eventTypeId = textOf(element["eventType"], "id");
        market.eventTypeName = textOf(element["eventType"], "name");
    }
    if (element.HasMember("event")) {
        const rapidjson::Value& e = element["event"];
        market.parentId = textOf(e, "id");
        market.parentName = textOf(e, "name");
        market.countryCode = textOf(e, "countryCode");
        market.timezone = textOf(e, "timezone");
        market.venue = textOf(e, "venue");
        // The event's openDate only stands in when the market has no start time of its own, so
        // this must come after marketStartTime has been read.
        if (market.date.empty())
            market.date = textOf(e, "openDate");
    }
}

void cataloguePeer(benchmark::State& state)
{
    const std::string& text = catalogueJSON();
    for (auto _ : state) {
        rapidjson::Document doc;
        // Parse reads the text without changing it, unlike an in-situ parse, so the same shared
        // string serves each pass.
        doc.Parse(text.data(), text.size());
        std::vector<std::unique_ptr<PeerMarket>> markets;
        for (const rapidjson::Value& element : doc.GetArray()) {
            auto market = std::make_unique<PeerMarket>();
            readPeerMarket(element, *market);
            markets.push_back(std::move(market));
        }
        benchmark::DoNotOptimize(markets.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(cataloguePeer)->Name("catalogue_parse_fromJSON/peer")->Unit(benchmark::kMillisecond);
#endif

// 2,000 market entries: the catalogue above read twice (the second copy
// under other ids, so every entry is written).
void fillMenu(pelkEvents& list)
{
    // A copy, because the ids are rewritten below and the shared text must stay as it is for the
    // other benchmarks.
    std::string text = catalogueJSON();
    pelkXMLDoc first, second;
    first.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    list.fromJSON(first.getRootNode(), false);
    // The match covers the quote, the 1, the dot and the 2, so at + 3 is the 2: "1.210000013 turns
    // into "1.310000013. Only one character is replaced, so the length stays the same and the
    // search can go on from the next position.
    for (size_t at = text.find("\"1.2"); at != std::string::npos; at = text.find("\"1.2", at + 1))
        text[at + 3] = '3';
    second.parseJSONFromCString(text.data(), static_cast<long>(text.size()));
    list.fromJSON(second.getRootNode(), false);
    list.parentEventId("15");
    list.sortType("menu_sort_todays_card");
}

// The list is filled once before the loop, so only writing the items is timed, not reading the
// catalogue.
void menuOurs(benchmark::State& state)
{
    pelkEvents list;
    fillMenu(list);
    for (auto _ : state) {
        std::string xml = list.asXML(true, true);
        benchmark::DoNotOptimize(xml.data());
    }
}
BENCHMARK(menuOurs)->Name("menu_asXML_2000/ours")->Unit(benchmark::kMillisecond);

#ifdef OV_HAVE_PUGIXML
// The same items with the same texts, built as a pugixml tree and saved.
void menuPeer(benchmark::State& state)
{
    pelkEvents list;
    fillMenu(list);
    // The parent id and the sort type are read back from the list, so the values set in fillMenu
    // apply to both sides without being repeated here.
    const std::string parent = list.parentEventId();
    const pelkEventComparator order(list.sortType());
    for (auto _ : state) {
        // The peer sorts its own copy of the pointers. The list keeps its order, so each pass
        // starts from the same unsorted state and pays for a full sort.
        std::vector<pelkEvent*> entries = list.events();
        std::sort(entries.begin(), entries.end(), order);
        pugi::xml_document doc;
        std::map<std::string, bool> written;
        for (const pelkEvent* entry : entries) {
            const std::string id = entry->getEventId(false);
            // An id seen before makes emplace fail, so of several entries with one id only the
            // first in sort order is written. Entries with an empty id are skipped as well.
            if (!written.emplace(id, true).second || id.empty())
                continue;
            const std::string time = AsRaceTime(entry->getDate());
            const std::string venue = entry->getVenue();
            // Time and venue each bring their own trailing space, so when one is empty no stray
            // blank is left in front of the name.
            std::string menuText = time.empty() ? std::string() : time + " ";
            if (!venue.empty())
                menuText += venue + " ";
            menuText += entry->getEventName();
            // Each item hangs directly under the document, so the output is a run of sport
            // elements without a common root.
            pugi::xml_node sport = doc.append_child("sport");
            sport.append_child("exchange").text().set(entry->getExchangeId());
            sport.append_child("market").text().set(id.c_str());
            sport.append_child("parentEvent").text().set(parent.c_str());
            sport.append_child("event").text().set(0);
            sport.append_child("startTime").text().set(entry->getDate().c_str());
            // CDATA keeps the menu text as it is; in a plain text node characters such as & would
            // be written as entities.
            sport.append_child("menuText")
                .append_child(pugi::node_cdata)
                .set_value(menuText.c_str());
            sport.append_child("timezone").text().set(entry->getTimezone().c_str());
        }
        std::ostringstream out;
        // Raw format without a declaration leaves out indentation and the XML header, so only the
        // items themselves are written.
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        std::string xml = out.str();
        benchmark::DoNotOptimize(xml.data());
    }
}
BENCHMARK(menuPeer)->Name("menu_asXML_2000/peer")->Unit(benchmark::kMillisecond);
#endif

}  // namespace
