// The runners' part of the bets text, kept whole with a change number:
// every kind of change a runner's entries show moves the number and builds
// the text again, as it reads when written afresh; nothing changed moves
// nothing and builds nothing. The ladder view sends the bets again on each
// such change, knowing them unchanged by the number alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "market/market.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "views/bets_cache.h"
#include "views/bets_tail.h"
#include "views/market_views.h"

namespace {

struct TailRunner {
    std::string key;
    std::string name;
    OVBetsTail::Figures figures;
};

// Walks `runners` through `tail` in `currency`, as the bets view does.
const std::string& walkTail(OVBetsTail& tail, const std::vector<TailRunner>& runners,
                            const std::string& currency)
{
    tail.begin(currency);
    for (const TailRunner& runner : runners)
        tail.add(runner.key, runner.name, runner.figures, [&](OVBetsTail::Entry& entry) {
            entry.profitAndLoss.clear();
            if (entry.figures.listed)
                entry.profitAndLoss = "<runner>" + entry.key + currency
                                      + std::to_string(entry.figures.pl.value) + "</runner>";
            entry.projected = "<runner>" + entry.key + entry.name + currency
                              + std::to_string(entry.figures.spStake.value) + "</runner>";
        });
    tail.end();
    return tail.text();
}

TEST(BetsTail, EveryKindOfChangeMovesTheNumberAndNothingElseDoes)
{
    std::vector<TailRunner> runners(3);
    for (int r = 0; r < 3; ++r) {
        runners[r].key = std::to_string(r + 1) + "-0";
        runners[r].name = "Runner " + std::to_string(r);
        runners[r].figures.listed = r != 2;
        runners[r].figures.pl.value = 10.0 * r;
        runners[r].figures.spStake.value = r;
    }
    std::string currency = "GBP";
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a figure", [&] { runners[1].figures.spStake.value = 7; }},
        {"a figure's sign", [&] { runners[0].figures.pl.value = -0.0; }},
        {"listed", [&] { runners[2].figures.listed = true; }},
        {"a name", [&] { runners[0].name = "Renamed"; }},
        {"a key", [&] { runners[1].key = "9-0"; }},
        {"a runner more",
         [&] {
             runners.push_back({"4-0", "Runner 3", {}});
         }},
        {"a runner less", [&] { runners.erase(runners.begin()); }},
        {"the last runner less", [&] { runners.pop_back(); }},
        {"the currency", [&] { currency = "EUR"; }},
        {"no runner", [&] { runners.clear(); }},
        {"the currency, no runner", [&] { currency = "USD"; }},
        {"a runner again",
         [&] {
             runners.push_back({"5-0", "Runner 5", {}});
         }},
    };

    OVBetsTail tail;
    walkTail(tail, runners, currency);
    for (const auto& [what, change] : changes) {
        const uint64_t before = tail.changes();
        const std::size_t builds = tail.builds();
        change();
        const std::string text = walkTail(tail, runners, currency);
        EXPECT_NE(tail.changes(), before) << what;
        EXPECT_EQ(tail.builds(), builds + 1) << what;
        OVBetsTail fresh;
        EXPECT_EQ(text, walkTail(fresh, runners, currency)) << what;
        EXPECT_NE(fresh.changes(), tail.changes()) << what;  // numbers of one tail alone

        // The same values again: the same number, the text not built again.
        const uint64_t now = tail.changes();
        const char* const data = tail.text().data();
        EXPECT_EQ(walkTail(tail, runners, currency), text) << what;
        EXPECT_EQ(tail.changes(), now) << what;
        EXPECT_EQ(tail.builds(), builds + 1) << what;
        EXPECT_EQ(tail.text().data(), data) << what;
    }
    tail.clear();
    const uint64_t cleared = tail.changes();
    walkTail(tail, runners, currency);
    EXPECT_NE(tail.changes(), cleared);
}

constexpr int kTailMarket = 7601;

class BetsTailLadder : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ViewsApp::setTrainingFlag(false);
        market = follow(kTailMarket);
        ASSERT_NE(market, nullptr);
        static const char* const kKeys[] = {"11-0", "22-0", "33-0"};
        openRace(*market, kKeys);
        market->displayOrder.erase(2);  // on the display later
        for (int r = 0; r < 2; ++r)
            market->ladders[static_cast<size_t>(r)].putRunner(kKeys[r], "Runner", "");
        market->runners["11-0"].spBackStakeTaken = 12;
    }
    void TearDown() override
    {
        if (market != nullptr)
            market->unlock();
        ViewsTest::TearDown();
    }

    std::string ladders(bool delta)
    {
        std::string tops[6] = {"1000", "1000", "1000", "1000", "1000", "1000"};
        std::string status;
        return ovviews::getLadderPricesXML(market, 20, "", tops, status, delta);
    }
    // The bets text, ladder wallets and all, written with nothing kept.
    std::string freshBets()
    {
        const auto kept = market->betListsCache;
        market->betListsCache.reset();
        std::string text = ovviews::getBets(std::string(), std::string(), market);
        market->betListsCache = kept;
        return text;
    }

    pelkMarket* market = nullptr;
};

// Each change below shows in the runners' text alone (no bet, market text
// or runner name the lists compare): only its number tells the ladder.
// Positions are worked out from the bets on each poll, so the figures
// changed here are those of projected starting prices and the listing.
TEST_F(BetsTailLadder, EachChangeOfTheRunnersTextIsSentAndNoneIsBuiltTwice)
{
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a projected stake", [&] { market->runners["11-0"].spBackStakeTaken = 13; }},
        {"a projected liability", [&] { market->runners["22-0"].spLayLiabilityTaken = 4; }},
        {"a projected price", [&] { market->runners["22-0"].set_mFarSPPrice(6.2); }},
        {"no runner listed", [&] { market->numberOfWinners = 2; }},
        {"a runner more on the display", [&] { market->displayOrder[2] = "33-0"; }},
        {"the last runner off the display", [&] { market->displayOrder.erase(2); }},
        {"a runner less on the display", [&] { market->displayOrder.erase(0); }},
        {"another runner in a place", [&] { market->displayOrder[1] = "11-0"; }},
    };
    ladders(false);
    const OVBetsTail& tail = OVBetListsCache::of(*market).tail;
    for (const auto& [what, change] : changes) {
        const std::size_t builds = tail.builds();
        change();
        const std::string delta = ladders(true);
        EXPECT_NE(delta.find(freshBets()), std::string::npos) << what << "\n" << delta;
        EXPECT_EQ(tail.builds(), builds + 1) << what;

        const std::string again = ladders(true);
        EXPECT_EQ(again.find("<profitAndLoss>"), std::string::npos) << what << "\n" << again;
        EXPECT_EQ(tail.builds(), builds + 1) << what;
    }
}

// Other views walk the same kept text between ladder polls (the bets
// command here), moving its number with no betsSent of theirs: a delta
// ladder sends the bets exactly when their text differs from the one it
// sent last, whatever the number did meanwhile (moved and back, moved by
// another view first), and leaves betsSent as the text written afresh.
TEST_F(BetsTailLadder, ANumberMovedByAnotherViewSendsTheBetsOnlyWhenTheirTextDiffers)
{
    auto betsCommand = [&] { ovviews::getBets(std::string(), std::string(), market); };
    auto stake = [&](double value) {
        return [this, value] { market->runners["11-0"].spBackStakeTaken = value; };
    };
    auto currency = [&](const char* code) {
        return [this, code] { market->set_mCurrencyCode(code); };
    };
    auto name = [&](const char* text) {
        return [this, text] { market->runners["22-0"].name.store(text); };
    };
    const std::vector<std::pair<const char*, std::vector<std::function<void()>>>> steps = {
        {"nothing", {}},
        {"the bets command alone", {betsCommand}},
        {"a stake moved and back, the command between", {stake(20), betsCommand, stake(12)}},
        {"a stake moved, the command first", {stake(21), betsCommand}},
        {"the same stake, the command again", {betsCommand}},
        {"the currency moved and back", {currency("EUR"), betsCommand, currency("")}},
        {"the currency moved, the command first", {currency("USD"), betsCommand}},
        {"a name of markup, the command first", {name("R ]]> <&>"), betsCommand}},
        {"the name back and forth", {name("Runner 1"), betsCommand, name("R ]]> <&>")}},
        {"two runners listed and back",
         {[this] { market->numberOfWinners = 2; }, betsCommand,
          [this] { market->numberOfWinners = 1; }}},
    };
    ladders(false);
    for (const auto& [what, actions] : steps) {
        const std::string sent = market->betsSent;
        for (const auto& action : actions)
            action();
        const std::string fresh = freshBets();
        const std::string delta = ladders(true);
        EXPECT_EQ(delta.find(fresh) != std::string::npos, fresh != sent) << what << "\n" << delta;
        EXPECT_EQ(market->betsSent, fresh) << what;
    }
}

}  // namespace
