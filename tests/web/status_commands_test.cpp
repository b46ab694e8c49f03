// The status, pacing and control-panel commands on a served connection in a
// temporary HOME, with the base thread running; the logged-in cases log in
// through "/login" against the test exchange. Replies compared byte for byte.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/app_globals.h"
#include "app/entry.h"
#include "app/ksdb.h"
#include "exchange/betfair_ng.h"
#include "exchange/book_reads.h"
#include "foundation/clock.h"
#include "foundation/trace.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "net/run_flag.h"
#include "tests/app/raw_sqlite.h"
#include "tests/web/login_fixture.h"
#include "web/control_panel.h"
#include "web/handler_stop.h"
#include "web/parameter_check.h"

using logintest::get;
using webtest::Connection;
using webtest::Reply;

namespace {

const std::string kSuccess = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText></OVR>";

// Atomic because the pause may be counted on a server thread while the test reads it. SetUp here
// does not reset it, so the counts 1 and 2 in the shutdown test need that no earlier test in the
// same process has paused.
std::atomic<int> gPauses{0};
// Counts the pause instead of waiting it out; the length asked for is ignored.
void recordPause(int) { ++gPauses; }

// The control panel as the Part lays it out, for one state.
std::string panel(const std::string& trace, bool windows, bool counting, int rate,
                  int basePort = 9080)
{
    // The page is built here without calling the program's own page code, so a change of wording
    // or order has to be made in both places.
    const std::string home = "http://127.0.0.1:" + std::to_string(basePort) + "/";
    auto link = [&](const std::string& target, const std::string& text) {
        return "<p><a href=\"" + home + target + "\">" + text + "</a></p>";
    };
    std::string page = "<html><head></head><body><h1>Control Panel</h1><h2>Status</h2>"
                       "<p>Orvello 2.x is running</p><p>Trace is "
                       + trace + "</p><h2>Options</h2>"
                       + link("index.html?Exchange=0&Market=0", "Orvello Home Page");
    // This link is the one difference between the platforms.
    if (windows)
        page += link("shutdown", "Shutdown Orvello");
    // The page offers the opposite of the present state: a link to stop while calls are counted,
    // one to start while they are not.
    page += counting ? link("traceAPICallsOff", "Stop Counting Calls to Betfair API")
                     : link("traceAPICalls", "Count Calls to Betfair API");
    for (const char* level : {"5", "4", "3", "2", "1"})
        page += link(std::string("traceon?level=") + level,
                     std::string("Turn trace on (level ") + level + ")");
    page += link("traceoff", "Turn trace off");
    page += "<p>Maximum polling rate is set to " + std::to_string(rate)
            + " Betfair API calls per second.</p>";
    // The four choices are the same whatever the rate in use, which appears just in the sentence
    // above them.
    for (const char* each : {"7", "10", "15", "20"})
        page += link(std::string("setMaxRate?MaxRate=") + each,
                     std::string("Set max API rate to ") + each + " per second.");
    return page + "</body></html>";
}

class StatusCommandsTest : public LoginCommandsTest {
protected:
    void SetUp() override
    {
        // The base class goes first, and the connection is started last, so that its requests
        // already find the replaced pause and the platform name in place.
        LoginCommandsTest::SetUp();
        OVApp::appDataPath();  // as the start-up does: no installed version, "2.x"
        // Without this a shutdown request would run the real pause inside the test process.
        ovReplaceHandlerStop({recordPause, nullptr});
        // Any test that needs the Windows behaviour sets the name itself; here the panel has no
        // shutdown link and a shutdown leaves the run flag alone.
        gOSName = "osx";
        connection.start();
    }

    // Requests made with this share one connection, so it has to stay open between them. A
    // parameter refused with 400 closes its connection, which is why tests of such refusals open
    // one of their own.
    Reply ask(const std::string& pathAndQuery, int ms = 5000)
    {
        connection.send(get(pathAndQuery));
        return connection.reply(ms);
    }
    std::string status() { return ask("/getStatus").body; }
    void login()
    {
        // Waits up to 20 s for the reply, longer than ask() does, because the login makes its own
        // calls to the test exchange.
        connection.send(logintest::post("/login", credentials()));
        const Reply reply = connection.reply(20000);
        // A failed assertion leaves this helper and not the test that called it, so the test would
        // run on without a login.
        ASSERT_NE(reply.body.find("<loginStatus>loggedin</loginStatus>"), std::string::npos)
            << reply.body;
    }

    Connection connection;
};

// Whether `done` holds within 5 s: the pause and the run flag come after
// the reply has left.
template <class Test>
bool eventually(Test done)
{
    // 500 rounds of 10 ms make the 5 s. The condition is tried before the first sleep, so one that
    // already holds costs no wait.
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The condition is evaluated once more even after the loop has seen it hold, so it must be one
    // that stays true once it is.
    return done();
}

}  // namespace

TEST_F(StatusCommandsTest, StatusLineFollowsRateLoginAndPause)
{
    // Before any login the line shows a rate of 15, the clock offset 0 and the book reads as ok.
    Reply reply = ask("/getStatus");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.reason, "Success");
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/plain")) << reply.head;
    EXPECT_EQ(reply.body,
              "Version=2.x,RPS=15,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok");

    // A rejected "/login" restores the stored rate all the same.
    ASSERT_TRUE(OVApp::saveFileData("MaxPollRate", "12"));
    // The body has no Username, hence the 400. Unlike a refused parameter, this leaves the
    // connection open: the status request after it uses the same one.
    connection.send(logintest::post("/login", "Password=x&SecureCode="));
    EXPECT_EQ(connection.reply().status, 400);
    EXPECT_EQ(status(),
              "Version=2.x,RPS=12,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok");

    // Pausing and resuming change one field of the line and need no login.
    reply = ask("/pauseAPI");
    EXPECT_EQ(reply.body, kSuccess);
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/xml"));
    EXPECT_EQ(status(),
              "Version=2.x,RPS=12,LoggedIn=false,APIPaused=true,ClockOffset=0,BookReads=ok");
    EXPECT_EQ(ask("/resumeAPI").body, kSuccess);
    EXPECT_EQ(status(),
              "Version=2.x,RPS=12,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok");

    login();
    // The exchange's clock against this PC's, measured at login (whole
    // seconds of its Date: 0 or -1 against the same clock).
    const std::string prefix = "Version=2.x,RPS=12,LoggedIn=true,APIPaused=false,ClockOffset=";
    const std::string line = status();
    // An assertion, because the next check points prefix.size() characters into the line and would
    // run past the end of a shorter one.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // atol stops at the comma after the number, so "0,BookReads=ok" reads as 0.
    EXPECT_LE(std::labs(std::atol(line.c_str() + prefix.size())), 1) << line;
    // Checks what follows the last comma, which leaves the clock offset as the one loosely tested
    // part of the line.
    EXPECT_EQ(line.substr(line.rfind(',')), ",BookReads=ok") << line;
    EXPECT_EQ(ask("/appStatus").body, "<OVR><loginStatus>login</loginStatus></OVR>");
}

TEST_F(StatusCommandsTest, StatusLineSaysWhenTheBookReadsFail)
{
    const std::string failing =
        "Version=2.x,RPS=15,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=failing";
    const std::string ok =
        "Version=2.x,RPS=15,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok";
    ngBookReads& reads = ngBookReads::shared();
    const int64_t now = pelkClock::monotonicMilliseconds();
    // Puts the last good read 500 ms further back than the stale limit, so the failure noted next
    // counts as lasting and not as a single miss.
    reads.note(true, now - ngBookReads::kStaleMs - 500);
    reads.note(false, now);
    EXPECT_EQ(status(), failing);
    // One good read is enough to end the failing state. It also leaves the shared record in order
    // for the tests that follow.
    reads.note(true, pelkClock::monotonicMilliseconds());
    EXPECT_EQ(status(), ok);
}

TEST_F(StatusCommandsTest, SetMaxRateBoundsStoresAndReports)
{
    // The current field is the rate in use before the request, and rate is the one expected
    // afterwards in the page, the store and the status line.
    struct Case {
        const char* query;  // after "/setMaxRate"
        int current;
        int rate;
    };
    // Rates from 5 to 20 are taken, with blanks around the number ignored, so "%2012%20" gives 12.
    // A number outside that range, or text that is none, gives 20. With no parameter the rate
    // becomes 7. An empty or blank value keeps the current rate, but through the same bounds: 15
    // stays 15 and 9 stays 9, while a current 3 becomes 20.
    const Case cases[] = {
        {"?MaxRate=4", 15, 20},
        {"?MaxRate=21", 15, 20},
        {"?MaxRate=5", 15, 5},
        {"?MaxRate=20", 15, 20},
        {"?MaxRate=%2012%20", 15, 12},
        {"?MaxRate=abc", 15, 20},
        {"", 15, 7},
        {"?MaxRate=", 15, 15},
        {"?MaxRate=", 3, 20},
        {"?MaxRate=%20", 9, 9},
        {"?MaxRate=-2147483648", 15, 20},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.query);
        // Set directly, so that a row does not depend on the one before it.
        gMaxRate.store(each.current);
        const Reply reply = ask(std::string("/setMaxRate") + each.query);
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/html")) << reply.head;
        EXPECT_EQ(reply.body, panel("off", false, false, each.rate));
        // Stored under the name from which a later "/login" restores the rate.
        EXPECT_EQ(OVApp::loadFileData("MaxPollRate"), std::to_string(each.rate));
        EXPECT_EQ(status(), "Version=2.x,RPS=" + std::to_string(each.rate)
                                + ",LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok");
    }
}

TEST_F(StatusCommandsTest, VersionModeAndTwoStep)
{
    EXPECT_EQ(ask("/getVersion").body,
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><Version>2.x</Version></OVR>");
    EXPECT_EQ(ask("/appStatus").body, "<OVR><loginStatus>logout</loginStatus></OVR>");

    // Two-step: fresh "no" is stored; anything but "yes" or "no" stores "no".
    EXPECT_EQ(KSDB().getSetting("isUsingTwoStep"), "");
    const std::string no =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isUsingTwoStep>no</isUsingTwoStep>"
        "</OVR>";
    const std::string yes =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><isUsingTwoStep>yes</isUsingTwoStep>"
        "</OVR>";
    // Asking is enough to store the "no", as the next check shows.
    EXPECT_EQ(ask("/isUsingTwoStep").body, no);
    EXPECT_EQ(KSDB().getSetting("isUsingTwoStep"), "no");
    EXPECT_EQ(ask("/setUsingTwoStep?isUsingTwoStep=yes").body, yes);
    EXPECT_EQ(ask("/isUsingTwoStep").body, yes);
    // The value is compared with its case, so "YES" counts as neither answer and overwrites the
    // stored "yes".
    EXPECT_EQ(ask("/setUsingTwoStep?isUsingTwoStep=YES").body, no);
    EXPECT_EQ(KSDB().getSetting("isUsingTwoStep"), "no");

    // Modes: a wrong spelling is refused; training and back.
    const std::string modeReply = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>";
    EXPECT_EQ(ask("/setOperatingMode?operatingMode=training").body,
              modeReply + "<operatingMode>training</operatingMode></OVR>");
    EXPECT_EQ(gApp.getOperatingMode(), "training");
    // Back to trading, the mode that later tests in this program expect to find.
    EXPECT_EQ(ask("/setOperatingMode?operatingMode=trading").body,
              modeReply + "<operatingMode>trading</operatingMode></OVR>");
}

TEST_F(StatusCommandsTest, RefusedParametersCloseTheConnection)
{
    struct Case {
        const char* request;
        const char* text;
    };
    // The mode is matched with its case, so "Training" is refused; an empty mode and an absent one
    // get the same message.
    const Case cases[] = {
        {"/setOperatingMode?operatingMode=Training", "A valid operatingMode must be specified."},
        {"/setOperatingMode?operatingMode=", "A valid operatingMode must be specified."},
        {"/setOperatingMode", "A valid operatingMode must be specified."},
        {"/setUsingTwoStep", "isUsingTwoStep not specified."},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.request);
        // A new connection per row, since the refusal ends it.
        Connection other;
        other.start();
        other.send(get(each.request));
        const Reply reply = other.reply();
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, webtest::errorBody(400, each.text));
        // The error page must be the last thing sent: the connection ends with no further bytes.
        EXPECT_TRUE(other.closedWithoutMore());
    }
    EXPECT_EQ(gApp.getOperatingMode(), "trading");
    // Still unset: an absent value is refused before anything is stored, where a wrong value such
    // as "YES" would have stored "no".
    EXPECT_EQ(KSDB().getSetting("isUsingTwoStep"), "");
}

TEST_F(StatusCommandsTest, TrainingIsRefusedWhileALiveMarketHoldsAnUnmatchedBet)
{
    // Builds the market directly in the exchange object, with no login and no bet sent to an
    // exchange.
    pelkMarket* market = pelkBetfairNg::instance()->marketFind("test", 5, 1, true);
    ASSERT_NE(market, nullptr);
    market->statusCode = 0;
    // Together with the market's status code 0, this bet status is what makes the command count
    // the bet as active and unmatched.
    market->bets->betCreate(1005)->status = 4;
    // Has to come before the request, whose handler runs on another thread and must look through
    // the same market.
    market->unlock();
    // Answered as an ordinary reply with error code 1, not as a 400, so the connection stays
    // usable. The mode it names is the one still in force.
    EXPECT_EQ(ask("/setOperatingMode?operatingMode=training").body,
              "<OVR><ErrorCode>1</ErrorCode><ErrorText>You cannot switch to training mode while "
              "you have active unmatched bets.</ErrorText><operatingMode>trading</operatingMode>"
              "</OVR>");
    EXPECT_EQ(gApp.getOperatingMode(), "trading");
}

TEST_F(StatusCommandsTest, TrainingWalletTestsTheLoginThenItsValue)
{
    const std::string wallet =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><trainingWallet>";
    // Logged out: the login test comes before the parameter.
    EXPECT_EQ(ask("/setTrainingWallet").body, OVRnotLoggedIn);
    EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=5").body, OVRnotLoggedIn);

    login();
    EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=250").body,
              wallet + "250.000000</trainingWallet></OVR>");
    // An empty value is no error here; it sets the wallet to 100.
    EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=").body,
              wallet + "100.000000</trainingWallet></OVR>");
    EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=42.5").body,
              wallet + "42.500000</trainingWallet></OVR>");
    // "nan", "inf" and "1e999" are no plain decimals (TrainingWalletTakesOnlyAPlainDecimal).
    for (const std::string& notFinite : {"1" + std::string(400, '0'), std::string("-inf")}) {
        SCOPED_TRACE(notFinite);
        Connection other;
        other.start();
        other.send(get("/setTrainingWallet?trainingWallet=" + notFinite));
        const Reply reply = other.reply();
        EXPECT_EQ(reply.status, 400);
        // The first character decides which of the two messages is expected.
        EXPECT_EQ(reply.body,
                  webtest::errorBody(400, notFinite[0] == '-'
                                              ? "trainingWallet must not be negative."
                                              : "trainingWallet must be a finite number."));
        EXPECT_TRUE(other.closedWithoutMore());
    }
    // The last accepted value; neither refusal has changed it.
    EXPECT_EQ(gApp.getTrainingWalletStr(), "42.500000");
    Connection other;
    other.start();
    // After a login the missing parameter is what gets reported; the same request at the top of
    // the test was answered with the logged-out reply.
    other.send(get("/setTrainingWallet"));
    EXPECT_EQ(other.reply().body, webtest::errorBody(400, "trainingWallet not specified."));
    EXPECT_TRUE(other.closedWithoutMore());
}

// Only a plain decimal is a wallet: text a number could be read from the
// front of is refused with a message, the wallet left as it was.
TEST_F(StatusCommandsTest, TrainingWalletTakesOnlyAPlainDecimal)
{
    login();
    const std::string refused =
        "trainingWallet must be a plain decimal number, such as 250 or 42.50.";
    // Digits with at most one point are accepted, and the point may come first or last: ".5" is
    // 0.5 and "250." is 250, while "." alone has no digit and is refused. Leading zeros do not
    // matter, so "007" is 7. Signs, blanks, commas, exponents and trailing letters are refused.
    const struct {
        const char* given;
        const char* stored;  // null: refused
    } rows[] = {
        {"1,000", nullptr},     {"5,5", nullptr},       {"abc", nullptr},    {"0x10", nullptr},
        {"1e2", nullptr},       {"+5", nullptr},        {"%205", nullptr},   {"1.2.3", nullptr},
        {"nan", nullptr},       {"inf", nullptr},       {"1e999", nullptr},  {".", nullptr},
        {"12abc", nullptr},     {"42.50", "42.500000"}, {"007", "7.000000"}, {".5", "0.500000"},
        {"250.", "250.000000"},
    };
    // Holds the wallet expected after each row. It starts from whatever is in use and moves on
    // just when a row is accepted.
    std::string kept = gApp.getTrainingWalletStr();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        // Refused rows end their connection, so none is shared between rows.
        Connection other;
        other.start();
        other.send(get(std::string("/setTrainingWallet?trainingWallet=") + row.given));
        const Reply reply = other.reply();
        if (row.stored) {
            kept = row.stored;
            EXPECT_EQ(reply.body, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                                  "<trainingWallet>"
                                      + kept + "</trainingWallet></OVR>");
        } else {
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.body, webtest::errorBody(400, refused));
        }
        // Checked after both outcomes: an accepted value must be in use, and a refused one must
        // have left the last accepted value alone.
        EXPECT_EQ(gApp.getTrainingWalletStr(), kept);
    }
}

// A wallet below 0 would make the simulator refuse every credit, its
// reserves never coming back: refused like a value that is no number.
TEST_F(StatusCommandsTest, TrainingWalletRefusesANegativeAmount)
{
    login();
    // Gives the wallet a known amount that the refusals below must leave standing.
    EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=20").body,
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><trainingWallet>20.000000"
              "</trainingWallet></OVR>");
    // "-1e300" is not a plain decimal either, but its minus sign is found first, so it gets the
    // message for negative amounts.
    for (const char* negative : {"-5", "-0.01", "-1e300"}) {
        SCOPED_TRACE(negative);
        Connection other;
        other.start();
        other.send(get(std::string("/setTrainingWallet?trainingWallet=") + negative));
        const Reply reply = other.reply();
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body, webtest::errorBody(400, "trainingWallet must not be negative."));
        EXPECT_TRUE(other.closedWithoutMore());
    }
    EXPECT_EQ(gApp.getTrainingWallet(), 20);
    // Zero is a wallet, an empty one.
    EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=0").body,
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><trainingWallet>0.000000"
              "</trainingWallet></OVR>");
}

// A wallet or hedge offset that cannot be stored is answered with why, and
// the wallet and offset in use stay those a restart finds.
TEST_F(StatusCommandsTest, WalletAndHedgeOffsetSavesThatFailAreToldAndChangeNothing)
{
    const std::string traceFile = home.file("saves-trace.txt");
    // The trace goes to a file in the temporary home, so the messages about failed saves can be
    // read back at the end.
    gTrace.init(-2, traceFile.c_str());
    login();
    const std::string wallet20 = "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText>"
                                 "<trainingWallet>20.000000</trainingWallet></OVR>";
    // The wallet of 20 and the offset of 2 are stored while saving still works; they are the
    // values each failure must leave in use.
    ASSERT_EQ(ask("/setTrainingWallet?trainingWallet=20").body, wallet20);
    ASSERT_EQ(ask("/saveHedgeMarketOffset?TickOffset=2").body, kSuccess);

    const std::string database = home.file("Documents/Orvello.db");
    // Reads the database file with SQL of its own, so the answer is what the file holds and not
    // what the program keeps in memory.
    auto stored = [&](const char* name) {
        return raw::one(database,
                        std::string("SELECT value FROM UserSettings WHERE name = '") + name + "'");
    };
    // The block function makes the store fail, and why is the text the reply must give after
    // "Settings not saved: ".
    struct Case {
        const char* name;
        std::function<void()> block;
        const char* why;
    };
    // The order matters, because the second case destroys the file in which the first has put its
    // triggers. Overwriting it with 4096 letters removes the SQLite header, so the library reports
    // that the file is not a database.
    const Case cases[] = {
        {"every write refused, as a full disk refuses it",
         [&] {
             raw::run(database, "CREATE TRIGGER noUpdate BEFORE UPDATE ON UserSettings BEGIN "
                                "SELECT RAISE(ABORT, 'disk full'); END;"
                                "CREATE TRIGGER noInsert BEFORE INSERT ON UserSettings BEGIN "
                                "SELECT RAISE(ABORT, 'disk full'); END;");
         },
         "disk full"},
        {"the file is no database",
         [&] { std::ofstream(database, std::ios::trunc) << std::string(4096, 'x'); },
         "file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        const std::string failed = std::string("<OVR><ErrorCode>-1</ErrorCode><ErrorText>Settings "
                                               "not saved: ")
                                   + c.why + "</ErrorText></OVR>";
        EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=50").body, failed);
        // An empty value would set the wallet to 100, so this checks that the default, too, is not
        // used when it cannot be stored.
        EXPECT_EQ(ask("/setTrainingWallet?trainingWallet=").body, failed);
        EXPECT_EQ(ask("/saveHedgeMarketOffset?TickOffset=7").body, failed);
        // The text and the number are both checked, and the offset after them: none may run ahead
        // of the store.
        EXPECT_EQ(gApp.getTrainingWalletStr(), "20.000000");
        EXPECT_EQ(gApp.getTrainingWallet(), 20);
        EXPECT_EQ(gApp.mHedgeLtpOffset.load(), 2);
        // After the second case there is no database left to query, so the stored values are
        // compared in the first case alone.
        if (c.why == std::string("disk full")) {
            EXPECT_EQ(stored("trainingWallet"), "20.000000");
            EXPECT_EQ(stored("marketHedgeLtpOffset"), "2");
        }
    }
    // The trace is switched away from the file before its text is read.
    gTrace.init(-1, nullptr);
    const std::string trace = logintest::fileText(traceFile);
    // One message is looked for from each case: the wallet's from the refused writes and the
    // offset's from the ruined file.
    EXPECT_NE(trace.find("trainingWallet not saved: disk full"), std::string::npos) << trace;
    EXPECT_NE(trace.find("marketHedgeLtpOffset not saved: file is not a database"),
              std::string::npos)
        << trace;
}

// Moved by the base-port setting, the links name the port the program
// really serves its pages on.
TEST_F(StatusCommandsTest, ControlPanelLinksNameTheBasePort)
{
    int saved = 0;
    {
        // The port is changed under its mutex, but the lock ends with this block. The mutex is not
        // recursive, so page code that takes it to read the port would block if this thread still
        // held it.
        std::lock_guard hold(gPortMutex);
        saved = gBasePort;
        gBasePort = 9180;
    }
    // Calls the page function directly, with no request to the server, so nothing has to listen on
    // 9180.
    const std::string page = ovControlPanelPage();
    {
        std::lock_guard hold(gPortMutex);
        // The port is shared by the whole process, so the saved value goes back before the page is
        // checked.
        gBasePort = saved;
    }
    EXPECT_EQ(page, panel("off", false, false, 15, 9180));
}

TEST_F(StatusCommandsTest, ControlPanelShowsTraceCountingAndThePlatformsShutdownLink)
{
    const std::string traceFile = home.file("panel-trace.txt");
    // Names the trace file while tracing is off; the page does not mention the file until a level
    // turns tracing on.
    gTrace.init(-1, traceFile.c_str());
    Reply reply = ask("/admin");
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/html")) << reply.head;
    EXPECT_EQ(reply.body, panel("off", false, false, 15));

    const std::string on5 = "on. Trace file is [" + traceFile + "]. Trace level is 5.";
    // With no level in the query the trace goes to level 5. A level of 0 or -2 shows the trace as
    // off.
    EXPECT_EQ(ask("/traceon").body, panel(on5, false, false, 15));
    EXPECT_EQ(gTrace.getTraceLevel(), 5);
    EXPECT_EQ(ask("/traceon?level=0").body, panel("off", false, false, 15));
    EXPECT_EQ(ask("/traceon?level=2").body,
              panel("on. Trace file is [" + traceFile + "]. Trace level is 2.", false, false, 15));
    EXPECT_EQ(ask("/traceoff").body, panel("off", false, false, 15));
    EXPECT_EQ(gTrace.getTraceLevel(), -1);
    EXPECT_EQ(gTrace.getTraceFile(), traceFile);  // the file stays
    EXPECT_EQ(ask("/traceon?level=-2").body, panel("off", false, false, 15));
    // Drops the trace file, so the pages that follow are expected in the plain "off" state.
    gTrace.init(-1, nullptr);

    // The command answers with the panel already in its new state, and "/admin" must then show the
    // same page, so the change is kept and not just drawn once.
    EXPECT_EQ(ask("/traceAPICalls").body, panel("off", false, true, 15));
    EXPECT_TRUE(gApp.mCountAPICalls.load());
    EXPECT_EQ(ask("/admin").body, panel("off", false, true, 15));
    EXPECT_EQ(ask("/traceAPICallsOff").body, panel("off", false, false, 15));
    EXPECT_EQ(ask("/admin").body, panel("off", false, false, 15));

    // The platform name is looked up for each page, so changing it while the server runs is enough
    // to bring in the shutdown link, in the reply to "/setMaxRate" too.
    gOSName = "windows";
    EXPECT_EQ(ask("/admin").body, panel("off", true, false, 15));
    EXPECT_EQ(ask("/setMaxRate?MaxRate=10").body, panel("off", true, false, 10));
    EXPECT_NE(ask("/admin").body.find(
                  "<p>Maximum polling rate is set to 10 Betfair API calls per second.</p>"),
              std::string::npos);
}

TEST_F(StatusCommandsTest, ShutdownLogsOutAndOnlyWindowsEndsTheRun)
{
    login();
    const std::string closing = "<html><head></head><body><h1>Control Panel</h1><h2>Status</h2>"
                                "<p>Orvello 2.x has shutdown</p></body></html>";
    // Given 20 s, because the logout is part of this request.
    Reply reply = ask("/shutdown", 20000);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.hasHeader("Content-Type: text/html")) << reply.head;
    EXPECT_EQ(reply.body, closing);
    // Polled, since the pause is counted after the reply has left.
    EXPECT_TRUE(eventually([] { return gPauses.load() == 1; }));
    // The same connection still answers after the shutdown, now logged out. This test stored no
    // rate before its login, and the line shows 7 where a fresh start shows 15.
    EXPECT_EQ(status(),
              "Version=2.x,RPS=7,LoggedIn=false,APIPaused=false,ClockOffset=0,BookReads=ok");
    EXPECT_EQ(gIsRunningInd.load(), 1);  // off Windows the server keeps serving

    // Logged out already: the same page; on Windows the run flag is cleared.
    gOSName = "windows";
    EXPECT_EQ(ask("/shutdown").body, closing);
    // The flag is cleared after the reply as well, so it needs the same wait.
    EXPECT_TRUE(eventually([] { return gIsRunningInd.load() == 0; }));
    // Read without waiting: this counts on the handler pausing before it clears the run flag,
    // which has just been seen at 0.
    EXPECT_EQ(gPauses.load(), 2);
}
