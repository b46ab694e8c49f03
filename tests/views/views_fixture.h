#pragma once
// The views against a fresh instance of the test exchange: a temporary
// HOME with "exchange.conf", TZ UTC0, the calendar clock frozen at kNow, the
// exchange client's clock virtual (paced calls take no real time) and a
// client logged in unless the test says otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/doc/doc_document.h"
#include "market/market.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"

class ViewsTest : public ::testing::Test {
protected:
    static constexpr time_t kNow = 1797000000;  // Friday 2026-12-11 14:40:00 UTC

    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        pelkClock::freezeAtSeconds(kNow);
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        virtualClock.emplace();
        ASSERT_TRUE(exchange.writeConfig());
        pelkBetfairNg::terminate();  // the next client reads that configuration
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
        if (logIn()) {
            ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
            // The login measured the exchange's real Date against the frozen
            // calendar: these views' figures are of one clock.
            client->mServerClockOffset.store(0);
        }
    }

    void TearDown() override
    {
        client.reset();
        pelkBetfairNg::terminate();
        pelkClock::useRealTime();
    }

    // Fixtures of logged-out cases answer false.
    virtual bool logIn() const { return true; }

    // Loads markets into the exchange: `json` is the list inside "load".
    void load(const std::string& json) { exchange.markets(R"({"load":[)" + json + "]}"); }

    // The followed market, locked, built when missing.
    pelkMarket* follow(long long number, int exchangeId = 1)
    {
        return client->marketFind("test", number, exchangeId, true);
    }

    // An open race in play with one winner and no currency, its runners
    // `keys` in list order, named "Runner 0", "Runner 1", ...
    template <std::size_t N>
    static void openRace(pelkMarket& market, const char* const (&keys)[N])
    {
        market.set_mName("Race");
        market.set_mCurrencyCode("");
        market.set_mMarketStatusString("open");
        market.inPlayText = "true";
        market.numberOfWinners = 1;
        market.eventTypeId = 1;
        for (std::size_t r = 0; r < N; ++r) {
            market.catalogueOrder[static_cast<int>(r)] = keys[r];
            market.displayOrder[static_cast<int>(r)] = keys[r];
            pelkRunners& runner = market.runners[keys[r]];
            runner.selectionId.store(keys[r]);
            runner.name.store("Runner " + std::to_string(r));
        }
    }

    static bool parses(const std::string& xml)
    {
        pelkXMLDoc document;
        return document.parseXMLFromCString(xml.data(), static_cast<long>(xml.size()));
    }

    // The text of the first element `path` ("//name") of an XML reply.
    static std::string xmlValue(const std::string& xml, const std::string& path)
    {
        pelkXMLDoc document;
        if (!document.parseXMLFromCString(xml.data(), static_cast<long>(xml.size())))
            return "(unparsed)";
        pelkXMLNode* node = document.find(path);
        return node->found() ? node->getValue() : "(none)";
    }

    TempHome home;
    TestExchange exchange;
    std::optional<VirtualNgClock> virtualClock;
    std::shared_ptr<pelkBetfairNg> client;
};
