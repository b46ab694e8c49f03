// The market grid reply: a golden full reply written by hand from the
// rules, deltas, the field writers and the market-level cases.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/views/views_services.h"
#include "trading/positions.h"
#include "trading/trading_state.h"
#include "views/market_grid_fields.h"
#include "exchange/closed_markets.h"
#include "foundation/money.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// The number is also spelled out in the bets of kHedgeBlock, so the two must change together.
constexpr int kMarket = 7001;

// The value goes in exactly as given, so callers bring their own CDATA wrapper for money and a
// single blank for an empty field.
std::string f(const std::string& name, const std::string& value)
{
    return "<fields><name>" + name + "</name><value>" + value + "</value></fields>";
}

// The ten price and money slots of a runner, `slots` holding the filled ones.
std::string slots(const std::string& id,
                  const std::map<int, std::pair<std::string, std::string>>& filled,
                  bool onlyChanged = false, const std::map<int, std::string>& changedMoney = {})
{
    std::string out;
    for (int i = 0; i < 10; ++i) {
        // A slot missing from `filled` is expected as a blank price and a blank amount, in deltas
        // as in full replies. A delta must therefore still name its filled slots, with an empty
        // pair such as {3, {}}, to say that no blanks are written for them.
        const auto slot = filled.find(i);
        if (slot == filled.end()) {
            out += f(priceFieldNames[i] + id, " ") + f(amountFieldNames[i] + id, " ");
            continue;
        }
        // In a delta a filled slot is silent unless its money changed, and then only the money
        // field is expected. A changed price cannot be expressed with this helper.
        if (!onlyChanged)
            out += f(priceFieldNames[i] + id, slot->second.first)
                   + f(amountFieldNames[i] + id, slot->second.second);
        else if (changedMoney.count(i))
            out += f(amountFieldNames[i] + id, changedMoney.at(i));
    }
    return out;
}

// Tests build the market with fixture(), poll it with grid(), and change it between polls under
// its lock. Each starts in trading mode; those that need training switch it on themselves.
class MarketGrid : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::setTrainingFlag(false);
        // The offset is echoed in the hedge block and moves the second hedge bet off the last
        // price: 2.52 instead of 2.50 for runner A.
        ovtrading::state().mHedgeLtpOffset = 1;
        std::string window = "w1";
        ViewsApp::setActiveWindow(window);
    }
    void TearDown() override
    {
        // The flag belongs to ViewsApp and not to the test object, so a test that ends in training
        // mode would otherwise hand it on to the next one.
        ViewsApp::setTrainingFlag(false);
        ViewsTest::TearDown();
    }

    // Three runners: A traded at 2.5 with a matched back of 10 at 3.0, B
    // withdrawn, C traded at 4.0 with simulated amounts on both sides.
    pelkMarket* fixture()
    {
        // follow() hands the market back locked. The unlock before the return balances it, so a
        // test has to lock again before it changes anything.
        pelkMarket* market = follow(kMarket);
        market->numberOfWinners = 1;
        market->inPlayText = "false";
        market->set_mMarketStatusString("open");
        market->totalMatched = 12345.6;
        market->backOverround = 101.234;
        market->layOverround = 98.5;
        // Ninety seconds ahead gives the countdown of 0 hours, 1 minute and 30 seconds in
        // kMarketTail.
        market->set_mMarketTime(kNow + 90);
        // The reply lists the runners in this order, and a runner left out of it is not written at
        // all.
        market->displayOrder = {{0, "11-0"}, {1, "22-0"}, {2, "33-0"}};
        pelkRunners& a = market->runners["11-0"];
        a.set_mLastPriceMatched(2.5);
        a.set_mTotalAmountMatched(1500.4);
        // The 1.99 offered at 2.46 is too small to be shown, so A's back slots hold 2.48 and 2.44.
        // The best back sits in slot 4 with worse ones before it; the best lay sits in slot 5 with
        // worse ones after it.
        a.backPrices = {{2.44, 20}, {2.46, 1.99}, {2.48, 100}};
        a.layPrices = {{2.5, 30}, {2.52, 12.7}};
        pelkRunners& b = market->runners["22-0"];
        b.removed = true;
        pelkRunners& c = market->runners["33-0"];
        c.set_mLastPriceMatched(4.0);
        // Whole amounts are cut, not rounded: 99.5 is shown as 99, just as A's 12.7 on offer at
        // 2.52 is shown as 12.
        c.set_mTotalAmountMatched(99.5);
        c.backPrices = {{3.9, 40}, {3.95, 25}};
        c.layPrices = {{4.1, 60}, {4.2, 8}};
        c.simLayPrices[3.95] = 5;  // our own simulated lay: not shown as a back offer
        c.simBackPrices[4.1] = 7;
        // The only bet: 10 at 3.0 wins 10 * (3.0 - 1) = 20 if A comes in and loses the 10
        // otherwise. These are the liabilities of 20.00 for A and -10.00 for B and C.
        pelkBet& back = *market->betCreate(1);
        back.selectionId = "11-0";
        back.betType = 0;
        back.averagePriceMatched = 3.0;
        back.matchedSize = 10;
        back.status = 3;
        // Has to follow the bet's fields, since the runners' profit figures are worked out from
        // them here and the grid shows those figures.
        ovtrading::calculatePositions(market, true);
        market->unlock();
        return market;
    }

    // `window` is the polling tab, which is kept on the market; it is not the active window whose
    // id comes back as uniqueId.
    std::string grid(bool delta, const std::string& market = std::to_string(kMarket),
                     const std::string& window = "tab-1")
    {
        return ovviews::getMarketPrices(market, "1", delta, window);
    }
};

// The percentage is the inverse of the last price: 1 / 2.5 is 40%. The hedged liability of 2.00 is
// what remains on either outcome after the lay in kHedgeBlock.
const std::string kFullA = "<runner>" + f("gridRunnerWeight11-0", "2.5")
                           + f("gridRunnerPercent11-0", "40%")
                           + f("gridRunnerWeightMoney11-0", "<![CDATA[1,500]]>")
                           + f("gridRunnerLiability11-0", "<![CDATA[20.00]]>")
                           + f("gridRunnerHedgedLiability11-0", "<![CDATA[2.00]]>")
                           + f("gridRunnerHedgedPrice11-0", "2.50")
                           + slots("11-0", {{3, {"2.44", "<![CDATA[20]]>"}},
                                            {4, {"2.48", "<![CDATA[100]]>"}},
                                            {5, {"2.5", "<![CDATA[30]]>"}},
                                            {6, {"2.52", "<![CDATA[12]]>"}}})
                           + f("gridRunnerLock11-0", "false") + "</runner>";
// A withdrawn runner has no percentage and no hedged price, and all ten slots are blank, yet its
// liability is still written.
const std::string kFullB =
    "<runner>" + f("gridRunnerWeight22-0", " ") + f("gridRunnerWeightMoney22-0", " ")
    + f("gridRunnerWithdrawn22-0", "true") + f("gridRunnerLiability22-0", "<![CDATA[-10.00]]>")
    + f("gridRunnerHedgedLiability22-0", " ") + slots("22-0", {}) + f("gridRunnerLock22-0", "false")
    + "</runner>";
// This is the text in training mode, where the offers at 3.95 and 4.1 give way to our own
// simulated amounts. The next ones, 3.9 and 4.2, then move into the best slots 4 and 5. In trading
// mode all four offers are shown.
const std::string kFullC =
    "<runner>" + f("gridRunnerWeight33-0", "4") + f("gridRunnerPercent33-0", "25%")
    + f("gridRunnerWeightMoney33-0", "<![CDATA[99]]>")
    + f("gridRunnerLiability33-0", "<![CDATA[-10.00]]>") + f("gridRunnerHedgedLiability33-0", " ")
    + f("gridRunnerHedgedPrice33-0", "4.00")
    + slots("33-0", {{4, {"3.9", "<![CDATA[40]]>"}}, {5, {"4.2", "<![CDATA[8]]>"}}})
    + f("gridRunnerLock33-0", "false") + "</runner>";
// The lay that levels the back is 10 * 3.0 / 2.50 = 12.00, which leaves 12 - 10 = 2.00 if A loses
// and 20 - 12 * 1.50 = 2.00 if it wins. At the offset price it is 30 / 2.52 = 11.90, leaving 1.90.
const std::string kHedgeBlock =
    "<marketHedge><marketHedgeLtp>2.00</marketHedgeLtp><marketHedgeLtpColor>green</"
    "marketHedgeLtpColor><marketHedgeLtpPlus>1.90</marketHedgeLtpPlus><marketHedgeLtpPlusColor>"
    "green</marketHedgeLtpPlusColor><marketHedgeLtpOffset>1</marketHedgeLtpOffset><hedgeBets>"
    "<bet><marketId>7001</marketId><exchangeId>1</exchangeId><selectionId>11-0</selectionId>"
    "<betType>lay</betType><betAmount>12.00</betAmount><betPrice>2.50</betPrice></bet>"
    "</hedgeBets><hedgePlusBets><bet><marketId>7001</marketId><exchangeId>1</exchangeId>"
    "<selectionId>11-0</selectionId><betType>lay</betType><betAmount>11.90</betAmount>"
    "<betPrice>2.52</betPrice></bet></hedgePlusBets></marketHedge>";
// Ends before the operating mode, which depends on the test. The matched total is cut to 12,345,
// while the percentages keep two decimals.
const std::string kMarketTail =
    "<inPlay>false</inPlay><marketState>open</marketState><totalAmountMatched><![CDATA[12,345]]>"
    "</totalAmountMatched><layPercent><![CDATA[98.50]]></layPercent><backPercent><![CDATA[101.23]]>"
    "</backPercent><rpm>0</rpm><api>0</api><betRph>0</betRph><apiLights>green</apiLights>"
    "<marketStarted>false</marketStarted><countDownInd>true</countDownInd><hour>0</hour>"
    "<minute>1</minute><seconds>30</seconds><loginStatus>login</loginStatus>";

}  // namespace

TEST_F(MarketGrid, FullReplyInTrainingMode)
{
    fixture();
    ViewsApp::setTrainingFlag(true);
    const std::string expected =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><uniqueId>w1</uniqueId><runners>"
        + kFullA + kFullB + kFullC + "</runners>" + kHedgeBlock + kMarketTail
        + "<operatingMode>training</operatingMode><trainingWallet><![CDATA[100.00]]>"
          "</trainingWallet></OVR>";
    EXPECT_EQ(grid(false), expected);
    EXPECT_TRUE(parses(expected));

    // The poll also leaves its traces on the market: the tab that asked and the time it did so.
    pelkMarket* market = follow(kMarket);
    EXPECT_EQ(market->pollingTabId, "tab-1");
    EXPECT_EQ(market->lastBrowserPoll, kNow);
    market->unlock();
}

TEST_F(MarketGrid, DeltasCarryTheChangesAndEveryThirdIsFull)
{
    pelkMarket* market = fixture();
    // The full reply comes first so that the deltas have something to be measured against; its
    // text is of no interest here.
    grid(false);

    market->lock();
    // Only the money at an existing price changes, so one amount field in slot 5 is the whole
    // difference for A's offers.
    market->runners["11-0"].layPrices[2.5] = 35;
    market->unlock();
    // The hedged liability and price are repeated in a delta even when they have not changed; the
    // weight, the percentage and the plain liability are not.
    const std::string deltaA =
        "<runner>" + f("gridRunnerHedgedLiability11-0", "<![CDATA[2.00]]>")
        + f("gridRunnerHedgedPrice11-0", "2.50")
        + slots("11-0", {{3, {}}, {4, {}}, {5, {}}, {6, {}}}, true, {{5, "<![CDATA[35]]>"}})
        + "</runner>";
    // For a withdrawn runner the flag and all the blank slots are sent again with each delta.
    const std::string deltaB = "<runner>" + f("gridRunnerWithdrawn22-0", "true")
                               + f("gridRunnerHedgedLiability22-0", " ") + slots("22-0", {})
                               + "</runner>";
    const std::string deltaC = "<runner>" + f("gridRunnerHedgedLiability33-0", " ")
                               + f("gridRunnerHedgedPrice33-0", "4.00")
                               + slots("33-0", {{3, {}}, {4, {}}, {5, {}}, {6, {}}}, true)
                               + "</runner>";  // trading: all four offers
    const std::string delta = grid(true);
    EXPECT_EQ(delta.substr(0, delta.find("<marketHedge>")),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><uniqueId>w1</uniqueId><runners>"
                  + deltaA + deltaB + deltaC + "</runners>");
    // The lock field is written for a runner in full replies only, which makes it the mark that
    // tells the two kinds apart below.
    EXPECT_EQ(delta.find("gridRunnerLock"), std::string::npos);

    EXPECT_EQ(grid(true).find("gridRunnerLock"), std::string::npos);  // the second delta
    EXPECT_NE(grid(true).find("gridRunnerLock"), std::string::npos);  // the third: full
    // The count starts again after the full reply, so the fourth request is a delta once more.
    EXPECT_EQ(grid(true).find("gridRunnerLock"), std::string::npos);
}

TEST(MarketGridFields, Writers)
{
    struct Case {
        double value;
        bool keepZeros;
        const char* text;
    };
    // Values are rounded to two decimals, then trailing zeros go unless they are to be kept: 1.999
    // becomes 2.00 and then 2. Zero is a blank either way. As a double 2.005 lies slightly below
    // its written value, so plain formatting would give 2.00 where 2.01 is wanted.
    const Case cases[] = {{1.5, false, "1.5"},    {1.05, false, "1.05"}, {2.0, false, "2"},
                          {1000, false, "1000"},  {2.0, true, "2.00"},   {1.05, true, "1.05"},
                          {0, false, " "},        {0, true, " "},        {1.999, false, "2"},
                          {2.005, false, "2.01"}, {-1.5, false, "-1.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(makeDecimalField("gridRunnerWeight", "1-0", c.value, c.keepZeros),
                  f("gridRunnerWeight1-0", c.text))
            << c.value;
    // The minus goes before the currency here, unlike in the runners' own positions, where it
    // follows the P.
    EXPECT_EQ(makeMoneyField("gridRunnerLiability", "1-0", -1234.5, "P", 10, true, true),
              f("gridRunnerLiability1-0", "<![CDATA[-P1,234.50]]>"));
    // A double keeps six decimals, as std::to_string writes it, while whole numbers get none.
    EXPECT_EQ(makeField("x", "_1", 2.5), f("x_1", "2.500000"));
    EXPECT_EQ(makeField("x", "_1", -7), f("x_1", "-7"));
    EXPECT_EQ(makeField("x", "_1", 123456789L), f("x_1", "123456789"));
    // The names run from the outermost back at index 0 to the outermost lay at index 9, which is
    // why the best prices meet in the middle, at 4 and 5.
    EXPECT_EQ(priceFieldNames[0], std::string("gridRunnerBackPrice5_"));
    EXPECT_EQ(amountFieldNames[9], std::string("gridRunnerLayMoney5_"));
}

TEST_F(MarketGrid, OwnPositionsAndLevelRunners)
{
    pelkMarket* market = fixture();
    market->lock();
    // With two winners a liability is the runner's own position and carries a P; with one winner,
    // as in kFullA, the figure stands bare.
    market->numberOfWinners = 2;
    // A: its own losing position, shown with "P-".
    pelkRunners& a = market->runners["11-0"];
    a.runnerProfitIfWin = -12.5;
    // C: level at +3.20 either way; B... made level at -1.50.
    pelkRunners& c = market->runners["33-0"];
    c.runnerProfitIfWin = 3.2;
    c.runnerProfitIfLose = 3.2;
    // A matched stake is what gets C's liability written. B is level too but has no stakes, so its
    // liability field is missing altogether while its hedged one, marked with an exclamation mark,
    // still appears.
    c.backStakeMatched = 1;
    pelkRunners& b = market->runners["22-0"];
    b.removed = false;
    b.set_mLastPriceMatched(3.0);
    b.runnerProfitIfWin = -1.5;
    b.runnerProfitIfLose = -1.5;
    market->unlock();
    const std::string reply = grid(false);
    EXPECT_NE(reply.find(f("gridRunnerLiability11-0", "<![CDATA[P-12.50]]>")), std::string::npos);
    EXPECT_EQ(reply.find("gridRunnerLiability22-0"), std::string::npos);  // no stakes
    EXPECT_NE(reply.find(f("gridRunnerLiability33-0", "<![CDATA[P3.20]]>")), std::string::npos);
    EXPECT_NE(reply.find(f("gridRunnerHedgedLiability33-0", "<![CDATA[!3.20]]>")),
              std::string::npos);
    EXPECT_NE(reply.find(f("gridRunnerHedgedLiability22-0", "<![CDATA[!-1.50]]>")),
              std::string::npos);
    // Level runners are then left out of deltas while they stay level.
    const std::string delta = grid(true);
    EXPECT_EQ(delta.find("gridRunnerHedgedLiability33-0"), std::string::npos);
    EXPECT_EQ(delta.find("gridRunnerHedgedLiability22-0"), std::string::npos);
}

TEST_F(MarketGrid, BetsInProgressBlackenTheHedges)
{
    pelkMarket* market = fixture();
    // The entry is registered by address: the loop below changes its betId and the next reply
    // follows. It lives on the stack, so it must be taken off the list before the test ends.
    pelkBetsInProgress entry(false);
    entry.betId = 55;  // answered
    market->bets->addInProgress(&entry);
    struct Case {
        bool training;
        long long betId;
        const char* colour;
    };
    // In trading mode even an answered bet blackens both hedges. In training mode only one still
    // without a bet id does so.
    for (const Case c :
         {Case{false, 55, "black"}, Case{true, 55, "green"}, Case{true, 0, "black"}}) {
        ViewsApp::setTrainingFlag(c.training);
        entry.betId = c.betId;
        const std::string reply = grid(false);
        EXPECT_EQ(xmlValue(reply, "//marketHedgeLtpColor"), c.colour) << c.training << c.betId;
        EXPECT_EQ(xmlValue(reply, "//marketHedgeLtpPlusColor"), c.colour) << c.training;
    }
    market->bets->removeInProgress(&entry);
}

// Runner texts are kept between polls: the currency or the runners shown
// changing is written at once, and the same values give the same reply.
TEST_F(MarketGrid, RepeatedPollsFollowTheCurrencyAndTheRunners)
{
    pelkMarket* market = fixture();
    ViewsApp::setTrainingFlag(true);
    const std::string first = grid(false);
    EXPECT_EQ(grid(false), first);

    market->lock();
    // The figures stay the same, so a runner text kept without regard to the currency would come
    // back without the E.
    market->set_mCurrencyCode("E");
    market->unlock();
    std::string reply = grid(false);
    EXPECT_NE(reply.find(f("gridRunnerWeightMoney11-0", "<![CDATA[E1,500]]>")
                         + f("gridRunnerLiability11-0", "<![CDATA[E20.00]]>")),
              std::string::npos)
        << reply;

    market->lock();
    // The empty currency is restored so that C's text can be compared with kFullC again.
    market->set_mCurrencyCode("");
    market->displayOrder = {{0, "33-0"}};
    market->unlock();
    reply = grid(false);
    // Alone, C follows no hedged runner: its hedged price goes.
    std::string onlyC = kFullC;
    const std::string hedgedPrice = f("gridRunnerHedgedPrice33-0", "4.00");
    // If the field's wording no longer matched kFullC, find() would return npos and erase() would
    // throw, so the test cannot pass by removing nothing.
    onlyC.erase(onlyC.find(hedgedPrice), hedgedPrice.size());
    EXPECT_NE(reply.find("<runners>" + onlyC + "</runners>"), std::string::npos) << reply;
}

TEST_F(MarketGrid, Countdown)
{
    pelkMarket* market = fixture();
    market->lock();
    market->set_mMarketTime(kNow + 100);
    market->unlock();
    // The start is 100 seconds away by our clock and 90 by the exchange's, hence 1 minute and 30
    // seconds.
    client->mServerClockOffset = 10;  // the exchange's clock 10 s ahead of ours
    std::string reply = grid(false);
    EXPECT_EQ(xmlValue(reply, "//countDownInd"), "true");
    EXPECT_EQ(xmlValue(reply, "//hour"), "0");
    EXPECT_EQ(xmlValue(reply, "//minute"), "1");
    EXPECT_EQ(xmlValue(reply, "//seconds"), "30");
    EXPECT_EQ(xmlValue(reply, "//marketStarted"), "false");

    // Late start: counted from the in-play start, the offset no longer applies.
    market->lock();
    market->set_mMarketTime(kNow - 3600);
    // In play 125 seconds before the schedule, so the schedule counts: 3600 seconds plus the
    // offset of 10 make 1 hour and 10 seconds.
    market->inPlaySince = kNow - 3725;
    market->inPlayText = "true";
    market->unlock();
    reply = grid(false);  // seen in play before the schedule: counted from the schedule
    EXPECT_EQ(xmlValue(reply, "//countDownInd"), "false");
    EXPECT_EQ(xmlValue(reply, "//hour"), "1");
    EXPECT_EQ(xmlValue(reply, "//seconds"), "10");
    market->lock();
    // Now in play after the schedule, so the time runs from here: 125 seconds are 2 minutes and 5
    // seconds, without the 10 of the offset.
    market->inPlaySince = kNow - 125;
    market->unlock();
    reply = grid(false);
    EXPECT_EQ(xmlValue(reply, "//countDownInd"), "false");
    EXPECT_EQ(xmlValue(reply, "//marketStarted"), "true");
    EXPECT_EQ(xmlValue(reply, "//hour"), "0");
    EXPECT_EQ(xmlValue(reply, "//minute"), "2");
    EXPECT_EQ(xmlValue(reply, "//seconds"), "5");
    EXPECT_NE(reply.find(f("gridRunnerLock11-0", "active")), std::string::npos);
}

TEST_F(MarketGrid, MarketLevelReplies)
{
    // Closed, on the closed list.
    auto closed = std::make_shared<pelkMarket>(8001, 1);
    // The market is put on the closed list only and is never followed, so the short reply has to
    // come from that list.
    closed->statusCode = pelkMarket::kStatusClosed;
    client->closedMarketList().marketAppend(closed);
    EXPECT_EQ(grid(false, "8001"),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><hour>0</hour><rpm>0</rpm>"
              "<api>0</api><apiLights>red</apiLights><betRph>0</betRph><marketState>closed"
              "</marketState></OVR>");
    // Neither followed nor closed; and a market text that is no number.
    const std::string notFound =
        "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Cannot find market in market array</ErrorText>"
        "</OVR>";
    EXPECT_EQ(grid(false, "8002"), notFound);
    EXPECT_EQ(grid(false, "abc"), notFound);

    // Followed without runners.
    follow(8003)->unlock();
    // Having no runners is not an error: the code stays 0 and only the text says so, with the
    // login, mode and wallet still sent.
    EXPECT_EQ(grid(false, "8003"),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText>There are no runners</ErrorText>"
              "<loginStatus>login</loginStatus><operatingMode>trading</operatingMode>"
              "<trainingWallet><![CDATA[100.00]]></trainingWallet></OVR>");

    // The window id comes from a browser request: escaped.
    fixture();
    std::string window = "w<1>&";
    ViewsApp::setActiveWindow(window);
    const std::string reply = grid(false);
    EXPECT_NE(reply.find("<uniqueId>w&lt;1&gt;&amp;</uniqueId>"), std::string::npos);
    EXPECT_TRUE(parses(reply));
}
