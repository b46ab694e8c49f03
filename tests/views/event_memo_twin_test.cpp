// The event screen's kept texts against none kept: two sets of two listed
// markets built and changed alike, the second set losing its runner texts,
// ladder texts and bet lists before every poll, must get the same event
// replies (but for the market numbers) through book moves, withdrawals, a
// runner taken out of the market and put back under its key, renames,
// currency, training and hedge switches, bets placed, moved, matched and
// cancelled, every kind of tool armed or gone, a refusal, a bet in progress,
// the clock, and the list and ladder runner changing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "market/bet_in_progress.h"
#include "market/bet_tools.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/views_services.h"
#include "trading/trading_state.h"
#include "views/bets_cache.h"
#include "tests/views/views_fixture.h"
#include "views/market_views.h"

namespace {

// Seven digits: no price, amount or count of the replay reaches them.
constexpr long long kKept[] = {7431001, 7431002};
// Each number has as many digits as its kept twin and differs from it in the first one, so
// swapping 7431001 for 8431001 in a reply leaves the length as it was and never makes a new kept
// number.
constexpr long long kFresh[] = {8431001, 8431002};
// The parts before the dash are the selections a poll can ask for: 11 * (1 + pick(3)) gives 11, 22
// or 33.
const char* const kKeys[] = {"11-0", "22-0", "33-0"};

// The result of getOdds is dereferenced as it comes, so the index must lie on the ladder. The
// replay asks for 18 (centre 20, less 2) up to 320 (centre 319, plus 1); widen a draw below only
// within the ladder's range.
double eventPriceAt(int index) { return *ladderPrices::shared().getOdds(index); }

class EventMemoTwin : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // An empty function takes the place of the sleep, so a wait through this hook costs no
        // time in the 260 steps. The hook is global, which is why TearDown sets it back to null.
        ovviews::ladderSleep = [](int) {};
        ViewsApp::setTrainingFlag(false);
        gBetSimulator = false;
        ovtrading::state().mHedgeLtpOffset = 1;
        std::string window = "w1";
        ViewsApp::setActiveWindow(window);
        // The kept set is pushed first, so listed market m stands at markets[m] and its twin at
        // markets[m + 2]. change, poll and the progress array all count on this order.
        for (const auto* set : {kKept, kFresh})
            for (int m = 0; m < 2; ++m) {
                // The market is not unlocked here: it goes into markets as follow gave it, and
                // TearDown makes the matching unlock for each one pushed.
                pelkMarket* market = follow(set[m]);
                ASSERT_NE(market, nullptr);
                // The first name holds markup characters and the mark that ends a CDATA section,
                // so the comparison also covers text that cannot go into XML as it is. The two
                // markets of a set differ in name, play and event type; only twins must be equal.
                market->set_mName(m == 0 ? "Race <1> ]]>" : "Race 2");
                market->set_mCurrencyCode("");
                market->set_mMarketStatusString("open");
                market->set_mMarketTime(kNow + 90);
                market->inPlayText = m == 0 ? "true" : "false";
                market->numberOfWinners = 1;
                market->eventTypeId = m == 0 ? 7 : 1;
                market->catalogueLoaded = true;
                for (int r = 0; r < 3; ++r) {
                    market->catalogueOrder[r] = kKeys[r];
                    market->displayOrder[r] = kKeys[r];
                    addRunner(*market, r);
                }
                market->eventCatalogueToLoad = false;
                market->eventShown = true;
                markets.push_back(market);
            }
    }
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        gBetSimulator = false;
        ViewsApp::setTrainingFlag(false);
        ovtrading::state().mHedgeLtpOffset = 1;
        // The loop runs over the markets really pushed, since a failed assertion in SetUp leaves
        // fewer than four and TearDown still runs. The bets were given plain pointers to entries
        // owned by progress, so these are taken out before the fixture's members are destroyed.
        for (size_t m = 0; m < markets.size(); ++m) {
            markets[m]->cancelTools();
            for (auto& entry : progress[m])
                markets[m]->bets->removeInProgress(entry.get());
            markets[m]->unlock();
        }
        ViewsTest::TearDown();
    }

    // Serves both the first build and a return in the replay. After an erase the key gets a new
    // runner object with an empty book and its first name again, whatever it was renamed to, so a
    // text kept under the key alone would be out of date.
    static void addRunner(pelkMarket& market, int r)
    {
        pelkRunners& runner = market.runners[kKeys[r]];
        runner.selectionId.store(kKeys[r]);
        runner.name.store("Runner " + std::to_string(r) + (r == 1 ? " ]]> & <b>" : ""));
        runner.saddleCloth.store(r + 1);
        runner.stallDraw.store(r);
    }

    // One change, the same on the listed market `m` of both sets.
    template <typename Change>
    void change(int m, Change&& apply)
    {
        // The change runs twice, with 0 for the kept set and 1 for the fresh one. Every random
        // draw must therefore be made before the call: a pick inside the lambda would give the
        // twins different values.
        apply(*markets[static_cast<size_t>(m)], 0);
        apply(*markets[static_cast<size_t>(m + 2)], 1);
    }

    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        // The search goes on after the inserted text, so a replacement that held the searched text
        // would not be replaced again. The searched text must not be empty, as it would then be
        // found at every position and the loop would not end.
        for (size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    // Both sets' event replies; the second set loses what it kept first.
    void poll(bool delta, const std::string& hedge, int selection, int order, int step)
    {
        // Only the twins at 2 and 3 lose their texts, and they do so before both requests, so the
        // fresh set has to build anew what the kept set may reuse.
        for (size_t m = 2; m < 4; ++m) {
            markets[m]->eventTextMemo.reset();
            markets[m]->ladderTextMemo.reset();
            markets[m]->betListsCache.reset();
        }
        std::string reply[2];
        // The event market is the first of the set in all three orders; only the list varies.
        // Order 1 gives "7431002,7431001" for the kept set, and order 2 leaves the second market
        // out, so a change made to it may meet a poll that does not list it.
        for (int s = 0; s < 2; ++s) {
            const long long* set = s == 0 ? kKept : kFresh;
            const std::string first = std::to_string(set[0]);
            const std::string second = std::to_string(set[1]);
            const std::string list = order == 0   ? first + "," + second
                                     : order == 1 ? second + "," + first
                                                  : first;
            reply[s] = ovviews::getEventMarketData(delta, 20, hedge, 1000, set[0], 1, selection, 0,
                                                   list, 0, "w1");
        }
        for (int m = 0; m < 2; ++m)
            replaceAll(reply[0], std::to_string(kKept[m]), std::to_string(kFresh[m]));
        ASSERT_EQ(reply[0], reply[1]) << "step " << step;
        // Each counter rises by at most one per poll, however many runners or bets the reply
        // holds. The kept reply alone is searched, as the two are equal once the assertion has
        // passed.
        withRunners += reply[0].find("<gsmRunnerLtp>") != std::string::npos;
        withBets += reply[0].find("<betId>") != std::string::npos;
    }

    // Builds the same tool for the same arguments, so two calls give twins in all but the tool
    // number, which the caller copies. The values follow the step: step 9 gives side 1, stake 2 +
    // 2 = 4 and the price at index 69.
    std::shared_ptr<pelkBetTools> toolOf(int kind, const std::string& key, int step)
    {
        auto tool = std::make_shared<pelkBetTools>();
        tool->mSelectionId = key;
        tool->mExchangeId = 1;
        tool->mSide = step % 2;
        tool->mStake = 2 + step % 7;
        tool->mPrice = eventPriceAt(60 + step % 200);
        switch (kind) {
        case 0:
            tool->mAutoHedge = true;
            // The seconds fall as the replay goes on: 125 at step 0, 0 at step 125 and negative
            // after that, so all three signs can occur.
            tool->mHedgeSeconds = 125 - step;
            break;
        case 1:
            tool->mTimedBet = true;
            tool->mTimerSeconds = 30;
            // This time is fixed from kNow while the replay moves the clock on, so a tool added
            // after a freeze at kNow + 100 has a timer time already 70 seconds past.
            tool->mTimerTime = kNow + 30;
            tool->mFillOrKill = true;
            break;
        case 2:
            tool->mDripFeed = true;
            tool->mDripFeedTotal = 30;
            tool->mDripFeedDone = step % 30;
            tool->mDripFeedSide = 1;
            break;
        case 3:
            tool->mStopLoss = true;
            tool->mStopLossPrice = eventPriceAt(50 + step % 200);
            tool->mStopLossStake = 1234567.5;
            tool->mStopLossHedge = step % 2 == 0;
            break;
        case 4:
            tool->mTickOffset = true;
            tool->mTickOffsetHedge = true;
            break;
        case 5: tool->mChaser = true; break;
        // Kind 6 of the seven ends here. Entry i of each pair belongs to leg i: the first is "lt"
        // 3.0 with -2 ticks and stake 4, the second "gt" 25 with 3 ticks and stake 5. Only the
        // second leg's armed flag is set here, by whether the step is even.
        default:
            tool->mStopEntry = true;
            tool->mLegArmed[1] = step % 2 == 0;
            tool->mLegOperator = {"lt", "gt"};
            tool->mLegTriggerPrice = {3.0, 25};
            tool->mLegTicks = {-2, 3};
            tool->mLegStake = {4, 5};
            break;
        }
        return tool;
    }

    std::vector<pelkMarket*> markets;  // kept set, then fresh set
    // Owns the bets in progress, under the same index as markets. The market's bets hold plain
    // pointers to them, so an entry must be removed there before it is destroyed here.
    std::vector<std::unique_ptr<pelkBetsInProgress>> progress[4];
    int withRunners = 0;
    int withBets = 0;
};

TEST_F(EventMemoTwin, KeptTextsEqualFreshOnesThroughEveryChange)
{
    // The seed is fixed so that a failing step can be run again. One more or one fewer draw
    // anywhere shifts all later steps, and with them the counts checked at the end.
    std::mt19937 random(107);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    long long nextBet = 90001;
    int nextProgress = 500;
    std::vector<std::string> gone[2];  // runner keys out of each market
    int selection = 11;
    for (int step = 0; step < 260; ++step) {
        const int what = pick(16);
        const int m = pick(2);
        const int r = pick(3);
        const std::string key = kKeys[r];
        if (what <= 3) {  // the book and the positions move
            const int centre = 20 + pick(300);
            const double amount = 1 + pick(500);
            const double profit = pick(2000) - 1000;
            const bool clear = pick(6) == 0;
            const double traded = eventPriceAt(centre + pick(3) - 1);
            // The runner may be out of the market, so it is looked up with find; indexing the map
            // would put it back in one step and upset the record in gone.
            change(m, [&](pelkMarket& market, int) {
                auto found = market.runners.find(key);
                if (found == market.runners.end())
                    return;
                pelkRunners& runner = found->second;
                if (clear) {
                    runner.backPrices.clear();
                    runner.layPrices.clear();
                }
                // With centre 100 and amount 10 this puts 10 at index 100 and 30 at 98 on the back
                // side, and 11 at 101 on the lay side. Unless the book was cleared, prices of
                // earlier moves stay, so it grows over the replay.
                runner.backPrices[eventPriceAt(centre)] = amount;
                runner.backPrices[eventPriceAt(centre - 2)] = amount * 3;
                runner.layPrices[eventPriceAt(centre + 1)] = amount + 1;
                runner.bestBackPrice = eventPriceAt(centre);
                runner.bestLayPrice = eventPriceAt(centre + 1);
                runner.set_mLastPriceMatched(traded);
                runner.set_mTotalAmountMatched(runner.mTotalAmountMatched.peek() + amount);
                runner.backAmountTop10 = amount * 2;
                runner.layAmountTop10 = clear ? 0 : amount;
                runner.marketProfitIfWin = profit;
                runner.runnerProfitIfWin = profit / 2;
                runner.backStakeMatched = amount;
                runner.layStakeMatched = what == 0 ? amount / 2 : 0;
            });
        } else if (what == 4) {
            // A withdrawn runner stays in the map with its flag set, unlike one taken out by
            // choice 13, and a later draw can clear the flag again.
            const bool removed = pick(2) == 0;
            change(m, [&](pelkMarket& market, int) {
                auto found = market.runners.find(key);
                if (found != market.runners.end())
                    found->second.removed = removed;
            });
        } else if (what == 5) {
            const std::string name = "Renamed " + std::to_string(step) + (step % 3 ? "" : "]]>");
            change(m, [&](pelkMarket& market, int) {
                auto found = market.runners.find(key);
                if (found != market.runners.end())
                    found->second.name.store(name);
            });
        } else if (what == 6) {
            const char* currency = pick(2) == 0 ? "" : "EUR";
            change(m, [&](pelkMarket& market, int) { market.set_mCurrencyCode(currency); });
        } else if (what == 7) {  // training on or off, with the simulator's offers
            // The switches are shared by all four markets, so they are set once, outside change.
            // The new simulator offers go to one runner of one listed market only.
            const bool on = !gBetSimulator;
            gBetSimulator = on;
            ViewsApp::setTrainingFlag(on);
            const int centre = 20 + pick(300);
            change(m, [&](pelkMarket& market, int) {
                auto found = market.runners.find(key);
                if (found == market.runners.end())
                    return;
                found->second.simLayPrices[eventPriceAt(centre)] = on ? 5 : 0;
                found->second.simBackPrices[eventPriceAt(centre + 1)] = on ? 6 : 0;
            });
        } else if (what == 8) {  // hedge modes
            // The offset belongs to no market, so a kept text that depends on it has to notice a
            // change although nothing in its own market moved.
            ovtrading::state().mHedgeLtpOffset = pick(4);
            const bool chosen = pick(2) == 0;
            const double price = eventPriceAt(40 + pick(200));
            change(m, [&](pelkMarket& market, int) {
                auto found = market.runners.find(key);
                if (found == market.runners.end())
                    return;
                found->second.mScrollHedgeChosen = chosen;
                found->second.set_gsmScrollHedgePrice(price);
            });
        } else if (what == 9) {  // a bet placed, matched, moved or cancelled
            const int kind = pick(4);
            // The number is used up even when nothing is placed. If 90005 only retires 90004, no
            // bet 90005 exists, so a cancel or move drawn at 90006 finds nothing to act on and
            // places a plain unmatched bet instead.
            const long long id = nextBet++;
            const double price = eventPriceAt(40 + pick(200));
            const int side = pick(2);
            change(m, [&](pelkMarket& market, int) {
                marketBets& bets = *market.bets;
                // The lock covers the whole change, and both branches must reach the unlock below;
                // an early return added in between would leave the bets locked.
                bets.lock();
                const long long last = id - 1;
                if (kind == 3 && bets.betFind(last, false) != nullptr) {
                    bets.retireBet(last);
                } else {
                    pelkBet& bet = *bets.betCreate(id);
                    bet.selectionId = key;
                    bet.betType = side;
                    bet.price = price;
                    bet.placedPrice = price;
                    bet.placedDate = kNow;
                    bet.marketId = market.marketId;
                    bet.exchangeId = 1;
                    bet.apiCalls = pelkBet::kOwnBetMark;
                    bet.unmatchedSize = kind == 1 ? 0 : 4.5;
                    bet.status = kind == 1 ? 3 : 4;
                    if (kind == 1) {
                        bet.matchedSize = 10;
                        bet.averagePriceMatched = price;
                        bet.matchedValue = 10 * price;
                        bet.matchedDate = kNow;
                        bets.matchesByTime.emplace(kNow, id);
                    }
                    // A move is a new bet plus the end of the old one, linked both ways: for
                    // 90012, movedFrom[90012] is 90011 and movedTo[90011] is 90012. The new bet
                    // takes this step's runner and side, which may differ from the old one's.
                    if (kind == 2 && bets.betFind(last, false) != nullptr) {
                        bets.retireBet(last);
                        bets.movedFrom[id] = last;
                        bets.movedTo[last] = id;
                    }
                }
                bets.unlock();
            });
        } else if (what == 10 && pick(4) == 0) {  // the newest tool goes
            change(m, [&](pelkMarket& market, int) {
                if (!market.tools.empty())
                    market.tools.pop_back();
            });
        } else if (what == 10) {  // a tool of any kind, with the same number on both
            // Reached when the choice was 10 and the draw above was not 0, so three of four such
            // draws add a tool and one takes the newest away.
            const int kind = pick(7);
            auto kept = toolOf(kind, key, step);
            auto fresh = toolOf(kind, key, step);
            fresh->mToolId = kept->mToolId;
            change(m, [&](pelkMarket& market, int set) {
                // Each set needs its own object because the tool carries its market's number; one
                // shared tool would end up with the fresh market's number in both.
                auto tool = set == 0 ? kept : fresh;
                tool->mMarketId = market.marketId;
                market.addTool(tool);
            });
        } else if (what == 11) {
            change(m, [&](pelkMarket& market, int) {
                market.betRefusals.note(key, 0, "The stake is below the <minimum> ]]>");
            });
        } else if (what == 12) {  // a bet in progress comes or goes
            const bool add = pick(3) != 0;
            const int id = nextProgress++;
            const double price = eventPriceAt(40 + pick(200));
            change(m, [&](pelkMarket& market, int set) {
                // For m 1 and set 1 this is progress[3], the twin of progress[1]. Twin lists
                // always have the same length, so both sets take the same branch below.
                auto& entries = progress[m + 2 * set];
                market.bets->lock();
                if (add || entries.empty()) {
                    auto entry = std::make_unique<pelkBetsInProgress>(false);
                    entry->inProgressId = id;
                    entry->selectionId = key;
                    entry->betType = step % 2;
                    entry->size = 12.5;
                    entry->requestedSize = 12.5;
                    entry->price = price;
                    entry->deadline = kNow + 10;
                    entry->active = true;
                    // The pointer stays good after the move into the vector, since moving a
                    // unique_ptr, or growing the vector, leaves the entry where it is. On the way
                    // out the order is reversed: first out of the bets, then destroyed.
                    market.bets->addInProgress(entry.get());
                    entries.push_back(std::move(entry));
                } else {
                    market.bets->removeInProgress(entries.back().get());
                    entries.pop_back();
                }
                market.bets->unlock();
            });
        } else if (what == 13) {  // a runner leaves the market or comes back
            std::vector<std::string>& out = gone[m];
            // With two runners out one must come back, so at least one of the three stays in the
            // market. With one out, half the draws bring it back. If the drawn key is already out
            // and none returns, the step ends without a poll, as nothing changed.
            const bool back = !out.empty() && (out.size() == 2 || pick(2) == 0);
            const std::string moved = back ? out.back() : key;
            if (back)
                out.pop_back();
            else if (std::find(out.begin(), out.end(), key) == out.end())
                out.push_back(key);
            else
                continue;
            change(m, [&](pelkMarket& market, int) {
                if (back) {
                    for (int i = 0; i < 3; ++i)
                        if (moved == kKeys[i])
                            addRunner(market, i);
                } else {
                    market.runners.erase(moved);
                }
            });
        } else if (what == 14) {
            selection = 11 * (1 + pick(3));
        } else {
            const bool inPlay = pick(2) == 0;
            // The time follows the step number, so the clock never runs backwards between freezes
            // and can pass the market time of kNow + 90.
            pelkClock::freezeAtSeconds(kNow + step);
            change(m, [&](pelkMarket& market, int) {
                market.inPlayText = inPlay ? "true" : "false";
                market.inPlaySince = inPlay ? kNow : 0;
                market.set_mMarketStatusString(inPlay ? "open" : "suspended");
            });
        }
        const char* hedges[] = {"", "H", "P"};
        poll(pick(3) != 0, hedges[pick(3)], selection, pick(3), step);
        // A failed assertion inside poll only leaves poll, so without this check the replay would
        // go on past the first difference.
        if (HasFatalFailure())
            return;
    }
    // Two replies that are equal because both are empty or refused would pass every comparison;
    // these floors prove that runners and bets were really in the texts compared.
    EXPECT_GT(withRunners, 100);
    EXPECT_GT(withBets, 50);
}

}  // namespace
