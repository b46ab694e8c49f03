// The three polled views of one market, replayed: about a hundred grid,
// ladder and event polls, full and delta, with book, bet, tool, refusal,
// training, wallet, hedge offset, slot and clock changes between them. The
// views share the market's change marks and sent copies, so the order of
// the polls is part of what is pinned. Every reply is compared with a
// golden file: tests/views/golden/poll_replies_6r.txt holds the replies of
// a six-runner market in full; poll_replies_40r.txt the length and hash of
// each reply of a forty-runner market (its full text is printed on a
// mismatch).
//
// The replies depend on process-wide numbers (in-progress and tool
// numbers): each test runs in a process of its own, as CTest runs them.
// To write the files again after a deliberate reply change:
//   OV_GOLDEN_WRITE=1 ctest --test-dir build/asan -R PollRepliesGolden
// which writes both files and fails, so that it never passes silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "market/bet_tools.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/market_services.h"
#include "tests/views/views_fixture.h"
#include "tests/views/views_services.h"
#include "trading/trading_state.h"
#include "views/market_views.h"
#include "views/ovr_reply.h"

#ifndef OV_GOLDEN_DIR
#error "OV_GOLDEN_DIR names tests/views/golden (tests/views/tests.cmake)"
#endif

// Befriended by the exchange client: its balances as a funds read left them.
struct pelkBetfairNgFundsAccess {
    static void set(pelkBetfairNg& client, double first, double second)
    {
        std::lock_guard guard(client.mFundsLock);
        client.mFunds[0].availableToBetBalance = first;
        client.mFunds[1].availableToBetBalance = second;
    }
};

namespace {

constexpr int kMarket = 7401;
constexpr const char* kTab = "tab-1";

std::string runnerKey(int r) { return std::to_string(1001 + r) + "-0"; }
double priceAt(int index) { return *ladderPrices::shared().getOdds(index); }
void noPause(int) {}

uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

struct Reply {
    std::string label;
    std::string text;
};

class PollRepliesGolden : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ovviews::ladderSleep = &noPause;
        ViewsApp::setTrainingFlag(false);
        gBetSimulator = false;
        ovtrading::state().mHedgeLtpOffset = 1;
        setWallet(1234.56);
        std::string window = "w1";
        ViewsApp::setActiveWindow(window);
        for (std::string& top : tops)
            top = "1000";
    }
    void TearDown() override
    {
        ovviews::ladderSleep = nullptr;
        if (client) {
            if (pelkMarket* market = client->marketFind("golden", kMarket, 1, false)) {
                market->cancelTools();
                if (progress)
                    market->bets->removeInProgress(progress.get());
                market->unlock();
            }
        }
        ViewsApp::setTrainingFlag(false);
        gBetSimulator = false;
        ovtrading::state().mHedgeLtpOffset = 1;
        ViewsTest::TearDown();
    }

    void setWallet(double balance) { pelkBetfairNgFundsAccess::set(*client, balance, 0); }

    // Runs `change` on the market under its lock.
    void with(const std::function<void(pelkMarket&)>& change)
    {
        pelkMarket* market = client->marketFind("golden", kMarket, 1, false);
        ASSERT_NE(market, nullptr);
        change(*market);
        market->unlock();
    }
    // Runs `change` on the market's bet store under the market and bets locks.
    void withBets(const std::function<void(pelkMarket&, marketBets&)>& change)
    {
        with([&](pelkMarket& market) {
            market.bets->lock();
            change(market, *market.bets);
            market.bets->unlock();
        });
    }

    // A market as the catalogue load leaves it: racing, `runners` runners
    // with cloth numbers, draws and jockeys, not yet described to the
    // event screen.
    void createMarket()
    {
        pelkMarket* market = follow(kMarket);
        ASSERT_NE(market, nullptr);
        market->set_mName("2m Hcap <Golden>");
        market->set_mCurrencyCode("");
        market->set_mMarketStatusString("open");
        market->set_mMarketTime(kNow + 125);
        market->inPlayText = "false";
        market->numberOfWinners = 1;
        market->eventTypeId = 7;
        market->catalogueLoaded = true;
        for (int r = 0; r < mRunners; ++r) {
            const std::string key = runnerKey(r);
            market->catalogueOrder[r] = key;
            market->displayOrder[r] = key;
            pelkRunners& runner = market->runners[key];
            runner.selectionId.store(key);
            runner.name.store("Horse " + std::to_string(r + 1) + (r == 2 ? " ]]> & <b>" : ""));
            runner.saddleCloth.store(r + 1);
            runner.stallDraw.store((r * 5) % 11);
            runner.jockeyName.store(r % 2 == 0 ? "J. Rider" : "");
        }
        market->eventCatalogueToLoad = false;
        market->eventShown = false;
        market->unlock();
    }

    // The ladder index of runner r's last traded price in book `sequence`:
    // every third runner moves.
    static int ltpIndex(int r, int sequence)
    {
        const int base = 110 + (r * 7) % 60;
        return r % 3 == 0 ? base + (sequence * 3 + r) % 5 - 2 : base;
    }

    // A book as the book copy leaves it: offers on both sides of the last
    // traded price (runner 0 with a deep ladder, a price between ticks, one
    // below 1.01 and one above 1000), traded volume growing, five sizes near
    // the top moving with the sequence. Removed runners keep no book.
    void book(int sequence, bool fresh)
    {
        with([&](pelkMarket& market) {
            market.totalMatched = 50000 + sequence * 137.5;
            double backTotal = 0;
            double layTotal = 0;
            for (int r = 0; r < mRunners; ++r) {
                pelkRunners& runner = market.runners[runnerKey(r)];
                runner.clearBook();
                if (runner.removed) {
                    runner.set_mLastPriceMatched(0);
                    runner.bestBackPrice = 0;
                    runner.bestLayPrice = 0;
                    continue;
                }
                const int ltp = ltpIndex(r, sequence);
                const int levels = r == 0 ? 60 : 12;
                const auto size = [&](int i) {
                    const bool moves = i >= ltp - 3 && i < ltp + 2 && (r + sequence) % 2 == 0;
                    return 2.0 + (i * 37 + r * 11) % 900 + (moves ? sequence % 7 + 0.5 : 0);
                };
                for (int i = ltp; i < std::min(kLadderSteps, ltp + levels); ++i) {
                    runner.backPrices[priceAt(i)] = size(i);
                    runner.backPriceList.push_back(priceAt(i));
                }
                for (int i = ltp - 1; i >= std::max(0, ltp - levels); --i) {
                    runner.layPrices[priceAt(i)] = size(i) + 1;
                    runner.layPriceList.push_back(priceAt(i));
                }
                if (r == 0) {
                    runner.backPrices[priceAt(ltp + 4) + 0.003] = 7;  // between ticks
                    runner.backPrices[1.005] = 3;
                    runner.layPrices[1100] = 4;
                }
                for (size_t k = 0; k < 10 && k < runner.backPriceList.size(); ++k)
                    runner.backAmountTop10 += runner.backPrices[runner.backPriceList[k]];
                for (size_t k = 0; k < 10 && k < runner.layPriceList.size(); ++k)
                    runner.layAmountTop10 += runner.layPrices[runner.layPriceList[k]];
                runner.bestBackPrice = priceAt(ltp);
                runner.bestLayPrice = priceAt(ltp - 1);
                backTotal += 100 / runner.bestBackPrice;
                layTotal += 100 / runner.bestLayPrice;

                const int traded = ltp + sequence % 2;
                runner.set_mLastPriceMatched(priceAt(traded));
                if (runner.tradedVolume.empty())
                    for (int i = ltp - 4; i <= ltp + 4; ++i)
                        runner.tradedVolume[priceAt(i)] = 100.0 * (1 + (i + r) % 9);
                runner.tradedVolume[priceAt(traded)] += 250.0 * (1 + sequence % 3);
                double total = 0;
                runner.maxTradedVolume = 0;
                for (const auto& [price, amount] : runner.tradedVolume) {
                    total += amount;
                    runner.maxTradedVolume = std::max(runner.maxTradedVolume, amount);
                }
                runner.set_mTotalAmountMatched(total);
            }
            market.backOverround = backTotal;
            market.layOverround = layTotal;
            market.freshPrices = fresh;
        });
    }

    void clockPlus(time_t seconds)
    {
        mNow += seconds;
        pelkClock::freezeAtSeconds(mNow);
    }

    pelkBet& bet(marketBets& bets, long long id, int runner, int side, double price)
    {
        pelkBet& made = *bets.betCreate(id);
        made.selectionId = runnerKey(runner);
        made.betType = side;
        made.price = price;
        made.placedPrice = price;
        made.placedDate = mNow;
        made.marketId = kMarket;
        made.exchangeId = 1;
        made.apiCalls = pelkBet::kOwnBetMark;
        return made;
    }
    static void match(marketBets& bets, pelkBet& bet, double size, double price, time_t at)
    {
        bet.matchedSize = size;
        bet.averagePriceMatched = price;
        bet.matchedValue = size * price;
        bet.matchedDate = at;
        bet.status = bet.unmatchedSize > 0 ? 5 : 3;
        bets.matchesByTime.emplace(at, bet.betId);
    }

    std::shared_ptr<pelkBetTools> tool(int runner)
    {
        auto made = std::make_shared<pelkBetTools>();
        made->mSelectionId = runnerKey(runner);
        made->mMarketId = kMarket;
        made->mExchangeId = 1;
        return made;
    }

    void slot(bool add, int slot, int runner)
    {
        std::string number = std::to_string(kMarket);
        std::string exchange = "1";
        std::string key = runnerKey(runner);
        const std::string reply = add ? ovviews::addLadder(number, exchange, key, slot)
                                      : ovviews::dropLadder(number, exchange, key, slot);
        EXPECT_EQ(reply, OVRsuccess) << (add ? "addLadder " : "dropLadder ") << slot;
    }

    // The polls, as the front end sends them.
    void grid(bool delta)
    {
        keep("grid", delta, "", ovviews::getMarketPrices(mNumber, "1", delta, kTab));
    }
    void ladders(bool delta, const std::string& hedge)
    {
        std::string uniqueId = kTab;
        keep("ladders", delta, hedge,
             ovviews::getLadderPrices(kMarket, 1, 20, hedge, tops, delta, uniqueId));
    }
    void event(bool delta, const std::string& hedge, const std::string& tab = kTab)
    {
        keep("event", delta,
             hedge + " sel " + std::to_string(1001 + mEventRunner) + " top "
                 + std::to_string(mEventTop) + " " + tab,
             ovviews::getEventMarketData(delta, 20, hedge, mEventTop, kMarket, 1,
                                         1001 + mEventRunner, 0, mNumber, 0, tab));
    }
    void keep(const std::string& view, bool delta, const std::string& detail,
              const std::string& text)
    {
        std::string label = std::to_string(replies.size() + 1) + " " + view
                            + (delta ? " delta" : " full") + (detail.empty() ? "" : " " + detail);
        replies.push_back({label, text});
    }

    // The whole sequence. Every change is followed by polls of all three
    // views in a changing order.
    void replay()
    {
        createMarket();
        book(0, true);
        for (int s = 0; s < 6; ++s)
            slot(true, s, s);

        // Described, then live, then each view in full and in delta.
        event(false, "H");
        event(false, "H");
        grid(false);
        ladders(false, "H");
        event(true, "H");
        grid(true);
        ladders(true, "H");

        book(1, true);
        ladders(true, "H");
        grid(true);
        event(true, "H");
        grid(true);  // the third delta goes in full

        // A matched back and an unmatched lay on the first runner, a back on the
        // second.
        withBets([&](pelkMarket&, marketBets& bets) {
            pelkBet& back = bet(bets, 9001, 0, 0, priceAt(ltpIndex(0, 1) + 1));
            match(bets, back, 10, back.price, mNow);
            pelkBet& lay = bet(bets, 9002, 0, 1, priceAt(ltpIndex(0, 1) - 3));
            lay.unmatchedSize = 4;
            lay.status = 4;
            pelkBet& other = bet(bets, 9003, 1, 0, priceAt(ltpIndex(1, 1) + 2));
            other.unmatchedSize = 6.5;
            other.status = 4;
            other.locked = 1;
        });
        event(true, "H");
        ladders(true, "H");
        grid(true);
        ladders(false, "P");
        event(false, "P");

        clockPlus(1);
        book(2, false);
        grid(true);
        ladders(true, "P");
        event(true, "P");

        // A stop loss guarding the first runner's back.
        with([&](pelkMarket& market) {
            stop = tool(0);
            stop->mStopLoss = true;
            stop->mStopLossArmed = true;
            stop->mStopLossSide = 1;
            stop->mStopLossPrice = priceAt(ltpIndex(0, 2) + 3);
            stop->mStopLossStake = 10;
            stop->mBetId = 9001;
            market.addTool(stop);
        });
        ladders(true, "P");
        event(true, "H");
        grid(false);

        // A timed lay on the second runner, 30 seconds ahead.
        with([&](pelkMarket& market) {
            auto timed = tool(1);
            timed->mTimedBet = true;
            timed->mSide = 1;
            timed->mStake = 5;
            timed->mPrice = priceAt(ltpIndex(1, 2) - 2);
            timed->mTimerSeconds = 30;
            timed->mTimerTime = mNow + 30;
            market.addTool(timed);
        });
        clockPlus(1);
        event(true, "H");
        ladders(true, "");
        grid(true);

        with([&](pelkMarket& market) {
            market.betRefusals.note(runnerKey(0), 0, "The stake is below the <minimum>");
        });
        ladders(true, "");
        event(true, "");
        grid(true);

        // A back in progress on the first runner.
        withBets([&](pelkMarket&, marketBets& bets) {
            progress = std::make_unique<pelkBetsInProgress>(false);
            progress->selectionId = runnerKey(0);
            progress->betType = 0;
            progress->size = 12.5;
            progress->requestedSize = 12.5;
            progress->price = priceAt(ltpIndex(0, 2) + 2);
            progress->deadline = mNow + 10;
            progress->active = true;
            bets.addInProgress(progress.get());
        });
        grid(true);
        ladders(true, "H");
        event(true, "H");

        // New prices; the lay moved to a new price (a new bet replaces it).
        book(3, true);
        withBets([&](pelkMarket&, marketBets& bets) {
            bets.retireBet(9002);
            pelkBet& moved = bet(bets, 9004, 0, 1, priceAt(ltpIndex(0, 3) - 2));
            moved.unmatchedSize = 4;
            moved.status = 4;
            bets.movedFrom[9004] = 9002;
            bets.movedTo[9002] = 9004;
        });
        ladders(true, "H");
        event(true, "H");
        grid(true);
        ladders(true, "H");

        setWallet(987.65);
        ViewsApp::setWallet(250.5);
        event(true, "H");
        event(false, "H", "tab-2");  // the grid is open on another tab
        ladders(true, "H");
        grid(true);

        // Training on: the simulator's own offers stand in the book.
        ViewsApp::setTrainingFlag(true);
        gBetSimulator = true;
        with([&](pelkMarket& market) {
            pelkRunners& second = market.runners[runnerKey(1)];
            second.simLayPrices[ltpIndex(1, 4)] = 6;
            second.simBackPrices[ltpIndex(1, 4) - 1] = 5;
        });
        book(4, true);
        grid(true);
        event(true, "H");
        ladders(true, "H");
        event(false, "H");
        ladders(false, "H");
        grid(false);

        ViewsApp::setTrainingFlag(false);
        gBetSimulator = false;
        with([&](pelkMarket& market) {
            market.runners[runnerKey(1)].simLayPrices.clear();
            market.runners[runnerKey(1)].simBackPrices.clear();
        });
        clockPlus(1);
        ladders(true, "H");
        grid(true);
        event(true, "H");

        ovtrading::state().mHedgeLtpOffset = 3;
        grid(true);
        grid(true);
        event(true, "H");

        // Slot 3 emptied, slot 4 shows a second window.
        slot(false, 2, 2);
        tops[3] = "200";
        ladders(true, "H");
        ladders(true, "H");
        event(true, "H");

        // The last runner on slot 3; the event screen follows the second runner.
        slot(true, 2, mRunners - 1);
        mEventRunner = 1;
        ladders(true, "P");
        event(true, "P");
        grid(true);

        // The second runner's back cancelled; a partly matched lay on it.
        book(5, true);
        withBets([&](pelkMarket&, marketBets& bets) {
            bets.retireBet(9003);
            pelkBet& part = bet(bets, 9005, 1, 1, priceAt(ltpIndex(1, 5) - 1));
            part.unmatchedSize = 2;
            match(bets, part, 3, part.price, mNow);
        });
        event(true, "P");
        ladders(true, "P");
        grid(true);

        // A runner taken out of the race.
        with([&](pelkMarket& market) { market.runners[runnerKey(mRunners - 2)].removed = true; });
        book(6, false);
        grid(true);
        ladders(true, "P");
        event(true, "P");
        grid(false);
        event(false, "P");

        // The stop now hedges; the entry in progress ends.
        with([&](pelkMarket& market) {
            stop->mStopLossHedge = true;
            market.bets->removeInProgress(progress.get());
        });
        progress.reset();
        tops[3] = "1000";
        ladders(true, "H");
        event(true, "H");
        grid(true);

        // The first runner's ladders at their foot, where the row of 1.01
        // also shows the offers below it and above 1000.
        tops[0] = "335";
        mEventTop = 335;
        mEventRunner = 0;
        ladders(true, "H");
        event(true, "H");
        book(7, false);
        ladders(true, "H");
        event(true, "H");
        ladders(false, "H");
        event(false, "H");
        tops[0] = "1000";
        mEventTop = 1000;
        mEventRunner = 1;

        // A minute on: the refusal is no longer shown.
        clockPlus(61);
        book(7, true);
        event(true, "H");
        ladders(true, "H");
        grid(true);

        // In play.
        with([&](pelkMarket& market) {
            market.inPlayText = "true";
            market.inPlaySince = mNow - 2;
        });
        book(8, true);
        grid(true);
        event(true, "H");
        ladders(true, "H");
        ladders(false, "");
        event(false, "");
        grid(false);

        // Nothing changed.
        ladders(true, "H");
        event(true, "H");
        grid(true);

        // Books and seconds going by, the views in turn.
        for (int round = 0; round < 4; ++round) {
            book(9 + round, round % 2 == 0);
            clockPlus(1);
            const std::function<void()> polls[] = {[&] { grid(true); }, [&] { ladders(true, "H"); },
                                                   [&] { event(true, "H"); }};
            for (int k = 0; k < 3; ++k)
                polls[(round + k) % 3]();
        }
    }

    // Runs the replay with `runners` runners and compares with `file`.
    void check(int runners, const std::string& file, bool fullText)
    {
        mRunners = runners;
        mNumber = std::to_string(kMarket);
        replay();
        ASSERT_FALSE(HasFatalFailure());
        std::string produced;
        for (const Reply& reply : replies)
            produced += fullText ? "=== " + reply.label + "\n" + reply.text + "\n" : line(reply);

        const std::string path = std::string(OV_GOLDEN_DIR) + "/" + file;
        if (const char* write = std::getenv("OV_GOLDEN_WRITE"); write && *write == '1') {
            std::ofstream out(path, std::ios::binary);
            out << produced;
            ASSERT_TRUE(out.good()) << path;
            FAIL() << "wrote " << path << " (" << replies.size()
                   << " replies): OV_GOLDEN_WRITE fails on purpose";
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << "no golden file " << path;
        std::stringstream golden;
        golden << in.rdbuf();
        compare(golden.str(), fullText);
    }

    static std::string line(const Reply& reply)
    {
        char hash[32];
        std::snprintf(hash, sizeof hash, "%016" PRIx64, fnv1a(reply.text));
        return reply.label + " " + std::to_string(reply.text.size()) + " " + hash + "\n";
    }

    // Reply by reply: the first difference in full, the labels of the rest.
    void compare(const std::string& golden, bool fullText)
    {
        std::vector<std::string> expected;
        if (fullText) {
            const std::string mark = "=== ";
            for (size_t at = golden.find(mark); at != std::string::npos;) {
                const size_t next = golden.find("\n" + mark, at);
                const size_t end = next == std::string::npos ? golden.size() : next + 1;
                expected.push_back(golden.substr(at, end - at));
                at = next == std::string::npos ? next : next + 1;
            }
        } else {
            std::istringstream lines(golden);
            for (std::string text; std::getline(lines, text);)
                expected.push_back(text + "\n");
        }
        EXPECT_EQ(expected.size(), replies.size()) << "replies in the golden file";
        std::vector<std::string> differing;
        for (size_t i = 0; i < replies.size(); ++i) {
            const Reply& reply = replies[i];
            const std::string got =
                fullText ? "=== " + reply.label + "\n" + reply.text + "\n" : line(reply);
            if (i < expected.size() && got == expected[i])
                continue;
            if (differing.empty())
                ADD_FAILURE() << "reply " << reply.label << " differs\nexpected:\n"
                              << (i < expected.size() ? expected[i] : "(none)") << "\ngot:\n"
                              << got << (fullText ? "" : reply.text + "\n");
            differing.push_back(reply.label);
        }
        if (!differing.empty()) {
            std::string list;
            for (const std::string& label : differing)
                list += "  " + label + "\n";
            ADD_FAILURE() << differing.size() << " replies differ:\n" << list;
        }
    }

    std::string tops[6];
    std::vector<Reply> replies;
    std::shared_ptr<pelkBetTools> stop;
    std::unique_ptr<pelkBetsInProgress> progress;
    int mRunners = 0;
    int mEventRunner = 0;
    int mEventTop = 1000;
    std::string mNumber;
    time_t mNow = kNow;
};

TEST_F(PollRepliesGolden, SixRunnersFullText) { check(6, "poll_replies_6r.txt", true); }

TEST_F(PollRepliesGolden, FortyRunnersHashes) { check(40, "poll_replies_40r.txt", false); }

}  // namespace
