// The bet lists kept between builds: after every kind of change a list
// shows, the bets view, a ladder's bets and the ladder reply are byte for
// byte what they are when written afresh; with nothing changed they are
// not written again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "market/bet_tools.h"
#include "market/lock_hold.h"
#include "tests/views/views_services.h"
#include "views/bets_cache.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

constexpr int kMarket = 7501;

class BetsCache : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::setTrainingFlag(false);
        market = follow(kMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("Race");
        market->set_mCurrencyCode("");
        market->inPlayText = "true";
        market->numberOfWinners = 1;
        for (int r = 0; r < 2; ++r) {
            const std::string key = std::to_string(11 * (r + 1)) + "-0";
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            market->runners[key].selectionId.store(key);
            market->runners[key].name.store(r == 0 ? "Alpha" : "Beta");
            market->ladders[static_cast<size_t>(r)].putRunner(key, "Runner", "");
        }
        for (long long id = 1; id <= 6; ++id) {
            pelkBet& bet = *market->betCreate(id);
            bet.apiCalls = pelkBet::kOwnBetMark;
            bet.selectionId = id % 2 ? "11-0" : "22-0";
            bet.betType = static_cast<int>(id % 2);
            bet.price = 2.0 + static_cast<double>(id) / 10;
            bet.size = 4;
            bet.status = id <= 4 ? 4 : 3;
            bet.unmatchedSize = id <= 4 ? 4 : 0;
            bet.matchedSize = id <= 4 ? 0 : 4;
            bet.averagePriceMatched = bet.price;
            bet.placed = true;
            if (id > 4)
                market->bets->matchesByTime.emplace(kNow - 10 + id, id);
        }
    }
    void TearDown() override
    {
        if (market != nullptr)
            market->unlock();
        ViewsTest::TearDown();
    }

    std::string bets() { return ovviews::getBets(std::string(), std::string(), market); }
    // A full ladder reply: its slots' bets come from one look at the store.
    std::string ladders()
    {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string status;
        return ovviews::getLadderPricesXML(market, 20, "", tops, status, false);
    }
    std::string ladderBets(int slot, bool delta)
    {
        return ovviews::getLadderBets(market, &market->ladders[static_cast<size_t>(slot)], delta);
    }
    // What the views write with nothing kept.
    std::string fresh(const std::function<std::string()>& view)
    {
        const auto kept = market->betListsCache;
        market->betListsCache.reset();
        std::string text = view();
        market->betListsCache = kept;
        return text;
    }

    pelkMarket* market = nullptr;
};

TEST_F(BetsCache, EveryChangeAListShowsIsWrittenAsAfresh)
{
    auto bet = [this](long long id) -> pelkBet& { return *market->betFind(id, false); };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"unmatched size", [&] { bet(1).unmatchedSize = 3; }},
        {"price", [&] { bet(2).price = 3.5; }},
        {"side", [&] { bet(3).betType = 1 - bet(3).betType; }},
        {"persistence", [&] { bet(1).locked = 1; }},
        {"placed", [&] { bet(2).placed = false; }},
        {"status", [&] { bet(4).status = 5; }},
        {"not refreshed", [&] { bet(3).refreshed = false; }},
        {"runner", [&] { bet(1).selectionId = "22-0"; }},
        {"matched size", [&] { bet(5).matchedSize = 7; }},
        {"average price", [&] { bet(6).averagePriceMatched = 2.9; }},
        {"shown no more", [&] { bet(2).apiCalls = 0; }},
        {"new bet",
         [&] {
             pelkBet& made = *market->betCreate(9);
             made.apiCalls = pelkBet::kOwnBetMark;
             made.selectionId = "11-0";
             made.price = 4.4;
             made.unmatchedSize = 2;
             made.status = 4;
         }},
        {"moved bet's link", [&] { market->bets->movedFrom[1] = 77; }},
        {"bet retired", [&] { market->bets->retireBet(9); }},
        {"new match", [&] { market->bets->matchesByTime.emplace(kNow, 4); }},
        {"in play", [&] { market->inPlayText = "false"; }},
        {"market name", [&] { market->set_mName("Race 2"); }},
        {"runner name", [&] { market->runners["11-0"].name.store("Gamma"); }},
    };
    bets();
    ladderBets(0, true);
    ladderBets(1, true);
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(bets(), fresh([&] { return bets(); })) << what;
        // Delta state lives in the ladder: the fresh one writes in full.
        EXPECT_EQ(ladderBets(0, false), fresh([&] { return ladderBets(0, false); })) << what;
        EXPECT_EQ(ladderBets(1, false), fresh([&] { return ladderBets(1, false); })) << what;
        EXPECT_EQ(ladders(), fresh([&] { return ladders(); })) << what;
    }
}

// The market's texts the lists show, compared where they are kept: each
// change is one, a text moved across its neighbour's border too, and the
// same texts again none.
TEST_F(BetsCache, EveryMarketTextTheListsShowIsAChange)
{
    pelkLockHold hold(market->bets->betsLock, "test");
    OVBetListsCache& lists = OVBetListsCache::of(*market);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"name's end into the currency",
         [&] {
             market->set_mName("Rac");
             market->set_mCurrencyCode("e");
         }},
        {"market name", [&] { market->set_mName("Race 2"); }},
        {"currency", [&] { market->set_mCurrencyCode("EUR"); }},
        {"in play", [&] { market->inPlayText = "false"; }},
        {"runner name", [&] { market->runners["22-0"].name.store("Bet"); }},
        {"runner name's end", [&] { market->runners["22-0"].name.store("Beta"); }},
        {"runner added", [&] { market->runners["33-0"].name.store(""); }},
        {"runner gone", [&] { market->runners.erase("33-0"); }},
        {"runner key",
         [&] {
             market->runners["12-0"] = market->runners["11-0"];
             market->runners.erase("11-0");
         }},
    };
    lists.refresh(*market);
    EXPECT_FALSE(lists.refresh(*market));
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(lists.refresh(*market)) << what;
        EXPECT_FALSE(lists.refresh(*market)) << what;
    }
}

TEST_F(BetsCache, NothingChangedWritesNoListAgain)
{
    OVBetListsCache& lists = OVBetListsCache::of(*market);
    const std::string first = bets();
    ladderBets(0, true);
    const uint64_t written = lists.changes();
    EXPECT_EQ(bets(), first);
    EXPECT_EQ(ladderBets(0, true), "");
    EXPECT_EQ(lists.changes(), written);
    market->betFind(1, false)->unmatchedSize = 1;
    EXPECT_NE(bets(), first);
    EXPECT_GT(lists.changes(), written);
}

// A ladder's delta after its lists were sent: empty while nothing changed,
// the unmatched list again when only the runner's tools changed, both lists
// in full for another runner put on the slot.
TEST_F(BetsCache, LadderDeltasFollowToolsAndTheSlotsRunner)
{
    ladderBets(0, false);
    EXPECT_EQ(ladderBets(0, true), "");
    auto stop = std::make_shared<pelkBetTools>();
    stop->mSelectionId = "11-0";
    stop->mStopLoss = true;
    stop->mStopLossPrice = 2.5;
    stop->mStopLossStake = 5;
    const std::string toolsBefore = ovviews::getBetTools(market, "11-0");
    market->addTool(stop);
    ASSERT_NE(ovviews::getBetTools(market, "11-0"), toolsBefore);
    const std::string withTool = ladderBets(0, true);
    EXPECT_NE(withTool.find("<betsUnmatched>"), std::string::npos) << withTool;
    EXPECT_EQ(withTool.find("<betsMatched>"), std::string::npos) << withTool;
    EXPECT_EQ(ladderBets(0, true), "");

    ladderBets(1, false);
    market->ladders[0].putRunner("22-0", "Beta", "");
    EXPECT_EQ(ladderBets(0, true), fresh([&] { return ladderBets(1, false); }));
    EXPECT_EQ(ladderBets(0, true), "");
}

// The event screen's poll stores its own text in betsSent: the ladder's
// next delta then compares its text again instead of trusting the lists'
// count, and writes the bets when they differ from what the event stored.
TEST_F(BetsCache, TheLaddersBetsFollowWhatTheEventScreenStored)
{
    std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
    std::string status;
    ovviews::getLadderPricesXML(market, 20, "", tops, status, false);
    EXPECT_EQ(ovviews::getLadderPricesXML(market, 20, "", tops, status, true).find("<unmatched>"),
              std::string::npos);
    market->betsSent = "something else";
    OVBetListsCache::of(*market).ladderSent.valid = false;  // as the event poll does
    EXPECT_NE(ovviews::getLadderPricesXML(market, 20, "", tops, status, true).find("<unmatched>"),
              std::string::npos);
}

// The look-up that first tries the entry after the last one found gives the
// map's own entries, in key order, out of it, and for keys it adds.
TEST(BetListsRunner, LooksUpAsTheMapWhateverTheOrder)
{
    OVBetListsCache lists;
    for (const char* key : {"2-0", "4-0"})
        lists.runners[key].totalBack = key[0] - '0';
    for (const std::vector<std::string>& order : {std::vector<std::string>{"2-0", "4-0"},
                                                  {"4-0", "2-0"},
                                                  {"1-0", "2-0", "3-0", "4-0", "5-0"},
                                                  {"4-0", "4-0", "2-0", "2-0"}}) {
        for (const std::string& key : order) {
            SCOPED_TRACE(key);
            OVBetListsCache::Runner& found = lists.runner(key);
            EXPECT_EQ(&found, &lists.runners[key]);
        }
    }
    EXPECT_EQ(lists.runners.size(), 5u);
    EXPECT_EQ(lists.runner("2-0").totalBack, 2);
    EXPECT_EQ(lists.runner("4-0").totalBack, 4);
}

}  // namespace
