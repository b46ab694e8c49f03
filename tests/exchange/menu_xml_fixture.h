#pragma once
// The menu item tests: a client whose soccer and venue maps start empty
// (rows put in by hand), menus given as JSON and installed directly, filter
// documents stored in the settings double (exchange_services.h), and readers
// of the items' elements.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "market/lock_hold.h"
#include "tests/exchange/exchange_services.h"
#include "tests/exchange/menu_fixture.h"

struct pelkBetfairNgMenuXmlAccess {
    static void clearTables(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        client.mSoccerSortMap.clear();
        client.mRaceVenues.reset();
    }
    static void venue(pelkBetfairNg& client, const std::string& key, const std::string& country)
    {
        pelkLockHold hold(client.mMenuLock);
        if (!client.mRaceVenues)
            client.mRaceVenues.reset(new pelkRaceVenueMap);
        (*client.mRaceVenues)[key] = country;
    }
    // Venue keys per country code; "keys" holds the total.
    static std::map<std::string, size_t> venueCounts(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        std::map<std::string, size_t> counts;
        if (client.mRaceVenues) {
            for (const auto& [key, code] : *client.mRaceVenues)
                ++counts[code];
            counts["keys"] = client.mRaceVenues->size();
        }
        return counts;
    }
    static std::string country(pelkBetfairNg& client, const std::string& exchange,
                               const std::string& venue)
    {
        pelkLockHold hold(client.mMenuLock);
        return client.venueCountry(exchange, venue);
    }
    // UK market, AUS market, UK start, AUS start.
    static std::array<int64_t, 4> record(pelkBetfairNg& client)
    {
        pelkLockHold hold(client.mMenuLock);
        return {client.mNextUKMarket, client.mNextAUSMarket, client.mNextUKStart,
                client.mNextAUSStart};
    }
};

using MenuXmlAccess = pelkBetfairNgMenuXmlAccess;

class MenuXmlTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        exchangeTestSettings::install();
        MenuXmlAccess::clearTables(*client);
    }

    // Installs a menu whose root holds these sports (JSON objects joined by commas).
    void install(const std::string& sports)
    {
        ASSERT_TRUE(client->createMenuMap(
            parse(R"({"id":0,"name":"ROOT","type":"GROUP","children":[)" + sports + "]}")));
    }

    std::string list(const std::string& id)
    {
        int result = 7, code = 8;
        std::string text = "kept";
        const std::string items = client->getMenuAsXML(1, id, result, code, text);
        EXPECT_EQ(result, 7);
        EXPECT_EQ(code, 8);
        EXPECT_EQ(text, "kept");
        return items;
    }

    // Stores a filter document with every flag true but those named.
    static void storeFilter(const std::set<std::string>& off = {})
    {
        std::string document = "<filters>";
        for (const auto& flag : pelkBetfairFilter::kFlags) {
            const std::string name(flag.name);
            document += "<" + name + ">" + (off.count(name) ? "false" : "true") + "</" + name + ">";
        }
        exchangeTestSettings::save("filters", document + "</filters>");
    }

    // The contents of every <name> element, in order, joined by "|"; a
    // CDATA section's markers are left out.
    static std::string values(const std::string& xml, const std::string& name)
    {
        const std::string open = "<" + name + ">", close = "</" + name + ">";
        std::string out;
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t from = at + open.size();
            std::string text = xml.substr(from, xml.find(close, from) - from);
            if (text.rfind("<![CDATA[", 0) == 0)
                text = text.substr(9, text.size() - 12);
            out += (out.empty() ? "" : "|") + text;
        }
        return out;
    }

    // An exchange date of today (frozen day, UTC) at hh:mm.
    static std::string today(int hour, int minute)
    {
        const time_t day = pelkClock::now() / 86400 * 86400;
        const time_t moment = day + hour * 3600 + minute * 60;
        tm parts{};
        gmtime_r(&moment, &parts);
        char text[40];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
        return text;
    }

    static std::string market(const std::string& id, const std::string& name,
                              const std::string& extra = "")
    {
        return R"({"id":")" + id + R"(","name":")" + name + R"(","type":"MARKET")" + extra + "}";
    }
    static std::string exchangeOf(const std::string& id)
    {
        return R"(,"exchangeId":")" + id + "\"";
    }
    static std::string race(const std::string& id, const std::string& start,
                            const std::string& venue, const std::string& markets)
    {
        return R"({"id":")" + id + R"(","name":"Race )" + id + R"(","type":"RACE","startTime":")"
               + start + R"(","venue":")" + venue + R"(","children":[)" + markets + "]}";
    }
    static std::string sport(const std::string& id, const std::string& name,
                             const std::string& children)
    {
        return R"({"id":)" + id + R"(,"name":")" + name + R"(","type":"EVENT_TYPE","children":[)"
               + children + "]}";
    }
};
