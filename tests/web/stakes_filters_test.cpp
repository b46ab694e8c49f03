// Stake sets, filters and the account status line through their commands:
// replies and stored texts byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "exchange/betfair_ng.h"
#include "platform/documents.h"
#include "tests/app/raw_sqlite.h"
#include "tests/exchange/filter_default_document.h"
#include "tests/net/test_exchange.h"
#include "tests/web/stakes_filters_fixture.h"
#include "web/parameter_check.h"

using namespace presettest;
using webtest::errorBody;
using webtest::Reply;

namespace {

// The default stake text, written out from the front end's table.
const std::string kDefaultStakes =
    "<globalStakes>"
    "<stakeSet><name>STAKESET-STAKE</name>"
    "<button>2</button><button>4</button><button>6</button><button>8</button>"
    "<button>10</button><button>12</button><button>14</button><button>21</button></stakeSet>"
    "<stakeSet><name>STAKESET-LIABILITY</name>"
    "<button>5</button><button>7.50</button><button>10</button><button>12.50</button>"
    "<button>15</button><button>17.50</button><button>20</button><button>30</button></stakeSet>"
    "<stakeSet><name>STAKESET-TICK</name>"
    "<button>1</button><button>2</button><button>3</button><button>4</button>"
    "<button>5</button><button>6</button><button>7</button></stakeSet>"
    "<stakeSet><name>STAKESET-HEDGEDTICK</name>"
    "<button>2</button><button>5</button><button>10</button><button>15</button>"
    "<button>20</button><button>25</button><button>30</button></stakeSet>"
    "<stakeSet><name>STAKESET-PERCENTBANK</name>"
    "<button>1</button><button>2.5</button><button>5</button><button>7.5</button>"
    "<button>10</button><button>15</button><button>20</button></stakeSet>"
    "</globalStakes>"
    "<openTools>true</openTools>"
    "<openUnmatchedBets>true</openUnmatchedBets>"
    "<openMatchedBets>true</openMatchedBets>"
    "<openPL>true</openPL>"
    "<openSP>true</openSP>"
    "<openRunnerGraph>true</openRunnerGraph>"
    "<openMarketInfo>true</openMarketInfo>"
    "<openRules>true</openRules>"
    "<showTools>true</showTools>"
    "<showUnmatchedBets>true</showUnmatchedBets>"
    "<showMatchedBets>true</showMatchedBets>"
    "<showPL>true</showPL>"
    "<showSP>false</showSP>"
    "<showRunnerGraph>true</showRunnerGraph>"
    "<showMarketInfo>true</showMarketInfo>"
    "<showRules>true</showRules>"
    "<netRight>false</netRight>"
    "<keepInPlay>false</keepInPlay>"
    "<ladderAutoCentre>true</ladderAutoCentre>"
    "<ladderUnmatchedColumn>H</ladderUnmatchedColumn>"
    "<rightTicks>1</rightTicks>"
    "<soundStatus>true</soundStatus>"
    "<colourStatus>false</colourStatus>"
    "<ladderReversed>false</ladderReversed>"
    "<stakeLiability>S</stakeLiability>"
    "<betfairAPIDefault>true</betfairAPIDefault>";

// The 26 switches with every value empty but those given.
std::string flags(const std::string& soundStatus = "", const std::string& showMatched = "")
{
    // The result is compared byte for byte with the stored text, so the names must keep the order
    // in which the server writes them.
    std::string text;
    // "openTools" has to stay first: a row of the stakes table replaces its empty element by
    // cutting 23 characters off the front, 11 for the opening tag and 12 for the closing one.
    for (const char* name :
         {"openTools",      "openUnmatchedBets", "openMatchedBets",  "openPL",
          "openSP",         "openRunnerGraph",   "openMarketInfo",   "openRules",
          "showTools",      "showUnmatchedBets", "showMatchedBets",  "showPL",
          "showSP",         "showRunnerGraph",   "showMarketInfo",   "showRules",
          "netRight",       "keepInPlay",        "ladderAutoCentre", "ladderUnmatchedColumn",
          "rightTicks",     "soundStatus",       "colourStatus",     "ladderReversed",
          "stakeLiability", "betfairAPIDefault"}) {
        const std::string n = name;
        // Values go in as given, without escaping, so a caller expecting a special character must
        // pass it already escaped.
        const std::string value = n == "soundStatus"       ? soundStatus
                                  : n == "showMatchedBets" ? showMatched
                                                           : "";
        text += "<" + n + ">" + value + "</" + n + ">";
    }
    return text;
}

// One expected stake set. Without buttons it gets eight empty ones, as a set is stored when the
// request names no values; given buttons replace all eight, so the caller writes out the full row,
// with name and values already escaped.
std::string set(const std::string& name, const std::string& buttons = "")
{
    std::string text = "<stakeSet><name>" + name + "</name>";
    if (buttons.empty()) {
        for (int i = 0; i < 8; ++i)
            text += "<button></button>";
    } else {
        text += buttons;
    }
    return text + "</stakeSet>";
}

using StakesFilters = SettingsCommandsTest;

TEST_F(StakesFilters, FreshStakesAnswerAndStoreTheDefault)
{
    // Starts as false so that the true expected below can come only from the request, which
    // applies the default's soundStatus.
    gApp.mSoundOn = false;
    const Reply reply = ask("/getGlobalStakes?Username=u");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
    EXPECT_EQ(reply.body, kHead + kDefaultStakes + "</OVR>");
    // Reading is enough to store the default; no save command has run in this test.
    EXPECT_EQ(stored("stakes"), kDefaultStakes);
    EXPECT_TRUE(gApp.mSoundOn.load());
    EXPECT_EQ(ask("/getGlobalStakes").body, reply.body);  // the local name stands in
}

TEST_F(StakesFilters, SetGlobalStakesTable)
{
    // Builds the expected buttons b1 to b8 and the query that sends them side by side, so the two
    // cannot drift apart.
    std::string oneToEight;
    std::string oneToEightQuery;
    for (int i = 1; i <= 8; ++i) {
        oneToEight += "<button>b" + std::to_string(i) + "</button>";
        oneToEightQuery += "&Name1Button" + std::to_string(i) + "=b" + std::to_string(i);
    }
    // The query follows "Username=u", stored is the whole settings text expected afterwards, and
    // soundOn is the sound switch the application should then hold.
    struct Case {
        std::string query;
        std::string stored;
        bool soundOn;
    };
    // A set is written for each name given, so Name1 with Name3 stores two sets and no empty one
    // between. In the third row the second set names no buttons and is stored with the first's b1
    // to b8. The sound switch follows the stored soundStatus: "true" and "trueish" turn it on,
    // while "TRUE", "false" and an empty value leave it off. The first row ends with sound on
    // despite its "false", because the default text is stored instead.
    const Case cases[] = {
        // Flags without a set: the whole default, the flags lost.
        {"&soundStatus=false&openTools=x", kDefaultStakes, true},
        {"&Name2=Two&soundStatus=true",
         "<globalStakes>" + set("Two") + "</globalStakes>" + flags("true"), true},
        {"&Name1=One" + oneToEightQuery + "&Name2=Two",
         "<globalStakes>" + set("One", oneToEight) + set("Two", oneToEight) + "</globalStakes>"
             + flags(),
         false},
        {"&Name1=One&Name1Button3=&Name3=Three&Name3Button8=z",
         "<globalStakes>" + set("One")
             + set("Three", "<button></button><button></button>"
                            "<button></button><button></button>"
                            "<button></button><button></button>"
                            "<button></button><button>z</button>")
             + "</globalStakes>" + flags(),
         false},
        {"&Name1=One&soundStatus=false",
         "<globalStakes>" + set("One") + "</globalStakes>" + flags("false"), false},
        {"&Name1=One&soundStatus=", "<globalStakes>" + set("One") + "</globalStakes>" + flags(),
         false},
        {"&Name1=One&soundStatus=TRUE",
         "<globalStakes>" + set("One") + "</globalStakes>" + flags("TRUE"), false},
        {"&Name1=One&soundStatus=trueish",
         "<globalStakes>" + set("One") + "</globalStakes>" + flags("trueish"), true},
        {"&Name1=One&showMatchedBets=yes&showUnmatchedBets=",
         "<globalStakes>" + set("One") + "</globalStakes>" + flags("", "yes"), false},
        // Browser texts are escaped where they are written.
        {"&Name1=a%3Cb&Name1Button1=%26&openTools=a%3Cb",
         "<globalStakes>"
             + set("a&lt;b", "<button>&amp;</button><button></button><button></button>"
                             "<button></button><button></button><button></button>"
                             "<button></button><button></button>")
             + "</globalStakes><openTools>a&lt;b</openTools>" + flags().substr(23),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Set to the opposite of what is expected, so a command that never touched the switch
        // would fail every row.
        gApp.mSoundOn = !c.soundOn;
        const Reply reply = ask("/setGlobalStakes?Username=u" + c.query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, kPlainSuccess);
        // The rows share one store, and a save replaces the whole text: the third row follows one
        // that stored soundStatus as "true" and still expects it empty.
        EXPECT_EQ(stored("stakes"), c.stored);
        EXPECT_EQ(gApp.mSoundOn.load(), c.soundOn);
        // The read gives back the stored text unchanged, adding no defaults for the empty
        // switches.
        EXPECT_EQ(ask("/getGlobalStakes?Username=u").body, kHead + c.stored + "</OVR>");
    }
}

TEST_F(StakesFilters, UserNames)
{
    // An empty "Username" is enough for a store; absent, it is refused
    // whatever the local name.
    EXPECT_EQ(ask("/setGlobalStakes?Username=&Name1=One").body, kPlainSuccess);
    // The fixture's local name is still "localuser" here, so this refusal is for the absent
    // parameter alone.
    Reply reply = ask("/setGlobalStakes?Name1=Two");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, errorBody(400, "Username not specified."));
    // The filter commands differ from the stakes save: with no "Username" at all they fall back on
    // the local name, for reading and for saving.
    EXPECT_EQ(ask("/getFilters").body, kHead + kDefaultFilterDocument + "</OVR>");
    // The query decodes to <f/>, the text looked for in the store further down.
    EXPECT_EQ(ask("/setFilters?Filters=%3Cf%2F%3E").body, kSuccess);

    withoutLocalName();
    // The stakes save is refused for its absent parameter, as before; the others now fail because
    // no local name can stand in. An empty "Username" does not help a read, though it is enough
    // for the stakes save.
    for (const char* refused :
         {"/getGlobalStakes", "/getGlobalStakes?Username=", "/setGlobalStakes?Name1=Two",
          "/getFilters", "/getFilters?Username=", "/setFilters?Filters=x"}) {
        SCOPED_TRACE(refused);
        reply = ask(refused);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, errorBody(400, "Username not specified."));
    }
    // Set by the two accepted saves at the top of the test. Neither refused "Two" nor refused "x"
    // has replaced them.
    EXPECT_EQ(stored("stakes"), "<globalStakes>" + set("One") + "</globalStakes>" + flags());
    EXPECT_EQ(stored("filters"), "<f/>");
    // Still accepted without a local name, so the save looks at whether the parameter is present
    // and not at its value.
    EXPECT_EQ(ask("/setGlobalStakes?Username=&Name1=Three").body, kPlainSuccess);
    EXPECT_EQ(ask("/getGlobalStakes?Username=u").status, 200);
}

TEST_F(StakesFilters, Filters)
{
    const std::string filters = kHead + kDefaultFilterDocument + "</OVR>";
    EXPECT_EQ(ask("/getFilters?Username=u").body, filters);
    // As with the stakes, the first read stores the default it answers with; the next read then
    // finds it in the store.
    EXPECT_EQ(stored("filters"), kDefaultFilterDocument);
    EXPECT_EQ(ask("/getFilters?Username=u").body, filters);

    // An empty value and an absent one are refused alike, and with the user name given the message
    // is about the filters.
    for (const char* refused : {"/setFilters?Username=u&Filters=", "/setFilters?Username=u"}) {
        const Reply reply = ask(refused);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, errorBody(400, "Filters not specified.  Failed to save filters."));
    }
    EXPECT_EQ(stored("filters"), kDefaultFilterDocument);
    // The text is not checked to be XML. It is stored as it came and placed unchanged inside the
    // reply's OVR element, as the next read shows.
    EXPECT_EQ(ask("/setFilters?Username=u&Filters=notxml").body, kSuccess);
    EXPECT_EQ(ask("/getFilters?Username=u").body, kHead + "notxml</OVR>");
    EXPECT_EQ(stored("filters"), "notxml");
}

TEST_F(StakesFilters, AccountStatus)
{
    Reply reply = ask("/getAccountStatus");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, OVRnotLoggedIn);

    TestExchange exchange;
    ASSERT_TRUE(exchange.ready());
    ASSERT_TRUE(exchange.writeConfig());
    // The order counts here: the configuration of the test exchange is written first, then the old
    // instance is ended, and only then is instance() asked for the one that logs in.
    pelkBetfairNg::terminate();
    // Logs in on the exchange object itself instead of through "/login"; 0 is the result for
    // success.
    ASSERT_EQ(pelkBetfairNg::instance()->login(exchange.user(), exchange.password(), "", "uk"), 0);
    reply = ask("/getAccountStatus");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.starts_with("<AccountStatus><status>0</status><currencyCode>"))
        << reply.body;
    // The command adds nothing of its own: its body is the application's status text, byte for
    // byte.
    EXPECT_EQ(reply.body, gApp.getAccountStatus());

    // The login is still there, but while a logout is under way the command already answers as if
    // logged out.
    gApp.setLoggingOut(true);
    EXPECT_EQ(ask("/getAccountStatus").body, OVRnotLoggedIn);
    // Both the flag and the session outlive this test's objects, so they are put back for the
    // tests that follow.
    gApp.setLoggingOut(false);
    pelkBetfairNg::terminate();
}

}  // namespace

namespace {

// Every write of the settings table refused, as a full disk or a read-only
// or damaged file refuses it.
void refuseSettingsWrites()
{
    // The triggers are kept in the database file, so they also bind the connection the program has
    // open. RAISE(ABORT) fails the statement with the given text as its error message. Updates and
    // inserts are both covered, because a save may need either, while reads go on working. The
    // table must exist already, so callers save something first.
    raw::run(pelkDocumentsDirectory() + "/Orvello.db",
             "CREATE TRIGGER noUpdate BEFORE UPDATE ON UserSettings BEGIN SELECT "
             "RAISE(ABORT, 'disk full'); END;"
             "CREATE TRIGGER noInsert BEFORE INSERT ON UserSettings BEGIN SELECT "
             "RAISE(ABORT, 'disk full'); END;");
}

}  // namespace

TEST_F(StakesFilters, ASaveThatFailsIsAnsweredWithWhyAndChangesNothing)
{
    // These saves create the values that must survive and make sure the table is there for the
    // triggers.
    ASSERT_EQ(ask("/setFilters?Username=u&Filters=old").body, kSuccess);
    ASSERT_EQ(ask("/setGlobalStakes?Username=&Name1=Old").body, kPlainSuccess);
    const std::string stakes = stored("stakes");
    refuseSettingsWrites();
    // A failed save is still answered with status 200; the error is in the body, whose text ends
    // with the message raised by the trigger.
    const std::string failed =
        "<OVR><ErrorCode>-1</ErrorCode><ErrorText>Settings not saved: disk full</ErrorText></OVR>";
    // The first two settings already have a value from this test and the other two have none, so
    // both replacing a value and storing a first one are tried.
    const char* saves[] = {
        "/setFilters?Username=u&Filters=new",
        "/setGlobalStakes?Username=&Name1=New",
        "/setUsingTwoStep?isUsingTwoStep=yes",
        "/setToolStopLoss?slActive=true",
    };
    for (const char* save : saves) {
        SCOPED_TRACE(save);
        const Reply reply = ask(save);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, failed);
    }
    // What the user sees is what a restart finds: the last values stored.
    EXPECT_EQ(stored("filters"), "old");
    // Compared with the copy taken before the triggers went in.
    EXPECT_EQ(stored("stakes"), stakes);
    // A setting that was never stored reads as an empty text.
    EXPECT_EQ(stored("isUsingTwoStep"), "");
    // Asked through the command as well, since a reply made from a value kept in memory could show
    // "new" although the store had refused it.
    EXPECT_EQ(ask("/getFilters?Username=u").body, kHead + "old</OVR>");
}
