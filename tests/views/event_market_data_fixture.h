#pragma once
// The event poll against markets put into the exchange client's cache by
// hand, as the background markets worker leaves them after a catalogue
// load: market 501 ("Race 1") with runners Alpha (11-0, stall 3) and Beta
// (22-0), the clock frozen, the start 90 seconds ahead.
#include <functional>
#include <mutex>
#include <string>

#include "foundation/mutex.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"

class EventPollTest : public ViewsTest {
protected:
    static constexpr int kMarket = 501;
    static constexpr const char* kHead =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isLoggedIn>1</isLoggedIn>";

    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::setTrainingFlag(false);
        gBetSimulator = false;
        setCurrentMarket(0);
        ViewsApp::setActiveWindow("");
    }

    void TearDown() override
    {
        setCurrentMarket(0);
        gBetSimulator = false;
        ViewsTest::TearDown();
    }

    static void setCurrentMarket(int number) { ViewsApp::setCurrentMarket(number); }
    static int secondMarket() { return static_cast<int>(ViewsApp::secondMarket()); }

    // What the background markets worker leaves after the catalogue load.
    static void fillCatalogue(pelkMarket& market)
    {
        market.set_mName("Race 1");
        market.set_mCurrencyCode("");
        market.set_mMarketStatusString("open");
        market.set_mMarketTime(kNow + 90);
        market.inPlayText = "true";  // no in-play question to the client
        market.numberOfWinners = 1;
        market.eventTypeId = 1;
        market.catalogueLoaded = true;
        const char* names[] = {"Alpha", "Beta"};
        for (int r = 0; r < 2; ++r) {
            const std::string key = std::to_string(11 * (r + 1)) + "-0";
            market.catalogueOrder[r] = key;
            market.displayOrder[r] = key;
            pelkRunners& runner = market.runners[key];
            runner.selectionId.store(key);
            runner.name.store(names[r]);
            runner.stallDraw.store(r == 0 ? 3 : 0);
        }
        market.eventCatalogueToLoad = false;
    }

    // A loaded market, already described to the front end when `described`.
    void addMarket(int number, bool described = true)
    {
        pelkMarket* market = follow(number);
        ASSERT_NE(market, nullptr);
        fillCatalogue(*market);
        market->eventShown = described;
        market->unlock();
    }

    // Runs `change` on the cached market under its lock.
    void with(int number, const std::function<void(pelkMarket&)>& change)
    {
        pelkMarket* market = client->marketFind("test", number, 1, false);
        ASSERT_NE(market, nullptr);
        change(*market);
        market->unlock();
    }
    void withRunner(const std::string& key, const std::function<void(pelkRunners&)>& change,
                    int number = kMarket)
    {
        with(number, [&](pelkMarket& market) { change(market.runners[key]); });
    }

    struct Poll {
        bool delta = true;
        std::string list = "501";
        int ladderMarket = kMarket;
        int selection = 11;
        int line = 0;
        int rows = 20;
        std::string hedge;
        int topRow = 1000;
        int second = 0;
        std::string uniqueId;
    };
    static std::string poll(const Poll& p)
    {
        return ovviews::getEventMarketData(p.delta, p.rows, p.hedge, p.topRow, p.ladderMarket, 1,
                                           p.selection, p.line, p.list, p.second, p.uniqueId);
    }
    static std::string poll(bool delta)
    {
        Poll p;
        p.delta = delta;
        return poll(p);
    }

    // The text between the first `<name>` and its closing tag; "(none)".
    static std::string element(const std::string& xml, const std::string& name, size_t from = 0)
    {
        const std::string open = "<" + name + ">";
        const size_t at = xml.find(open, from);
        if (at == std::string::npos)
            return "(none)";
        const size_t end = xml.find("</" + name + ">", at);
        return xml.substr(at + open.size(), end - at - open.size());
    }
    // The element of runner `id` ("501_0_11") in the live part, "(none)".
    static std::string runnerElement(const std::string& xml, const std::string& id)
    {
        const std::string open = "<gsmRunner><gsmRunnerId>" + id + "</gsmRunnerId>";
        const size_t at = xml.find(open);
        if (at == std::string::npos)
            return "(none)";
        return xml.substr(at + open.size(), xml.find("</gsmRunner>", at) - at - open.size());
    }
};
