// The settlement report of a closed market: the block built from the
// market's final positions and bets, and the page served once per report.
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "app/ksdb.h"
#include "views/report.h"
#include "tests/support/temp_home.h"
#include "tests/app/closed_market_report_fixture.h"

namespace {

// "£" in UTF-8.
const std::string kPound = "\xC2\xA3";

// The row the report should hold for one runner, as exact text. Amounts are passed without a sign:
// the colour class tells a loss from a gain, so a 21.00 loss is the red class with the bare
// amount.
std::string runnerRow(const std::string& name, const std::string& ifWinClass,
                      const std::string& ifWin, const std::string& ifLoseClass,
                      const std::string& ifLose, const std::string& settledClass,
                      const std::string& settled, bool won)
{
    return "<tr><td>" + name + "</td><td><b><span class='" + ifWinClass + "'>" + ifWin
           + "</span></b></td><td><b><span class='" + ifLoseClass + "'>" + ifLose
           + "</span></b></td><td><b><span class='" + settledClass + "'>" + settled
           + "</span></b></td><td><span class='label label-sm "
           + (won ? "label-win'>Won" : "label-danger'>Lost") + "</span></td></tr>";
}

// The row for one bet. Here won is the outcome of the bet and not of the runner: a lay on the
// winning Zeta is "Lost". The liability is the stake for a back and stake times (odds - 1) for a
// lay, so 10 at 3.5 gives 25.00.
std::string betRow(const std::string& placed, const std::string& name, bool back,
                   const std::string& odds, const std::string& stake, const std::string& liability,
                   bool won)
{
    return "<tr><td>" + placed + "</td><td>" + name + "</td><td><span class='label label-sm "
           + (back ? "label-back'>Back" : "label-lay'>Lay &nbsp;") + "</span>&nbsp;" + odds
           + "</td><td>" + stake + "&nbsp;<i>(" + liability + ")</i></td><td><span class='label "
           + "label-sm " + (won ? "label-win'>Won" : "label-danger'>Lost") + "</span></td></tr>";
}

// Each part found after the one before it.
void expectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        // ASSERT leaves just this helper; the calling test goes on with its next statement.
        ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << part << "\n"
                                            << text;
        // The search resumes behind the match, so a string listed twice, such as the table class
        // in the first test, has to occur twice in the text.
        at = found + part.size();
    }
}

// The stored report for a key made of exchange id and market id, "1_111" for market 111 on
// exchange 1. It takes mReportsMutex itself, so tests that also need that lock take it after this
// call. A missing key gives "(none)", which then shows up in the failure text.
std::string storedBlock(const std::string& key)
{
    std::lock_guard hold(gApp.mReportsMutex);
    const auto found = gApp.mReports.find(key);
    if (found == gApp.mReports.end())
        return "(none)";
    // asHtml runs on a copy and not on the entry in the map.
    OVReport copy = found->second;
    return copy.asHtml();
}

// Class for an amount below zero.
const char* const kRed = "font-red-thunderbird";
// Class for an amount of zero or more; the zero amounts of market 222 below carry it as well.
const char* const kGreen = "font-green-jungle";

TEST_F(ReportTest, BuiltBlockHoldsRowsInOrder)
{
    // The build takes a bare pointer, so this reference keeps the market alive through it and for
    // the checks at the end.
    const auto closed = race();
    gApp.prepareClosedMarketStatsHtml(closed.get());
    const std::string block = storedBlock("1_111");

    // Settled amounts: Zeta wins, so the lay loses 10 * 2.5 = 25 and the back gains 4 * 1 = 4,
    // together -21. Beta's back loses its 5 and alpha's lay keeps its 6. The heading is -21 - 5 +
    // 6 = -20. Rows joined with + form one part, so nothing may stand between them.
    expectInOrder(
        block,
        {
            "Orvello Market Settlement",
            "<h3 class='page-title'> 14:30  2m Hcap ",
            "Created Fri 11 Dec 2026 at 14:40 (commission not included)",
            "<h1 class='font-red-thunderbird result'>-" + kPound + "20.00</h1>",
            "&nbsp;&nbsp;<a href='/index.html'",
            "green-jungle",
            " Back to Orvello ",
            "fa fa-arrow-right",
            "col-md-6",
            "portlet box blue-hoki",
            "Closed Market Report",
            "table-scrollable",
            "table table-striped table-hover",
            " Selection ",
            " If Win ",
            " If Lose ",
            " Settled ",
            " Result ",
            // Zeta: lay 10 at 3.5 and back 4 at 2 on the winner.
            runnerRow("Zeta", kRed, kPound + "21.00", kGreen, kPound + "6.00", kRed,
                      kPound + "21.00", true)
                // Beta: back 5 at 4, lost.
                + runnerRow("Beta", kGreen, kPound + "15.00", kRed, kPound + "5.00", kRed,
                            kPound + "5.00", false)
                // alpha: lay 6 at 1.5, the lay won.
                + runnerRow("alpha", kRed, kPound + "3.00", kGreen, kPound + "6.00", kGreen,
                            kPound + "6.00", false),
            "Bets Placed",
            "table table-striped table-hover",
            " Placed ",
            " Selection ",
            " Odds ",
            " Stake / <i>(Liability)</i> ",
            " Status ",
            // Grouped by runner row, latest first; bet 3 once, at its
            // latest entry; the unmatched bet 5 not at all.
            betRow("14:20.05", "Zeta", true, "2.00", kPound + "4.00", kPound + "4.00", true)
                + betRow("14:20.00", "Zeta", false, "3.50", kPound + "10.00", kPound + "25.00",
                         false)
                + betRow("14:10.00", "Beta", true, "4.00", kPound + "5.00", kPound + "5.00", false)
                + betRow("13:50.00", "alpha", false, "1.50", kPound + "6.00", kPound + "3.00", true)
                + "</tbody>",
        });
    // 14:00.00 is the earlier of bet 3's two time entries (kNow - 2400); its row must show the
    // later one alone.
    EXPECT_EQ(block.find("14:00.00"), std::string::npos);
    // 8.00 is the stake of the unmatched bet 5, which may add neither a row nor an amount.
    EXPECT_EQ(block.find(kPound + "8.00"), std::string::npos);
    // A leftover marker would mean that a template field was not filled in.
    EXPECT_EQ(block.find("__REPLACE_"), std::string::npos);
    std::lock_guard hold(closed->marketLock);
    // SetUp reads an account in GBP; the market ends up holding the sign that the amounts are
    // printed with, not the code.
    EXPECT_EQ(closed->mCurrencyCode.peek(), kPound);
}

// Two runners flagged in a one-winner market: a dead heat. The report
// settles each bet as the training wallet pays it, half of the stake
// winning: +15 for a back of 10 at 5.0, -15 for a lay of 10 at 5.0.
TEST_F(ReportTest, DeadHeatSettlesHalfTheStake)
{
    pelkMarket* made =
        market(333, "Dead heat", kRaceTime,
               {{"1-0", "First", true}, {"2-0", "Second", true}, {"3-0", "Third", false}});
    // One place to win and two runners flagged as winners is what makes this a dead heat. It is
    // set before close(), while the market is still locked.
    made->numberOfWinners = 1;
    // For the back of 10 at 5.0, one half of the stake wins 5 * 4 = 20 and the other half loses 5,
    // which gives +15. The lay on Second mirrors it at -15. Third lost, so its back costs the full
    // 10.
    addBets(*made, {{1, "1-0", 0, 10, 5.0, 7, {kNow - 1200}},
                    {2, "2-0", 1, 10, 5.0, 7, {kNow - 1100}},
                    {3, "3-0", 0, 10, 5.0, 7, {kNow - 1000}}});
    const auto closed = close(made);
    gApp.prepareClosedMarketStatsHtml(closed.get());
    const std::string block = storedBlock("1_333");
    // +15 - 15 - 10.
    EXPECT_NE(block.find("result'>-" + kPound + "10.00</h1>"), std::string::npos) << block;
    std::lock_guard hold(closed->marketLock);
    // The reduced amounts are also written back to the runners: a full win on First would have
    // been 10 * 4 = 40.
    EXPECT_EQ(closed->runners["1-0"].runnerProfitIfWin, 15);
    EXPECT_EQ(closed->runners["2-0"].runnerProfitIfWin, -15);
    EXPECT_EQ(closed->settledProfit, -10);
}

TEST_F(ReportTest, ZeroTotalNoDisplayTimeAndMarkupInNames)
{
    // The loser comes first in the catalogue, so a winner in the first row shows that the report
    // sorts the runners itself.
    pelkMarket* made = market(222, "Plain <i>", 0, {{"7-0", "<b>", false}, {"8-0", "W", true}});
    // The title uses just the last part of the path, "A&B", in the place where the race time would
    // stand.
    made->mMenuPath = "Horse Racing\\GB\\A&B";
    const auto closed = close(made);
    gApp.prepareClosedMarketStatsHtml(closed.get());
    // A zero amount is printed as a single blank and not as 0.00.
    const std::string blank = " ";
    // Names and menu path come out escaped, so markup in them shows as text. The zero total gets a
    // class of its own, font-green-meadow. With no bets added, the second table still appears,
    // with an empty body.
    expectInOrder(storedBlock("1_222"),
                  {"<h3 class='page-title'> A&amp;B Plain &lt;i&gt; <br/>",
                   "<h1 class='font-green-meadow result'> </h1>",
                   runnerRow("W", kGreen, blank, kGreen, blank, kGreen, blank, true)
                       + runnerRow("&lt;b&gt;", kGreen, blank, kGreen, blank, kGreen, blank, false)
                       + "</tbody>",
                   "<tbody></tbody>"});

    // No display time and no menu path: one blank, then the name.
    pelkMarket* bare = market(223, "Only", 0, {});
    // The temporary reference returned by close() lives until the end of this full statement,
    // which covers the whole build.
    gApp.prepareClosedMarketStatsHtml(close(bare).get());
    expectInOrder(storedBlock("1_223"), {"<h3 class='page-title'>  Only <br/>"});
}

TEST_F(ReportTest, NullMarketAndLaterBuildReplaces)
{
    // A null market is accepted and stores nothing.
    gApp.prepareClosedMarketStatsHtml(nullptr);
    {
        std::lock_guard hold(gApp.mReportsMutex);
        EXPECT_TRUE(gApp.mReports.empty());
    }
    const auto closed = race();
    gApp.prepareClosedMarketStatsHtml(closed.get());
    {
        // The name is changed under the market's lock, and the scope gives the lock back before
        // the second build starts.
        std::lock_guard hold(closed->marketLock);
        closed->set_mName("Renamed");
    }
    // Same exchange and market, hence the same key: the second build overwrites the first report,
    // and the map still has one entry.
    gApp.prepareClosedMarketStatsHtml(closed.get());
    const std::string block = storedBlock("1_111");
    EXPECT_NE(block.find("Renamed"), std::string::npos);
    EXPECT_EQ(block.find("2m Hcap"), std::string::npos);
    std::lock_guard hold(gApp.mReportsMutex);
    EXPECT_EQ(gApp.mReports.size(), 1u);
}

TEST_F(ReportTest, BuildingClearsTheCurrentMarket)
{
    const auto closed = race();
    {
        // All four fields describe one current market and are written under one hold of the mutex,
        // which is released before the build.
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        gApp.mCurrentMarketId = 111;
        gApp.mCurrentExchangeId = 1;
        gApp.mCurrentMarket = closed;
        // A bare pointer into the market's own bets; it stays valid because closed holds the
        // market.
        gApp.mCurrentMarketBets = closed->bets.get();
    }
    gApp.prepareClosedMarketStatsHtml(closed.get());
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    EXPECT_EQ(gApp.mCurrentMarketId, 0);
    EXPECT_EQ(gApp.mCurrentExchangeId, 0);
    EXPECT_EQ(gApp.mCurrentMarket, nullptr);
    EXPECT_EQ(gApp.mCurrentMarketBets, nullptr);
}

// 111 has a report; 222 carries the settled mark; 333 is closed without it.
class ReportServing : public ReportTest {
protected:
    // Closes three markets and builds a report for each, so a report missing from a page below is
    // due to the serving rules and not to a missing build.
    void SetUp() override
    {
        ReportTest::SetUp();
        first = race(111);
        gApp.prepareClosedMarketStatsHtml(first.get());
        pelkMarket* marked = market(222, "Second", 0, {{"7-0", "Seven", true}});
        // The empty list adds no bet but still sets hasBets. Apart from names and keys, that is
        // the one difference between the set-up of 222 and that of 333.
        addBets(*marked, {});
        second = close(marked);
        gApp.prepareClosedMarketStatsHtml(second.get());
        third = close(market(333, "Third", 0, {{"9-0", "Nine", true}}));
        gApp.prepareClosedMarketStatsHtml(third.get());
    }

    // These references last as long as the fixture object, so the markets outlive the builds in
    // SetUp.
    std::shared_ptr<pelkMarket> first;
    std::shared_ptr<pelkMarket> second;
    std::shared_ptr<pelkMarket> third;
};

TEST_F(ReportServing, ListedMarketsInOrderEachOnce)
{
    // The list decides the order on the page: 222 stands before 111 although its number is higher.
    // The "0" passed as marketId adds nothing.
    const std::string reply = fetch("0", "1", "222,111");
    expectInOrder(reply, {"HTTP/1.1 200 Success\r\n", "Content-Type: text/html\r\n", "\r\n\r\n",
                          "<!DOCTYPE html>", "Second", "2m Hcap", "</html>"});
    EXPECT_EQ(headOf(reply).find("Access-Control-Allow-Origin"), std::string::npos);

    // 333 lacks the settled mark unless it comes first; the empty first
    // element takes marketId.
    std::string again = bodyOf(fetch("0", "1", "111,333"));
    EXPECT_EQ(again.find("Third"), std::string::npos);
    EXPECT_EQ(again.find("2m Hcap"), std::string::npos);  // served once already
    // Market 111 is still on the closed list but its report went out with the first request, so a
    // blank report takes its place and not the "Market not found" page.
    expectInOrder(again, {"<h3 class='page-title'>  <br/>", "<h1 class=' result'></h1>"});
    // The list starts with an empty element, so 333 stands first and is shown without the mark;
    // 111 follows as a blank report.
    again = bodyOf(fetch("333", "1", ",111"));
    expectInOrder(again, {"Third", "<h3 class='page-title'>  <br/>"});
    // An empty list serves marketId alone; 333 was used up by the request before, so the page is
    // blank.
    again = bodyOf(fetch("333", "1", ""));
    expectInOrder(again, {"<h3 class='page-title'>  <br/>"});
    EXPECT_EQ(again.find("Third"), std::string::npos);
}

TEST_F(ReportServing, NothingFound)
{
    const std::string notFound = "<html><head></head><body><h1>Market not found</h1></body></html>";
    // With an origin stored, the missing header below belongs to the not-found page itself and not
    // to an unset setting.
    KSDB().saveSetting(OVReport::kOriginSetting, "http://127.0.0.1:9080");
    // In turn: an unknown market, a known one on the wrong exchange, id zero, an id that is not a
    // number, and a list with an unknown market and an empty last element.
    for (const auto& [market, exchange, list] :
         std::vector<std::array<const char*, 3>>{{"444", "1", ""},
                                                 {"111", "2", ""},
                                                 {"0", "1", ""},
                                                 {"x", "1", ""},
                                                 {"444", "1", "444,"}}) {
        const std::string reply = fetch(market, exchange, list);
        EXPECT_EQ(bodyOf(reply), notFound) << market << " " << exchange << " " << list;
        expectInOrder(reply, {"HTTP/1.1 200 Success\r\n", "Content-Type: text/html\r\n"});
        EXPECT_EQ(headOf(reply).find("Access-Control-Allow-Origin"), std::string::npos);
    }
    // Nothing was taken.
    std::lock_guard hold(gApp.mReportsMutex);
    // The request for 111 on exchange 2 must leave the report stored under exchange 1 in place.
    EXPECT_EQ(gApp.mReports.count("1_111"), 1u);
}

TEST_F(ReportServing, ServingClearsTheCurrentMarket)
{
    {
        std::lock_guard hold(gApp.mCurrentMarketMutex);
        gApp.mCurrentMarketId = 222;
        gApp.mCurrentExchangeId = 1;
    }
    // The server side runs inside fetch on this same thread, so the mutex is released before the
    // call and taken again for the checks. The current market is 222, second in the list, and it
    // is cleared too.
    fetch("111", "1", "111,222");
    std::lock_guard hold(gApp.mCurrentMarketMutex);
    EXPECT_EQ(gApp.mCurrentMarketId, 0);
    EXPECT_EQ(gApp.mCurrentExchangeId, 0);
}

TEST_F(ReportServing, OriginAndAssetSettings)
{
    // Default: every address relative to the server itself, and only what
    // the front end ships (anything else is a 404 in the browser).
    std::string page = bodyOf(fetch("111", "1", ""));
    // Group 2 is the address between the single quotes of an href or src attribute.
    const std::regex address("(href|src)='([^']*)'");
    std::vector<std::string> addresses;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), address);
         it != std::sregex_iterator(); ++it)
        addresses.push_back((*it)[2]);
    // The whole list is compared, so one address more, or one with a host in front, fails the
    // test.
    EXPECT_EQ(addresses, (std::vector<std::string>{
                             "/assets/layouts/layout/css/custom-cmr.css", "/graphics/ovsrv.png",
                             "/assets/layouts/layout/img/logocmr.png", "/index.html"}));
    EXPECT_EQ(page.find("<script"), std::string::npos);

    // A lone "*" sends no header. Neither does a value with a line break, since the text after the
    // break would become a header line of its own, here Set-Cookie.
    const struct {
        const char* stored;
        const char* header;  // null: none
    } origins[] = {
        {"*", nullptr},
        {"https://assets.example", "Access-Control-Allow-Origin: https://assets.example\r\n"},
        {"https://x.example\r\nSet-Cookie: a=b", nullptr},
    };
    KSDB().saveSetting(OVReport::kAssetBaseSetting, "https://assets.example/base");
    for (const auto& c : origins) {
        KSDB().saveSetting(OVReport::kOriginSetting, c.stored);
        // The report of 111 was used up by the first fetch; these repeats get a blank one, but the
        // head of the reply and the frame of the page are still complete.
        const std::string head = headOf(fetch("111", "1", ""));
        if (c.header)
            EXPECT_NE(head.find(c.header), std::string::npos) << head;
        else
            EXPECT_EQ(head.find("Access-Control-Allow-Origin"), std::string::npos) << head;
    }
    page = bodyOf(fetch("111", "1", ""));
    // The stored base is put in front of the same relative path, its own "/base" part included.
    EXPECT_NE(page.find("<link href='https://assets.example/base/assets/layouts/layout/css/"
                        "custom-cmr.css'"),
              std::string::npos);
    EXPECT_NE(page.find("<img src='https://assets.example/base/assets/layouts/layout/img/"
                        "logocmr.png'"),
              std::string::npos);
}

TEST(ReportOrdering, WinnersFirstThenByteWiseNames)
{
    const TempHome home;  // the templates read the settings
    OVReport report;
    // Added out of order, with "a" as the one winner. The winner leads, then byte values decide: A
    // (65), B (66), Z (90), b (98), so capitals come before small letters.
    for (const char* name : {"b", "B", "a", "Z", "A"})
        report.addRunner(name, name, "", "green", "", "green", "", "green",
                         std::string(name) == "a");
    report.addBet("B", "LAY", "25", "s", "l", "p", true);
    // Bets are listed under their runner's row, and no runner was added as "none", so this back is
    // left out of the block.
    report.addBet("none", "back", "1.01", "s", "l", "p", false);
    const std::string block = report.asHtml();
    expectInOrder(block, {"<td>a</td>", "<td>A</td>", "<td>B</td>", "<td>Z</td>", "<td>b</td>"});
    // Side label in lower case; "Back" only for exactly "back"; an unknown
    // selection has no name.
    expectInOrder(block, {"<tr><td>p</td><td>B</td><td><span class='label label-sm label-lay'>Lay "
                          "&nbsp;</span>&nbsp;25</td>"});
    EXPECT_EQ(block.find("label-back'>Back"), std::string::npos);  // "none" has no runner row
    // A name that holds a placeholder shows as written.
    OVReport named;
    // The title is the marker of the amount field. It must survive as text while the real amount
    // "A" lands in its own heading; filling the fields one after another over the whole text would
    // replace the title too.
    named.setMarket("__REPLACE_AMOUNT__", "A", "loss", "D", "T");
    expectInOrder(named.asHtml(),
                  {"> __REPLACE_AMOUNT__ <br/>", "font-red-thunderbird result'>A<"});
}

}  // namespace
