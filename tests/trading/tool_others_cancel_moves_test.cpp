// Another instruction's cancel of a bet a tool guards, after the bet was
// moved: the tool follows the bet to where its moves took it, so a cancel
// of the moved bet ends the tool as a cancel of the bet itself would.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "trading/moved_bets.h"
#include "trading/store_locks.h"
#include "tests/trading/trading_fixture.h"

using namespace trading_test;

namespace {

std::vector<long long> ids(std::initializer_list<long long> list) { return list; }

class OthersCancelMoves : public TradingTest {
protected:
    void moved(long long from, long long to)
    {
        market.lock();
        {
            OVStoreLocks locks(market);
            ovMoved::recordMove(*market.bets, from, to);
        }
        market.unlock();
    }

    // An instruction that cancels `betIds`, stepped once.
    std::shared_ptr<pelkBetTools> cancelOf(std::initializer_list<long long> betIds)
    {
        auto cancel = attach();
        cancel->mCancelPending = true;
        cancel->mCancelBetIds = betIds;
        step(*cancel);
        return cancel;
    }
};

TEST_F(OthersCancelMoves, DripFeedSliceMovedThenCancelledStopsTheFeed)
{
    auto drip = attach();
    drip->mDripFeed = true;
    drip->mDripFeedBetIds = {5, 6};
    moved(6, 60);
    auto cancel = cancelOf({60});
    EXPECT_FALSE(drip->mDripFeed);
    EXPECT_EQ(cancel->mCancelBetIds, ids({60}));
}

TEST_F(OthersCancelMoves, TickOffsetWatchedBetMovedThenCancelledStopsTheOffset)
{
    auto offset = attach();
    offset->mTickOffset = true;
    offset->mTickOffsetBetId = 10;
    offset->mTickOffsetBetIds = {11, 12};
    moved(10, 100);
    auto cancel = cancelOf({100});
    EXPECT_FALSE(offset->mTickOffset);
    EXPECT_EQ(cancel->mCancelBetIds, ids({100}));  // the further bets stay
}

// A further bet (one the offset's instruction placed again, such as its
// stop's closing bet) dragged by hand and then cancelled: the offset stops
// and its further bets go with it, where their moves took them, exactly as
// when the bet is cancelled before it moved.
TEST_F(OthersCancelMoves, TickOffsetFurtherBetMovedThenCancelledTakesEveryFurtherBet)
{
    auto offset = attach();
    offset->mTickOffset = true;
    offset->mTickOffsetBetId = 10;
    offset->mTickOffsetBetIds = {11, 12};
    moved(11, 110);
    moved(12, 120);
    auto cancel = cancelOf({110});
    EXPECT_FALSE(offset->mTickOffset);
    EXPECT_EQ(cancel->mCancelBetIds, ids({110, 11, 12, 120}));
}

TEST_F(OthersCancelMoves, TickOffsetFurtherBetCancelledUnmovedTakesTheOthersAsBefore)
{
    auto offset = attach();
    offset->mTickOffset = true;
    offset->mTickOffsetBetId = 10;
    offset->mTickOffsetBetIds = {11, 12};
    auto cancel = cancelOf({12});
    EXPECT_FALSE(offset->mTickOffset);
    EXPECT_EQ(cancel->mCancelBetIds, ids({12, 11}));
}

}  // namespace
