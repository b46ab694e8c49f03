// The catalogue look-ups: markets of a sport or an event, the text search
// and the cached event listing, with the bodies as the exchange got them.
#include <gtest/gtest.h>

#include "foundation/doc/doc_document.h"
#include "tests/exchange/menu_fixture.h"

namespace {

using EventsLookup = MenuTest;

// Checks the client's catalogue look-ups by the request bodies they send and by the `result`,
// `code` and `text` they hand back. Markets and a menu are loaded into the test exchange first;
// after the login the client loads the menu, which later decides whether a parent id is sent as a
// sport or as an event. Requests are counted to show which calls are refused locally or answered
// from the cache. Faults cover broken connections and error replies.
constexpr const char* kNoParent =
    "Parent event Id must be specified when retrieving markets for menu.";
constexpr const char* kRefusedSearch =
    "Search term must be at least 3 characters in length and cannot start with *";

}  // namespace

TEST_F(EventsLookup, MenuMarketsOfSportsAndEvents)
{
    loadMarkets();
    postMenu();
    ASSERT_EQ(login(), 0);
    // Must come before the look-ups: only ids the menu knows as sports go out as `eventTypeIds`,
    // and other ids are sent as `eventIds`.
    ASSERT_EQ(loadMenu(), 0);

    struct Case {
        const char* parent;
        const char* filter;
        const char* ids;  // the list's entries, sorted
    } cases[] = {
        {"7", R"({"filter":{"eventTypeIds":["7"]})", "4711"},
        {"4339", R"({"filter":{"eventTypeIds":["4339"]})", "6001 6002"},
        {"30200", R"({"filter":{"eventIds":["30200"]})", "6001 6002"},  // an event
        {"99999", R"({"filter":{"eventIds":["99999"]})", ""},           // never seen in the menu
        {"13", R"({"filter":{"eventIds":["13"]})", ""},  // a pseudo-sport is no sport
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        // Preset to values a successful call does not return, so outputs left untouched would be
        // noticed.
        int result = 9, code = 9;
        std::string text = "x";
        const std::unique_ptr<pelkEvents> markets = client->getMenuMarkets(
            1, c.parent, R"("EVENT","MARKET_START_TIME")", result, code, text);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "");
        ASSERT_NE(markets, nullptr);
        std::string ids;
        for (const pelkEvent* market : markets->events()) {
            EXPECT_FALSE(market->isEvent());
            ids += (ids.empty() ? "" : " ") + market->getEventId();
        }
        EXPECT_EQ(ids, c.ids);
        std::string body;
        // The count of requests is also the number of the latest one, so this reads the body just
        // sent.
        headLines(requests(), &body);
        // The projection argument is placed between the brackets as it is, so callers pass names
        // that are already quoted and separated by commas.
        EXPECT_EQ(
            body,
            std::string(c.filter)
                + R"(,"marketProjection":["EVENT","MARKET_START_TIME"],"maxResults":1000,"locale":"en"})");
    }
}

TEST_F(EventsLookup, MenuMarketsFailures)
{
    ASSERT_EQ(login(), 0);
    int result = 0, code = 0;
    std::string text;
    const int before = requests();
    // Exchange 2 is turned down with -2 and a `code` of 0, while an empty parent gives -3 with
    // code -1 and a message. Neither reaches the network, as the request count below shows.
    EXPECT_EQ(client->getMenuMarkets(2, "7", R"("EVENT")", result, code, text), nullptr);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(client->getMenuMarkets(1, "", R"("EVENT")", result, code, text), nullptr);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(text, kNoParent);
    EXPECT_EQ(requests(), before);

    // A broken connection also gives -3, so `result` alone does not tell it from a refused
    // argument; `code` and `text` do.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"reset"})");
    EXPECT_EQ(client->getMenuMarkets(1, "7", R"("EVENT")", result, code, text), nullptr);
    EXPECT_EQ(result, -3);
    EXPECT_NE(code, 0);
    EXPECT_FALSE(text.empty());
    // Here the exchange did reply, but with an error, which gives -4 instead of -3.
    exchange.faults(R"({"op":"listMarketCatalogue","kind":"status","status":400,"body":"json"})");
    EXPECT_EQ(client->getMenuMarkets(1, "7", R"("EVENT")", result, code, text), nullptr);
    EXPECT_EQ(result, -4);
    // The fault is used up by one call. This one succeeds without finding a market and returns an
    // empty list, not a null pointer.
    EXPECT_EQ(client->getMenuMarkets(1, "7", R"("EVENT")", result, code, text)->events().size(),
              0u);
    EXPECT_EQ(result, 0);

    // Parent ids reach the exchange as one JSON string, whatever they hold.
    const std::string parent = "7\"],\"marketIds\":[\"1.1";
    // Pasted in unescaped, this id would close the `eventIds` array and add a `marketIds` member
    // to the filter.
    ASSERT_NE(client->getMenuMarkets(1, parent, R"("EVENT")", result, code, text), nullptr);
    std::string body;
    headLines(requests(), &body);
    const std::unique_ptr<pelkXMLDoc> sent = parse(body);
    // Reading the body back shows the whole text as one value, and the next line that no second
    // filter member came of it.
    EXPECT_EQ(sent->find("filter/eventIds")->getValue(), parent);
    EXPECT_TRUE(sent->find("filter/marketIds")->notFound());

    client->logout();
    EXPECT_EQ(client->getMenuMarkets(1, "7", R"("EVENT")", result, code, text), nullptr);
    EXPECT_EQ(result, -1);
}

TEST_F(EventsLookup, SearchRefusesShortTextsWithoutARequest)
{
    ASSERT_EQ(login(), 0);
    const int before = requests();
    // Surrounding blanks do not count: " ab " has two characters and "  *abc" starts with the
    // star. The last entry is two letters of two UTF-8 bytes each, so it is refused for its 2
    // characters although it has 4 bytes.
    for (const char* search :
         {"", "ab", "*abc", "  *abc", "   ", " ab ", "\t\n\r", "\xC3\xA9\xC3\xA9"}) {
        SCOPED_TRACE(search);
        int result = 0, code = 0;
        std::string text;
        EXPECT_EQ(client->searchEvents(1, search, result, code, text), "");
        EXPECT_EQ(result, -3);
        EXPECT_EQ(code, -1);
        EXPECT_EQ(text, kRefusedSearch);
    }
    EXPECT_EQ(requests(), before);
}

TEST_F(EventsLookup, SearchItems)
{
    loadMarkets();
    // The name holds the sequence that ends a CDATA section, along with markup, an entity and
    // quotes, for the well-formedness check further down.
    exchange.markets(
        R"({"load":[{"marketId":"1.7001","catalogue":{"marketName":"Cup ]]> <b>&amp; \"x\"",)"
        R"("runners":[{"selectionId":1},{"selectionId":2}]}}]})");
    ASSERT_EQ(login(), 0);
    int result = 9, code = 9;
    std::string text = "x";

    // Sent with its blanks; the items keep the exchange's order.
    EXPECT_EQ(client->searchEvents(1, " romford ", result, code, text),
              "<sport><exchange>1</exchange><market>6001</market><parentEvent>0</"
              "parentEvent><event>0</event>"
              "<menuText><![CDATA[A1 480m]]></menuText></sport>"
              "<sport><exchange>1</exchange><market>6002</market><parentEvent>0</"
              "parentEvent><event>0</event>"
              "<menuText><![CDATA[A2 480m]]></menuText></sport>");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, "");
    std::string body;
    headLines(requests(), &body);
    // The blanks are ignored for the length check only; the query itself goes out as typed.
    EXPECT_EQ(body, R"({"filter":{"textQuery":" romford "},"maxResults":100,"locale":"en"})");

    // No match is a success with an empty string, so callers need `result` to tell it from a
    // refusal or a failure.
    EXPECT_EQ(client->searchEvents(1, "nothing like it", result, code, text), "");
    EXPECT_EQ(result, 0);

    // A name that would end the section early still leaves well-formed items.
    const std::string items = client->searchEvents(1, "Cup", result, code, text);
    ASSERT_EQ(result, 0);
    pelkXMLDoc parsed;
    // The items are siblings without a common parent, so they need a root element before they can
    // be parsed as one document.
    const std::string xml = "<r>" + items + "</r>";
    ASSERT_TRUE(parsed.parseXMLFromCString(xml.c_str(), static_cast<long>(xml.size()))) << items;
    EXPECT_EQ(parsed.find("sport/market")->getValue(), "7001");
    // The terminator inside the name is split over two sections: the first ends after its two
    // brackets, the second begins with the closing angle bracket. A parser joins them to the
    // original name.
    EXPECT_NE(items.find("<menuText><![CDATA[Cup ]]]]><![CDATA[> <b>&amp; \"x\"]]></menuText>"),
              std::string::npos)
        << items;

    // Quotes, backslashes and line feeds reach the exchange's filter unchanged.
    const std::string odd = "a\"b\\c\nd";
    // The returned items do not matter here, only the query that was sent.
    client->searchEvents(1, odd, result, code, text);
    EXPECT_EQ(result, 0);
    headLines(requests(), &body);
    // Compared after parsing, so the test does not depend on which valid JSON escapes were used.
    EXPECT_EQ(parse(body)->find("filter/textQuery")->getValue(), odd) << body;

    exchange.faults(R"({"op":"listMarketCatalogue","kind":"reset"})");
    EXPECT_EQ(client->searchEvents(1, "romford", result, code, text), "");
    EXPECT_EQ(result, -3);
    EXPECT_NE(code, 0);
    EXPECT_EQ(client->searchEvents(2, "romford", result, code, text), "");
    EXPECT_EQ(result, -2);
}

TEST_F(EventsLookup, EventListingIsCachedPerParent)
{
    loadMarkets();
    postMenu();
    ASSERT_EQ(login(), 0);
    ASSERT_EQ(loadMenu(), 0);
    int result = 9, code = 9;
    std::string text = "x";
    // The list stays with the client, unlike the `unique_ptr` from `getMenuMarkets`. The same
    // pointer comes back after each re-read below, so a refresh reuses the list object.
    pelkEvents* events = client->getEvents(1, "4339", result, code, text);
    ASSERT_EQ(result, 0);
    ASSERT_NE(events, nullptr);
    std::string body;
    headLines(requests(), &body);
    EXPECT_EQ(body, R"({"filter":{"eventTypeIds":["4339"]},"locale":"en"})");
    ASSERT_EQ(events->events().size(), 1u);
    EXPECT_EQ(events->events()[0]->getEventName(), "Romford");
    EXPECT_EQ(events->parentEventId(), "4339");

    // Within 3000 seconds the list is answered without a request.
    pelkClock::freezeAtSeconds(kNow + 2999);
    EXPECT_EQ(client->getEvents(1, "4339", result, code, text), events);
    EXPECT_EQ(count("listEvents"), 1);
    pelkClock::freezeAtSeconds(kNow + 3000);
    EXPECT_EQ(client->getEvents(1, "4339", result, code, text), events);
    EXPECT_EQ(count("listEvents"), 2);
    // A calendar set back a day: the list's age is unknown, so it is read again.
    pelkClock::freezeAtSeconds(kNow - 86400);
    EXPECT_EQ(client->getEvents(1, "4339", result, code, text), events);
    EXPECT_EQ(count("listEvents"), 3);
    // The re-read stamped the list with the set-back time, so the next call finds it fresh and the
    // count stays at 3.
    EXPECT_EQ(client->getEvents(1, "4339", result, code, text), events);
    EXPECT_EQ(count("listEvents"), 3);

    // An event: its events, then its markets.
    const std::string xml = client->getEventsAsXML(1, "30200", result, code, text);
    ASSERT_EQ(result, 0);
    // An event takes two requests, so its event listing is the last but one and the market
    // catalogue the last.
    headLines(requests() - 1, &body);
    EXPECT_EQ(body, R"({"filter":{"eventIds":["30200"]},"locale":"en"})");
    headLines(requests(), &body);
    EXPECT_EQ(body, R"({"filter":{"eventIds":["30200"]},"marketProjection":["MARKET_START_TIME",)"
                    R"("MARKET_DESCRIPTION","EVENT_TYPE"],"maxResults":1000,"locale":"en"})");
    const size_t event = xml.find("Romford"), first = xml.find("A1 480m"),
                 second = xml.find("A2 480m");
    EXPECT_NE(event, std::string::npos) << xml;
    EXPECT_NE(first, std::string::npos) << xml;
    EXPECT_NE(second, std::string::npos) << xml;
    // The events come before the markets in the XML, in the order of the two requests.
    EXPECT_LT(event, first) << xml;
    // A sport lists its events only.
    const int catalogues = count("listMarketCatalogue");
    EXPECT_NE(client->getEventsAsXML(1, "4339", result, code, text).find("Romford"),
              std::string::npos);
    EXPECT_EQ(count("listMarketCatalogue"), catalogues);

    // Sport 7 has not been listed yet, so this call needs the exchange and meets the fault; 4339
    // could be answered from the cache.
    exchange.faults(R"({"op":"listEvents","kind":"reset"})");
    EXPECT_EQ(client->getEventsAsXML(1, "7", result, code, text), "");
    EXPECT_EQ(result, -3);
    EXPECT_EQ(client->getEvents(2, "7", result, code, text), nullptr);
    EXPECT_EQ(result, -2);
    client->logout();
    // The session is checked before the cache: the 4339 list was still fresh a moment ago, yet
    // after logging out it is no longer handed over.
    EXPECT_EQ(client->getEvents(1, "4339", result, code, text), nullptr);
    EXPECT_EQ(result, -1);
}
