/*
 * Checks a single market object: reading its catalogue with retries, polling prices, looking up
 * runners, bets and tools, cancelling tools, and copying its default tool settings onto a tool.
 * The fixture tests put static fakes in place of the exchange and the simulator through
 * pelkMarketServices, and read back from static fields what the market asked of them. The plain
 * TEST cases install nothing and work on the market's own state. Tools given to addTool belong to
 * the market from then on, so a test must not use such a pointer once a cancel or the market's
 * destructor has deleted it.
 */
#include "market/market.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/clock.h"
#include "market/market_services.h"
#include "tests/support/frozen_clock.h"

namespace {

// A recording exchange client that keeps the catalogue-read contract:
// releases the market lock on entry, returns 0 with it locked again, or an
// error with it unlocked.
struct FakeExchange {
    // Lowered by one on each failed load: 2 gives two errors and a success on the third call,
    // while 10 outlasts all five tries of getMarket.
    static inline int failuresLeft = 0;
    static inline std::vector<int64_t> callTimesMs;
    // The lock depth before the fake lets go of it. A 1 on each try shows that getMarket locks
    // again after a failure, since the failing call came back unlocked.
    static inline std::vector<int> depthOnEntry;
    static inline int polls = 0;

    static int load(pelkMarket& market, int& errorCode, std::string& errorText)
    {
        callTimesMs.push_back(pelkClock::monotonicMilliseconds());
        depthOnEntry.push_back(market.marketLock.heldDepth());
        market.unlock("fake");
        if (failuresLeft > 0) {
            --failuresLeft;
            errorCode = 42;
            errorText = "TOO_MUCH_DATA";
            // Leaves with the lock released, the error half of the contract, so a retry has to
            // lock first.
            return -3;
        }
        // Locked before the flag is written, so the write is made under the market lock and the
        // caller gets back the one level it came with.
        market.lock("fake");
        market.catalogueLoaded = true;
        return 0;
    }

    static int poll(pelkMarket&)
    {
        ++polls;
        // The same number pollBook answers with no client installed, so only the polls counter
        // proves that the fake was reached.
        return -6;
    }

    static double minimum() { return 2.0; }
};

struct FakeSimulator {
    static inline std::vector<std::pair<long long, int>> forgotten;
    static void forget(long long marketId, int exchangeId)
    {
        forgotten.emplace_back(marketId, exchangeId);
    }
    static void cancel(pelkMarket&) {}
};

class MarketTest : public ::testing::Test {
protected:
    // The fakes' fields are static and would carry over from one test to the next. The market
    // member is built before this runs and destroyed after TearDown, when the fakes are already
    // uninstalled, so its own destructor adds nothing to the forgotten list.
    void SetUp() override
    {
        FakeExchange::failuresLeft = 0;
        FakeExchange::callTimesMs.clear();
        FakeExchange::depthOnEntry.clear();
        FakeExchange::polls = 0;
        FakeSimulator::forgotten.clear();
        pelkMarketServices::installExchange(&FakeExchange::load, &FakeExchange::poll,
                                            &FakeExchange::minimum);
        pelkMarketServices::installSimulator(&FakeSimulator::forget, &FakeSimulator::cancel);
    }
    void TearDown() override { pelkMarketServices::uninstallAll(); }

    pelkMarket market{1234567, 1};
};

// The caller owns the tool until it goes to addTool. A betId of 0 stands for a tool that has no
// bet.
pelkBetTools* newTool(const std::string& runner, long long betId = 0)
{
    auto* tool = new pelkBetTools();
    tool->mSelectionId = runner;
    tool->mBetId = betId;
    return tool;
}

}  // namespace

TEST_F(MarketTest, GetMarketWhenTheCatalogueIsLoadedCallsNothing)
{
    market.catalogueLoaded = true;
    market.lock();
    EXPECT_EQ(market.getMarket(), 0);
    EXPECT_TRUE(FakeExchange::callTimesMs.empty());
    EXPECT_EQ(market.marketLock.heldDepth(), 1);
    market.unlock();
}

// Ten failures are loaded so the fake cannot run out of them: the fifth error is handed back as
// -3. The lock is then no longer held, so this test has no unlock at its end.
TEST_F(MarketTest, GetMarketGivesUpAfterFiveFailuresUnlocked)
{
    FakeExchange::failuresLeft = 10;
    market.lock();
    EXPECT_EQ(market.getMarket(), -3);
    EXPECT_EQ(market.marketLock.heldDepth(), 0);
    ASSERT_EQ(FakeExchange::callTimesMs.size(), 5u);
    // Only the lower bound of the pause between tries is checked, so a slow machine cannot fail
    // the test.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_GE(FakeExchange::callTimesMs[i] - FakeExchange::callTimesMs[i - 1], 50);
    for (const int depth : FakeExchange::depthOnEntry)
        EXPECT_EQ(depth, 1);
}

// Calls one and two fail and the third succeeds. The depth must end at 1: each relock before a
// retry is matched by the fake's unlock, and a surplus one would leave the market locked after the
// caller's single unlock.
TEST_F(MarketTest, GetMarketSucceedsAfterTwoFailuresLockedOnce)
{
    FakeExchange::failuresLeft = 2;
    market.lock();
    EXPECT_EQ(market.getMarket(), 0);
    EXPECT_EQ(FakeExchange::callTimesMs.size(), 3u);
    EXPECT_EQ(market.marketLock.heldDepth(), 1);
    EXPECT_TRUE(market.catalogueLoaded);
    market.unlock();
}

TEST_F(MarketTest, GetPricesPollsOnlyOpenMarkets)
{
    market.statusCode = pelkMarket::kStatusClosed;
    EXPECT_EQ(market.getPrices(), 0);
    EXPECT_EQ(FakeExchange::polls, 0);
    market.statusCode = 0;
    EXPECT_EQ(market.getPrices(), -6);
    EXPECT_EQ(FakeExchange::polls, 1);
}

TEST_F(MarketTest, NotInstalledServicesAnswerAsNoClient)
{
    // SetUp has already installed the fakes, so they have to go first. Even with no client,
    // loadCatalogue keeps to the lock contract: it answers -1 with the lock released, which is why
    // no unlock follows.
    pelkMarketServices::uninstallAll();
    int errorCode = 0;
    std::string errorText;
    market.lock();
    EXPECT_EQ(pelkMarketServices::loadCatalogue(market, errorCode, errorText), -1);
    EXPECT_EQ(market.marketLock.heldDepth(), 0);
    EXPECT_EQ(pelkMarketServices::pollBook(market), -6);
    EXPECT_EQ(pelkMarketServices::minimumStake(), 0.0);
}

TEST(Market, DefaultsOfANewMarket)
{
    // The clock has to be frozen before the market is built, because createdAt is stamped during
    // construction.
    FrozenClock frozen(1700000000);
    pelkMarket market(55, 2);
    EXPECT_EQ(market.createdAt, 1700000000);
    EXPECT_TRUE(market.mMarketDescriptionHasDate.peek());
    EXPECT_TRUE(market.gsmMarketOpenOnAnotherTab.peek());
    EXPECT_TRUE(market.firstBook);
    EXPECT_EQ(market.lastBookMs, 2000);
    EXPECT_EQ(market.bets->marketId, 55);
    EXPECT_EQ(market.bets->exchangeId, 2);
    EXPECT_EQ(market.ladders[6].ltpCountdown, 2);
    EXPECT_EQ(market.chaser.getSecond(), 30);
}

TEST(Market, DeltaOverrideAnswersEveryThirdInFull)
{
    pelkMarket market(1, 1);
    // The answers run in a cycle of three kept by the market, starting afresh with a new one; six
    // calls show that the cycle repeats.
    const bool expected[] = {true, true, false, true, true, false};
    for (const bool answer : expected)
        EXPECT_EQ(market.isDeltaOverride(), answer);
}

TEST(Market, BrowserPollWindow)
{
    // A new market counts as polled before any browser has asked. After a poll the window is 300
    // seconds with its end included: at 1700000300 both answers are still true, one second later
    // both are false.
    FrozenClock frozen(1700000000);
    pelkMarket market(1, 1);
    EXPECT_TRUE(market.isPolledByBrowser());
    EXPECT_TRUE(market.isSportsPolledByBrowser());
    market.trackBrowserPoll();
    market.lastSportsPoll = 1700000000;
    frozen.set(1700000300);
    EXPECT_TRUE(market.isPolledByBrowser());
    EXPECT_TRUE(market.isSportsPolledByBrowser());
    frozen.set(1700000301);
    EXPECT_FALSE(market.isPolledByBrowser());
    EXPECT_FALSE(market.isSportsPolledByBrowser());
}

TEST(Market, FindRunnerAndBetsByText)
{
    pelkMarket market(1, 1);
    market.runners["12345-0"].selectionId.store("12345-0");
    EXPECT_NE(market.findRunner("12345-0"), nullptr);
    EXPECT_EQ(market.findRunner("99-0"), nullptr);

    pelkBet* bet = market.betCreate(123456789012LL);
    // The text form is the id's eight bytes in hex, lowest byte first: 123456789012 is 1CBE991A14
    // in hex, which gives 14 1A 99 BE 1C and three zero bytes. The next text is id 2 in the same
    // form, a bet that was not created.
    EXPECT_EQ(market.betFind("141A99BE1C000000"), bet);
    EXPECT_EQ(market.betFind("0200000000000000"), nullptr);
    EXPECT_EQ(market.betFind(2, false), nullptr);
}

TEST(MarketTools, FindByKeyAndByBetId)
{
    pelkMarket market(1, 1);
    std::vector<pelkBetTools*> made;
    for (int i = 0; i < 8; ++i)
        made.push_back(newTool("1-0", i == 3 ? 123456 : 0));
    market.addTool(made);
    EXPECT_EQ(made[0]->mMarketBets, market.bets.get());

    // The key is asked of the tool, not written out, because it is made from the tool's own id.
    EXPECT_EQ(market.toolFind(made[6]->getKey()), made[6]);
    EXPECT_EQ(market.toolFind(""), nullptr);
    EXPECT_EQ(market.toolFind("L99"), nullptr);
    EXPECT_EQ(market.toolFindByBetId("T123456"), made[3]);
    EXPECT_EQ(market.toolFindByBetId(""), nullptr);
    EXPECT_EQ(market.toolFindByBetId("T"), nullptr);  // never the tools without a bet
    EXPECT_EQ(market.toolFindByBetId("T777"), nullptr);
    EXPECT_TRUE(pelkMarket::isTool("L12"));
    EXPECT_FALSE(pelkMarket::isTool("T12"));
    EXPECT_FALSE(pelkMarket::isTool(""));
}

TEST(MarketTools, StopLossLookUpMatchesTheClickSide)
{
    // The side arrives as text and has to match the number in mSide: "back" is 1 and "lay" is 0.
    // Both stop losses share the price 3.5, so only the side can tell them apart.
    pelkMarket market(1, 1);
    pelkBetTools* other = newTool("1-0");
    pelkBetTools* lay = newTool("1-0");  // clicked on the lay side: side 0
    lay->mStopLossPrice = 3.5;
    lay->mSide = 0;
    pelkBetTools* back = newTool("1-0");  // clicked on the back side: side 1
    back->mStopLossPrice = 3.5;
    back->mSide = 1;
    market.addTool(std::vector<pelkBetTools*>{other, lay, back});

    EXPECT_EQ(market.toolFind("1-0", "stoploss", "3.5", "back"), back);
    EXPECT_EQ(market.toolFind("1-0", "stoploss", "3.5", "lay"), lay);
    // With no stop loss at 4.0 the look-up does not give up but answers the runner's tool that has
    // no stop loss price set. That fallback stays within the runner, so 2-0 gets null.
    EXPECT_EQ(market.toolFind("1-0", "stoploss", "4.0", "back"), other);
    EXPECT_EQ(market.toolFind("2-0", "stoploss", "3.5", "back"), nullptr);
    EXPECT_EQ(market.toolFind("1-0", "chaser", "3.5", "back"), nullptr);
}

TEST(MarketTools, CancelSelectionToolsKeepsTheOthersInOrder)
{
    pelkMarket market(1, 1);
    std::vector<pelkBetTools*> made = {newTool("1-0"), newTool("2-0"), newTool("3-0"),
                                       newTool("2-0"), newTool("4-0"), newTool("5-0")};
    // Cancelling runner 2-0 must take this tool too, although it bets on 4-0. Tools 1, 3 and 4 go,
    // and 0, 2 and 5 stay in that order.
    made[4]->mDripFeedSelectionId = "2-0";  // watches runner 2
    // The list holds the address of an entry that lives inside the tool, so a cancel has to take
    // the entry out of the list before the tool is deleted. Seven entries with the store's own,
    // less three cancelled, leave four.
    for (pelkBetTools* tool : made) {
        tool->mInProgress.active = true;
        market.bets->addInProgress(&tool->mInProgress);
    }
    // Belongs to no tool, so neither way of cancelling tools may remove it.
    auto* storeOwned = new pelkBetsInProgress(true);
    market.bets->addInProgress(storeOwned);
    market.addTool(made);

    market.cancelSelectionTools("2-0");

    ASSERT_EQ(market.tools.size(), 3u);
    EXPECT_EQ(market.tools[0].get(), made[0]);
    EXPECT_EQ(market.tools[1].get(), made[2]);
    EXPECT_EQ(market.tools[2].get(), made[5]);
    // What is left in the in-progress list is alive (AddressSanitizer reads it).
    ASSERT_EQ(market.bets->inProgress.size(), 4u);
    for (const pelkBetsInProgress* entry : market.bets->inProgress)
        EXPECT_EQ(entry->marker, pelkBetsInProgress::kValidMarker);
    EXPECT_EQ(market.bets->inProgress.back(), storeOwned);

    market.cancelTools();
    EXPECT_TRUE(market.tools.empty());
    ASSERT_EQ(market.bets->inProgress.size(), 1u);
    EXPECT_EQ(market.bets->inProgress[0], storeOwned);
}

TEST_F(MarketTest, DestructorForgetsTheTwinAndFreesEverything)
{
    {
        // The inner block makes the destructor run while the fakes are still installed. The market
        // holds an entry inside a tool, which must be freed only along with that tool, and one
        // allocated by itself, which needs its own delete.
        pelkMarket doomed(987, 2);
        pelkBetTools* tool = newTool("1-0");
        doomed.bets->addInProgress(&tool->mInProgress);
        doomed.addTool(tool);
        doomed.bets->addInProgress(new pelkBetsInProgress(true));
        doomed.betCreate(5);
    }
    ASSERT_EQ(FakeSimulator::forgotten.size(), 1u);
    EXPECT_EQ(FakeSimulator::forgotten[0], std::make_pair(987LL, 2));
    // LeakSanitizer reports anything left behind.
}

TEST(MarketTools, CopySettingsTable)
{
    struct Case {
        const char* label;
        bool fokActive;
        bool chaserActive;
        std::string chaserRunner;
        std::string chaserSeconds;
        bool stopActive;
        std::string stopType;
        bool stopChaser;
        std::string toolRunner;
        // expected
        bool fok;
        bool chaserOn;
        // 0 means that no chaser settings are copied. Any other value also turns on the checks of
        // the ticks left and the seconds.
        int chaserTicks;
        bool stopOn;
        bool inTicks;
    };
    // A chaser applies when its runner is "all" or equals the tool's, even if both are empty, and
    // its seconds are not 0. A stop loss with its chaser option on copies the chaser's ticks as
    // well but leaves mChaser as the chaser's own rule sets it, so ticks of 3 can go with mChaser
    // false.
    const Case cases[] = {
        {"nothing active", false, false, "all", "30", false, "tick", false, "1-0", false, false, 0,
         false, false},
        {"fill or kill", true, false, "all", "30", false, "tick", false, "1-0", true, false, 0,
         false, false},
        {"chaser for all", false, true, "all", "30", false, "tick", false, "1-0", false, true, 3,
         false, false},
        {"chaser for this runner", false, true, "1-0", "30", false, "tick", false, "1-0", false,
         true, 3, false, false},
        {"chaser for another runner", false, true, "2-0", "30", false, "tick", false, "1-0", false,
         false, 0, false, false},
        {"empty chaser runner, empty key", false, true, "", "30", false, "tick", false, "", false,
         true, 3, false, false},
        {"chaser without seconds", false, true, "all", "0", false, "tick", false, "1-0", false,
         false, 0, false, false},
        {"stop loss in ticks", false, false, "all", "30", true, "tick", false, "1-0", false, false,
         0, true, true},
        {"stop loss in percent", false, false, "all", "30", true, "percent", false, "1-0", false,
         false, 0, true, false},
        {"stop loss chaser without own chaser", false, false, "all", "30", true, "tick", true,
         "1-0", false, false, 3, true, true},
        {"stop loss chaser with own chaser", false, true, "all", "30", true, "tick", true, "1-0",
         false, true, 3, true, true},
    };
    for (const Case& c : cases) {
        pelkMarket market(1, 1);
        market.fillOrKill.setActive(c.fokActive);
        market.fillOrKill.setSeconds(12);
        market.chaser.setActive(c.chaserActive);
        market.chaser.setRunner(c.chaserRunner);
        market.chaser.setSecond(c.chaserSeconds);
        market.chaser.setTicks("3");
        market.chaser.setMax("9");
        market.stopLoss.setActive(c.stopActive);
        market.stopLoss.setType(c.stopType);
        market.stopLoss.setValue("2.5");
        market.stopLoss.setChaser(c.stopChaser);
        market.stopLoss.setTrailingInd(true);

        pelkBetTools tool;
        tool.mSelectionId = c.toolRunner;
        tool.mSide = 1;
        // A leftover start time, there to show that copying fill or kill sets it back to 0.
        tool.mFillOrKillStart = 99;
        market.copyToolSettings(tool);

        EXPECT_EQ(tool.mFillOrKill, c.fok) << c.label;
        if (c.fok) {
            EXPECT_EQ(tool.mFillOrKillSeconds, 12) << c.label;
            EXPECT_EQ(tool.mFillOrKillStart, 0) << c.label;
        }
        EXPECT_EQ(tool.mChaser, c.chaserOn) << c.label;
        EXPECT_EQ(tool.mChaserTicks, c.chaserTicks) << c.label;
        if (c.chaserTicks != 0) {
            EXPECT_EQ(tool.mChaserTicksLeft, 9) << c.label;
            EXPECT_EQ(tool.mChaserSeconds, 30) << c.label;
        }
        EXPECT_EQ(tool.mStopLoss, c.stopOn) << c.label;
        if (c.stopOn) {
            EXPECT_EQ(tool.mStopLossInTicks, c.inTicks) << c.label;
            EXPECT_EQ(tool.mStopLossValue, 2.5) << c.label;
            EXPECT_TRUE(tool.mStopLossTrailing) << c.label;
            EXPECT_EQ(tool.mStopLossChaser, c.stopChaser) << c.label;
            // The side comes from the tool's own mSide, set to 1 above, as the market's stop loss
            // defaults are given none here.
            EXPECT_EQ(tool.mStopLossSide, 1) << c.label;
        }
    }

    // copyFillOrKill copies whether or not the default is active.
    pelkMarket market(1, 1);
    market.fillOrKill.setSeconds(7);
    pelkBetTools tool;
    market.copyFillOrKill(tool);
    EXPECT_TRUE(tool.mFillOrKill);
    EXPECT_EQ(tool.mFillOrKillSeconds, 7);
    // The answer is the chaser's seconds, here the 30 a new market starts with.
    EXPECT_EQ(market.copyChaser(tool), 30);
}

TEST(Market, BetCreationSuspensionCounts)
{
    pelkMarket market(1, 1);
    market.suspendBetCreation();
    // Suspensions are counted, so two of them need two resumes: after one resume the count is
    // still 1.
    market.suspendBetCreation();
    market.resumeBetCreation();
    EXPECT_EQ(market.betCreationSuspended, 1);
}
