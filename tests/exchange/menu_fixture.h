#pragma once
// A small navigation file for the menu tests, with times from the frozen
// calendar clock: root 0 holding soccer "1", horse racing "7", greyhounds
// "4339" and tennis "2". Under "7": an event with a venue holding a race at T
// (markets "1.4711" and "1.4712" "To Be Placed"), a race on exchange 2, a
// market without exchangeId, a market without start time, an entry without
// type that holds a market and one without type under the race; under soccer
// an entry without type whose id is the race's key. Under "4339": races whose markets the
// exchange's catalogue also lists once loadGreyhounds() has run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/clock.h"
#include "foundation/doc/doc_document.h"
#include "tests/exchange/client_fixture.h"
#include "tests/exchange/menu_access.h"

using MenuAccess = pelkBetfairNgMenuAccess;

class MenuTest : public ClientTest {
protected:
    static constexpr time_t kNow = 1797000000;  // 2026-12-12T...Z

    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        pelkClock::freezeAtSeconds(kNow);
        ClientTest::SetUp();
    }

    void TearDown() override
    {
        ClientTest::TearDown();
        pelkClock::useRealTime();
    }

    // An exchange date text `seconds` after the frozen now.
    static std::string at(long seconds)
    {
        const time_t moment = pelkClock::now() + seconds;
        tm parts{};
        gmtime_r(&moment, &parts);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
        return text;
    }
    static std::string T() { return at(3600); }
    static std::string greyhoundCatalogueStart() { return at(7200); }
    static std::string greyhoundMenuStart() { return at(9000); }

    static std::string menuJSON()
    {
        return R"({"id":0,"name":"ROOT","type":"GROUP","children":[)"
               R"({"id":1,"name":"Soccer","type":"EVENT_TYPE","children":[)"
               R"({"id":"30001","name":"Team A v Team B","type":"EVENT","children":[)"
               R"({"id":"1.5001","name":"Match Odds","type":"MARKET","exchangeId":"1"},)"
               R"({"id":"30100_1430","name":"Alias"}]}]},)"
               R"({"id":7,"name":"Horse Racing","type":"EVENT_TYPE","children":[)"
               R"({"id":"30100","name":"Ascot","type":"EVENT","venue":"Ascot","children":[)"
               R"({"id":"30100.1430","name":"14:30","type":"RACE","startTime":")"
               + T()
               + R"(","children":[)"
                 R"({"id":"1.4711","name":"Win","type":"MARKET","exchangeId":"1"},)"
                 R"({"id":"1.4712","name":"To Be Placed","type":"MARKET","exchangeId":"1"},)"
                 R"({"id":"1.4713","name":"Place Only"}]},)"
                 R"({"id":"30100.1500","name":"15:00","type":"RACE","startTime":")"
               + at(5400)
               + R"(","children":[)"
                 R"({"id":"2.4720","name":"Win","type":"MARKET","exchangeId":"2"}]},)"
                 R"({"id":"1.4730","name":"Forecast","type":"MARKET","startTime":")"
               + at(6000)
               + R"("},)"
                 R"({"id":"1.4731","name":"Without Start","type":"MARKET","exchangeId":"1"},)"
                 R"({"id":"30100.SP","name":"Specials","children":[)"
                 R"({"id":"1.4740","name":"Winning Distance","type":"MARKET","exchangeId":"1"}]}]}]},)"
                 R"({"id":4339,"name":"Greyhound Racing","type":"EVENT_TYPE","children":[)"
                 R"({"id":"30200","name":"Romford","type":"EVENT","children":[)"
                 R"({"id":"30200.1900","name":"19:00","type":"RACE","startTime":"","children":[)"
                 R"({"id":"1.6001","name":"A1 480m","type":"MARKET","exchangeId":"1"}]},)"
                 R"({"id":"30200.1915","name":"19:15","type":"RACE","startTime":")"
               + greyhoundMenuStart()
               + R"(","children":[{"id":"1.6002","name":"A2 480m","type":"MARKET","exchangeId":"1","venue":"Track"}]}]}]},)"
                 R"({"id":"2","name":"Tennis","type":"EVENT_TYPE"}]})";
    }

    // The fixture file posted as the exchange's navigation menu.
    void postMenu(const std::string& json = menuJSON())
    {
        exchange.menu(R"({"menu":)" + json + "}");
    }

    // Markets "1.6001" and "1.6002" of greyhound event 30200 at Romford, and
    // "1.4711" of horse racing event 30100.
    void loadMarkets()
    {
        const std::string start = greyhoundCatalogueStart();
        const std::string greyhound =
            R"("eventType":{"id":"4339","name":"Greyhound Racing"},)"
            R"("event":{"id":"30200","name":"Romford","venue":"Romford"},)"
            R"("marketStartTime":")"
            + start + R"(","runners":[{"selectionId":1},{"selectionId":2}])";
        exchange.markets(
            R"({"load":[)"
            R"({"marketId":"1.6001","catalogue":{"marketName":"A1 480m",)"
            + greyhound
            + R"(}},)"
              R"({"marketId":"1.6002","catalogue":{"marketName":"A2 480m",)"
            + greyhound
            + R"(}},)"
              R"({"marketId":"1.4711","catalogue":{"marketName":"Win",)"
              R"("eventType":{"id":"7","name":"Horse Racing"},"event":{"id":"30100","name":"Ascot"},)"
              R"("runners":[{"selectionId":1},{"selectionId":2}]}}]})");
    }

    static std::unique_ptr<pelkXMLDoc> parse(const std::string& json)
    {
        auto document = std::make_unique<pelkXMLDoc>();
        document->parseJSONFromCString(json.c_str(), static_cast<long>(json.size()));
        return document;
    }

    // The value of the entry's member; "(none)" without the entry or member.
    std::string member(const std::string& key, const char* name)
    {
        pelkXMLNode* node = MenuAccess::node(*client, key);
        if (!node)
            return "(none)";
        client->lockMenu();
        pelkXMLNode* value = node->find(name);
        const std::string text = value->found() ? value->getValue() : "(none)";
        client->unlockMenu();
        return text;
    }

    // The list of sports as "id:name" joined by "|", read under the lock.
    std::string sports(int exchangeId = 1)
    {
        client->lockMenu();
        std::string text;
        for (const auto& sport : client->eventTypes(exchangeId))
            text += (text.empty() ? "" : "|") + sport->getEventId() + ":" + sport->getEventName();
        client->unlockMenu();
        return text;
    }

    int loadMenu()
    {
        int code = 9;
        std::string text = "x";
        const int result = client->getAllEventTypes(1, code, text);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "");
        return result;
    }
};
