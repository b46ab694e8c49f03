// The bets views: a golden standalone reply written by hand from the
// rules, the number forms, the embedded form, training mode's cancel on a
// closed market, and one ladder's bets with its deltas.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "market/bet_id.h"
#include "market/bet_tools.h"
#include "foundation/clock.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/bets_cache.h"
#include "views/market_views.h"

namespace {

// The tests put bets straight into a followed market's store, call a view and compare the text it
// returns. The fixture logs in to the fake exchange, reads the wallets and the account detail, and
// keeps the market locked from SetUp to TearDown. Most tests pass that locked market and get the
// embedded form; a call by number gets the standalone form, wrapped in OVR. The ladder tests
// depend on the order of calls, because a delta is measured against what the same ladder sent
// before.
constexpr int kMarket = 7102;
// The number repeats kMarket and the name repeats the one SetUp stores, so these must be changed
// together.
const std::string kPrefix = "<exchangeId>1</exchangeId><marketId>7102</marketId><marketName>"
                            "<![CDATA[Race 1]]></marketName>";

// The helpers write to the store with no checks of their own and rely on the market hold that
// SetUp leaves in place. Side 0 is a back bet and side 1 a lay.
class Bets : public ViewsTest {
protected:
    // SetUp logs in itself, after it has given the exchange the account reply the tests expect.
    bool logIn() const override { return false; }

    void SetUp() override
    {
        ViewsTest::SetUp();
        // The balances and the currency code come back in the golden reply: 1234.5 as 1,234.50, 0
        // as 0.00, and the code with its markup character escaped as G&lt;P.
        exchange.account(R"({"funds":{"UK":{"availableToBetBalance":1234.5},)"
                         R"("AUSTRALIAN":{"availableToBetBalance":0}},)"
                         R"("details":{"currencyCode":"G<P"}})");
        ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
        int result = 0;
        int code = 0;
        std::string text;
        // getBets is handed no client, so the wallets and the account detail are asked for
        // beforehand; the results are ignored here and seen in the reply's last elements.
        client->getWallet(1, result, code, text);
        client->getWallet(2, result, code, text);
        client->getAccountDetail(result, code, text);
        ViewsApp::setTrainingFlag(false);
        // follow hands the market back locked. The tests count on a depth of one, and TearDown
        // gives up that one hold.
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
        ViewsApp::setTrainingFlag(false);
        // The simulator's functions are installed for the whole process, so a fake left in place
        // would reach the tests that run later.
        pelkMarketServices::installSimulatorOrders(nullptr, nullptr, nullptr, nullptr);
        // The market is null when SetUp stopped at its assertion, and TearDown still runs then.
        if (market != nullptr) {
            market->cancelTools();
            market->unlock();
        }
        ViewsTest::TearDown();
    }

    // A bet made here has no sizes or prices set by this helper, and it is not in the time list. A
    // test that wants it among the matched bets has to go through matched().
    pelkBet& bet(long long id, int status, int side, const std::string& selection)
    {
        pelkBet& made = *market->betCreate(id);
        made.status = status;
        made.betType = side;
        made.selectionId = selection;
        made.apiCalls = pelkBet::kOwnBetMark;  // known to be the user's: shown
        return made;
    }
    // The bet must exist, as the result of the look-up is used without a check.
    std::string key(long long id) { return market->betFind(id, false)->getKey(); }
    // Status 4 is a bet waiting to be matched; size is the part still waiting and price the one
    // asked for.
    pelkBet& unmatched(long long id, int side, double size, double price,
                       const std::string& selection = "11-0")
    {
        pelkBet& made = bet(id, 4, side, selection);
        made.unmatchedSize = size;
        made.price = price;
        return made;
    }
    // The matched list is read from matchesByTime, so the bet is also entered there under its
    // time. A second entry for the same id is allowed, and the tests use one.
    pelkBet& matched(long long id, int status, int side, double size, double average,
                     const std::string& selection, time_t at)
    {
        pelkBet& made = bet(id, status, side, selection);
        made.matchedSize = size;
        made.averagePriceMatched = average;
        market->bets->matchesByTime.emplace(at, id);
        return made;
    }

    // The bets of every status, one instruction with a tool, projected
    // starting prices.
    std::shared_ptr<pelkBetTools> fixture()
    {
        // The times are out of step with the ids on purpose of the expected order: newest first,
        // the entries are bet 3 at 400, bet 5 at 300, bet 2 at 200, void bet 4 at 150 and bet 3
        // again at 100.
        unmatched(1, 0, 10, 3.5);
        // A lay with 6 matched and 4 still waiting, so it shows in both lists with a different
        // stake in each.
        pelkBet& partly = matched(2, 5, 1, 6, 2.0, "22-0", 200);
        partly.unmatchedSize = 4;
        partly.price = 2.0;
        matched(3, 3, 0, 10, 3.0, "11-0", 100);
        market->bets->matchesByTime.emplace(400, 3);  // listed once
        matched(4, 2, 0, 0, 0, "11-0", 150);          // void
        matched(5, 7, 0, 2, 5.0, "22-0", 300);        // settled
        // This helper sets status 4, which is overwritten at once; with status 0 the bet stays out
        // of the unmatched list.
        unmatched(6, 0, 3, 2.0).status = 0;           // outcome not known
        pelkRunners& alpha = market->runners["11-0"];
        // These figures try the forms of a projected stake: 1500 is written plain, while 12.9
        // loses its fraction and becomes 12. A liability of 0 and one of 0.5 both come out blank.
        alpha.spBackStakeTaken = 1500;
        alpha.spLayLiabilityTaken = 0;
        // Alpha has an actual starting price and Beta a far one, and each ends in the percentage
        // element with two decimals: 3.456 as 3.46 and 7.0 as 7.00.
        alpha.set_mActualSPPrice(3.456);
        pelkRunners& beta = market->runners["22-0"];
        beta.spBackStakeTaken = 12.9;
        beta.spLayLiabilityTaken = 0.5;
        beta.set_mFarSPPrice(7.0);
        // The tool is returned because its key is made at run time and the expected texts need it.
        // It is listed after the unmatched bets, with Chase in place of a profit.
        auto chaser = std::make_shared<pelkBetTools>();
        chaser->mSelectionId = "11-0";
        chaser->mChaser = true;
        chaser->mStake = 2;
        chaser->mPrice = 3;
        market->addTool(chaser);
        return chaser;
    }

    std::string standalone(int number = kMarket)
    {
        // The number goes in as text with a null market, which makes the view find the market and
        // write the OVR wrapper and the error elements.
        return ovviews::getBets(std::to_string(number), "1", nullptr);
    }

    pelkMarket* market = nullptr;
};

// One reply is compared whole, so a change in the order of elements, in a number's form or in
// which bets are listed shows up here. Void bet 4 and bet 6, whose outcome is not known, must
// appear in neither list.
TEST_F(Bets, GoldenStandaloneReply)
{
    const auto chaser = fixture();
    // Beta's -8.00 is -10 from the back on Alpha, -6 from its own matched lay at 2.0 and +8 from
    // the back of 2 at 5.0. The worst case is what a runner's own matched bets give if it loses:
    // -10 for Alpha, and 6 - 2 = 4 for Beta. Waiting bets count in neither figure.
    const std::string expected =
        "<OVR><ErrorCode>0</ErrorCode><ErrorText></ErrorText><unmatched>"
        // bets by id, highest first
        "<bet>"
        + kPrefix + "<betId>" + key(2)
        + "</betId><backOrLay>lay</backOrLay>"
          "<runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]></runnerName><unplaced>false"
          "</unplaced><pl><![CDATA[-4.00]]></pl><stake><![CDATA[4.00]]></stake><price>2.00</price>"
          "<lock>dislock</lock></bet>"
          "<bet>"
        + kPrefix + "<betId>" + key(1)
        + "</betId><backOrLay>back</backOrLay>"
          "<runnerId>11-0</runnerId><runnerName><![CDATA[Alpha]]></runnerName><unplaced>false"
          "</unplaced><pl><![CDATA[25.00]]></pl><stake><![CDATA[10.00]]></stake><price>3.50</price>"
          "<lock>dislock</lock></bet>"
          // the tools list
          "<bet>"
        + kPrefix + "<betId>" + chaser->getKey()
        + "</betId><backOrLay>back</backOrLay>"
          "<runnerId>11-0</runnerId><runnerName><![CDATA[Alpha]]></runnerName><unplaced>true"
          "</unplaced><pl><![CDATA[Chase]]></pl><stake><![CDATA[2.00]]></stake><price>3.00</price>"
          "</bet></unmatched><matched>"
          // newest first, each bet once
          "<bet>"
        + kPrefix + "<betId>" + key(3)
        + "</betId><backOrLay>back</backOrLay>"
          "<runnerId>11-0</runnerId><runnerName><![CDATA[Alpha]]></runnerName><price>3.00</price>"
          "<stake><![CDATA[10.00]]></stake><pl><![CDATA[20.00]]></pl></bet>"
          "<bet>"
        + kPrefix + "<betId>" + key(5)
        + "</betId><backOrLay>back</backOrLay>"
          "<runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]></runnerName><price>5.00</price>"
          "<stake><![CDATA[2.00]]></stake><pl><![CDATA[8.00]]></pl></bet>"
          "<bet>"
        + kPrefix + "<betId>" + key(2)
        + "</betId><backOrLay>lay</backOrLay>"
          "<runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]></runnerName><price>2.00</price>"
          "<stake><![CDATA[6.00]]></stake><pl><![CDATA[6.00]]></pl></bet>"
          "</matched><profitAndLoss>"
          // Alpha wins: 20 on its own back, +6 lay stake, -2 back stake on Beta
          "<runner><runnerId>11-0</runnerId><runnerName><![CDATA[Alpha]]></runnerName>"
          "<pl><![CDATA[24.00]]></pl><worstCase><![CDATA[-10.00]]></worstCase></runner>"
          "<runner><runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]></runnerName>"
          "<pl><![CDATA[-8.00]]></pl><worstCase><![CDATA[4.00]]></worstCase></runner>"
          "</profitAndLoss><projectedSP>"
          "<runner><runnerId>11-0</runnerId><runnerName><![CDATA[Alpha]]></runnerName>"
          "<stake>1500</stake><liability> </liability><percentage>3.46</percentage>"
          "<backOrLay>back</backOrLay></runner>"
          "<runner><runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]></runnerName>"
          "<stake><![CDATA[12]]></stake><liability> </liability><percentage>7.00</percentage>"
          "<backOrLay>back</backOrLay></runner>"
          "</projectedSP><currencyCode>G&lt;P</currencyCode>"
          "<ukWallet><![CDATA[1,234.50]]></ukWallet><ausWallet><![CDATA[0.00]]></ausWallet></OVR>";
    // The standalone form is called as a command would call it, without a hold of the market. The
    // hold is taken again straight after, since TearDown unlocks once.
    market->unlock();
    const std::string reply = standalone();
    market->lock();
    EXPECT_EQ(reply, expected);
    EXPECT_TRUE(parses(reply));
    // A depth of one shows that the view gave back the hold it took for itself.
    EXPECT_EQ(market->marketLock.heldDepth(), 1);
}

// The two lists order their elements differently: an unmatched bet has profit, stake, price, and a
// matched one has price, stake, profit. The expected part has to follow the list its case lands
// in.
struct FormCase {
    const char* name;
    int side;
    double size;
    double price;
    bool isMatched;
    const char* expected;  // a part of the bet element
};

// Each case lists a single bet and looks for its figures. The cases lie on both sides of the
// points where the form of a number changes.
TEST_F(Bets, NumberForms)
{
    // The amounts of 1000 and more are written whole and plain, the smaller ones with two decimals
    // inside CDATA. A price of 25 has no decimals while 3.5 becomes 3.50. An unmatched lay of 2000
    // at 2.0 shows its liability with a minus, -2000; a matched lay of 10 at 3.0 shows 10 * (3 -
    // 1) = 20.00 without one.
    const std::vector<FormCase> cases = {
        {"unmatched back", 0, 10, 3.5, false,
         "<pl><![CDATA[25.00]]></pl><stake><![CDATA[10.00]]></stake><price>3.50</price>"},
        {"unmatched back at 25", 0, 10, 25, false, "<price>25</price>"},
        {"unmatched lay of 2000", 1, 2000, 2.0, false, "<pl>-2000</pl><stake>2000</stake>"},
        {"matched lay", 1, 10, 3.0, true,
         "<price>3.00</price><stake><![CDATA[10.00]]></stake><pl><![CDATA[20.00]]></pl>"},
        {"matched back of 1000 winning 1500", 0, 1000, 2.5, true,
         "<stake>1000</stake><pl>1500</pl>"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share bet id 9, so the store is emptied first and the reply holds the bet of
        // this case alone.
        market->bets->clear();
        if (c.isMatched)
            matched(9, 3, c.side, c.size, c.price, "11-0", 10);
        else
            unmatched(9, c.side, c.size, c.price);
        const std::string reply = ovviews::getBets("", "", market);
        EXPECT_NE(reply.find(c.expected), std::string::npos) << reply;
    }
}

// The waiting part and the matched part have their own size and price fields, and each list must
// read its own pair.
TEST_F(Bets, PartlyMatchedBetStandsInBothLists)
{
    pelkBet& partly = matched(2, 5, 0, 6, 2.0, "11-0", 200);
    partly.unmatchedSize = 4;
    partly.price = 2.2;
    const std::string reply = ovviews::getBets("", "", market);
    // The embedded reply is a run of elements with no common root, so it is wrapped in one before
    // it is read as XML.
    EXPECT_EQ(xmlValue("<r>" + reply + "</r>", "//unmatched/bet/stake"), "4.00");
    EXPECT_EQ(xmlValue("<r>" + reply + "</r>", "//matched/bet/stake"), "6.00");
}

// A bet a price change placed anew names the bet it was; the bet gone
// from the store takes its link with it.
TEST_F(Bets, MovedBetNamesTheBetItWas)
{
    unmatched(1, 1, 2, 2.88);
    unmatched(2, 1, 4, 2.88);
    // The map goes from the new bet's id to the id it had before; bet 1 gets no entry and must
    // show no link.
    market->bets->movedFrom[2] = 0x1234;
    const std::string reply = ovviews::getBets("", "", market);
    const std::size_t second = reply.find("<betId>" + key(2) + "</betId>");
    // The link is looked for together with the closing tag, which pins it as the last element of
    // its bet.
    const std::size_t link =
        reply.find("<movedFrom>" + betIdToString(0x1234) + "</movedFrom></bet>");
    ASSERT_NE(second, std::string::npos) << reply;
    EXPECT_LT(second, link) << reply;
    // These two checks together allow exactly one link in the whole reply.
    EXPECT_EQ(reply.find("<movedFrom>", link + 1), std::string::npos) << reply;
    EXPECT_EQ(reply.find("<movedFrom>"), link) << reply;
    // Retiring the bet must clear its map entry too, or the link would outlive the bet it belongs
    // to.
    market->bets->retireBet(2);
    EXPECT_TRUE(market->bets->movedFrom.empty());
}

// The first half checks how the in-play text and a bet's own locked value give its lock text; the
// second checks which runners are listed when the market has two winners.
TEST_F(Bets, LockTextsAndTwoWinners)
{
    unmatched(1, 0, 2, 3.0).locked = 1;
    unmatched(2, 0, 2, 3.0).locked = 0;
    // A bet's own value counts when the in-play text is "true": 1 gives lock and 0 gives unlock.
    // In the other two rows both bets read dislock, whatever their value.
    const struct {
        const char* inPlay;
        const char* first;   // bet 2
        const char* second;  // bet 1
    } locks[] = {
        {"true", "unlock", "lock"}, {"false", "dislock", "dislock"}, {"", "dislock", "dislock"}};
    for (const auto& l : locks) {
        market->inPlayText = l.inPlay;
        const std::string reply = ovviews::getBets("", "", market);
        // Bet 2 has the higher id and stands first, so another bet follows its lock text, while
        // bet 1's is followed by the end of the list. That is how the two are told apart.
        EXPECT_NE(reply.find(std::string("<lock>") + l.first + "</lock></bet><bet>"),
                  std::string::npos)
            << reply;
        EXPECT_NE(reply.find(std::string("<lock>") + l.second + "</lock></bet></unmatched>"),
                  std::string::npos)
            << reply;
    }

    // With two winners a runner without matched stakes is left out of profitAndLoss, so Alpha,
    // with waiting bets alone, is gone. Beta shows its own back of 10 at 3.0: 20.00 if it wins and
    // -10.00 if it loses.
    market->numberOfWinners = 2;
    matched(3, 3, 0, 10, 3.0, "22-0", 100);
    const std::string reply = ovviews::getBets("", "", market);
    const auto start = reply.find("<profitAndLoss>");
    const auto end = reply.find("</profitAndLoss>");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(reply.substr(start, end - start),
              "<profitAndLoss><runner><runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]>"
              "</runnerName><pl><![CDATA[20.00]]></pl><worstCase><![CDATA[-10.00]]></worstCase>"
              "</runner>");
    // The projected starting prices keep their own listing: Alpha is still first there although
    // profitAndLoss left it out.
    EXPECT_EQ(reply.find("<projectedSP><runner><runnerId>11-0</runnerId>") != std::string::npos,
              true);
}

// Three edges of the reply: the embedded form with no bets, a number that no followed market has,
// and names holding markup.
TEST_F(Bets, EmbeddedNotFoundAndOutsideNames)
{
    const std::string embedded = ovviews::getBets("", "", market);
    // Both lists are written even when they are empty, and they open the embedded form with no
    // error elements before them.
    EXPECT_EQ(embedded.rfind("<unmatched></unmatched><matched></matched>", 0), 0u) << embedded;
    EXPECT_EQ(embedded.find("OVR"), std::string::npos);
    // The embedded call works under the caller's hold and must leave its depth as it was.
    EXPECT_EQ(market->marketLock.heldDepth(), 1);

    EXPECT_EQ(standalone(9999),
              "<OVR><ErrorCode>1</ErrorCode><ErrorText>Market not found</ErrorText></OVR>");

    // The sequence ]]> would end a CDATA section early. The names must be written so that a parser
    // reads back exactly the text stored here.
    market->set_mName("R]]><x/>");
    market->runners["11-0"].name.store("A]]>&");
    unmatched(1, 0, 2, 3.0);
    const std::string reply = ovviews::getBets("", "", market);
    ASSERT_TRUE(parses("<r>" + reply + "</r>")) << reply;
    EXPECT_EQ(xmlValue("<r>" + reply + "</r>", "//marketName"), "R]]><x/>");
    EXPECT_EQ(xmlValue("<r>" + reply + "</r>", "//runnerName"), "A]]>&");
}

// The simulator's cancel is installed as a plain function, which cannot reach the fixture, so its
// calls are counted outside it. The test compares with counts that start from zero.
std::atomic<int> gCancelAllCalls{0};

// Stands in for the simulator: its cancel voids every waiting bet.
void fakeCancelAll(pelkMarket& market)
{
    ++gCancelAllCalls;
    // Status 2 is void, which the unmatched list leaves out, so a reply written after the cancel
    // no longer names the bet.
    for (auto& [id, bet] : market.bets->betsById)
        if (bet->status == 4)
            bet->status = 2;
}

// The cancel needs training mode together with a market that is closed or in play without a bet
// delay. The steps change one condition at a time and follow the running count of cancels.
TEST_F(Bets, TrainingModeCancelsSimulatedBetsOfAClosedMarketFirst)
{
    pelkMarketServices::installSimulatorOrders(nullptr, nullptr, nullptr, &fakeCancelAll);
    unmatched(1, 0, 2, 3.0);

    // Training mode alone is not enough: with the market open and not in play, the bet is listed
    // and nothing is cancelled.
    ViewsApp::setTrainingFlag(true);
    market->statusCode = 0;
    EXPECT_NE(ovviews::getBets("", "", market).find("<betId>" + key(1)), std::string::npos);
    EXPECT_EQ(gCancelAllCalls.load(), 0);

    // The same call that cancels must already leave the bet out, which shows that the cancel runs
    // before the lists are written.
    market->statusCode = pelkMarket::kStatusClosed;
    EXPECT_EQ(ovviews::getBets("", "", market).find("<betId>" + key(1)), std::string::npos);
    EXPECT_EQ(gCancelAllCalls.load(), 1);

    // In play without a bet delay, in trading mode: nothing cancelled.
    unmatched(2, 0, 2, 3.0);
    market->statusCode = 0;
    market->inPlayText = "true";
    market->inPlaySince = kNow;
    // The market now meets the in-play condition, but outside training mode the count must stay at
    // 1. Turning the mode on again raises it to 2.
    ViewsApp::setTrainingFlag(false);
    ovviews::getBets("", "", market);
    EXPECT_EQ(gCancelAllCalls.load(), 1);
    ViewsApp::setTrainingFlag(true);
    ovviews::getBets("", "", market);
    EXPECT_EQ(gCancelAllCalls.load(), 2);
}

// The sent copies live in the ladder, so each call here sets what the next delta is compared with.
// Moving or dropping a call changes the later expectations.
TEST_F(Bets, LadderBetsFullThenDeltas)
{
    const auto chaser = fixture();
    unmatched(7, 1, 5, 4.0).refreshed = false;  // not yet reported: not on the ladder
    market->bets->betsById[1]->placed = true;
    // The bet is locked, but the in-play text is "false", so the ladder still writes dislock.
    market->bets->betsById[1]->locked = 1;
    pelkLadder& ladder = market->ladders[0];
    ladder.putRunner("11-0", "Alpha", "");

    const std::string full = ovviews::getLadderBets(market, &ladder, false);
    // The ladder's matched list writes an entry for each time the bet stands in the time list,
    // unlike the bets view, which shows it once. The back total of 10 leaves out the chaser's
    // stake of 2, and the lay total is blank because bet 7 has not been reported.
    EXPECT_EQ(
        full,
        "<betsUnmatched><bet><betId>" + key(1)
            + "</betId><betPlaced>true</betPlaced>"
              "<backOrLay>back</backOrLay><betLocked>dislock</betLocked><betText><![CDATA[10.00 @ "
              "3.5]]></betText></bet><bet><betId>"
            + chaser->getKey()
            + "</betId><betPlaced>false</betPlaced><backOrLay>back</backOrLay><betLocked>"
              "dislock</betLocked><betText><![CDATA[2.00 @ 3.00Ch]]></betText></bet>"
              "</betsUnmatched><betsMatched>"
              // bet 3 stands twice in the time list
              "<bet><betId>"
            + key(3)
            + "</betId><backOrLay>back</backOrLay><betText>"
              "<![CDATA[10.00 @ 3]]></betText></bet>"
              "<bet><betId>"
            + key(3)
            + "</betId><backOrLay>back</backOrLay><betText>"
              "<![CDATA[10.00 @ 3]]></betText></bet></betsMatched>"
              "<totalUnmatchedBack><![CDATA[10]]></totalUnmatchedBack>"
              "<totalUnmatchedLay> </totalUnmatchedLay>");

    // The full text also counts as sent, so a delta straight after it has nothing to say.
    EXPECT_EQ(ovviews::getLadderBets(market, &ladder, true), "");

    market->bets->betsById[1]->unmatchedSize = 12.5;
    // The new size changes the unmatched list and the back total, so these two are sent and the
    // matched list and the lay total are not. The bet's text has 12.50, while the total drops the
    // fraction and reads 12.
    const std::string delta = ovviews::getLadderBets(market, &ladder, true);
    EXPECT_EQ(delta.rfind("<betsUnmatched><bet><betId>" + key(1), 0), 0u) << delta;
    EXPECT_NE(delta.find("12.50 @ 3.5"), std::string::npos);
    EXPECT_EQ(delta.find("betsMatched"), std::string::npos);
    EXPECT_NE(delta.find("</betsUnmatched><totalUnmatchedBack><![CDATA[12]]></totalUnmatchedBack>"),
              std::string::npos)
        << delta;
    EXPECT_EQ(delta.find("totalUnmatchedLay"), std::string::npos);

    // "dislock" only for the in-play text "false".
    market->inPlayText = "";
    // No bet has changed here; the lock text alone makes the unmatched list due again.
    EXPECT_NE(ovviews::getLadderBets(market, &ladder, true).find("<betLocked>lock</betLocked>"),
              std::string::npos);

    // A free slot lists nothing, not every runner's tools.
    EXPECT_EQ(ovviews::getLadderBets(market, &market->ladders[5], false), "");

    // The other runner's ladder: its lay, not the unreported one.
    pelkLadder& other = market->ladders[1];
    // The lay total of 4 is the waiting part of bet 2. Bet 7 is a lay too, but it belongs to the
    // other runner and has not been reported.
    other.putRunner("22-0", "Beta", "");
    const std::string beta = ovviews::getLadderBets(market, &other, false);
    EXPECT_EQ(beta.find(key(7)), std::string::npos);
    EXPECT_NE(beta.find("<totalUnmatchedLay><![CDATA[4]]></totalUnmatchedLay>"), std::string::npos)
        << beta;
}

// The event poll's form: the full text appended in place, the ladders'
// sent copies neither read nor moved.
TEST_F(Bets, LadderBetsAppendedInFull)
{
    const auto chaser = fixture();
    market->bets->betsById[1]->placed = true;
    pelkLadder& ladder = market->ladders[0];
    ladder.putRunner("11-0", "Alpha", "");
    pelkLadder& other = market->ladders[1];
    other.putRunner("22-0", "Beta", "");
    const std::string full = ovviews::getLadderBets(market, &ladder, false);
    ASSERT_NE(full.find("3.00Ch"), std::string::npos) << full;

    std::string out = "<before/>";
    // Something already stands in the string, so this also checks that the view adds to it and
    // does not replace it.
    ovviews::appendFullLadderBets(out, *market, "11-0");
    EXPECT_EQ(out, "<before/>" + full);

    // A change the ladder has not sent yet stays due on the ladder.
    market->bets->betsById[1]->unmatchedSize = 12.5;
    out.clear();
    ovviews::appendFullLadderBets(out, *market, "11-0");
    EXPECT_NE(out.find("12.50 @ 3.5"), std::string::npos) << out;
    // The change has just been written by the append, yet the ladder still sends it. Had the
    // append marked it as sent, this delta would be empty and the ladder would keep showing the
    // old size.
    EXPECT_EQ(ovviews::getLadderBets(market, &ladder, true).rfind("<betsUnmatched>", 0), 0u);
    EXPECT_EQ(ovviews::getLadderBets(market, &ladder, false), out);

    out.clear();
    ovviews::appendFullLadderBets(out, *market, "22-0");
    EXPECT_EQ(out, ovviews::getLadderBets(market, &other, false));
    // No runner: nothing, not every runner's tools.
    out.clear();
    ovviews::appendFullLadderBets(out, *market, "");
    EXPECT_EQ(out, "");
}

}  // namespace

namespace {

// A refusal stands between the matched bets and profitAndLoss for a limited time, and the store
// keeps a limited number of them. The test sets the clock itself so that both limits can be
// checked without waiting.
TEST_F(Bets, RefusalsShowForAMinuteNewestKept)
{
    pelkClock::freezeAtSeconds(1800000000);
    EXPECT_EQ(ovviews::getBets("", "", market).find("<refusals>"), std::string::npos);
    // The text holds markup on purpose: it is written escaped, not in CDATA. The bet id of 0 comes
    // out as an empty betId element.
    market->noteBetRefusal("11-0", 0, "Stop loss: lay 10 at 4.2 refused (MARKET_SUSPENDED) <now>");
    const std::string reply = ovviews::getBets("", "", market);
    EXPECT_NE(reply.find("</matched><refusals><refusal><runnerId>11-0</runnerId><runnerName>"
                         "<![CDATA[Alpha]]></runnerName><betId></betId><text>Stop loss: lay 10 at "
                         "4.2 refused (MARKET_SUSPENDED) &lt;now&gt;</text></refusal></refusals>"
                         "<profitAndLoss>"),
              std::string::npos)
        << reply;
    EXPECT_TRUE(parses(reply));

    // The last kKept stay, oldest first; each goes a minute after it came.
    for (int i = 1; i <= 9; ++i)
        market->noteBetRefusal("22-0", i, "refused " + std::to_string(i));
    // The list is asked for at the clock's present time on each call, so the same helper gives
    // another answer once the clock has been moved.
    const auto texts = [&] {
        std::vector<std::string> list;
        for (const pelkBetRefusal& each : market->betRefusals.recent(pelkClock::now()))
            list.push_back(each.text);
        return list;
    };
    // Ten refusals have been noted by now, the stop loss and nine numbered ones. With "refused 2"
    // at the front, the stop loss and "refused 1" have made way and eight remain.
    EXPECT_EQ(texts().size(), pelkBetRefusals::kKept);
    EXPECT_EQ(texts().front(), "refused 2");
    // The clock goes one second past the time a refusal is shown, so the whole list is out of date
    // at once.
    pelkClock::freezeAtSeconds(1800000000 + pelkBetRefusals::kShownSeconds + 1);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(ovviews::getBets("", "", market).find("<refusals>"), std::string::npos);
    // The frozen clock is shared, so later tests would go on reading this fixed time.
    pelkClock::useRealTime();
}

}  // namespace

// The runners' tail is kept between calls: a name, the currency, a
// position or the runners shown changing is written at once, and a runner
// that drops out of the order takes its texts with it.
TEST_F(Bets, RunnersTailFollowsNamesCurrencyAndOrder)
{
    fixture();
    // The first call fills the kept texts and the second one reads them; both must give the same
    // reply.
    const std::string first = ovviews::getBets("", "", market);
    EXPECT_EQ(ovviews::getBets("", "", market), first);

    // A name, the currency and a projected stake change together before one call. The reply must
    // show all three: Gamma, the position as E24.00, and a blank stake for Beta.
    market->runners["11-0"].name.store("Gamma");
    market->set_mCurrencyCode("E");
    market->runners["22-0"].spBackStakeTaken = 0;
    std::string reply = ovviews::getBets("", "", market);
    EXPECT_NE(reply.find("<profitAndLoss><runner><runnerId>11-0</runnerId><runnerName><![CDATA["
                         "Gamma]]></runnerName><pl><![CDATA[E24.00]]></pl>"),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find("<runnerId>22-0</runnerId><runnerName><![CDATA[Beta]]></runnerName>"
                         "<stake> </stake>"),
              std::string::npos)
        << reply;

    market->displayOrder = {{0, "22-0"}};
    market->numberOfWinners = 2;  // Beta: stakes matched, listed either way
    reply = ovviews::getBets("", "", market);
    // The search starts at the tail because Alpha's bets are still in the lists above it and name
    // the same runner id.
    const std::size_t tail = reply.find("<profitAndLoss>");
    ASSERT_NE(tail, std::string::npos);
    EXPECT_EQ(reply.find("<runnerId>11-0</runnerId>", tail), std::string::npos) << reply;
    EXPECT_NE(reply.find("<profitAndLoss><runner><runnerId>22-0</runnerId>"), std::string::npos)
        << reply;
    // The size counts the runners the tail keeps texts for, so Alpha's entry must be gone from
    // memory and not just from the reply.
    EXPECT_EQ(OVBetListsCache::of(*market).tail.size(), 1u);
}
