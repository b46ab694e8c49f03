// The menu and market commands pass their parameters to the right builder
// argument: each reply equals the builder's own text for the same
// arguments, on the demo markets with nothing polling in between.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app.h"
#include "tests/web/view_commands_fixture.h"

using viewtest::kMatch;
using viewtest::kRace;
using viewtest::kRaceEvent;
using webtest::Reply;

namespace {

// Sends browser requests through the fixture's ask() and compares each reply with text obtained by
// calling gApp directly, so a parameter that lands in the wrong argument shows up as a different
// body. Both sides work on the same gApp, so order matters: each test first requests
// /getMarketInfo for its market, and only then polls it or changes its ladders. Further tests
// follow ladder slots through add, poll and drop, push numbers past their ranges, and read gApp's
// current-market fields under their mutex.
struct Case {
    std::string request;
    // Deferred, so the direct call runs after the request in the loop and not while the table is
    // built. A command that changes state therefore runs twice, once per side.
    std::function<std::string()> builder;
};

// Taking a member pointer lets addLadder and dropLadder share one helper. Both take non-const
// string references, which a literal cannot bind to, so market and runner arrive as copies and the
// exchange is a named local. The index counts from 0 while the request's Ladder counts from 1:
// Ladder=7 is index 6.
std::string slot(std::string (OVApp::*call)(std::string&, std::string&, std::string&, int),
                 std::string market, std::string runner, int index)
{
    std::string exchange = "1";
    return (gApp.*call)(market, exchange, runner, index);
}

}  // namespace

TEST_F(ViewCommandsTest, RepliesAreTheBuildersTextForTheSameArguments)
{
    const std::string race = kRace;
    const std::string match = kMatch;
    ovviews::marketInfoRetryPauseMs.store(1);  // the not-found markets' retries
    // The race followed with its catalogue first, as the front end does.
    ASSERT_EQ(ask("/getMarketInfo?Market=1." + race + "&Exchange=1").status, 200);
    // Polled once: a delta poll would now differ from a whole one.
    gApp.getMarketPrices(race, "1", false, "w7");
    // Several requests share one expected call: 1.N, 1_N and plain N must all reach the builder as
    // N. Ladder=0 becomes slot -1, and so must Ladder=-2147483648, where plainly subtracting 1
    // would overflow an int. Height=x is expected to arrive as 0.
    const Case cases[] = {
        {"/getMarketInfo?Market=1." + race + "&Exchange=1",
         [&] { return gApp.getMarketInfo(race, "1", false); }},
        {"/getMarketInfo?Market=1_" + race + "&Exchange=1",
         [&] { return gApp.getMarketInfo(race, "1", false); }},
        {"/getMarketInfo?Market=" + race + "&Exchange=1",
         [&] { return gApp.getMarketInfo(race, "1", false); }},
        // Two characters or fewer holding "." or "_": no number, empty.
        {"/getMarketInfo?Market=.&Exchange=1", [] { return gApp.getMarketInfo("", "1", false); }},
        {"/getMarketInfo?Market=1_&Exchange=1", [] { return gApp.getMarketInfo("", "1", false); }},
        {"/getMarketInfo?Market=&Exchange=1", [] { return gApp.getMarketInfo("", "1", false); }},
        {"/getMarketRunners?Username=u&Market=" + race + "&Exchange=1",
         [&] { return gApp.getMarketRunners(race, "1"); }},
        {"/getRunnerSilk?Exchange=1&Market=" + race + "&Runner=8665860-0",
         [&] { return gApp.getRunnerSilk(race, "1", "8665860-0"); }},
        {"/nextHorseRace", [] { return gApp.getNextHorseRace(); }},
        {"/isClosed?Market=" + race + "&Exchange=1",
         [&] {
             // isMarketClosed hands its text back through the last argument, so the lambda needs a
             // local to return.
             std::string reply;
             gApp.isMarketClosed(race, "1", "", reply);
             return reply;
         }},
        {"/isClosed?Market=" + race + "&Exchange=1&MarketSummaryList=" + race + "," + match,
         [&] {
             // Here the summary list goes in as one unsplit, comma-joined string; the case above,
             // without the parameter, expects an empty one.
             std::string reply;
             gApp.isMarketClosed(race, "1", race + "," + match, reply);
             return reply;
         }},
        {"/getEventMarketInfo?MarketId=" + race + "&ExchangeId=1&Width=900&Height=600",
         [&] { return gApp.getEventMarketInfo(0, std::stoi(race), 1, 900, 600); }},
        {"/getEventMarketInfo?EventId=" + std::string(kRaceEvent) + "&Width=1200&Height=x",
         [&] { return gApp.getEventMarketInfo(std::stoi(kRaceEvent), 0, 0, 1200, 0); }},
        {"/getMarketPrices?Username=u&Market=" + race + "&Delta=TRUE&Exchange=1&UniqueId=w7",
         [&] { return gApp.getMarketPrices(race, "1", false, "w7"); }},
        {"/getBets?Exchange=1&Market=" + race, [&] { return gApp.getBets(race, "1", nullptr); }},
        {"/dropLadder?Exchange=1&Market=" + race + "&Runner=8665860-0&Ladder=0",
         [&] { return slot(&OVApp::dropLadder, race, "8665860-0", -1); }},
        {"/dropLadder?Exchange=1&Market=" + race + "&Runner=8665860-0&Ladder=-2147483648",
         [&] { return slot(&OVApp::dropLadder, race, "8665860-0", -1); }},
        {"/addLadder?Exchange=1&Market=" + race + "&Runner=8665860-0&Ladder=7",
         [&] { return slot(&OVApp::addLadder, race, "8665860-0", 6); }},
        {"/setActiveWindow?UniqueId=w7", [] { return std::string(OVRsuccess); }},
        {"/getActiveWindow", [] { return gApp.getActiveWindow(); }},
        {"/search?SearchTerm=riverside", [] { return gApp.searchAllMarkets("riverside"); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.request);
        const Reply reply = ask(each.request);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml")) << reply.head;
        // The builder runs only now, after the reply has been read, so it sees whatever state the
        // request left behind.
        EXPECT_EQ(reply.body, each.builder());
    }
    // "Delta=TRUE" above was told from a delta poll.
    EXPECT_NE(gApp.getMarketPrices(race, "1", true, "w7"),
              gApp.getMarketPrices(race, "1", false, "w7"));
    // The two slot refusals say so.
    EXPECT_NE(slot(&OVApp::dropLadder, race, "8665860-0", -1).find("<ErrorCode>-4</ErrorCode>"),
              std::string::npos);
}

TEST_F(ViewCommandsTest, LadderSlotsAndPollsReachTheMarket)
{
    const std::string race = kRace;
    ASSERT_EQ(ask("/getMarketInfo?Market=" + race + "&Exchange=1").status, 200);
    // Ladder 2 is slot 1: added, polled, dropped.
    Reply reply = ask("/addLadder?Exchange=1&Market=" + race + "&Runner=8665860-0&Ladder=2");
    EXPECT_NE(reply.body.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply.body;
    // Only L2TopRow carries a value, so a row read into a neighbouring slot would not match the
    // array below.
    const std::string ladderQuery = "/getLadderPrices?Username=u&Market=" + race
                                    + "&Delta=false&Exchange=1&LadderRowCount=20&LadderHedge=x"
                                      "&L1TopRow=&L2TopRow=5&L3TopRow=&L4TopRow=&L5TopRow="
                                      "&L6TopRow=&UniqueId=w1";
    reply = ask(ladderQuery);
    EXPECT_EQ(reply.status, 200);
    // Index 0 stands for L1TopRow, so the 5 sits at index 1. Rows given empty stay empty strings
    // rather than becoming 0.
    std::string topRows[6] = {"", "5", "", "", "", ""};
    std::string window = "w1";
    // Both sides ask for a whole poll; a delta would depend on what window w1 had already been
    // sent.
    EXPECT_EQ(reply.body,
              gApp.getLadderPrices(std::stoi(race), 1, 20, "x", topRows, false, window));
    reply = ask("/dropLadder?Exchange=1&Market=" + race + "&Runner=8665860-0&Ladder=2");
    EXPECT_NE(reply.body.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply.body;

    // "/setInitialMarket" answers with the initial market it stored.
    reply = ask("/setInitialMarket?Username=u&Market=" + race
                + "&Exchange=1&Event=" + std::string(kRaceEvent) + "&MarketName=Race%201");
    // Equality alone would also hold if nothing had been stored, so the next checks look for the
    // market number and for the name with its %20 decoded to a space.
    EXPECT_EQ(reply.body, gApp.getInitialMarket());
    EXPECT_NE(reply.body.find("<market>" + race + "</market>"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("<marketName><![CDATA[Race 1]]></marketName>"), std::string::npos);
}

TEST_F(ViewCommandsTest, NumbersFarOutOfRangeGetWellFormedReplies)
{
    const std::string race = kRace;
    ASSERT_EQ(ask("/getMarketInfo?Market=" + race + "&Exchange=1").status, 200);
    // The rows mix a negative, a number beyond 32 bits, a non-number, an empty value and both int
    // limits.
    const std::string ladders = "&L1TopRow=-5&L2TopRow=99999999999&L3TopRow=x&L4TopRow="
                                "&L5TopRow=2147483647&L6TopRow=-2147483648";
    // The last number has 20 digits and does not fit 64 bits either.
    for (const char* number : {"0", "-1", "-2147483648", "2147483647", "99999999999999999999"}) {
        const std::string n = number;
        for (const std::string& request :
             {"/getEventMarketInfo?EventId=" + std::string(kRaceEvent) + "&Width=" + n
                  + "&Height=" + n,
              "/getEventMarketInfo?MarketId=" + race + "&ExchangeId=1&Width=" + n + "&Height=1",
              "/getLadderPrices?Username=u&Market=" + race
                  + "&Delta=false&Exchange=1&LadderRowCount=" + n + "&LadderHedge=x" + ladders,
              "/getLadderPrices?Username=u&Market=" + n + "&Delta=true&Exchange=" + n
                  + "&LadderRowCount=20&LadderHedge=x" + ladders,
              "/addLadder?Exchange=1&Market=" + race + "&Runner=8665860-0&Ladder=" + n,
              "/getMarketPrices?Username=u&Market=" + n + "&Delta=true&Exchange=" + n,
              "/getBets?Exchange=" + n + "&Market=" + n,
              "/isClosed?Market=" + n + "&Exchange=" + n + "&MarketSummaryList=" + n + ",," + n}) {
            SCOPED_TRACE(request);
            const Reply reply = ask(request);
            // A market or exchange id that is not a whole 64-bit number is
            // refused with its reason, never read as another market.
            const bool badId =
                (n[0] == '-' || n.size() > 19) && request.find("Market=" + n) != std::string::npos;
            // The refusal is expected only where the bad number is the Market value itself. With
            // -1, /getBets carries Market=-1 and must give 400, while /addLadder has a good market
            // and Ladder=-1, so it must still give 200. 2147483647 has 10 digits, so it counts as
            // a valid id.
            if (badId) {
                EXPECT_EQ(reply.status, 400);
                EXPECT_NE(reply.body.find(" is not a valid id."), std::string::npos) << reply.body;
                continue;
            }
            EXPECT_EQ(reply.status, 200);
            EXPECT_TRUE(viewtest::parses(reply.body)) << reply.body.substr(0, 300);
        }
    }
}

TEST_F(ViewCommandsTest, EventMarketDataPassesEveryParameterInItsPlace)
{
    const std::string race = kRace;
    const std::string list = race + "," + kMatch;
    // The race current, its markets described and settled before comparing.
    ASSERT_EQ(ask("/setInitialMarket?Username=u&Market=" + race + "&Exchange=1").status, 200);
    ASSERT_EQ(ask("/getMarketInfo?Market=" + race + "&Exchange=1").status, 200);
    ASSERT_EQ(ask("/getMarketInfo?Market=" + std::string(kMatch) + "&Exchange=1").status, 200);
    // Fixes all arguments except the three the test varies. Row count 12 comes before top row 30
    // here but after it in the query, so matching by position would mix them up.
    auto direct = [&](bool delta, int turbo, const std::string& window) {
        return gApp.getEventMarketData(delta, 12, "h1", 30, std::stoi(race), 1, 8665860, 0, list,
                                       turbo, window);
    };
    // The results are dropped; these calls are made only for their effect on the state the later
    // polls read.
    for (int i = 0; i < 3; ++i)
        direct(false, 0, "w1");

    const std::string query = "/getEventMarketData?Delta=TRUE&LadderHedge=h1&LadderMarketId=" + race
                              + "&LadderTopRow=30&LadderRowCount=12&LadderExchangeId=1"
                                "&LadderSelectionId=8665860&LadderAsianLineId=0&MarketSummaryList="
                              + list;
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        // A planted non-zero value: had the field been 0 already, the check for 0 below would pass
        // with nothing cleared. The lock's scope ends before the request, which has to change this
        // field.
        gApp.mSecondMarketId = 99;
    }
    // "Delta" in capitals is no delta poll; no "TurboMarket" clears the
    // current market's second number; no "UniqueId" passes "".
    Reply reply = ask(query);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, direct(false, 0, ""));
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        EXPECT_EQ(gApp.mCurrentMarketId, std::stoi(race));
        EXPECT_EQ(gApp.mSecondMarketId, 0);
    }
    // Appends the two optional parameters to the same query, so only the second market number and
    // the window differ from the first request.
    reply = ask(query + "&TurboMarket=" + std::string(kMatch) + "&UniqueId=w9");
    EXPECT_EQ(reply.body, direct(false, std::stoi(kMatch), "w9"));
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    EXPECT_EQ(gApp.mSecondMarketId, std::stoi(kMatch));
}
