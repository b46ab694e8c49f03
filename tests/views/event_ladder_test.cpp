// The event ladder of the event poll: its windows, the user's bets and bets
// in progress on it, stop losses, money and volume forms, profit figures,
// the header's position, and a change of ladder runner.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "market/bet_tools.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/event_market_data_fixture.h"

namespace {

double priceAt(int index) { return *ladderPrices::shared().getOdds(index); }
int indexOf(double price) { return ladderPrices::shared().getIndex(price, false); }

class EventLadder : public EventPollTest {
protected:
    void SetUp() override
    {
        EventPollTest::SetUp();
        addMarket(kMarket);
    }
    void TearDown() override
    {
        with(kMarket, [](pelkMarket& m) { m.cancelTools(); });
        EventPollTest::TearDown();
    }

    static std::string ladder(const std::string& reply) { return element(reply, "gsmLadder"); }

    // The text of row `index` of the event ladder, "(none)" when not written.
    static std::string row(const std::string& reply, int index)
    {
        const std::string start = "<row><rowIndex>" + std::to_string(index) + "</rowIndex>";
        const auto at = reply.find(start);
        if (at == std::string::npos)
            return "(none)";
        return reply.substr(at + start.size(), reply.find("</row>", at) - at - start.size());
    }
    static std::set<int> rowIndexes(const std::string& reply)
    {
        std::set<int> found;
        static const std::regex pattern("<rowIndex>(-?[0-9]+)</rowIndex>");
        for (auto it = std::sregex_iterator(reply.begin(), reply.end(), pattern);
             it != std::sregex_iterator(); ++it)
            found.insert(std::stoi((*it)[1]));
        return found;
    }
    static std::set<int> range(int from, int to)
    {
        std::set<int> all;
        for (int i = from; i <= to; ++i)
            all.insert(i);
        return all;
    }

    void alpha(const std::function<void(pelkRunners&)>& change) { withRunner("11-0", change); }

    // A bet of Alpha's in the store.
    void addBet(long long id, int side, double price, double unmatched, int status,
                double matched = 0)
    {
        with(kMarket, [&](pelkMarket& m) {
            pelkBet& bet = *m.betCreate(id);
            bet.selectionId = "11-0";
            bet.betType = side;
            bet.price = price;
            bet.averagePriceMatched = price;
            bet.unmatchedSize = unmatched;
            bet.matchedSize = matched;
            bet.status = status;
            bet.apiCalls = pelkBet::kOwnBetMark;
        });
    }
    // An entry of Alpha's in progress, owned by the store.
    void addEntry(int side, double price, double size, long long betId = 0, bool active = false)
    {
        with(kMarket, [&](pelkMarket& m) {
            auto* entry = new pelkBetsInProgress(true);
            entry->selectionId = "11-0";
            entry->betType = side;
            entry->price = price;
            entry->size = size;
            entry->betId = betId;
            entry->active = active;
            entry->deadline = kNow + 60;
            m.bets->addInProgress(entry);
        });
    }
};

// Windows of 20 rows: around the best back price (index 100, index 0) or
// at the bottom without prices; a top row other than 1000 adds its own.
TEST_F(EventLadder, Windows)
{
    struct Case {
        double bestBack;
        int topRow;
        const char* top;
        std::set<int> rows;
    };
    std::set<int> twoWindows = range(332, 349);
    twoWindows.merge(range(300, 320));
    for (const Case& c : {Case{priceAt(100), 1000, "92", range(92, 112)},
                          Case{priceAt(0), 1000, "-8", range(0, 12)},
                          Case{0, 1000, "332", range(332, 349)}, Case{0, 300, "332", twoWindows}}) {
        alpha([&](pelkRunners& r) { r.bestBackPrice = c.bestBack; });
        Poll p;
        p.delta = false;
        p.topRow = c.topRow;
        const std::string reply = ladder(poll(p));
        EXPECT_EQ(element(reply, "topRowIndex"), c.top);
        EXPECT_EQ(rowIndexes(reply), c.rows) << c.top;
    }
}

// The user's bets and bets in progress: an entry at a price shows only the
// entries there, each entry not yet answered counts, an entry whose bet the
// store knows or whose id a bet of the runner has does not.
TEST_F(EventLadder, BetsAndEntries)
{
    addBet(5, 1, 3.5, 12.5, 4);  // unmatched lay of 12.5 at 3.5 ...
    addEntry(1, 3.5, 4);         // ... and an entry in progress there
    addEntry(0, 3.0, 2);         // two entries not yet answered (id 0)
    addEntry(0, 3.0, 1.5);
    addEntry(0, 2.5, 1);
    addBet(7, 0, 4.0, 0, 3, 10);  // matched: not shown, but its id is noted
    addEntry(0, 4.0, 3, 7);
    addBet(8, 0, 5.0, 2, 4);  // found by the store: the bet counts, the entry not
    addEntry(0, 5.0, 9, 8, true);
    addBet(9, 1, 6.0, 3, 4);  // shown as a bet alone

    alpha([](pelkRunners& r) { r.bestBackPrice = 3.5; });
    Poll p;
    p.delta = false;
    p.rows = 70;  // 157 to 227: every price above
    const std::string reply = ladder(poll(p));
    EXPECT_NE(row(reply, indexOf(3.5)).find("<betLayUnmatched>4.00!</betLayUnmatched>"),
              std::string::npos)
        << row(reply, indexOf(3.5));
    EXPECT_NE(row(reply, indexOf(3.0)).find("<betBackUnmatched>3.50!</betBackUnmatched>"),
              std::string::npos)
        << row(reply, indexOf(3.0));
    EXPECT_NE(row(reply, indexOf(2.5)).find("<betBackUnmatched>1.00!</betBackUnmatched>"),
              std::string::npos);
    EXPECT_NE(row(reply, indexOf(4.0)).find("<backProfitOrLoss> </backProfitOrLoss>"),
              std::string::npos)
        << row(reply, indexOf(4.0));
    EXPECT_NE(row(reply, indexOf(5.0)).find("<betBackUnmatched>2.00</betBackUnmatched>"),
              std::string::npos)
        << row(reply, indexOf(5.0));
    EXPECT_NE(row(reply, indexOf(6.0)).find("<betLayUnmatched>3.00</betLayUnmatched>"),
              std::string::npos);
}

// Stop losses: the amount, or "H" while the last instruction hedges.
TEST_F(EventLadder, StopLossMarker)
{
    auto stop = std::make_shared<pelkBetTools>();
    stop->mSelectionId = "11-0";
    stop->mStopLoss = true;
    stop->mStopLossSide = 0;
    stop->mStopLossPrice = 3.0;
    stop->mStopLossStake = 10;
    with(kMarket, [&](pelkMarket& m) { m.addTool(stop); });
    alpha([](pelkRunners& r) { r.bestBackPrice = 3.0; });
    EXPECT_NE(row(ladder(poll(false)), indexOf(3.0)).find("<layStopLoss>10.00</layStopLoss>"),
              std::string::npos);
    with(kMarket, [&](pelkMarket&) { stop->mStopLossHedge = true; });
    const std::string reply = ladder(poll(false));
    EXPECT_NE(row(reply, indexOf(3.0)).find("<layStopLoss>H</layStopLoss>"), std::string::npos);
    EXPECT_NE(row(reply, indexOf(3.05)).find("<layStopLoss>0.00</layStopLoss>"), std::string::npos);
}

// Waiting money in its short forms and traded volume in thousands.
TEST_F(EventLadder, MoneyAndVolumeForms)
{
    alpha([](pelkRunners& r) {
        r.bestBackPrice = 3.0;
        r.layPrices = {{3.0, 123456}, {3.05, 1234567}, {3.1, 0.4}, {3.15, 99999}};
        r.tradedVolume = {{3.0, 12345}, {3.05, 99}};
        r.set_mTotalAmountMatched(12444);
    });
    const std::string reply = ladder(poll(false));
    EXPECT_NE(row(reply, indexOf(3.0)).find("<backMoney><![CDATA[123.4K]]></backMoney>"),
              std::string::npos)
        << row(reply, indexOf(3.0));
    EXPECT_NE(row(reply, indexOf(3.05)).find("<backMoney><![CDATA[1.2M]]></backMoney>"),
              std::string::npos);
    EXPECT_NE(row(reply, indexOf(3.1)).find("<backMoney> </backMoney>"), std::string::npos);
    EXPECT_NE(row(reply, indexOf(3.15)).find("<backMoney><![CDATA[99999]]></backMoney>"),
              std::string::npos);
    EXPECT_NE(row(reply, indexOf(3.0)).find("<totalMatched><![CDATA[12.3]]></totalMatched>"),
              std::string::npos);
    EXPECT_EQ(row(reply, indexOf(3.05)).find("<totalMatched>"), std::string::npos);
}

// Profit figures per price in mode "P": back 30 and lay 10 matched put
// -20 x (p - 1) in the lay column; a lone back of 3.5 gives -3.50 at 2.0;
// the other column shows the blank of "no figure".
TEST_F(EventLadder, PositionFigures)
{
    struct Case {
        double back;
        double lay;
        double price;
        const char* lay_figure;
    };
    for (const Case& c :
         {Case{30, 10, 2.0, "-20.00"}, Case{30, 10, 1.5, "-10.00"}, Case{3.5, 0, 2.0, "-3.50"}}) {
        with(kMarket, [](pelkMarket& m) { m.bets->clear(); });
        addBet(61, 0, 2.0, 0, 3, c.back);
        if (c.lay != 0)
            addBet(62, 1, 2.0, 0, 3, c.lay);
        alpha([&](pelkRunners& r) { r.bestBackPrice = c.price; });
        Poll p;
        p.delta = false;
        p.hedge = "P";
        const std::string text = row(ladder(poll(p)), indexOf(c.price));
        EXPECT_NE(text.find(std::string("<layProfitOrLoss>") + c.lay_figure + "</layProfitOrLoss>"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("<backProfitOrLoss> </backProfitOrLoss>"), std::string::npos) << text;
    }
}

// The header's position: the whole book's result in a one-winner market,
// the runner's own bets' in a place market; whole from 1000 up.
TEST_F(EventLadder, HeaderPosition)
{
    with(kMarket, [](pelkMarket& m) { m.set_mCurrencyCode("GBP"); });
    addBet(71, 0, 3.5, 0, 3, 5);  // Alpha wins 12.5
    with(kMarket, [](pelkMarket& m) {
        pelkBet& bet = *m.betCreate(72);  // Beta: 10 lost when Alpha wins
        bet.selectionId = "22-0";
        bet.averagePriceMatched = 2.0;
        bet.matchedSize = 10;
        bet.status = 3;
        bet.apiCalls = pelkBet::kOwnBetMark;
    });
    EXPECT_EQ(element(ladder(poll(false)), "profitOrLoss"), "<![CDATA[GBP2.50]]>");
    with(kMarket, [](pelkMarket& m) { m.numberOfWinners = 3; });
    EXPECT_EQ(element(ladder(poll(false)), "profitOrLoss"), "<![CDATA[GBP12.50]]>");
    with(kMarket, [](pelkMarket& m) { m.betFind(71, false)->matchedSize = 500; });  // wins 1250
    EXPECT_EQ(element(ladder(poll(false)), "profitOrLoss"), "1250");
}

// Another ladder runner clears the ladder: its rows are written again and
// the amount traded at the last price waits for the third reply.
TEST_F(EventLadder, RunnerChange)
{
    for (const char* key : {"11-0", "22-0"})
        withRunner(key, [](pelkRunners& r) {
            r.set_mLastPriceMatched(3.0);
            r.bestBackPrice = 3.0;
            r.tradedVolume[3.0] = 100;
            r.set_mTotalAmountMatched(100);
        });
    const auto trade = [&](const char* key) {
        withRunner(key, [](pelkRunners& r) { r.tradedVolume[3.0] += 100; });
    };
    const auto ltpAmount = [](const std::string& reply) {
        return reply.find("<ltpLayAmount>") != std::string::npos
               || reply.find("<ltpBackAmount>") != std::string::npos;
    };
    Poll p;
    p.delta = false;
    EXPECT_FALSE(ltpAmount(poll(p)));
    p.delta = true;
    trade("11-0");
    EXPECT_FALSE(ltpAmount(poll(p)));
    trade("11-0");
    EXPECT_NE(row(ladder(poll(p)), indexOf(3.0)).find("<ltpLayAmount>50</ltpLayAmount>"),
              std::string::npos)
        << "the third reply after the clear";

    p.selection = 22;
    trade("22-0");
    const std::string changed = ladder(poll(p));
    EXPECT_NE(changed.find("<runnerName><![CDATA[Beta]]></runnerName>"), std::string::npos);
    // Beta's one non-empty row is written again against the cleared copy.
    EXPECT_EQ(rowIndexes(changed), std::set<int>{indexOf(3.0)});
    EXPECT_NE(row(changed, indexOf(3.0)).find("<totalMatched><![CDATA[0.2]]></totalMatched>"),
              std::string::npos)
        << changed;
    EXPECT_FALSE(ltpAmount(changed));
    trade("22-0");
    EXPECT_FALSE(ltpAmount(poll(p)));
    trade("22-0");
    EXPECT_TRUE(ltpAmount(poll(p)));
}

// A withdrawn ladder runner is named with "(W) " once, in the ladder and
// in the live element alike; without a ladder runner there is no ladder.
TEST_F(EventLadder, WithdrawnAndMissingRunner)
{
    poll(false);
    alpha([](pelkRunners& r) { r.removed = true; });
    const std::string reply = poll(true);
    EXPECT_EQ(element(ladder(reply), "runnerName"), "<![CDATA[(W) Alpha]]>");
    EXPECT_EQ(element(runnerElement(reply, "501_0_11"), "gsmRunnerName"), "<![CDATA[(W) Alpha]]>");
    EXPECT_EQ(poll(true).find("runnerName>"), std::string::npos) << "sent once";

    Poll p;
    p.delta = false;
    p.selection = 99;
    const std::string none = poll(p);
    EXPECT_EQ(none.find("<gsmLadder>"), std::string::npos);
    EXPECT_NE(none.find("<marketState>"), std::string::npos) << "the status block stays";
    EXPECT_NE(none.find("<unmatched>"), std::string::npos) << "so do the bets";
}

}  // namespace
