#pragma once
// The menu and market commands on served connections, with the base thread
// running, against a fresh test exchange loaded with its demo set. The
// exchange client is logged in directly (no application worker runs, so
// nothing polls or changes the markets between a command and the builder
// call it is compared with), unless the test says otherwise. TZ UTC0, the
// calendar clock frozen, the client's pacing on a virtual clock.
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/doc/doc_document.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/web/login_fixture.h"

namespace viewtest {

constexpr char kRace[] = "125875153";  // the demo's race, exchange 1
constexpr char kMatch[] = "200000001";
constexpr char kRaceEvent[] = "27869685";

inline bool parses(const std::string& xml)
{
    pelkXMLDoc document;
    return document.parseXMLFromCString(xml.data(), static_cast<long>(xml.size()));
}

}  // namespace viewtest

class ViewCommandsTest : public LoginCommandsTest {
protected:
    static constexpr time_t kNow = 1797000000;

    void SetUp() override
    {
        setenv("TZ", "UTC0", 1);
        tzset();
        pelkClock::freezeAtSeconds(kNow);
        LoginCommandsTest::SetUp();
        OVApp::appDataPath();
        virtualClock.emplace();
        exchange.markets(R"({"demo": true})");
        pelkBetfairNg::terminate();  // the next client reads the configuration
        if (logIn()) {
            ASSERT_EQ(
                pelkBetfairNg::instance()->login(exchange.user(), exchange.password(), "", "uk"),
                0);
        }
    }

    void TearDown() override
    {
        LoginCommandsTest::TearDown();
        virtualClock.reset();
        pelkClock::useRealTime();
    }

    virtual bool logIn() const { return true; }

    // One GET on its own connection; the connection stays for `open()`.
    webtest::Reply ask(const std::string& pathAndQuery, int ms = 20000)
    {
        connection.emplace();
        connection->start();
        connection->send(logintest::get(pathAndQuery));
        return connection->reply(ms);
    }
    // Whether the last asked connection answers a further request.
    bool open()
    {
        connection->send(logintest::get("/getActiveWindow"));
        return connection->reply().complete;
    }

    std::optional<VirtualNgClock> virtualClock;
    std::optional<webtest::Connection> connection;
};
