// Reading the navigation file: its path and head, the menu's life on the
// client clock, the locale in the path, and the failures that keep the menu
// in force.
#include <gtest/gtest.h>

#include "tests/exchange/menu_fixture.h"
#include "tests/exchange/short_timeouts.h"

namespace {

using MenuRead = MenuTest;

constexpr const char* kSports =
    "1:Soccer|14:Soccer Fixtures|7:Horse Racing|13:Horse Racing - Todays Card|"
    "4339:Greyhound Racing|15:Greyhounds - Todays Card|2:Tennis";
constexpr int64_t kLifeMs = pelkBetfairNg::kMenuLife * 1000;

}  // namespace

TEST_F(MenuRead, ReadOncePerLifeOnTheClientClock)
{
    postMenu();
    int code = 0;
    std::string text;
    EXPECT_EQ(client->getAllEventTypes(1, code, text), -1);  // logged out: nothing sent
    EXPECT_EQ(count("menu"), 0);

    ASSERT_EQ(login(), 0);
    const uint64_t started = ngClock::nowMilliseconds();
    ASSERT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 1);
    const int menuRequest = requests() - 1;  // the greyhound catalogue request follows it
    EXPECT_EQ(headLines(menuRequest).front(),
              "GET /exchange/betting/rest/v1/en/navigation/menu.json HTTP/1.1");
    EXPECT_EQ(header(menuRequest, "X-Authentication"), liveToken());
    EXPECT_EQ(header(menuRequest, "X-Application"), exchange.tradingKey());
    EXPECT_EQ(sports(), kSports);
    // The time the read started; the paced greyhound request moves the clock on.
    EXPECT_EQ(MenuAccess::menuTimeMs(*client), started);

    virtualClock->advance(started + kLifeMs - 1 - ngClock::nowMilliseconds());
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 1);
    virtualClock->advance(1);
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 2);
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 2);
}

TEST_F(MenuRead, ClientClockSetBackReadsAgain)
{
    useOffsetClock();
    postMenu();
    ASSERT_EQ(login(), 0);
    ASSERT_EQ(loadMenu(), 0);
    // An hour back: the menu's age is unknown, so it is read again, once.
    offsetClock->set(-3600 * 1000);
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 2);
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 2);
}

TEST_F(MenuRead, LocaleInThePathAndTheBodies)
{
    struct Case {
        const char* localeJSON;  // null: the account details are never read
        const char* locale;
    } cases[] = {
        {nullptr, "en"},  {R"("de_DE")", "de"}, {R"("\"x")", "en"}, {R"("../")", "en"},
        {R"("d")", "en"}, {R"("")", "en"},      {R"("fr")", "fr"},
    };
    postMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localeJSON ? c.localeJSON : "(none)");
        renewClient();
        ASSERT_EQ(login(), 0);
        if (c.localeJSON) {
            exchange.account(std::string(R"({"details":{"localeCode":)") + c.localeJSON + "}}");
            int result = 0, code = 0;
            std::string text;
            client->getAccountDetail(result, code, text);
            ASSERT_EQ(result, 0) << text;
        }
        EXPECT_EQ(client->getLocale(), c.locale);
        const int before = count("menu");
        ASSERT_EQ(loadMenu(), 0);
        ASSERT_EQ(count("menu"), before + 1);
        const int menuRequest = requests() - 1;
        EXPECT_EQ(headLines(menuRequest).front(), std::string("GET /exchange/betting/rest/v1/")
                                                      + c.locale
                                                      + "/navigation/menu.json HTTP/1.1");
        std::string body;
        headLines(requests(), &body);
        EXPECT_NE(body.find(std::string(R"("locale":")") + c.locale + "\"}"), std::string::npos)
            << body;
    }
}

TEST_F(MenuRead, FailedReadsKeepTheMenuInForce)
{
    postMenu();
    ASSERT_EQ(login(), 0);
    ASSERT_EQ(loadMenu(), 0);
    pelkXMLDoc* installed = MenuAccess::document(*client);
    const size_t entries = MenuAccess::entries(*client);
    const uint64_t readAt = MenuAccess::menuTimeMs(*client);

    const std::string noSports = R"({"id":0,"name":"ROOT","type":"GROUP","children":[)"
                                 R"({"id":"9","name":"Group","type":"GROUP"}]})";
    struct Case {
        const char* name;
        std::string fault;
        bool postEmpty;
    } cases[] = {
        {"reset", R"({"op":"menu","kind":"reset"})", false},
        {"503 page", R"({"op":"menu","kind":"status","status":503})", false},
        {"404 error object", R"({"op":"menu","kind":"status","status":404,"body":"json"})", false},
        {"malformed", R"({"op":"menu","kind":"malformed_json"})", false},
        {"truncated gzip", R"({"op":"menu","kind":"truncated_gzip"})", false},
        {"no sports", "", true},
        {"stall", R"({"op":"menu","kind":"stall"})", false},  // the time-out, capped below
    };
    virtualClock->advance(kLifeMs);
    ShortTimeouts wait(2);  // the stall ends at 2 s, not the menu's own 10 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.postEmpty)
            postMenu(noSports);
        else
            exchange.faults(c.fault);
        const int before = count("menu");
        EXPECT_EQ(loadMenu(), -3);
        EXPECT_EQ(count("menu"), before + 1);
        EXPECT_EQ(sports(), kSports);
        EXPECT_EQ(MenuAccess::document(*client), installed);
        EXPECT_EQ(MenuAccess::entries(*client), entries);
        EXPECT_EQ(MenuAccess::menuTimeMs(*client), readAt);
        EXPECT_EQ(member("1_4711", "startTime"), T());
        if (c.postEmpty)
            postMenu();
    }
    // The menu stayed old: the next call reads again, and succeeds.
    const uint64_t started = ngClock::nowMilliseconds();
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_NE(MenuAccess::document(*client), installed);
    EXPECT_EQ(MenuAccess::menuTimeMs(*client), started);
}

TEST_F(MenuRead, FailedFirstReadLeavesNoMenu)
{
    postMenu();
    ASSERT_EQ(login(), 0);
    exchange.faults(R"({"op":"menu","kind":"status","status":503})");
    EXPECT_EQ(loadMenu(), -3);
    EXPECT_EQ(sports(), "");
    EXPECT_EQ(MenuAccess::document(*client), nullptr);
    EXPECT_EQ(MenuAccess::entries(*client), 0u);
    // No wait: an empty menu is read on the next call.
    EXPECT_EQ(loadMenu(), 0);
    EXPECT_EQ(count("menu"), 2);
    EXPECT_EQ(sports(), kSports);
}
