// The menu and market commands' parameters and login tests, one table each
// over the commands, and the base-thread commands' navigation state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "tests/web/view_commands_fixture.h"
#include "web/parameter_check.h"

using webtest::Reply;

namespace {

// One query parameter of a command. The value is what the growing query carries once the
// parameter's turn has passed, so it only has to get the command to its next test. The text in
// missing is expected twice in a refusal: as the reason of the status line and inside the error
// body.
struct Param {
    const char* name;
    const char* value;
    const char* missing;  // nullptr: optional
};

// The order of params matters: a command names the first parameter it misses, so a row in another
// order than the command's own tests would expect the wrong text. baseThread picks what the
// connection must do after a refusal: stay open or close.
struct Command {
    const char* path;
    bool baseThread;
    std::vector<Param> params;
};

// The commands' parameters in the order they are tested, as the interface
// lists them.
const std::vector<Command>& commands()
{
    // Built at the first call and kept for the whole run, so the references the test loops take
    // into it stay valid.
    static const std::vector<Command> all = {
        {"/getClosedMarketStats",
         true,
         {{"marketId", "1", "Market not specified."},
          {"exchangeId", "1", "Exchange not specified."}}},
        {"/getMarketRunners",
         true,
         {{"Username", "u", "Username not specified."},
          {"Market", "1", "MarketId not specified."},
          {"Exchange", "1", "Exchange not specified."}}},
        {"/getRunnerSilk",
         true,
         {{"Exchange", "1", "Exchange not specified."},
          {"Market", "1", "Market not specified."},
          {"Runner", "1", "Runner not specified."}}},
        {"/getMarketInfo",
         true,
         {{"Market", "1.5", "MarketId not specified."},
          {"Exchange", "1", "Exchange not specified."}}},
        {"/getSubMenu",
         true,
         {{"Exchange", "1", "Exchange not specified."},
          {"Event", "7", "Event not specified."},
          {"MenuText", "Racing", "MenuText not specified."}}},
        {"/isClosed",
         false,
         {{"Market", "1", "Market not specified."}, {"Exchange", "1", "Exchange not specified."}}},
        {"/getEventMarketInfo",
         false,
         {{"EventId", "5", nullptr},
          {"Width", "800", "Width not specified."},
          {"Height", "600", "Height not specified."}}},
        {"/getEventMarketData",
         false,
         {{"Delta", "true", "Delta not specified"},
          {"LadderHedge", "x", "LadderHedge not specified"},
          {"LadderMarketId", "1", "LadderMarketId not specified"},
          {"LadderTopRow", "1", "LadderTopRow not specified"},
          {"LadderRowCount", "20", "LadderRowCount not specified"},
          {"LadderExchangeId", "1", "LadderExchangeId not specified"},
          {"LadderSelectionId", "1", "LadderSelectionId not specified"},
          {"TurboMarket", "0", nullptr},
          {"LadderAsianLineId", "0", "LadderAsianLineId not specified"},
          {"MarketSummaryList", "1", "MarketSummaryList not specified"}}},
        {"/getMarketPrices",
         false,
         {{"Username", "u", "Username not specified."},
          {"Market", "1", "Market not specified."},
          {"Delta", "true", "Delta not specified."},
          {"Exchange", "1", "Exchange not specified."}}},
        {"/getLadderPrices",
         false,
         {{"Username", "u", "Username not specified."},
          {"Market", "1", "Market not specified."},
          {"Delta", "true", "Delta not specified."},
          {"Exchange", "1", "Exchange not specified."},
          {"LadderRowCount", "20", "LadderRowCount not specified."},
          {"LadderHedge", "x", "LadderHedge not specified."},
          {"L1TopRow", "1", "L1TopRow not specified."},
          {"L2TopRow", "1", "L2TopRow not specified."},
          {"L3TopRow", "1", "L3TopRow not specified."},
          {"L4TopRow", "1", "L4TopRow not specified."},
          {"L5TopRow", "1", "L5TopRow not specified."},
          {"L6TopRow", "1", "L6TopRow not specified."}}},
        {"/dropLadder",
         false,
         {{"Exchange", "1", "Exchange not specified."},
          {"Market", "1", "Market not specified."},
          {"Runner", "1", "Runner not specified."},
          {"Ladder", "1", "Ladder not specified."}}},
        {"/addLadder",
         false,
         {{"Exchange", "1", "Exchange not specified."},
          {"Market", "1", "Market not specified."},
          {"Runner", "1", "Runner not specified."},
          {"Ladder", "1", "Ladder not specified."}}},
        {"/setActiveWindow", false, {{"UniqueId", "w", "UniqueId not specified."}}},
        {"/setInitialMarket",
         false,
         {{"Username", "u", "Username not specified."},
          {"Market", "1", "MarketId not specified."},
          {"Exchange", "1", "Exchange not specified."}}},
        {"/getBets",
         false,
         {{"Exchange", "1", "Exchange not specified."}, {"Market", "1", "Market not specified."}}},
        {"/search", false, {{"SearchTerm", "x", "SearchTerm not specified."}}},
    };
    return all;
}

}  // namespace

// Each command is asked with a query that grows by one parameter at a time. For /getMarketRunners
// an empty query must name Username, then Username=u must name MarketId, then Username=u&Market=1
// must name Exchange. The complete query is never sent, as each row ends with a required parameter
// and the loop stops after adding it.
TEST_F(ViewCommandsTest, EachMissingParameterGetsItsTextAfterThoseBeforeIt)
{
    for (const Command& command : commands()) {
        std::string query;
        for (const Param& param : command.params) {
            // An optional parameter gets no request of its own but still joins the query below.
            // Without EventId=5, /getEventMarketInfo would refuse for its missing ids before it
            // came to Width.
            if (param.missing) {
                SCOPED_TRACE(std::string(command.path) + "?" + query);
                // The inner parentheses make a std::string first; the path and the question mark
                // alone are two character pointers, which cannot be added.
                const Reply reply = ask(command.path + ("?" + query));
                ASSERT_TRUE(reply.complete);
                EXPECT_EQ(reply.status, 400);
                EXPECT_EQ(reply.reason, param.missing);
                EXPECT_EQ(reply.body, webtest::errorBody(400, param.missing));
                // The waiting connection thread reads on after a handed-over
                // command; a command of its own thread ends the connection.
                if (command.baseThread)
                    EXPECT_TRUE(open());
                else
                    EXPECT_TRUE(connection->closedWithoutMore());
            }
            // Added only after the request, so that each parameter is absent from the request that
            // expects its text and present in all later ones.
            query += std::string(query.empty() ? "" : "&") + param.name + "=" + param.value;
        }
    }
}

// The ids of /getEventMarketInfo depend on each other, which the table of single parameters cannot
// express. An event alone is enough, while a market needs its exchange.
TEST_F(ViewCommandsTest, EventMarketInfoWantsAnEventOrAMarketWithItsExchange)
{
    const std::string refusal = "Specify an eventId and/or marketId and exchangeId";
    // A market alone, an exchange alone and no id at all are refused. The last two rows show that
    // an id present but empty counts as not given: the empty EventId does not stand in for the
    // exchange, nor does the empty ExchangeId complete the market.
    for (const char* ids : {"MarketId=5", "ExchangeId=1", "", "EventId=&MarketId=5",
                            "EventId=&MarketId=5&ExchangeId="}) {
        SCOPED_TRACE(ids);
        const Reply reply = ask(std::string("/getEventMarketInfo?") + ids);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, webtest::errorBody(400, refusal));
    }
    // Height is left out on purpose. A refusal that names Height proves that the ids and Width
    // were accepted before it.
    for (const char* ids : {"EventId=27869685", "MarketId=125875153&ExchangeId=1"}) {
        SCOPED_TRACE(ids);
        const Reply reply = ask(std::string("/getEventMarketInfo?") + ids + "&Width=900");
        EXPECT_EQ(reply.body, webtest::errorBody(400, "Height not specified."));
    }
}

// Runs on the same fixture, but SetUp skips the exchange client's login, so the commands meet an
// application nobody has logged in to.
class ViewCommandsLoggedOutTest : public ViewCommandsTest {
protected:
    bool logIn() const override { return false; }
};

// The paths carry no parameters at all, so a command that tested its parameters first would answer
// 400 here and not the login text with 200.
TEST_F(ViewCommandsLoggedOutTest, FullTestsAnswerNotLoggedInBeforeAnyParameter)
{
    for (const char* path :
         {"/isClosed", "/getEventMarketInfo", "/getEventMarketData", "/getMarketPrices",
          "/getLadderPrices", "/dropLadder", "/getInitialMarket", "/getBets"}) {
        SCOPED_TRACE(path);
        const Reply reply = ask(path);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, OVRnotLoggedIn);
        // This refusal leaves the connection usable, also for commands such as /isClosed that
        // close it after a missing parameter.
        EXPECT_TRUE(open());
    }
    // Those without a test reach the application.
    std::string market = "5", exchange = "1", runner = "7";
    EXPECT_EQ(ask("/addLadder?Exchange=1&Market=5&Runner=7&Ladder=1").body,
              gApp.addLadder(market, exchange, runner, 0));
    EXPECT_EQ(ask("/setActiveWindow?UniqueId=w1").body, OVRsuccess);
    EXPECT_EQ(ask("/getActiveWindow").body, gApp.getActiveWindow());
    // The comparison above would also hold if both sides lacked the id, so the stored id is looked
    // for by itself.
    EXPECT_NE(gApp.getActiveWindow().find("<uniqueId>w1</uniqueId>"), std::string::npos);
    EXPECT_EQ(ask("/search?SearchTerm=zzz").body, gApp.searchAllMarkets("zzz"));
    EXPECT_EQ(gApp.getActiveMenu(), "searchresults");
    // Base-thread commands are not handed over: closed without a reply.
    ask("/getAllSports");
    EXPECT_TRUE(connection->closedWithoutMore());
}

// The same not-logged-in answer covers two outcomes: before the first login the market is kept,
// during a logout it is dropped. The reply cannot tell them apart, so each half logs in afterwards
// and reads the market back.
TEST_F(ViewCommandsLoggedOutTest, InitialMarketIsStoredBeforeTheFirstLoginNotDuringALogout)
{
    Reply reply = ask("/setInitialMarket?Username=u&Market=125875153&Exchange=1&Event=27869685"
                      "&MarketName=Race");
    EXPECT_EQ(reply.body, OVRnotLoggedIn);
    // Logged in, the stored market comes back.
    connection->send(logintest::post("/login", credentials()));
    ASSERT_NE(connection->reply(20000).body.find("loggedin"), std::string::npos);
    // This goes out on a new connection, while the login was sent on the earlier one: the login
    // holds for the application, not for a connection.
    reply = ask("/getInitialMarket");
    EXPECT_NE(reply.body.find("<market>125875153</market>"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("<event>27869685</event>"), std::string::npos) << reply.body;

    // After "/logoff" the logout flag holds until the next login.
    connection->send(logintest::get("/logoff"));
    // The reply must be in before the flag is read, because the flag is set while the server
    // handles the command and is read here directly from the test's thread.
    ASSERT_TRUE(connection->reply(20000).complete);
    ASSERT_TRUE(gApp.isLoggingOut());
    // Another market than the first, so that a wrongly stored one would show up in the last check.
    // Event and MarketName may be left out.
    reply = ask("/setInitialMarket?Username=u&Market=200000001&Exchange=1");
    EXPECT_EQ(reply.body, OVRnotLoggedIn);
    EXPECT_TRUE(open());
    connection->send(logintest::post("/login", credentials()));
    ASSERT_NE(connection->reply(20000).body.find("loggedin"), std::string::npos);
    // The logout forgot the first market; the refused one was not stored.
    reply = ask("/getInitialMarket");
    EXPECT_NE(reply.body.find("<market></market>"), std::string::npos) << reply.body;
}

// Follows the navigation state through a walk down the menus: each sub-menu adds an entry and
// becomes the parent of the next, a top menu clears the entries, and /getInitialMarket replays
// whatever stands at that moment.
TEST_F(ViewCommandsTest, MenusKeepTheNavigationThatTheInitialMarketReplays)
{
    ask("/getAllSports");
    Reply reply = ask("/getSubMenu?Exchange=1&Event=7&MenuText=Horse%20Racing");
    EXPECT_EQ(reply.status, 200);
    std::string node = "7";
    EXPECT_EQ(reply.body, gApp.getMenu(node));
    EXPECT_EQ(gApp.getMenuParentEvent(), "7");
    ask("/getSubMenu?Exchange=1&Event=27869685&MenuText=a]]>b<c");
    EXPECT_EQ(gApp.getMenuParentEvent(), "27869685");
    const std::string entries = gApp.getSubMenus();
    // The first entry has parent 0, as it follows /getAllSports, and the second has parent 7, the
    // node opened before it. The second text contains a section end, which would close its CDATA
    // early, so it is split over two sections: a]] in the first and >b<c in the second.
    EXPECT_EQ(entries,
              "<subMenu><exchange>1</exchange><event>7</event><parentEvent>0</parentEvent>"
              "<market>0</market><menuText><![CDATA[Horse Racing]]></menuText></subMenu>"
              "<subMenu><exchange>1</exchange><event>27869685</event><parentEvent>7</parentEvent>"
              "<market>0</market><menuText><![CDATA[a]]]]><![CDATA[>b<c]]></menuText></subMenu>");
    const std::string initial = ask("/getInitialMarket").body;
    EXPECT_TRUE(viewtest::parses(initial)) << initial;
    EXPECT_NE(initial.find(entries), std::string::npos) << initial;

    // The menu commands empty the entries; the last menu is the payload.
    struct Case {
        const char* request;
        const char* menu;
    };
    for (const Case& each :
         {Case{"/getAllSports", "allsports"}, Case{"/getActiveBets", "activebets"},
          Case{"/search?SearchTerm=Riverside", "searchresults"}}) {
        SCOPED_TRACE(each.request);
        reply = ask(each.request);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(gApp.getActiveMenu(), each.menu);
        EXPECT_EQ(gApp.getSubMenus(), "");
        EXPECT_EQ(gApp.getMenuParentEvent(), "0");
        // The last menu is cut out of the reply itself, so a front end that starts later gets the
        // menu this request showed.
        EXPECT_EQ(gApp.getLastMenu(), OVHandler::extractLastMenu(reply.body));
        const std::string replay = ask("/getInitialMarket").body;
        // With the entries emptied, the last menu must follow the active menu directly, with
        // nothing between them inside the navigation element.
        EXPECT_NE(replay.find(std::string("<navigation><activeMenu>") + each.menu + "</activeMenu>"
                              + gApp.getLastMenu() + "</navigation>"),
                  std::string::npos)
            << replay;
    }
    std::string sports;
    EXPECT_EQ(ask("/getAllSports").body, gApp.getMenu(sports));
}

// A market that is not found is no error for this command: the answer is an HTML page with status
// 200 that says so, and the connection stays open after it.
TEST_F(ViewCommandsTest, ClosedMarketStatsAnswersTheBuildersPage)
{
    const Reply reply = ask("/getClosedMarketStats?marketId=5&exchangeId=1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/html")) << reply.head;
    EXPECT_NE(reply.body.find("Market not found"), std::string::npos) << reply.body;
    EXPECT_TRUE(open());
}
