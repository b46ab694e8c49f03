// The ladder view: the row rules, the slot header, the reply frame with its
// admission and wait, and the slot commands.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <limits>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/views/views_services.h"
#include "views/ladder_admission.h"
#include "market/bet_tools.h"
#include "views/ladder_rows.h"
#include "market/ladder.h"
#include "market/ladder_prices.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"
#include "views/ovr_reply.h"

namespace {

// Tests drive the ladder view at two levels. Row and header rules are checked through body(),
// which builds the inner XML on a market the fixture keeps locked; framing, admission and waiting
// are checked through getLadderPrices(), for which tests first unlock the market and afterwards
// lock it again. Replies depend on what earlier replies sent, so the order of full and delta calls
// within a test matters. Pauses, builder failures and the registered requests are global state,
// which the fixture or the test itself puts back.
constexpr int kMarket = 7201;

// Counts the pauses a request makes. The hook returns at once, so a request that waits to its
// limit costs the test no time.
std::atomic<int> gSleeps{0};
void countSleep(int) { ++gSleeps; }

// Row numbers run against the price: index 0 is 1000, the bottom row is 349, and a lower price has
// a higher index. The result is dereferenced unchecked, so callers stay within 0 to 349.
double priceAt(int index) { return *ladderPrices::shared().getOdds(index); }

// Holds one market with two runners, 11-0 (Alpha) and 22-0 (Beta), Alpha on the first slot. The
// test thread owns the market's lock from SetUp to TearDown; a test that releases it must take it
// again before it ends, or set `market` to null if the market is gone.
class Ladder : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // These globals are set again for each test, so a count or a forced failure from an
        // earlier test does not leak in.
        gSleeps = 0;
        ovviews::ladderSleep = &countSleep;
        ovviews::ladderBuildThrows = false;
        ViewsApp::setTrainingFlag(false);
        market = follow(kMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("Race");
        market->set_mCurrencyCode("");
        market->set_mMarketStatusString("open");
        market->inPlayText = "true";  // no in-play question to the client
        market->numberOfWinners = 1;
        market->eventTypeId = 1;
        // The loop gives keys 11-0 and 22-0, from 11 * (r + 1), in the same order in the catalogue
        // and on display.
        for (int r = 0; r < 2; ++r) {
            const std::string key = std::to_string(11 * (r + 1)) + "-0";
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            pelkRunners& runner = market->runners[key];
            runner.selectionId.store(key);
            runner.name.store(r == 0 ? "Alpha" : "Beta");
        }
        // Slots are counted from 0 here and from 1 in replies, so Alpha shows as ladder 1.
        put(0, "11-0");
    }
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        ovviews::ladderBuildThrows = false;
        // Null when the test had the market deleted. Otherwise the tools are cancelled while the
        // lock is still held, and the unlock pairs with the hold taken in SetUp.
        if (market != nullptr) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    // Puts a runner on a slot through the real command, so the slot gets its names the way it does
    // for a window. The test's own hold on the market does not block it.
    std::string put(int slot, std::string key)
    {
        std::string number = std::to_string(kMarket);
        std::string exchangeId = "1";
        return ovviews::addLadder(number, exchangeId, key, slot);
    }

    pelkRunners& alpha() { return market->runners["11-0"]; }

    // Builds the reply body without the OVR frame, with no admission and no waiting; the caller
    // must hold the market's lock. `top` is given to all six slots: "1000" asks for the window at
    // the best back price alone, another row number for a second window starting there. `hedge`
    // "P" turns on the profit figures.
    std::string body(bool delta, int rows = 20, const std::string& top = "1000",
                     const std::string& hedge = "")
    {
        std::string tops[6] = {top, top, top, top, top, top};
        std::string status;
        return ovviews::getLadderPricesXML(market, rows, hedge, tops, status, delta);
    }

    // The text of row `index` in a reply, "(none)" when it is not written.
    static std::string row(const std::string& reply, int index)
    {
        // The closing tag is part of the search text, so row 10 is not taken for row 100.
        const std::string start = "<row><rowIndex>" + std::to_string(index) + "</rowIndex>";
        const auto at = reply.find(start);
        if (at == std::string::npos)
            return "(none)";
        const auto end = reply.find("</row>", at);
        return reply.substr(at + start.size(), end - at - start.size());
    }
    // Keeps the order of the reply and any repeats, so a comparison also catches rows written
    // twice or out of order. The pattern accepts a minus sign, so a row written above the ladder
    // would show up as well.
    static std::vector<int> rowIndexes(const std::string& reply)
    {
        std::vector<int> found;
        static const std::regex pattern("<rowIndex>(-?[0-9]+)</rowIndex>");
        for (std::sregex_iterator it(reply.begin(), reply.end(), pattern), end; it != end; ++it)
            found.push_back(std::stoi((*it)[1]));
        return found;
    }

    // Locked by this thread between SetUp and TearDown, except where a test releases it for a call
    // to getLadderPrices().
    pelkMarket* market = nullptr;
};

// With 20 rows the window starts 8 above the best back price and has both ends included: index 100
// gives 92 to 112, which is 21 rows. At 1000 it would start at -8, so only 0 to 12 are written.
// Without prices it starts at 332 and stops at the last row, 349.
TEST_F(Ladder, Windows)
{
    const struct {
        const char* name;
        double bestBack;
        const char* top;
        int first;
        int last;
        // The top row goes out unclipped, so it can be -8 while the first row written is 0.
        int topRow;
        std::vector<int> extra;  // rows of a second window
    } cases[] = {
        {"best back at index 100", priceAt(100), "1000", 92, 112, 92, {}},
        {"best back at 1000", 1000, "1000", 0, 12, -8, {}},
        {"no prices", 0, "1000", 332, 349, 332, {}},
        {"a second window", priceAt(100), "200", 92, 112, 92, {200, 220}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alpha().bestBackPrice = c.bestBack;
        const std::string reply = body(false, 20, c.top);
        EXPECT_NE(reply.find("<topRowIndex>" + std::to_string(c.topRow) + "</topRowIndex>"),
                  std::string::npos);
        std::vector<int> expected;
        for (int i = c.first; i <= c.last; ++i)
            expected.push_back(i);
        if (!c.extra.empty()) {
            expected.clear();
            for (int i = c.first; i <= c.last; ++i)
                expected.push_back(i);
            // A second window starts at the asked row itself, not 8 above it, and its rows follow
            // those of the first: 92 to 112, then 200 to 220.
            for (int i = c.extra[0]; i <= c.extra[1]; ++i)
                expected.push_back(i);
        }
        EXPECT_EQ(rowIndexes(reply), expected);
    }
}

// Money, traded volume and offers land on the row the ladder's look-up
// gives each price: ticks, prices between ticks, below 1.01 and above 1000.
TEST_F(Ladder, EveryPriceLandsOnItsLookUpRow)
{
    const double candidates[] = {0.5,   1.0,   priceAt(349), 1.015,     1.0149, 1.016,
                                 2.013, 2.019, 2.02,         3.33,      9.99,   priceAt(100),
                                 150.0, 995.0, priceAt(0),   1000.0001, 1500.0};
    // Several candidates can share a row, such as two prices below the bottom tick. The first one
    // on each row is kept, so that each expected amount belongs to exactly one price.
    std::set<int> used;
    std::vector<std::pair<double, int>> placed;  // price, row
    for (const double price : candidates) {
        const int index = ladderPrices::shared().getIndex(price, false);
        if (used.insert(index).second)
            placed.emplace_back(price, index);
    }
    // Guards the test itself: if the look-up sent most candidates to a few rows, the checks below
    // would prove little.
    ASSERT_GE(placed.size(), 10u);
    for (size_t i = 0; i < placed.size(); ++i) {
        // Lay prices feed the back money column and back prices the lay money column, which is why
        // 1000 + i is looked for in backMoney and 2000 + i in layMoney. Traded volume is shown in
        // thousands, so 30000 + 1000 * i reads as 30 + i.
        alpha().layPrices[placed[i].first] = 1000.0 + static_cast<double>(i);
        alpha().backPrices[placed[i].first] = 2000.0 + static_cast<double>(i);
        alpha().tradedVolume[placed[i].first] = 30000.0 + 1000.0 * static_cast<double>(i);
    }
    alpha().bestBackPrice = priceAt(175);
    // 400 rows around the middle of the ladder cover it from end to end, so no expected row falls
    // outside the window.
    const std::string reply = body(false, 400);
    for (size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(std::to_string(placed[i].first));
        const std::string cells = row(reply, placed[i].second);
        EXPECT_NE(cells.find("<backMoney><![CDATA[" + std::to_string(1000 + i) + "]]>"),
                  std::string::npos)
            << cells;
        EXPECT_NE(cells.find("<layMoney><![CDATA[" + std::to_string(2000 + i) + "]]>"),
                  std::string::npos)
            << cells;
        EXPECT_NE(cells.find("<totalMatched><![CDATA[" + std::to_string(30 + i) + "]]>"),
                  std::string::npos)
            << cells;
    }
}

TEST_F(Ladder, WindowsAtTheIntLimitsGiveAReply)
{
    // Start row plus row count would overflow an int at these values, and "x" is no number at all.
    // What is written is left open; the text must be well-formed.
    for (int rows : {INT_MAX, INT_MIN, -1, 0}) {
        for (const char* top : {"2147483647", "-2147483648", "x"}) {
            SCOPED_TRACE(std::to_string(rows) + " " + top);
            const std::string reply = body(false, rows, top);
            // A body is a run of sibling elements with no root, so it is wrapped before parsing.
            // An empty body is allowed here.
            EXPECT_TRUE(parses(reply.empty() ? "<r/>" : "<r>" + reply + "</r>"));
        }
    }
}

TEST_F(Ladder, RowCells)
{
    const int i = 100;
    const double p = priceAt(i);
    alpha().bestBackPrice = p;
    // Amounts are cut, not rounded: 123456 shows as 123.4K and 1234567 as 1.2M, while 99999 is
    // still written out in full. Money of 0.4 is below one unit and leaves the cell blank.
    alpha().backPrices[p] = 123456;  // lay column money
    alpha().layPrices[p] = 1234567;  // back column money
    alpha().backPrices[priceAt(101)] = 99999;
    alpha().layPrices[priceAt(99)] = 0.4;
    alpha().tradedVolume[p] = 12345;
    alpha().tradedVolume[priceAt(101)] = 99;
    // The bar agrees with whole hundreds on a scale of 85: 12345 of 12444 is 123 of 124 hundreds,
    // and 123 * 85 / 124 is 84.3, cut to 84.
    alpha().set_mTotalAmountMatched(12345 + 99);
    std::string reply = body(false);
    EXPECT_NE(row(reply, i).find("<layMoney><![CDATA[123.4K]]></layMoney>"), std::string::npos);
    EXPECT_NE(row(reply, i).find("<backMoney><![CDATA[1.2M]]></backMoney>"), std::string::npos);
    EXPECT_NE(row(reply, i).find("<totalMatched><![CDATA[12.3]]></totalMatched>"),
              std::string::npos);
    EXPECT_NE(row(reply, i).find("<totalGraph>84</totalGraph>"), std::string::npos);
    EXPECT_NE(row(reply, 101).find("<layMoney><![CDATA[99999]]></layMoney>"), std::string::npos);
    // A traded amount of 99 is too small to show in thousands, so the row has no totalMatched cell
    // at all instead of a zero.
    EXPECT_EQ(row(reply, 101).find("<totalMatched>"), std::string::npos);
    EXPECT_NE(row(reply, 99).find("<backMoney> </backMoney>"), std::string::npos);
    EXPECT_EQ(OVLadderRowWriter::shortMoney(0.4), " ");

    // Volume bar: 40 to 43 not written in a delta, 44 written.
    alpha().tradedVolume.clear();
    // With a total of 85 hundreds, one hundred traded moves the bar by one, which makes the steps
    // below easy to read.
    alpha().set_mTotalAmountMatched(8500);
    alpha().tradedVolume[p] = 4000;  // 40 hundreds: bar 40
    // Sends bar 40, the value the next two deltas are measured from.
    body(false);
    alpha().tradedVolume[p] = 4300;
    EXPECT_EQ(row(body(true), i).find("totalGraph"), std::string::npos);
    // 44 is compared with the 40 that was last written, not with the 43 that was held back.
    // Measured from 43 the step would be 1, and a bar growing slowly would never be updated.
    alpha().tradedVolume[p] = 4400;
    EXPECT_NE(row(body(true), i).find("<totalGraph>44</totalGraph>"), std::string::npos);
}

// A delta reply's rows each show only their own changed cells, whatever
// the rows before them showed, with unchanged rows between them.
TEST_F(Ladder, DeltaRowsShowOnlyTheirOwnChangedCells)
{
    const int i = 100;
    alpha().bestBackPrice = priceAt(i);
    // Four neighbouring rows get money in both columns, so a cell carried over from one row to the
    // next would be visible.
    for (int k = i; k < i + 4; ++k) {
        alpha().backPrices[priceAt(k)] = 10 + k;  // lay column money
        alpha().layPrices[priceAt(k)] = 20 + k;   // back column money
    }
    // The full reply sets the state the first delta is compared with.
    body(false);
    // Lists the names of the cells a row shows, in reply order and each followed by a space.
    // Closing tags do not match, as the pattern wants the name right after the angle bracket.
    const auto cells = [](const std::string& row) {
        std::string names;
        static const std::regex cell("<(layMoney|backMoney|layStopLoss|backStopLoss|"
                                     "layProfitOrLoss|backProfitOrLoss|betLayUnmatched|"
                                     "betBackUnmatched|totalMatched)>");
        for (std::sregex_iterator it(row.begin(), row.end(), cell), end; it != end; ++it)
            names += (*it)[1].str() + " ";
        return names;
    };
    // Back money on the first row, nothing on the next, lay money on the
    // third, then both on the fourth; and back again on the next poll.
    for (const double change : {1.0, -1.0}) {
        // The second pass takes the amounts back to where they began. A delta compared with the
        // first full reply would then be empty; compared with the last reply it shows the same
        // cells again.
        SCOPED_TRACE(change);
        alpha().layPrices[priceAt(i)] += change;
        alpha().backPrices[priceAt(i + 2)] += change;
        alpha().layPrices[priceAt(i + 3)] += change;
        alpha().backPrices[priceAt(i + 3)] += change;
        const std::string reply = body(true);
        EXPECT_EQ(cells(row(reply, i)), "backMoney ") << row(reply, i);
        // An unchanged row is left out altogether, not written with no cells.
        EXPECT_EQ(row(reply, i + 1), "(none)");
        EXPECT_EQ(cells(row(reply, i + 2)), "layMoney ") << row(reply, i + 2);
        EXPECT_EQ(cells(row(reply, i + 3)), "layMoney backMoney ") << row(reply, i + 3);
        // The money now, not what the row showed before.
        const int now = static_cast<int>(alpha().backPrices[priceAt(i + 2)]);
        EXPECT_NE(row(reply, i + 2).find("<![CDATA[" + std::to_string(now) + "]]>"),
                  std::string::npos)
            << row(reply, i + 2);
    }
}

TEST_F(Ladder, BetsStopLossesAndProfitFigures)
{
    const double p = 3.5;
    const int i = ladderPrices::shared().getIndex(p, false);
    alpha().bestBackPrice = p;
    // An own lay bet of 4, unmatched at 3.5. By itself it would show as 4.00 on that row.
    pelkBet& lay = *market->betCreate(5);
    lay.selectionId = "11-0";
    lay.betType = 1;
    lay.price = p;
    lay.unmatchedSize = 4;
    lay.status = 4;
    lay.apiCalls = pelkBet::kOwnBetMark;
    // An entry in progress at the same price zeroes the bets there.
    auto* entry = new pelkBetsInProgress(true);
    entry->selectionId = "11-0";
    entry->betType = 1;
    entry->size = 12.5;
    entry->price = p;
    market->bets->addInProgress(entry);
    // A stop loss for side 0 shows in the lay column on the row of its price, one below the bet's
    // row, with its stake of 10.00.
    auto stop = std::make_shared<pelkBetTools>();
    stop->mSelectionId = "11-0";
    stop->mStopLoss = true;
    stop->mStopLossSide = 0;
    stop->mStopLossPrice = priceAt(i + 1);
    stop->mStopLossStake = 10;
    market->addTool(stop);

    std::string reply = body(false);
    EXPECT_NE(row(reply, i).find("<betLayUnmatched>12.50!</betLayUnmatched>"), std::string::npos)
        << row(reply, i);
    EXPECT_NE(row(reply, i + 1).find("<layStopLoss>10.00</layStopLoss>"), std::string::npos);
    // The test and the market share the tool, so the change shows in the next reply without adding
    // it again. A hedging stop loss shows H in place of its stake, and rows without one still show
    // 0.00.
    stop->mStopLossHedge = true;
    reply = body(false);
    EXPECT_NE(row(reply, i + 1).find("<layStopLoss>H</layStopLoss>"), std::string::npos);
    EXPECT_NE(row(reply, i + 2).find("<layStopLoss>0.00</layStopLoss>"), std::string::npos);

    // Mode "P": back 30 and lay 10 matched: d = 20, figures in the lay
    // column, (p - 1) x -20.
    market->bets->clear();
    // The earlier bets had to go first: an unmatched lay on a row takes the place of the profit
    // figure there. At 3.5 the figure is (3.5 - 1) * -(30 - 10) = -50.00.
    pelkBet& back = *market->betCreate(6);
    back.selectionId = "11-0";
    back.averagePriceMatched = 2;
    back.matchedSize = 30;
    back.status = 3;
    pelkBet& lay2 = *market->betCreate(7);
    lay2.selectionId = "11-0";
    lay2.betType = 1;
    lay2.averagePriceMatched = 2;
    lay2.matchedSize = 10;
    lay2.status = 3;
    reply = body(false, 20, "1000", "P");
    EXPECT_NE(row(reply, i).find("<layProfitOrLoss>-50.00</layProfitOrLoss>"), std::string::npos)
        << row(reply, i);
    // With more backed than laid, the figure stands in the lay column and the back column stays
    // blank.
    EXPECT_NE(row(reply, i).find("<backProfitOrLoss> </backProfitOrLoss>"), std::string::npos);
}

TEST_F(Ladder, HeaderNamesAndPositions)
{
    // With this event type the name is led by the saddle cloth number and the stall draw in
    // brackets, giving "3. (5) Name".
    market->eventTypeId = 7;
    alpha().saddleCloth.store(3);
    alpha().stallDraw.store(5);
    alpha().name.store("Name");
    // The text contains the end mark of a CDATA section. Copied as it is, it would close the
    // section early and the parse below would fail.
    alpha().jockeyName.store("J]]>ockey");
    std::string key = "11-0";
    // Puts Alpha on the slot again, since the names were changed after SetUp had filled it.
    put(0, key);
    std::string reply = body(false);
    EXPECT_NE(reply.find("<runnerName><![CDATA[3. (5) Name]]></runnerName>"), std::string::npos);
    EXPECT_TRUE(parses("<r>" + reply + "</r>")) << reply;

    // One winner: the whole book's result; a place market: the runner's own.
    alpha().marketProfitIfWin = 1234.56;
    alpha().runnerProfitIfWin = 12.5;
    // Returns the position element of a fresh full reply up to its closing tag, so the checks also
    // see whether the figure stands in a CDATA section.
    auto position = [&]() {
        const std::string r = body(false);
        const auto at = r.find("<profitOrLoss>");
        return r.substr(at, r.find("</profitOrLoss>") - at);
    };
    // The positions are recomputed from the bets by the embedded bets view:
    // with no bets both are 0, so set them after it through a matched bet.
    pelkBet& back = *market->betCreate(1);
    // 5 backed at 3.5 wins 5 * (3.5 - 1) = 12.50. This is the one bet in the market, so the figure
    // for the whole book and the runner's own agree.
    back.selectionId = "11-0";
    back.averagePriceMatched = 3.5;
    back.matchedSize = 5;
    back.status = 3;
    EXPECT_EQ(position(), "<profitOrLoss><![CDATA[12.50]]>");
    market->numberOfWinners = 3;
    EXPECT_EQ(position(), "<profitOrLoss><![CDATA[12.50]]>");
    // 500 * 2.5 = 1250, a larger figure, which goes out as a whole number without decimals or
    // CDATA.
    back.matchedSize = 500;  // wins 1250
    EXPECT_EQ(position(), "<profitOrLoss>1250");
}

TEST_F(Ladder, RunnerListColoursAndFrame)
{
    alpha().set_mLastPriceMatched(3.0);
    std::string reply = body(false);
    EXPECT_NE(reply.find("<loginStatus>login</loginStatus>"), std::string::npos);
    // A last price of 3.00 gives 1 / 3, cut to 33%. The colour is green in the first reply and
    // yellow in the next, where the price has not moved.
    EXPECT_NE(reply.find("<ltp>3.00</ltp><winPercent>33%</winPercent><ltpColor>green</ltpColor>"),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find("<onLadder>1</onLadder><ladderIndex>1</ladderIndex>"), std::string::npos);
    reply = body(true);
    // The login block belongs to full replies, so other tests look for it to tell a full reply
    // from a delta.
    EXPECT_EQ(reply.find("loginStatus"), std::string::npos);
    EXPECT_NE(reply.find("<ltpColor>yellow</ltpColor>"), std::string::npos) << reply;
}

TEST_F(Ladder, CountdownAndStatusBlock)
{
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The test clock stands still, so the
    // figures can be compared exactly.
    market->set_mMarketTime(kNow + 3725);
    market->unlock();
    // The frame carries the active window's id, not the `uniqueId` passed in, and the angle
    // brackets in it must be escaped.
    std::string id = "w<1>";
    ViewsApp::setActiveWindow(id);
    std::string uniqueId = "tab";
    std::string tops[6];
    const std::string full = ovviews::getLadderPrices(kMarket, 1, 20, "", tops, false, uniqueId);
    EXPECT_NE(full.find("<uniqueId>w&lt;1&gt;</uniqueId>"), std::string::npos) << full;
    EXPECT_NE(full.find("<countDownInd>true</countDownInd><hour>1</hour><minute>2</minute>"
                        "<seconds>5</seconds>"),
              std::string::npos);
    EXPECT_NE(full.find("<operatingMode>trading</operatingMode>"), std::string::npos);

    // Nothing changed: after 17 pauses, the status and rates alone.
    gSleeps = 0;
    const std::string unchanged =
        ovviews::getLadderPrices(kMarket, 1, 20, "", tops, true, uniqueId);
    // The request pauses while there is nothing to send and gives up after the 17th pause. A
    // changed limit also has to be changed in the failure test below.
    EXPECT_EQ(gSleeps.load(), 17);
    EXPECT_EQ(unchanged,
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><uniqueId>w&lt;1&gt;</uniqueId>"
              "<marketState>open</marketState><marketStarted>false</marketStarted><countDownInd>"
              "true</countDownInd><hour>1</hour><minute>2</minute><seconds>5</seconds><rpm>0</rpm>"
              "<betRph>0</betRph><api>0</api><apiLights>green</apiLights></OVR>")
        << unchanged;

    // Only the countdown moved: status, rates, mode and wallet.
    pelkClock::freezeAtSeconds(kNow + 1);
    // The clock is one second on, so 3724 seconds are left and the seconds read 4. That is enough
    // for mode and wallet to be sent, but not for the ladders.
    const std::string countdown =
        ovviews::getLadderPrices(kMarket, 1, 20, "", tops, true, uniqueId);
    EXPECT_NE(countdown.find("<seconds>4</seconds>"), std::string::npos);
    EXPECT_NE(countdown.find("<operatingMode>"), std::string::npos);
    EXPECT_NE(countdown.find("<trainingWallet>"), std::string::npos);
    EXPECT_EQ(countdown.find("<ladders>"), std::string::npos);
    // TearDown unlocks the market, so the hold given up above is taken again.
    market->lock();
}

TEST_F(Ladder, AdmissionGoAwayClosedNotFoundAndAThrowingBuilder)
{
    market->unlock();
    std::string uniqueId;
    std::string tops[6];
    {
        pelkLockHold hold(getLadderPricesMutex);
        // Stands for a request of the same market and exchange that is still being served. The
        // mutex guards the set, and is released before the call, which needs it too.
        gLadderRequests.insert({kMarket, 1});
    }
    EXPECT_EQ(ovviews::getLadderPrices(kMarket, 1, 20, "", tops, false, uniqueId),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><goAway>1</goAway></OVR>");
    {
        pelkLockHold hold(getLadderPricesMutex);
        // A refused full request must not be forgotten: the window still lacks the full state, and
        // a delta alone would leave it incomplete.
        EXPECT_TRUE(needNonDelta[kMarket]);
        // Removes the planted entry; otherwise the next request would be sent away as well.
        gLadderRequests.erase({kMarket, 1});
    }
    // The refused full request makes the next one full.
    const std::string next = ovviews::getLadderPrices(kMarket, 1, 20, "", tops, true, uniqueId);
    // The request asked for a delta, yet the login block shows that it was answered in full.
    EXPECT_NE(next.find("<loginStatus>"), std::string::npos);

    EXPECT_EQ(ovviews::getLadderPrices(9999, 1, 20, "", tops, true, uniqueId),
              "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Cannot find market in market "
              "array</ErrorText></OVR>");

    ovviews::ladderBuildThrows = true;
    gSleeps = 0;
    // An exception in the builder must not leave getLadderPrices(). The request goes through all
    // its pauses and then answers with the bare frame and error code 0.
    const std::string failed = ovviews::getLadderPrices(kMarket, 1, 20, "", tops, true, uniqueId);
    EXPECT_EQ(gSleeps.load(), 17);
    EXPECT_EQ(failed, "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><uniqueId></uniqueId>"
                      "</OVR>");
    ovviews::ladderBuildThrows = false;
    {
        pelkLockHold hold(getLadderPricesMutex);
        // The failed request must have taken its entry out again, or this market would answer with
        // goAway from then on.
        EXPECT_TRUE(gLadderRequests.empty());
    }
    market->lock();
}

// The reply names the window active once its body is done, though another
// window became active while the request waited for fresh prices.
TEST_F(Ladder, ReplyNamesTheWindowActiveWhenDone)
{
    ViewsApp::setActiveWindow("w1");
    // Replaces the counting hook: the first pause already makes another window active, in the
    // middle of the request.
    ovviews::ladderSleep = [](int) { ViewsApp::setActiveWindow("window-2"); };
    market->unlock();
    std::string uniqueId;
    std::string tops[6];
    const std::string reply = ovviews::getLadderPrices(kMarket, 1, 20, "", tops, false, uniqueId);
    const std::string head =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><uniqueId>window-2</uniqueId>"
        "<loginStatus>";
    // The whole head is compared at position 0, so the id must stand directly between the error
    // text and the login block.
    EXPECT_EQ(reply.rfind(head, 0), 0u) << reply.substr(0, 200);
    // An id written before the wait and another after it would give two elements; there must be
    // one.
    EXPECT_EQ(reply.find("<uniqueId>", head.size()), std::string::npos);
    EXPECT_NE(reply.find("<ladders>"), std::string::npos);
    // The first closing tag is also the last six characters, so the frame is closed once and
    // nothing follows it.
    EXPECT_EQ(reply.find("</OVR>"), reply.size() - 6);
    market->lock();
}

// A request of another market being served (even one waiting for fresh
// prices without end) holds no other market's request back, nor does the
// same market on another exchange.
TEST_F(Ladder, AnotherMarketIsServedAtOnce)
{
    market->freshPrices = true;
    market->unlock();
    {
        pelkLockHold hold(getLadderPricesMutex);
        // Two foreign entries: another market on the same exchange, and the same market on
        // exchange 2. Admission goes by the pair, so neither matches the request for exchange 1.
        gLadderRequests.insert({1, 1});
        gLadderRequests.insert({kMarket, 2});
    }
    std::string uniqueId;
    std::string tops[6];
    const std::string reply = ovviews::getLadderPrices(kMarket, 1, 20, "", tops, false, uniqueId);
    EXPECT_NE(reply.find("<ladders>"), std::string::npos);
    EXPECT_EQ(gSleeps.load(), 1);  // its own wait for fresh prices only
    {
        pelkLockHold hold(getLadderPricesMutex);
        // The request must remove its own entry and leave the other two, which belong to requests
        // still running.
        EXPECT_EQ(gLadderRequests, (std::set<std::pair<long long, int>>{{1, 1}, {kMarket, 2}}));
        // The set is global, so the planted entries would otherwise reach later tests.
        gLadderRequests.clear();
    }
    market->lock();
}

TEST_F(Ladder, MarketDeletedWhileItsRequestWaits)
{
    market->unlock();
    // The hook's lambda captures nothing and reaches the client through this static pointer.
    static pelkBetfairNg* gClient;
    gClient = client.get();
    ovviews::ladderSleep = [](int) {
        // The first pause deletes the market, under the lock that marketFind() took; at later
        // pauses nothing is found and nothing happens.
        if (pelkMarket* found = gClient->marketFind("test", kMarket, 1, false)) {
            gClient->marketDelete(found);
            found->unlock();
        }
    };
    std::string uniqueId;
    std::string tops[6];
    // After a pause the request has to look the market up again. One that went on with its earlier
    // pointer would work on a deleted market.
    EXPECT_EQ(ovviews::getLadderPrices(kMarket, 1, 20, "", tops, true, uniqueId),
              "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Cannot find market in market "
              "array</ErrorText></OVR>");
    // TearDown would otherwise cancel tools on the deleted market and unlock it.
    market = nullptr;
}

TEST_F(Ladder, SlotCommands)
{
    std::string number = std::to_string(kMarket);
    std::string exchangeId = "1";
    std::string key = "22-0";
    const std::string bad =
        "<OVR><ErrorCode>-4</ErrorCode><ErrorText>Ladder must be between 1 and 6</ErrorText></OVR>";
    // Slots run from 0 to 5 while the message counts from 1, so 6 and -1 are the nearest values
    // outside the range.
    EXPECT_EQ(ovviews::addLadder(number, exchangeId, key, 6), bad);
    EXPECT_EQ(ovviews::addLadder(number, exchangeId, key, -1), bad);
    EXPECT_EQ(ovviews::dropLadder(number, exchangeId, key, 6), bad);
    std::string missing = "9999";
    EXPECT_EQ(ovviews::addLadder(missing, exchangeId, key, 0),
              "<OVR><ErrorCode>-2</ErrorCode><ErrorText>Cannot find market in market "
              "array</ErrorText></OVR>");
    std::string nobody = "77-0";
    const std::string noRunner =
        "<OVR><ErrorCode>-3</ErrorCode><ErrorText>Cannot find runner in market</ErrorText></OVR>";
    // The same reply covers two cases: adding a runner the market does not have, and dropping from
    // a slot that is empty, even though 22-0 is a runner of this market.
    EXPECT_EQ(ovviews::addLadder(number, exchangeId, nobody, 0), noRunner);
    EXPECT_EQ(ovviews::dropLadder(number, exchangeId, key, 3), noRunner);

    // Beta replaces Alpha on slot 1: Alpha keeps onLadder.
    EXPECT_EQ(ovviews::addLadder(number, exchangeId, key, 0), OVRsuccess);
    EXPECT_TRUE(alpha().onLadder.peek());
    EXPECT_EQ(market->ladders[0].selectionId.peek(), "22-0");
    // Dropping goes by the slot, not by the key: an unknown key still empties slot 0 and clears
    // the mark of Beta, who stood there.
    EXPECT_EQ(ovviews::dropLadder(number, exchangeId, nobody, 0), OVRsuccess);
    EXPECT_FALSE(market->runners["22-0"].onLadder.peek());
    EXPECT_TRUE(market->ladders[0].isFree());
    // The commands ran while this thread already held the lock. A depth of 1 shows that each,
    // failed ones included, gave back what it took.
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
}

}  // namespace

namespace {

// One racing runner on slot 1, rowCount 4, mode "P": the slot element
// written by hand from the rules, full, then a delta after one price and
// the last traded price moved.
TEST_F(Ladder, GoldenSlotFullThenDelta)
{
    const ladderPrices& prices = ladderPrices::shared();
    const int i3 = prices.getIndex(3.0, false);
    // The expected rows are written as i3 + 1, i3 + 2 and so on, so 2.98 has to be the row right
    // below 3.00.
    ASSERT_EQ(prices.getIndex(2.98, false), i3 + 1);
    market->eventTypeId = 7;
    pelkRunners& a = alpha();
    a.saddleCloth.store(1);
    a.set_mLastPriceMatched(3.0);
    a.set_mTotalAmountMatched(1000);
    // With a row count of 4 the window starts at the best back price itself and covers 3.00 down
    // to 2.92, five rows. The lay price 3.05 lies above it, so the back money column is blank on
    // each row.
    a.bestBackPrice = 3.0;
    a.backPrices = {{3.0, 50}, {2.98, 1500}};
    a.layPrices = {{3.05, 20}};
    // 250 traded of 1000 shows as 0.2 thousand, and as bar 17: 2 of 10 whole hundreds on a scale
    // of 85.
    a.tradedVolume = {{3.0, 250}};
    // 10 backed at 3.00 gives a position of 20.00. The row figures are (price - 1) * -10: -20.00
    // at 3.00, -19.80 at 2.98, -19.40 at 2.94 and -19.20 at 2.92.
    pelkBet& back = *market->betCreate(1);
    back.selectionId = "11-0";
    back.averagePriceMatched = 3.0;
    back.matchedSize = 10;
    back.status = 3;
    // Enters bet 1 in the matches by time by hand, as creating it alone does not record when it
    // was matched.
    market->bets->matchesByTime.emplace(kNow, 1);
    // This unmatched lay stands on the 2.96 row, where its 4.00 replaces the profit figure that
    // would have been -19.60.
    pelkBet& lay = *market->betCreate(2);
    lay.selectionId = "11-0";
    lay.betType = 1;
    lay.price = 2.96;
    lay.unmatchedSize = 4;
    lay.status = 4;
    lay.apiCalls = pelkBet::kOwnBetMark;

    auto rowOf = [&](int index, const std::string& odds, const std::string& text) {
        return "<row><rowIndex>" + std::to_string(index) + "</rowIndex><odds>" + odds + "</odds>"
               + text + "</row>";
    };
    const std::string stops = "<layStopLoss>0.00</layStopLoss>";
    // Fixes the order of the cells in a full row. `lay` is whichever element leads the row, a
    // profit figure or an unmatched bet, and `tail` holds the volume cells.
    auto cells = [&](const std::string& lay, const std::string& layMoney, const std::string& tail) {
        return lay + "<backProfitOrLoss> </backProfitOrLoss>" + stops + "<layMoney>" + layMoney
               + "</layMoney><backStopLoss>0.00</backStopLoss><backMoney> </backMoney>" + tail;
    };
    const std::string noVolume = "<totalGraph>0</totalGraph>";
    const std::string expected =
        "<ladder><ladderIndex>1</ladderIndex><runnerId>11-0</runnerId><topRowIndex>"
        + std::to_string(i3) + "</topRowIndex>"
        + "<runnerName><![CDATA[1. Alpha]]></runnerName><jockeyName><![CDATA[]]></jockeyName>"
          "<horseForm><![CDATA[]]></horseForm><silk><![CDATA[graphics/blanksilk.png]]></silk>"
          "<ltp>3.00</ltp><winPercent>33%</winPercent><backPercent> </backPercent>"
          "<layPercent> </layPercent><hedgedBetValue><![CDATA[10.00]]></hedgedBetValue>"
          "<hedgedProfitLoss><![CDATA[0.00]]></hedgedProfitLoss><hedgeAmountBackOrLay>lay"
          "</hedgeAmountBackOrLay><profitOrLoss><![CDATA[20.00]]></profitOrLoss><totalMatched>"
          "<![CDATA[1,000.00]]></totalMatched><netButton>10</netButton><netBlueOrPink>blue"
          "</netBlueOrPink><rows>"
        + rowOf(i3, "3.00",
                "<graphLtp>1</graphLtp>"
                    + cells("<layProfitOrLoss>-20.00</layProfitOrLoss>", "<![CDATA[50]]>",
                            "<totalMatched><![CDATA[0.2]]></totalMatched>"
                            "<totalGraph>17</totalGraph>"))
        + rowOf(i3 + 1, "2.98",
                cells("<layProfitOrLoss>-19.80</layProfitOrLoss>", "<![CDATA[1500]]>", noVolume))
        + rowOf(i3 + 2, "2.96", cells("<betLayUnmatched>4.00</betLayUnmatched>", " ", noVolume))
        + rowOf(i3 + 3, "2.94", cells("<layProfitOrLoss>-19.40</layProfitOrLoss>", " ", noVolume))
        + rowOf(i3 + 4, "2.92", cells("<layProfitOrLoss>-19.20</layProfitOrLoss>", " ", noVolume))
        + "</rows><betsUnmatched><bet><betId>" + lay.getKey()
        + "</betId><betPlaced>false</betPlaced><backOrLay>lay</backOrLay><betLocked>unlock"
          "</betLocked><betText><![CDATA[4.00 @ 2.96]]></betText></bet></betsUnmatched>"
          "<betsMatched><bet><betId>"
        + back.getKey()
        + "</betId><backOrLay>back</backOrLay><betText><![CDATA[10.00 @ 3]]></betText></bet>"
          "</betsMatched><totalUnmatchedBack> </totalUnmatchedBack><totalUnmatchedLay>"
          "<![CDATA[4]]></totalUnmatchedLay></ladder>";
    // Cuts the first slot out of the reply, with its closing tag of 9 characters, so the runner
    // list and the other parts do not enter the comparison.
    auto slot = [](const std::string& reply) {
        const auto at = reply.find("<ladder>");
        return at == std::string::npos ? std::string("(none)")
                                       : reply.substr(at, reply.find("</ladder>") + 9 - at);
    };
    // This full reply is also the base for the delta below.
    EXPECT_EQ(slot(body(false, 4, "1000", "P")), expected);

    a.backPrices[2.98] = 1600;
    // 1 / 2.98 is 33.5%, cut to the same 33%. It is sent again beside the new price although it
    // has not changed.
    a.set_mLastPriceMatched(2.98);
    const std::string delta = slot(body(true, 4, "1000", "P"));
    EXPECT_NE(delta.find("<ltp>2.98</ltp><winPercent>33%</winPercent>"), std::string::npos)
        << delta;
    const auto rows = delta.find("<rows>");
    ASSERT_NE(rows, std::string::npos) << delta;
    // One row goes out: 2.98, with the last-price mark and its new money. The 3.00 row lost the
    // mark but gets no row of its own. Nothing follows the rows, as the bets are unchanged.
    EXPECT_EQ(
        delta.substr(rows),
        "<rows>"
            + rowOf(i3 + 1, "2.98", "<graphLtp>1</graphLtp><layMoney><![CDATA[1600]]></layMoney>")
            + "</rows></ladder>");
}

}  // namespace

namespace {

TEST_F(Ladder, TradedAtTheLastPriceOnlyFromTheThirdReplyAfterAClear)
{
    alpha().set_mLastPriceMatched(3.0);
    alpha().bestBackPrice = 3.0;
    alpha().backPrices = {{3.0, 50}};
    alpha().tradedVolume = {{3.0, 1000}};
    // Counts as the first reply. There is no earlier amount to compare with, so none is reported.
    EXPECT_EQ(body(false).find("ltpBackAmount"), std::string::npos);
    alpha().tradedVolume[3.0] = 1100;
    EXPECT_EQ(body(true).find("ltpBackAmount"), std::string::npos);
    alpha().tradedVolume[3.0] = 1300;
    // The last price equals the best back price here, so the amount goes out as ltpBackAmount and
    // the lay element is absent.
    const std::string third = body(true);
    EXPECT_NE(third.find("<ltpBackAmount>100</ltpBackAmount>"), std::string::npos) << third;
    EXPECT_EQ(third.find("ltpLayAmount"), std::string::npos);
}

TEST_F(Ladder, ClosedMarketReply)
{
    auto closed = std::make_shared<pelkMarket>(8101, 1);
    closed->statusCode = pelkMarket::kStatusClosed;
    // The market is in the closed list alone and is not followed, so the answer is a short fixed
    // block with error code 0, not the not-found error.
    client->closedMarketList().marketAppend(closed);
    std::string uniqueId;
    std::string tops[6];
    EXPECT_EQ(ovviews::getLadderPrices(8101, 1, 20, "", tops, false, uniqueId),
              "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><hour>0</hour><rpm>0</rpm>"
              "<api>0</api><apiLights>red</apiLights><betRph>0</betRph><marketState>closed"
              "</marketState></OVR>");
    pelkLockHold hold(getLadderPricesMutex);
    // The early return for a closed market has to remove the request's entry too.
    EXPECT_TRUE(gLadderRequests.empty());
}

}  // namespace

namespace {

// The row pass fills only the rows it writes. Table: maps holding prices
// on and off the ticks at the windows' edges, below 1.01, above 1000 and
// not finite; each window's pad rows must equal a walk of the whole maps
// with the plain look-up, rows between two windows included in neither.
TEST_F(Ladder, WindowedPadRowsEqualAWholeFill)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so in an ordered map it would count as equal to any
    // other key. That is why the NaN cases hold no other price.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> edges = {
        // around the top window of the first case (rows 92..112) and the
        // one-row gap (113) before the centre window at 114
        priceAt(91), priceAt(91) - 0.004, priceAt(91) - 0.006, priceAt(92) + 0.001, priceAt(112),
        priceAt(112) - 0.005, priceAt(112) - 0.0051, priceAt(113), priceAt(113) + 0.003,
        priceAt(114), priceAt(134), priceAt(135), priceAt(135) + 0.001,
        // the ladder's ends
        -inf, -5, 0, 0.5, 1.0, 1.005, priceAt(349), 1.0149, 1.015, 1.016, priceAt(348), priceAt(1),
        999.995, 999.99, priceAt(0), 1000.0001, 1500, inf};
    const struct {
        const char* name;
        double bestBack;
        int rowCount;
        const char* centre;
        std::vector<double> prices;
    } cases[] = {
        {"windows with a one-row gap", priceAt(100), 20, "114", edges},
        {"the top end", 1000, 20, "1000", edges},
        {"the bottom end with the top", priceAt(5), 30, "330", edges},
        {"the bottom end alone", priceAt(340), 20, "1000", edges},
        {"every row", priceAt(175), 400, "1000", edges},
        {"a NaN alone, bottom", priceAt(340), 20, "1000", {nan}},
        {"a NaN alone, middle", priceAt(100), 20, "1000", {nan}},
        {"nothing", priceAt(100), 20, "1000", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pelkRunners& runner = alpha();
        runner.layPrices.clear();
        runner.backPrices.clear();
        runner.tradedVolume.clear();
        // Amounts differ from price to price within each map, so a price that lands on a wrong row
        // or is left out changes a compared value.
        for (size_t k = 0; k < c.prices.size(); ++k) {
            runner.layPrices[c.prices[k]] = 10.0 + static_cast<double>(k);
            runner.backPrices[c.prices[k]] = 500.0 + static_cast<double>(k);
            runner.tradedVolume[c.prices[k]] = 1000.0 * static_cast<double>(k + 1);
        }
        runner.bestBackPrice = c.bestBack;

        pelkLadderRows whole{};
        // Where several prices share a row, the last one in map order wins for money, while traded
        // amounts add up. The writer has to follow both rules.
        for (const auto& [price, size] : runner.layPrices)
            whole[static_cast<size_t>(ladderPrices::shared().getIndex(price, false))].backMoney =
                size;
        for (const auto& [price, size] : runner.backPrices)
            whole[static_cast<size_t>(ladderPrices::shared().getIndex(price, false))].layMoney =
                size;
        for (const auto& [price, amount] : runner.tradedVolume)
            whole[static_cast<size_t>(ladderPrices::shared().getIndex(price, false))]
                .tradedAmount += amount;

        // The writer is given a bare pointer to the pad, so the pad is declared first and outlives
        // it.
        auto pad = std::make_unique<pelkLadderScratchPad>();
        OVLadderRowOptions options;
        options.pad = pad.get();
        OVLadderRowWriter writer(*market, runner, market->ladders[0], std::move(options), false, 0);
        const int64_t centre = std::stoll(c.centre);
        writer.fill(c.rowCount, centre);
        // The start row is read after fill(), which is given the row count and the centre.
        const int64_t top = writer.top();
        // The special centre value means there is no second window; the first one then stands for
        // both.
        const int64_t second = centre == OVLadderRowWriter::kCentreIsTop ? top : centre;
        int compared = 0;
        for (int i = 0; i < kLadderSteps; ++i) {
            // Both ends of a window count. In the first case 92 to 112 and 114 to 134 are
            // compared, and row 113 between them is skipped. Running over the ladder's own steps
            // clips windows that reach past an end.
            const bool shown =
                (i >= top && i <= top + c.rowCount) || (i >= second && i <= second + c.rowCount);
            if (!shown)
                continue;
            ++compared;
            const pelkLadderRow& got = (*pad)[i];
            const pelkLadderRow& want = whole[static_cast<size_t>(i)];
            EXPECT_EQ(got.backMoney, want.backMoney) << "row " << i;
            EXPECT_EQ(got.layMoney, want.layMoney) << "row " << i;
            EXPECT_EQ(got.tradedAmount, want.tradedAmount) << "row " << i;
        }
        // If the start row were far off the ladder, nothing would be compared and the case would
        // pass without testing anything.
        EXPECT_GT(compared, 0);
    }
}

}  // namespace

// A delta is compared with what the last reply sent: after a full reply,
// a delta that reads as the one before the full must go out again.
TEST_F(Ladder, AFullReplyStartsTheDeltasAfresh)
{
    body(false);
    market->totalMatched = 500;
    const std::string first = body(true);
    // The total is the one thing that changed, so the delta consists of that element alone.
    EXPECT_EQ(first, "<totalAmountMatched><![CDATA[500]]></totalAmountMatched>");
    market->totalMatched = 400;
    EXPECT_NE(body(false).find("<totalAmountMatched><![CDATA[400]]></totalAmountMatched>"),
              std::string::npos);
    market->totalMatched = 500;
    // The text equals the last delta sent, but the full reply in between said 400. A comparison
    // with the last delta would hold it back and leave the window at 400.
    EXPECT_EQ(body(true), first);
    // Now the last reply did say 500, so there is nothing to send.
    EXPECT_EQ(body(true), "");
    // Full replies one after another, then the same delta once more.
    market->totalMatched = 400;
    body(false);
    // A second full reply in a row must not bring the older delta back as the base for comparison.
    body(false);
    market->totalMatched = 500;
    EXPECT_EQ(body(true), first);
}
