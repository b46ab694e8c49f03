// Chaser, tick offset and drip feed scenarios: the exact orders each tick
// sends, and nothing more in the ticks after.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "tests/trading/tools_fixture.h"

using tools_test::kT;
using tools_test::Sent;

using Moves = std::vector<std::pair<long long, double>>;

// The chaser's budget is an odd number of ticks (3 with moves of 2), so the last move is cut
// short: from 5.0 two ticks of 0.1 give 4.8, then the one tick left gives 4.7 and the chaser
// disarms itself.
TEST_F(ToolsTest, ChaserMovesTwoTicksEveryTenSecondsUpToItsLimit)
{
    constexpr long long kBet = 700;
    bet(kBet, 0, 5.0, 10, 0, 4);
    auto chaser = tool([](pelkBetTools& t) {
        t.mChaser = true;
        t.mChaserBetId = kBet;
        t.mChaserLastTime = kT;
        t.mChaserTicks = 2;
        t.mChaserTicksLeft = 3;
        t.mChaserSeconds = 10;
    });
    clock.set(kT + 10);
    step();
    EXPECT_TRUE(updated().empty());  // not later than the interval yet
    clock.set(kT + 11);
    step();
    EXPECT_EQ(updated(), (Moves{{kBet, 4.8}}));
    // Puts the bet in the store at the price just sent; the next change is expected one tick below
    // it.
    bet(kBet, 0, 4.8, 10, 0, 4);
    clock.set(kT + 20);
    step();
    EXPECT_TRUE(updated().empty());
    // Nine seconds after the first change nothing goes, yet ten seconds after it the second does.
    // Under the strict comparison seen at kT + 10, the second interval must therefore run from kT
    // + 10 and not from the step at kT + 11, which would hold the change until kT + 22.
    clock.set(kT + 21);
    step();
    EXPECT_EQ(updated(), (Moves{{kBet, 4.7}}));  // the one tick left
    EXPECT_FALSE(chaser->mChaser);
    bet(kBet, 0, 4.7, 10, 0, 4);
    clock.set(kT + 60);
    step();
    EXPECT_TRUE(updated().empty());
}

TEST_F(ToolsTest, ChaserEndsAtTheEndOfTheLadderOrWhenItsBetCompletes)
{
    // 1000 is the top of the price ladder and a lay is chased upwards, so this chaser has ticks
    // left but no price to move to. Bet 702 below is wholly matched, which leaves nothing to move.
    bet(701, 1, 1000, 10, 0, 4);
    bet(702, 0, 3.0, 10, 10, 3);
    auto top = tool([](pelkBetTools& t) {
        t.mChaser = true;
        t.mChaserBetId = 701;
        t.mChaserLastTime = kT;
        t.mChaserTicks = 1;
        t.mChaserTicksLeft = 5;
        t.mChaserSeconds = 1;
    });
    auto complete = tool([](pelkBetTools& t) {
        t.mChaser = true;
        t.mChaserBetId = 702;
        t.mChaserLastTime = kT;
        t.mChaserTicks = 1;
        t.mChaserTicksLeft = 5;
        t.mChaserSeconds = 1;
    });
    clock.set(kT + 5);
    step();
    step();
    EXPECT_TRUE(updated().empty());
    EXPECT_FALSE(top->mChaser);
    EXPECT_FALSE(complete->mChaser);
}

TEST_F(ToolsTest, TickOffsetClosesEachNewlyMatchedPart)
{
    struct Case {
        const char* name;
        bool hedge;
        std::vector<Sent> expected;
    };
    // The plain row lays what was newly matched: 8, then 20 - 8 = 12. The hedged row scales each
    // part by entry price over closing price, 3.0 / 2.5 = 1.2, giving 9.6 and 14.4.
    const Case cases[] = {
        {"plain", false, {lay(2.5, 8, 1), lay(2.5, 12, 1)}},
        {"hedged", true, {lay(2.5, 9.6, 1), lay(2.5, 14.4, 1)}},
    };
    long long watchedBet = 900;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new id for each row, since the store still holds the previous row's completed bet.
        const long long watched = ++watchedBet;
        bet(watched, 0, 3.0, 20, 0, 4);
        auto offset = tool([&](pelkBetTools& t) {
            t.mTickOffset = true;
            t.mTickOffsetBetId = watched;
            t.mTickOffsetPrice = 2.5;
            t.mTickOffsetRefPrice = 3.0;
            t.mTickOffsetHedge = row.hedge;
        });
        step();
        EXPECT_TRUE(placed().empty());
        bet(watched, 0, 3.0, 20, 8, 5);
        step();
        // The second step has no new match to close; an order repeated for the same 8 would be
        // collected in sent and fail the comparison.
        step();
        std::vector<Sent> sent = placed();
        bet(watched, 0, 3.0, 20, 20, 3);
        step();
        step();
        for (const Sent& order : placed())
            sent.push_back(order);
        EXPECT_EQ(sent, row.expected);
        EXPECT_FALSE(offset->mTickOffset);  // the watched bet is complete
        market->cancelTools();
    }
}

TEST_F(ToolsTest, TickOffsetCarriesATinyIncreaseAndItsClosingBetLeavesWithItsEntry)
{
    constexpr long long kWatched = 950;
    underLocks(*market, [&] { market->inPlayText = "false"; });
    bet(kWatched, 0, 3.0, 20, 8.004, 5);
    auto offset = tool([](pelkBetTools& t) {
        t.mTickOffset = true;
        t.mTickOffsetBetId = kWatched;
        t.mTickOffsetPrice = 2.5;
        t.mTickOffsetRefPrice = 3.0;
        // 8 of the 8.004 matched count as closed already, which leaves less than a penny.
        t.mTickOffsetHandled = 8;
    });
    step();
    EXPECT_TRUE(placed().empty());  // 0.004 to close: carried
    // The closing stake is 9 - 8 = 1, so the 0.004 passed over before is included in it.
    bet(kWatched, 0, 3.0, 20, 9, 5);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{lay(2.5, 1, 0)});  // not in play: lapse
    // The closing instruction is attached, placed once, and goes with its
    // entry once that expires.
    const std::size_t tools = read(*market, [&] { return market->tools.size(); });
    // The tick offset itself and the closing instruction it attached.
    EXPECT_EQ(tools, 2u);
    for (int i = 0; i < 3; ++i)
        step();
    EXPECT_TRUE(placed().empty());
    clock.set(kT + 60);
    step();
    step();
    EXPECT_EQ(read(*market, [&] { return market->tools.size(); }), 1u);
    EXPECT_TRUE(read(*market, [&] { return market->bets->inProgress.empty(); }));
    // Losing its closing instruction does not end the tick offset: 11 of the watched bet's 20 are
    // still unmatched.
    EXPECT_TRUE(offset->mTickOffset);
}

class DripFeedTest : public ToolsTest {
protected:
    std::shared_ptr<pelkBetTools> dripFeed(double total, double amount)
    {
        return tool([&](pelkBetTools& t) {
            t.mDripFeed = true;
            t.mDripFeedSelectionId = "11-0";
            t.mDripFeedSide = 0;
            t.mDripFeedTotal = total;
            t.mDripFeedAmount = amount;
        });
    }
    // The feed's ids are in the order fed, so the last is the newest; 0 means no slice yet, and
    // callers may test it as false.
    long long newestSlice(const pelkBetTools& feed)
    {
        return feed.mDripFeedBetIds.empty() ? 0 : feed.mDripFeedBetIds.back();
    }
};

TEST_F(DripFeedTest, SlicesUntilTheTotalIsFed)
{
    auto feed = dripFeed(100, 30);
    ltp(3.0);
    std::vector<Sent> sent;
    // Six steps for four expected slices, so that a feed running past its total would show as an
    // extra order.
    for (int i = 0; i < 6; ++i) {
        step();
        for (const Sent& order : placed())
            sent.push_back(order);
        // Each slice is filled at its own stake, 10 for the last one (100 - 90), because the feed
        // waits for a slice to match before sending the next.
        if (const long long slice = newestSlice(*feed))
            bet(slice, 0, 3.0, feed->mStake, feed->mStake, 3);  // filled
    }
    EXPECT_EQ(sent,
              (std::vector<Sent>{back(3.0, 30), back(3.0, 30), back(3.0, 30), back(3.0, 10)}));
    EXPECT_FALSE(feed->mDripFeed);
}

TEST_F(DripFeedTest, UnmatchedSliceAtAnUnchangedPriceWorks)
{
    auto feed = dripFeed(100, 30);
    ltp(3.0);
    step();
    EXPECT_EQ(placed(), std::vector<Sent>{back(3.0, 30)});
    bet(newestSlice(*feed), 0, 3.0, 30, 0, 4);
    step();
    step();
    EXPECT_TRUE(placed().empty());
    EXPECT_TRUE(cancelled().empty());
}

TEST_F(DripFeedTest, RepricedSliceIsCancelledAndFedAgain)
{
    struct Case {
        const char* name;
        double total;
        std::vector<Sent> atOnce;  // in the re-pricing step
    };
    // Until its cancellation is confirmed the newest slice counts in full, not by its matched 10:
    // 30 + 30 + 30 = 90. From 200 that leaves 110, room for another 30; from 100 it leaves 10, too
    // little.
    const Case cases[] = {
        {"total 200: the next slice at once", 200, {back(3.2, 30)}},
        {"total 100: 30 > 100 - 90, later", 100, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Both rows use bets 11 to 13, so the store and the recorded orders are emptied first.
        underLocks(*market, [&] { market->bets->betsById.clear(); });
        placed();
        cancelled();
        auto feed = dripFeed(row.total, 30);
        // 60 matched before, the newest slice of 30 has 10 matched at 3.0.
        feed->mDripFeedBetIds = {11, 12, 13};
        feed->mPrice = 3.0;
        bet(11, 0, 3.0, 30, 30, 3);
        bet(12, 0, 3.0, 30, 30, 3);
        bet(13, 0, 3.0, 30, 10, 5);
        ltp(3.2);
        step();
        EXPECT_EQ(cancelled(), std::vector<long long>{13});
        EXPECT_EQ(placed(), row.atOnce);
        if (row.total == 100) {
            // Complete with 10 matched, the slice now counts as 10: 100 - 70 = 30, and a full
            // slice fits.
            bet(13, 0, 3.0, 30, 10, 3);  // its rest cancelled
            step();
            EXPECT_EQ(placed(), std::vector<Sent>{back(3.2, 30)});
        }
        market->cancelTools();
    }
}

TEST_F(DripFeedTest, FailedRepriceCancellationNeverFeedsPastTheTotal)
{
    // With the cancellation failed, the 20 unmatched of bet 13 can still match. The feed has to
    // keep counting that slice as 30, or it would stake 20 too much once the old slice fills.
    fake->answerCancel([](pelkBetTools& owner, long long) {
        owner.mCancelStatus = pelkOrderStatus::failed;  // the old slice stays live
        return 0.0;
    });
    auto feed = dripFeed(200, 30);
    feed->mDripFeedBetIds = {11, 12, 13};
    feed->mPrice = 3.0;
    bet(11, 0, 3.0, 30, 30, 3);
    bet(12, 0, 3.0, 30, 30, 3);
    bet(13, 0, 3.0, 30, 10, 5);
    ltp(3.2);
    std::vector<Sent> sent;
    const auto collect = [&] {
        for (const Sent& order : placed())
            sent.push_back(order);
    };
    step();
    collect();
    // The new slice fills first; the old one's rest is still live.
    for (int i = 0; i < 10 && feed->mDripFeed; ++i) {
        // Fills the latest slice so the feed can go on; the loop's limit of ten keeps a feed that
        // never ends from hanging the test.
        bet(newestSlice(*feed), 0, 3.2, feed->mStake, feed->mStake, 3);
        step();
        collect();
    }
    bet(13, 0, 3.0, 30, 30, 3);  // and now the old slice fills too
    step();
    collect();
    // Sums the stakes sent since the re-pricing, which have to come to 200 - 90 = 110.
    const double fed =
        std::accumulate(sent.begin(), sent.end(), 0.0,
                        [](double sum, const Sent& order) { return sum + order.stake; });
    // 90 in the first three slices (30 + 30 + 30 of which the last filled late).
    EXPECT_DOUBLE_EQ(fed + 90, 200);
    EXPECT_FALSE(feed->mDripFeed);
}

// Every ordering comparison with NaN is false, so a feed relying on one to see its total reached
// might never stop. Either value being NaN has to disarm the feed before it places anything.
TEST_F(DripFeedTest, TotalOrSliceThatIsNoNumberFeedsNothing)
{
    for (const auto& [total, amount] : {std::pair{std::nan(""), 30.0}, {100.0, std::nan("")}}) {
        auto feed = dripFeed(total, amount);
        ltp(3.0);
        step();
        step();
        EXPECT_TRUE(placed().empty());
        EXPECT_FALSE(feed->mDripFeed);
        market->cancelTools();
    }
}
