// The bet tools list: every tool kind in both forms, one-cancels-other
// pairs, stop-entry conditions, and the bets in progress.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// Builds tools and bets in progress on one market with two runners and compares what getBetTools()
// returns in its long and short forms. The tool kinds run through a table, one tool on the market
// at a time; the other tests cover a pair of conditions in one tool, bets in progress, and names
// that need escaping. The helpers hold the markup common to the tools, so a case states just the
// parts that differ.
constexpr int kMarket = 7101;
const std::string kPrefix = "<exchangeId>1</exchangeId><marketId>7101</marketId><marketName>"
                            "<![CDATA[Race 1]]></marketName>";

class BetToolsList : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        market = follow(kMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("Race 1");
        market->set_mCurrencyCode("");
        market->inPlayText = "false";
        market->numberOfWinners = 1;
        market->displayOrder = {{0, "11-0"}, {1, "22-0"}};
        market->runners["11-0"].name.store("Alpha");
        market->runners["22-0"].name.store("Beta");
    }
    void TearDown() override
    {
        market->cancelTools();
        market->unlock();
        ViewsTest::TearDown();
    }

    // The tool is not on the market yet: the caller sets its fields and then passes it to
    // addTool().
    std::shared_ptr<pelkBetTools> tool(const std::string& selection = "11-0")
    {
        auto made = std::make_shared<pelkBetTools>();
        made->mSelectionId = selection;
        made->mMarketId = kMarket;
        made->mExchangeId = 1;
        return made;
    }

    // The new object is handed to the market's bets, and the test keeps a plain pointer that it
    // does not delete. Side 0 is a back and 1 a lay.
    pelkBetsInProgress* entry(int side, double size, double price, int locked,
                              const std::string& selection = "11-0")
    {
        auto* made = new pelkBetsInProgress(true);
        made->betType = side;
        made->size = size;
        made->price = price;
        made->locked = locked;
        made->selectionId = selection;
        market->bets->addInProgress(made);
        return made;
    }

    // The stake is inserted as given, because some are bare words or whole numbers and others
    // carry their own CDATA section; the pl text is wrapped here. Bets in progress do not fit this
    // form, as they have a lock element and unplaced set to false.
    static std::string longBet(const std::string& key, const std::string& side,
                               const std::string& runner, const std::string& name,
                               const std::string& pl, const std::string& stake,
                               const std::string& price)
    {
        return "<bet>" + kPrefix + "<betId>" + key + "</betId><backOrLay>" + side
               + "</backOrLay><runnerId>" + runner + "</runnerId><runnerName><![CDATA[" + name
               + "]]></runnerName><unplaced>true</unplaced><pl><![CDATA[" + pl + "]]></pl><stake>"
               + stake + "</stake><price>" + price + "</price></bet>";
    }
    static std::string shortBet(const std::string& key, const std::string& side,
                                const std::string& text)
    {
        return "<bet><betId>" + key + "</betId><betPlaced>false</betPlaced><backOrLay>" + side
               + "</backOrLay><betLocked>dislock</betLocked><betText><![CDATA[" + text
               + "]]></betText></bet>";
    }

    pelkMarket* market = nullptr;
};

std::string money(const std::string& digits) { return "<![CDATA[" + digits + "]]>"; }

// One row of the table. The setter is a plain function pointer, so its lambda cannot capture
// anything and must set all it needs on the tool it is given.
struct ToolCase {
    const char* name;
    void (*setUp)(pelkBetTools&);
    const char* side;
    const char* stake;  // long form
    const char* price;  // long form
    const char* pl;     // long form
    const char* line;   // short form
};

TEST_F(BetToolsList, EveryToolKindInBothForms)
{
    const std::vector<ToolCase> cases = {
        {"hedge timed from the clock",
         [](pelkBetTools& t) {
             // 125 s is 2 x 60 + 5, shown as 2:05. The trailing minus comes from the hedge time
             // being set; the next case leaves it out and gets a plus.
             t.mAutoHedge = true;
             t.mHedgeSeconds = 125;
             t.mHedgeTime = 1797000000;
         },
         "back", "Hedge", "", "2:05s-", "Hedge 2:05s-"},
        {"hedge counted from in play",
         [](pelkBetTools& t) {
             t.mAutoHedge = true;
             t.mHedgeSeconds = 125;
         },
         "back", "Hedge", "", "2:05s+", "Hedge 2:05s+"},
        {"hedge whose time has passed",
         [](pelkBetTools& t) {
             t.mAutoHedge = true;
             // -65 s must read -1:05, with one sign for the whole time and not a second one on the
             // seconds.
             t.mHedgeSeconds = -65;
         },
         "back", "Hedge", "", "-1:05s+", "Hedge -1:05s+"},
        {"timed back with a stop loss",
         [](pelkBetTools& t) {
             // With both flags set the tool is listed as a timed bet. The stop loss shows just as
             // the s after the price in the short form.
             t.mTimedBet = true;
             t.mStopLoss = true;
             t.mStake = 10;
             t.mPrice = 2.5;
             t.mTimerSeconds = 9;
         },
         "back", "<![CDATA[10.00]]>", "2.5", "0:09s+", "10.00 @ 2.5s"},
        {"timed lay fill or kill and tick offset",
         [](pelkBetTools& t) {
             // The short form adds f for fill or kill and t for the tick offset, in that order.
             // The timer time is set, so 600 s ends in a minus: 10:00s-.
             t.mTimedBet = true;
             t.mFillOrKill = true;
             t.mTickOffset = true;
             t.mSide = 1;
             t.mStake = 4;
             t.mPrice = 25;
             t.mTimerSeconds = 600;
             t.mTimerTime = 5;
         },
         "lay", "<![CDATA[4.00]]>", "25", "10:00s-", "4.00 @ 25ft"},
        {"hedged trailing stop loss on a back",
         [](pelkBetTools& t) {
             t.mStopLoss = true;
             // A stop loss is listed with the side that closes the bet it guards, so a back gives
             // lay here and the lay in the next case gives back. With the hedge flag the word
             // hedge takes the place of the stake of 10.
             t.mStopLossSide = 0;
             t.mStopLossHedge = true;
             t.mStopLossTrailing = true;
             t.mStopLossPrice = 3.0;
             t.mStopLossStake = 10;
         },
         "lay", "hedge", "3", "SL th", "hedge @ 3SL"},
        {"chased stop loss on a lay",
         [](pelkBetTools& t) {
             t.mStopLoss = true;
             t.mStopLossSide = 1;
             t.mStopLossChaser = true;
             t.mStopLossPrice = 1.5;
             // A stake this large is written as a whole number without a CDATA section in the long
             // form, while the short form keeps two decimals.
             t.mStopLossStake = 2500;
         },
         "back", "2500", "1.5", "SL c", "2500.00 @ 1.5SL"},
        {"drip feed lay",
         [](pelkBetTools& t) {
             t.mDripFeed = true;
             t.mDripFeedSide = 1;
             // What is still to be placed is 30 - 10 = 20, and that is the stake shown. As a lay
             // at 3.0 it risks 20 x (3 - 1), hence -40.00.
             t.mDripFeedTotal = 30;
             t.mDripFeedDone = 10;
             t.mPrice = 3.0;
         },
         "lay", "<![CDATA[20.00]]>", "3", "-40.00", "20.00 @ 3DF"},
        {"hedged tick offset",
         [](pelkBetTools& t) {
             // The h for the hedge appears in the long form alone; the short form ends in TO
             // either way.
             t.mTickOffset = true;
             t.mTickOffsetHedge = true;
             t.mStake = 5;
             t.mPrice = 4.2;
         },
         "back", "<![CDATA[5.00]]>", "4.2", "T.O.h", "5.00 @ 4.2TO"},
        {"chaser",
         [](pelkBetTools& t) {
             t.mChaser = true;
             t.mSide = 1;
             t.mStake = 8;
             // A chaser's price is padded to 2.50, where the timed bet above shows the same price
             // as 2.5.
             t.mPrice = 2.5;
         },
         "lay", "<![CDATA[8.00]]>", "2.50", "Chase", "8.00 @ 2.50Ch"},
        {"stop entry below",
         [](pelkBetTools& t) {
             t.mStopEntry = true;
             // The operator is stored as a word and written as an entity. No fixed price is set,
             // so the order price is given in ticks from the last traded price: LTP-2.
             t.mLegOperator[0] = "lt";
             t.mLegTriggerPrice[0] = 3.0;
             t.mLegTicks[0] = -2;
             t.mLegStake[0] = 4;
         },
         "back", "<![CDATA[4.00]]>", "LTP-2", "&lt;3.00SE", "4.00 @ LTP-2SE"},
        {"stop entry at no ticks, fixed price wins",
         [](pelkBetTools& t) {
             t.mStopEntry = true;
             t.mLegOperator[0] = "gt";
             t.mLegTriggerPrice[0] = 25;
             // The fixed price takes precedence over the ticks, which are left at their default,
             // so 2.50 is shown and no LTP text.
             t.mLegFixedPrice[0] = true;
             t.mLegPrice[0] = 2.5;
             t.mLegStake[0] = 3;
         },
         "back", "<![CDATA[3.00]]>", "2.50", "&gt;25SE", "3.00 @ 2.50SE"},
        {"stop entry of a crafted operator",
         [](pelkBetTools& t) {
             t.mStopEntry = true;
             // An operator that is not one of the known words is dropped instead of being copied
             // into the reply, which leaves 2.00SE. Zero ticks are written with a minus, as LTP-0.
             t.mLegOperator[0] = "x]]><a>";
             t.mLegTriggerPrice[0] = 2;
             t.mLegStake[0] = 2;
         },
         "back", "<![CDATA[2.00]]>", "LTP-0", "2.00SE", "2.00 @ LTP-0SE"},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the tool of the previous case, since each expected reply holds one tool and
        // nothing else.
        market->cancelTools();
        auto made = tool();
        c.setUp(*made);
        market->addTool(made);
        const std::string key = made->getKey();
        const std::string full = ovviews::getBetTools(market, "");
        EXPECT_EQ(full, longBet(key, c.side, "11-0", "Alpha", c.pl, c.stake, c.price));
        // The reply is a run of bet elements without a common root, so it needs one around it
        // before it can be parsed.
        EXPECT_TRUE(parses("<r>" + full + "</r>"));
        EXPECT_EQ(ovviews::getBetTools(market, "11-0"), shortBet(key, c.side, c.line));
        EXPECT_EQ(ovviews::getBetTools(market, "22-0"), "");
    }
}

TEST_F(BetToolsList, OneCancelsOtherGivesTwoElementsNewestInstructionFirst)
{
    auto plain = tool("22-0");  // no tool attached: no element
    market->addTool(plain);
    // One tool carries both conditions, index 0 of each array being the first and index 1 the
    // second. Both are armed, and this is what gives two elements.
    auto pair = tool();
    pair->mStopEntry = true;
    pair->mLegArmed = {true, true};
    pair->mLegOperator = {"gt", "eq"};
    pair->mLegTriggerPrice = {2.0, 5.0};
    pair->mLegFixedPrice = {true, false};
    pair->mLegPrice = {2.1, 0};
    pair->mLegTicks = {0, 3};
    pair->mLegStake = {6, 7};
    market->addTool(pair);
    auto chaser = tool("22-0");
    chaser->mChaser = true;
    chaser->mStake = 2;
    chaser->mPrice = 30;
    market->addTool(chaser);

    const std::string key = pair->getKey();
    // The chaser was added last and comes first. Within the pair the second condition leads under
    // the tool's own key, marked o2, and the first follows under the key with a b added, marked
    // o1.
    EXPECT_EQ(
        ovviews::getBetTools(market, ""),
        longBet(chaser->getKey(), "back", "22-0", "Beta", "Chase", money("2.00"), "30")
            + longBet(key, "back", "11-0", "Alpha", "&#61;5.00o2", money("7.00"), "LTP+3")
            + longBet(key + "b", "back", "11-0", "Alpha", "&gt;2.00o1", money("6.00"), "2.10"));
    EXPECT_EQ(ovviews::getBetTools(market, "11-0"),
              shortBet(key, "back", "7.00 @ LTP+3o2")
                  + shortBet(key + "b", "back", "6.00 @ 2.10o1"));
}

TEST_F(BetToolsList, BetsInProgressUnlinkedOnlyWithTheirLock)
{
    EXPECT_EQ(ovviews::getBetTools(market, ""), "");

    market->inPlayText = "true";
    pelkBetsInProgress* lay = entry(1, 10, 3.0, 1);
    pelkBetsInProgress* back = entry(0, 2000, 1.5, 0, "22-0");
    pelkBetsInProgress* linked = entry(0, 5, 2.0, 0);
    pelkBet* bet = market->betCreate(991);
    // The linked entry points at this bet, so it is left out of the list as a bet of its own.
    bet->selectionId = "11-0";
    linked->active = true;
    linked->linkedBetId = 991;
    pelkBetsInProgress* stray = entry(0, 5, 2.0, 0);
    stray->marker = 0;

    const std::string layKey = lay->getKey();
    const std::string backKey = back->getKey();
    testing::internal::CaptureStdout();
    const std::string full = ovviews::getBetTools(market, "");
    // The listing also writes to standard output, and the capture checks that it is this one line
    // and no more. The entry whose marker is 0 does not appear in the reply.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "gotcha\n");
    // Entries come oldest first, unlike the tools. The lay risks 10 x (3 - 1) = 20 and the back
    // can win 2000 x (1.5 - 1) = 1000; the mark after the amount sets them apart from tools. The
    // locked value of 1 gives lock, 0 gives unlock.
    EXPECT_EQ(full,
              "<bet>" + kPrefix + "<betId>" + layKey
                  + "</betId><backOrLay>lay</backOrLay><runnerId>11-0</runnerId><runnerName>"
                    "<![CDATA[Alpha]]></runnerName><unplaced>false</unplaced><lock>lock</lock>"
                    "<pl>-20.00!</pl><stake><![CDATA[10.00]]></stake><price>3</price></bet>"
                  + "<bet>" + kPrefix + "<betId>" + backKey
                  + "</betId><backOrLay>back</backOrLay><runnerId>22-0</runnerId><runnerName>"
                    "<![CDATA[Beta]]></runnerName><unplaced>false</unplaced><lock>unlock</lock>"
                    "<pl>1000.00!</pl><stake>2000</stake><price>1.5</price></bet>");
    // Listing is not a pure read: it leaves the id of the entry in progress on the bet that the
    // entry is linked to.
    EXPECT_EQ(bet->toolLink, linked->inProgressId);

    market->inPlayText = "false";
    testing::internal::CaptureStdout();
    // Out of play the locked lay reads dislock. Unlike a tool it says betPlaced true and ends in
    // an exclamation mark, and the back on 22-0 is not part of this runner's list.
    EXPECT_EQ(ovviews::getBetTools(market, "11-0"),
              "<bet><betId>" + layKey
                  + "</betId><betPlaced>true</betPlaced><backOrLay>lay</backOrLay><betLocked>"
                    "dislock</betLocked><betText><![CDATA[10.00 @ 3!]]></betText></bet>");
    testing::internal::GetCapturedStdout();
}

TEST_F(BetToolsList, NamesHoldingTheSectionEndStayWellFormed)
{
    // If this name ended its section early, the rest would be read as an element. Parsing alone
    // would not show lost text, so both names are also read back and compared in full.
    market->set_mName("A]]><x>");
    market->runners["11-0"].name.store("B]]>");
    auto made = tool();
    made->mChaser = true;
    made->mStake = 2;
    made->mPrice = 3;
    market->addTool(made);
    const std::string full = ovviews::getBetTools(market, "");
    EXPECT_TRUE(parses("<r>" + full + "</r>")) << full;
    EXPECT_EQ(xmlValue("<r>" + full + "</r>", "//marketName"), "A]]><x>");
    EXPECT_EQ(xmlValue("<r>" + full + "</r>", "//runnerName"), "B]]>");
}

}  // namespace
