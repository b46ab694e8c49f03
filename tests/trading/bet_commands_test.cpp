// The browser's bet commands: what each attaches for the tools tick, and
// its replies.
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "foundation/conversions.h"
#include "tests/trading/bet_commands_fixture.h"
#include "trading/armed_tools.h"

using namespace commands_test;

namespace {

// Adds a mixed set of bets to the shared fixture, and a way to pick out the instructions that one
// command attached.
class BetCommands : public CommandsTest {
protected:
    // Unmatched and partly matched bets on two runners, and bets the
    // commands leave alone.
    void standardBets()
    {
        // The arguments are id, runner, side (0 back, 1 lay), price, size, status and matched
        // size; left out, they mean status 4 with nothing matched. Bet 102 has status 5 with 4 of
        // its 10 matched, so 6 are still open and the commands act on it.
        bet(101, "1-0", 0, 2.0, 10);
        bet(102, "1-0", 0, 2.0, 10, 5, 4);
        bet(103, "1-0", 1, 2.0, 10);
        bet(104, "1-0", 0, 2.02, 10);
        bet(105, "2-0", 0, 2.0, 10);
        bet(106, "1-0", 0, 2.0, 10, 3, 10);  // matched
        bet(107, "1-0", 0, 2.0, 10, 0);      // not reported yet
    }

    // The instructions a command attached beside `before` ones.
    std::vector<std::shared_ptr<pelkBetTools>> attachedSince(std::size_t before)
    {
        // Relies on new instructions being appended behind the older ones. `before` must not
        // exceed the current count, because the range would then start past its end.
        std::vector<std::shared_ptr<pelkBetTools>> all = tools();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

// Runs cancelPriceBets with different runner, side and price filters over the same bets, and
// checks both which bet ids end up in the single new instruction and what happens to one attached
// earlier.
TEST_F(BetCommands, CancelPriceBetsTable)
{
    struct Case {
        const char* runner;
        const char* side;
        const char* price;
        std::vector<long long> cancelled;  // empty: no instruction
        // Whether the instruction attached beforehand must be gone. This is true just in the rows
        // with an empty runner, even the one that also narrows the side and price.
        bool toolsDetached;
    };
    // Price "0" takes bets at any price, and the side text is case sensitive, so "BACK" cancels
    // nothing. Runner "1-0" with "both" and "0" gives 101 to 104: 105 is on another runner, 106 is
    // fully matched and 107 is not reported yet. The "lay" row at 2.02 is empty because the lay,
    // 103, is at 2.0.
    const Case cases[] = {
        {"", "both", "0", {101, 102, 103, 104, 105}, true},
        {"1-0", "back", "2.0", {101, 102}, false},
        {"1-0", "BACK", "2.0", {}, false},
        {"1-0", "lay", "2.02", {}, false},
        {"1-0", "both", "0", {101, 102, 103, 104}, false},
        {"2-0", "lay", "0", {}, false},
        {"9-0", "both", "0", {}, false},
        {"", "back", "2.02", {104}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runner) + " " + c.side + " " + c.price);
        reset();
        standardBets();
        const std::shared_ptr<pelkBetTools> old = attachTool();
        EXPECT_EQ(
            ovtrading::cancelPriceBets(std::to_string(kMarket), "1", c.runner, c.side, c.price),
            kDone);
        EXPECT_EQ(old->isDetached(), c.toolsDetached);
        // A detached instruction has left the market's list, so the new one is expected at index
        // 0; otherwise the old one still holds index 0 and is skipped.
        const std::vector<std::shared_ptr<pelkBetTools>> made =
            attachedSince(c.toolsDetached ? 0 : 1);
        if (c.cancelled.empty()) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        const pelkBetTools& cancel = *made[0];
        EXPECT_TRUE(cancel.mCancelPending);
        // The command only attaches the instruction. Nothing has been requested yet, since
        // queueing is left to the tick.
        EXPECT_EQ(cancel.mCancelRequested, 0);
        EXPECT_EQ(cancel.mUpdateSize, 0);
        EXPECT_EQ(cancel.mUpdateNewSize, 0);
        EXPECT_EQ(cancel.mCancelBetIds, c.cancelled);
        EXPECT_EQ(cancel.mMarketId, kMarket);
        EXPECT_EQ(cancel.mExchangeId, 1);
    }
    EXPECT_EQ(ovtrading::cancelPriceBets("999", "1", "", "both", "0"), kNoMarket);
}

// An instruction whose request waits in a ring stays alive there when
// cancel-all detaches it, and its late result starts nothing; the tick
// then queues the new cancellation exactly once.
TEST_F(BetCommands, CancelAllDetachesQueuedInstructionsAndTheTickQueuesOnce)
{
    bet(101, "1-0", 0, 2.0, 10);
    const std::shared_ptr<pelkBetTools> placing = attachTool();
    placing->mPrice = 3.0;
    placing->mStake = 10;
    placing->mPlacePending = true;
    // checkTools runs with the market locked, while the commands in these tests are called with it
    // unlocked.
    const auto tick = [&] {
        market->lock();
        ovtrading::checkTools(market);
        market->unlock();
    };
    tick();
    ASSERT_EQ(ovtrading::state().mPlaceRing.size(), 1u);

    EXPECT_EQ(ovtrading::cancelPriceBets(std::to_string(kMarket), "1", "", "both", "0"), kDone);
    EXPECT_TRUE(placing->isDetached());
    // Emptying the ring by hand takes the sender's place. The queued pointer must be the same
    // object that was detached, kept alive by the ring's share in it.
    std::vector<std::shared_ptr<pelkBetTools>> queued = trading_test::takeAll(OVOrderRing::place);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], placing);
    // Plays the sender's late answer, a successful placement with bet id 555. mBetId staying 0
    // shows that a detached instruction does not take the result over.
    market->lock();
    queued[0]->mPlaceStatus = pelkOrderStatus::done;
    queued[0]->mPlacedBetId = 555;
    queued[0]->processAPIResult(pelkBetTools::placement);
    market->unlock();
    EXPECT_EQ(placing->mBetId, 0);

    // The second tick finds the same cancellation still attached and must not queue it again,
    // hence one entry after two ticks. It names only 101, the one bet in the store.
    tick();
    tick();
    const std::vector<std::shared_ptr<pelkBetTools>> cancels =
        trading_test::takeAll(OVOrderRing::cancel);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0]->mCancelBetIds, std::vector<long long>{101});
}

// cancelBet accepts two kinds of id. An L key names an attached instruction by its mToolId and
// switches its tools off in place, while a bet id text attaches a new cancelling instruction.
TEST_F(BetCommands, CancelBetKeysAndBetIds)
{
    const std::shared_ptr<pelkBetTools> twelve = attachTool();
    twelve->mToolId = 12;
    const auto allOn = [](pelkBetTools& tool) {
        tool.mFillOrKill = tool.mTickOffset = tool.mChaser = tool.mTimedBet = true;
        tool.mStopLoss = tool.mAutoHedge = tool.mDripFeed = tool.mStopEntry = true;
        tool.mLegArmed = {true, true};
    };
    // What the mode switch and the logout count: a cancelled one-cancels-other
    // must not stay counted through its armed legs.
    const auto anyOn = [](const pelkBetTools& tool) { return ovtrading::isArmedTool(tool); };
    const std::string m = std::to_string(kMarket);

    struct Case {
        const char* id;
        bool switchesOff;
    };
    // "L12" and "L12b" both reach tool 12. "L012" does not, so a leading zero is not skipped, and
    // "L13" names no attached tool. Keys that match nothing still get the done reply.
    const Case keys[] = {
        {"L12b", true}, {"L12", true}, {"L012", false}, {"L0", false},
        {"L13", false}, {"L", false},  {"L-12", false},
    };
    for (const Case& c : keys) {
        SCOPED_TRACE(c.id);
        // Armed again for each key, because a matching key in an earlier row has switched
        // everything off.
        allOn(*twelve);
        twelve->mPlacePending = true;
        EXPECT_EQ(ovtrading::cancelBet(m, "1", c.id), kDone);
        EXPECT_EQ(anyOn(*twelve), !c.switchesOff);
        EXPECT_TRUE(twelve->mPlacePending);  // its bet stays
        EXPECT_EQ(tools().size(), 1u);
    }

    // A bet id text: a full cancellation of that id, the bet not looked up.
    EXPECT_EQ(ovtrading::cancelBet(m, "1", text(0x1234567890LL)), kDone);
    std::vector<std::shared_ptr<pelkBetTools>> all = tools();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[1]->mCancelPending);
    // This id needs more than 32 bits, so a conversion through int on the way from text to
    // instruction would show here.
    EXPECT_EQ(all[1]->mCancelBetIds, std::vector<long long>{0x1234567890LL});
    EXPECT_EQ(all[1]->mUpdateSize, 0);
    EXPECT_EQ(all[1]->mUpdateNewSize, 0);
    EXPECT_FALSE(all[1]->mReplaceAfterCancel);

    // No bet id at all names nothing to cancel.
    EXPECT_EQ(ovtrading::cancelBet(m, "1", ""), kDone);
    EXPECT_EQ(ovtrading::cancelBet(m, "1", "0000000000000000"), kDone);
    EXPECT_EQ(tools().size(), 2u);
    EXPECT_EQ(ovtrading::cancelBet("999", "1", "L12"), kNoMarket);
}

// Shows how repriceBet chooses its request. A changed price gives an update, whatever the size. At
// the same price a smaller size gives a partial cancel, and an equal or larger one gives a full
// cancel followed by a new placement.
TEST_F(BetCommands, RepriceBetTable)
{
    struct Case {
        const char* price;
        const char* size;
        bool update;  // else a cancel
        double newSize;
        bool replace;
        double shownPrice;
        // The size in the in-progress entry. When only the price changes it is the unmatched part,
        // 10 - 3 = 7. Otherwise it is the growth over the old size: 12 - 10 = 2, and 0 for sizes 6
        // and 10.
        double shownSize;
    };
    // Back of 10 at 2.0 with 3 matched.
    const Case cases[] = {
        {"2.2", "10", true, 10, false, 2.2, 7}, {"2.2", "12", true, 12, false, 2.2, 2},
        {"2.0", "6", false, 6, false, 2.0, 0},  {"2.0", "12", false, 0, true, 2.0, 2},
        {"2.0", "10", false, 0, true, 2.0, 0},
    };
    const std::string m = std::to_string(kMarket);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " " + c.size);
        reset();
        // The bet starts with locked at 1, so the update, the replacement and the in-progress
        // entry all have to carry that persistence on.
        bet(101, "1-0", 0, 2.0, 10, 5, 3).locked = 1;
        EXPECT_EQ(ovtrading::repriceBet(m, "1", text(101), c.price, c.size), kDone);
        std::vector<std::shared_ptr<pelkBetTools>> made = tools();
        ASSERT_EQ(made.size(), 1u);
        const pelkBetTools& tool = *made[0];
        if (c.update) {
            EXPECT_TRUE(tool.mUpdatePending);
            EXPECT_EQ(tool.mUpdateRequested, 0);
            EXPECT_FALSE(tool.mCancelPending);
            EXPECT_EQ(tool.mUpdateBetId, 101);
            EXPECT_EQ(tool.mUpdateOldPrice, 2.0);
            EXPECT_EQ(tool.mUpdateNewPrice, AsDouble(c.price));
            EXPECT_EQ(tool.mUpdateSize, 10);
            EXPECT_EQ(tool.mUpdatePersistence, 1);
            EXPECT_EQ(tool.mUpdateNewPersistence, 1);
        } else {
            EXPECT_TRUE(tool.mCancelPending);
            EXPECT_FALSE(tool.mUpdatePending);
            EXPECT_EQ(tool.mCancelBetIds, std::vector<long long>{101});
            // A partial cancel records the old and the new size, here 10 and 6. A full cancel
            // leaves both at 0.
            EXPECT_EQ(tool.mUpdateSize, c.replace ? 0 : 10);
            EXPECT_EQ(tool.mReplaceAfterCancel, c.replace);
            if (c.replace) {
                // The same instruction describes the new placement, with the whole new stake:
                // asking for 12 gives 12, not the growth of 2.
                EXPECT_EQ(tool.mStake, AsDouble(c.size));
                EXPECT_EQ(tool.mPrice, 2.0);
                EXPECT_EQ(tool.mSelectionId, "1-0");
                EXPECT_EQ(tool.mSide, 0);
                EXPECT_EQ(tool.mPersistence, 1);
                EXPECT_EQ(tool.mPlaceRequested, 0);
            }
        }
        EXPECT_EQ(tool.mUpdateNewSize, c.newSize);
        EXPECT_TRUE(listed(tool));
        EXPECT_EQ(tool.mInProgress.price, c.shownPrice);
        EXPECT_EQ(tool.mInProgress.size, c.shownSize);
        EXPECT_EQ(tool.mInProgress.selectionId, "1-0");
        EXPECT_EQ(tool.mInProgress.betType, 0);
        EXPECT_EQ(tool.mInProgress.locked, 1);
        EXPECT_EQ(tool.mInProgress.betId, 0);
        // The frozen clock makes the deadline exact: the bet delay of 5 plus 9 gives kT + 14
        // seconds.
        EXPECT_EQ(tool.mInProgress.deadline, kT + kDelay + 9);
    }

    reset();
    bet(101, "1-0", 0, 2.0, 10, 3, 10);
    bet(102, "1-0", 0, 2.0, 10, 0);
    EXPECT_EQ(ovtrading::repriceBet(m, "1", text(101), "2.2", "10"), kComplete);
    // A bet that is not reported yet, status 0, gets the same reply as a fully matched one.
    EXPECT_EQ(ovtrading::repriceBet(m, "1", text(102), "2.2", "10"), kComplete);
    EXPECT_EQ(ovtrading::repriceBet(m, "1", text(999), "2.2", "10"), kNoBet);
    // Numbers that are none change nothing.
    bet(103, "1-0", 0, 2.0, 10);
    // 1e999 is beyond the range of a double, so it counts with nan and inf. The reply is still
    // done, and the empty list at the end shows that nothing was attached.
    for (const auto& [price, size] : {std::pair{"nan", "10"}, {"2.0", "inf"}, {"1e999", "5"}})
        EXPECT_EQ(ovtrading::repriceBet(m, "1", text(103), price, size), kDone);
    EXPECT_EQ(ovtrading::movePriceBets(m, "1", "1-0", "back", "2.0", "nan"), kDone);
    EXPECT_EQ(ovtrading::repriceBet("999", "1", text(101), "2.2", "10"), kNoMarket);
    EXPECT_TRUE(tools().empty());
}

// A positive move takes a back down the price ladder and a lay up it, and a negative move does the
// reverse. The result stops at 1.02 and 1000.
TEST_F(BetCommands, NudgeTable)
{
    struct Case {
        int side;
        double price;
        int status;
        const char* move;
        double expected;  // the new price; the old one: nothing made
    };
    // Moves count ladder steps, which vary with the price: one step from 2.0 is 1.99 downwards but
    // 2.02 upwards. Five steps from 990 would pass the top, so the result is 1000. The extreme int
    // values matter because the direction depends on the side, and -2147483648 has no positive
    // counterpart in an int.
    const Case cases[] = {
        {0, 2.0, 4, "1", 1.99},
        {1, 2.0, 4, "1", 2.02},
        {0, 1.03, 4, "5", 1.02},
        {1, 990, 5, "5", 1000},
        {0, 2.0, 4, "-2147483648", 1000},
        {1, 2.0, 4, "2147483647", 1000},
        {0, 2.0, 4, "2147483647", 1.02},
        {1, 2.0, 4, "-2147483648", 1.02},
        {0, 1.02, 4, "1", 1.02},
        {0, 2.0, 4, "0", 2.0},
        {0, 2.0, 4, "x", 2.0},
    };
    const std::string m = std::to_string(kMarket);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.price) + " " + c.move);
        reset();
        bet(101, "1-0", c.side, c.price, 10, c.status, c.status == 5 ? 2 : 0);
        EXPECT_EQ(ovtrading::nudgeBackLayBet(m, "1", text(101), c.move), kDone);
        std::vector<std::shared_ptr<pelkBetTools>> made = tools();
        // Equal prices mark the rows that attach nothing: a bet already at the lower limit, a move
        // of zero, and text that is not a number.
        if (c.expected == c.price) {
            EXPECT_TRUE(made.empty());
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(made[0]->mUpdatePending);
        EXPECT_EQ(made[0]->mUpdateNewPrice, c.expected);
        EXPECT_EQ(made[0]->mUpdateOldPrice, c.price);
        EXPECT_EQ(made[0]->mUpdateNewSize, 10);
        // The request keeps the full size of 10, while the in-progress entry shows just the open
        // part, 10 - 2 = 8 for the partly matched bet.
        EXPECT_EQ(made[0]->mInProgress.size, c.status == 5 ? 8 : 10);
        EXPECT_EQ(market->betFind(text(101))->price, c.price);  // changed by the exchange only
    }

    // Not reported yet: the record itself moves. Complete: nothing.
    reset();
    bet(101, "1-0", 0, 2.0, 10, 0);
    bet(102, "1-0", 0, 2.0, 10, 3, 10);
    EXPECT_EQ(ovtrading::nudgeBackLayBet(m, "1", text(101), "1"), kDone);
    EXPECT_EQ(market->betFind(text(101))->price, 1.99);
    EXPECT_EQ(ovtrading::nudgeBackLayBet(m, "1", text(102), "1"), kDone);
    EXPECT_EQ(market->betFind(text(102))->price, 2.0);
    EXPECT_TRUE(tools().empty());
    EXPECT_EQ(ovtrading::nudgeBackLayBet(m, "1", text(999), "1"), kNoBet);
    EXPECT_EQ(ovtrading::nudgeBackLayBet("999", "1", text(101), "1"), kNoMarket);
}

// Locking is sent as an update whose old and new price and size are equal, so persistence is the
// one value that differs.
TEST_F(BetCommands, LockBetChangesOnlyPersistence)
{
    const std::string m = std::to_string(kMarket);
    bet(101, "1-0", 0, 2.0, 10).locked = 1;
    bet(102, "1-0", 1, 3.0, 8, 5, 2).locked = 0;
    bet(103, "1-0", 0, 2.0, 10, 3, 10).locked = 0;
    EXPECT_EQ(ovtrading::lockBet(m, "1", text(101), true), kDone);  // already kept in play
    EXPECT_EQ(ovtrading::lockBet(m, "1", text(103), true), kDone);  // complete
    EXPECT_TRUE(tools().empty());

    EXPECT_EQ(ovtrading::lockBet(m, "1", text(102), true), kDone);
    EXPECT_EQ(ovtrading::lockBet(m, "1", text(101), false), kDone);
    std::vector<std::shared_ptr<pelkBetTools>> made = tools();
    ASSERT_EQ(made.size(), 2u);
    // Instructions come in the order of the calls, so the first belongs to bet 102 and the second
    // to 101.
    const pelkBetTools& lock = *made[0];
    EXPECT_TRUE(lock.mUpdatePending);
    EXPECT_EQ(lock.mUpdateBetId, 102);
    EXPECT_EQ(lock.mUpdateOldPrice, 3.0);
    EXPECT_EQ(lock.mUpdateNewPrice, 3.0);
    EXPECT_EQ(lock.mUpdateSize, 8);
    EXPECT_EQ(lock.mUpdateNewSize, 8);
    EXPECT_EQ(lock.mUpdatePersistence, 0);
    EXPECT_EQ(lock.mUpdateNewPersistence, 1);
    // Unlike a reprice, a change of persistence adds no in-progress entry.
    EXPECT_FALSE(listed(lock));
    EXPECT_EQ(made[1]->mUpdatePersistence, 1);
    EXPECT_EQ(made[1]->mUpdateNewPersistence, 0);
    EXPECT_EQ(ovtrading::lockBet(m, "1", text(999), true), kNoBet);
    EXPECT_EQ(ovtrading::lockBet("999", "1", text(101), true), kNoMarket);
}

// movePriceBets attaches one update for each bet that matches runner, side and price, and marks
// the ladder rows of both the old and the new price.
TEST_F(BetCommands, MovePriceBetsMovesEveryMatchAndMarksBothRows)
{
    // Two ladders hold the runner but only number 2 is expected to be marked, so number 4 reveals
    // marks made on the wrong ladder.
    market->ladders[2].putRunner("1-0", "One", "");
    market->ladders[4].putRunner("1-0", "One", "");
    // More than fifteen bets: every one moves.
    for (long long id = 1; id <= 20; ++id)
        bet(id, "1-0", 0, 2.0, 10, id % 2 ? 4 : 5, id % 2 ? 0 : 1);
    // Each of these four misses one condition: 30 the price, 31 the side, 32 the runner, and 33 is
    // already complete.
    bet(30, "1-0", 0, 2.02, 10);
    bet(31, "1-0", 1, 2.0, 10);
    bet(32, "2-0", 0, 2.0, 10);
    bet(33, "1-0", 0, 2.0, 10, 3, 10);

    EXPECT_EQ(ovtrading::movePriceBets(std::to_string(kMarket), "1", "1-0", "back", "2.0", "2.1"),
              kDone);
    std::vector<std::shared_ptr<pelkBetTools>> made = tools();
    ASSERT_EQ(made.size(), 20u);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const pelkBetTools& tool = *made[i];
        EXPECT_EQ(tool.mUpdateBetId, static_cast<long long>(i + 1));
        EXPECT_EQ(tool.mUpdateOldPrice, 2.0);
        EXPECT_EQ(tool.mUpdateNewPrice, 2.1);
        EXPECT_EQ(tool.mUpdateSize, 10);
        EXPECT_EQ(tool.mUpdateNewSize, 10);
        EXPECT_EQ(tool.mInProgress.price, 2.1);
        // Index i belongs to bet id i + 1, so odd indexes are the even ids with 1 matched: i = 1
        // is bet 2, shown with 10 - 1 = 9.
        EXPECT_EQ(tool.mInProgress.size, i % 2 ? 9 : 10);
        EXPECT_TRUE(listed(tool));
    }
    const ladderPrices& ladder = ladderPrices::shared();
    for (double price : {2.0, 2.1}) {
        const pelkLadderRow& row = market->ladders[2].rows[ladder.getIndex(price, false)];
        EXPECT_TRUE(row.backUnmatchedFlag);
        EXPECT_EQ(row.betBackUnmatched, -1);
        EXPECT_FALSE(row.layUnmatchedFlag);
        EXPECT_FALSE(market->ladders[4].rows[ladder.getIndex(price, false)].backUnmatchedFlag);
    }
    // 2.04 lies between the two prices, and a row that the move merely passes over stays unmarked.
    EXPECT_FALSE(market->ladders[2].rows[ladder.getIndex(2.04, false)].backUnmatchedFlag);

    // Lay: any other side text moves backs.
    EXPECT_EQ(ovtrading::movePriceBets(std::to_string(kMarket), "1", "1-0", "lay", "2.0", "1.9"),
              kDone);
    made = tools();
    // Bet 31 is the one lay at 2.0 on this runner, so the list grows from 20 to 21.
    ASSERT_EQ(made.size(), 21u);
    EXPECT_EQ(made[20]->mUpdateBetId, 31);
    EXPECT_EQ(ovtrading::movePriceBets(std::to_string(kMarket), "1", "9-0", "back", "2.0", "1.9"),
              kDone);
    // A runner without bets is no error: the reply is done and nothing is attached.
    EXPECT_EQ(tools().size(), 21u);
    EXPECT_EQ(ovtrading::movePriceBets("999", "1", "1-0", "back", "2.0", "1.9"), kNoMarket);
}

}  // namespace
