#pragma once
// The trading tools on the whole path: the exchange client logged in to a
// fresh instance of the test exchange (no application worker runs, so the
// test drives time), the real order senders, and a soccer market (runners
// 11, 12, 13) whose catalogue and book come from the exchange. step() is
// one round of the workers: the book poll (which updates the bets), one
// tools tick on the market held locked, then every sender run it started
// to the end. pelkClock is frozen and moves together with the exchange's
// clock (exchangeLead ahead of it, 0 unless a test says). Order operations are read back from the
// exchange in arrival order, one text each ("placeOrders 11 LAY 10@4.2", "cancelOrders <id>").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "trading/bet_commands.h"
#include "trading/bet_placement.h"
#include "trading/tool_commands.h"
#include "trading/store_locks.h"
#include "trading/tools_tick.h"
#include "market/bet_tools.h"
#include "trading/order_senders.h"
#include "trading/sender_runs.h"
#include "exchange/betfair_ng.h"
#include "foundation/clock.h"
#include "foundation/conversions.h"
#include "market/lock_hold.h"
#include "market/market.h"
#include "market/market_bets.h"
#include "market/tool_settings.h"
#include "tests/exchange/exchange_api_fixture.h"
#include "tests/exchange/ng_clock_mode.h"
#include "tests/net/test_exchange.h"
#include "tests/support/temp_home.h"
#include "tests/trading/trading_services.h"

// Every order operation the exchange received from the client, in arrival
// order, one text each.
inline std::string toolsE2ENumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline std::vector<std::string> toolsE2EOperations(TestExchange& exchange)
{
    const auto at = [](const std::string& name, int n) {
        return name + "[" + std::to_string(n) + "]";
    };
    const auto number = [](const std::string& text) { return toolsE2ENumber(AsDouble(text)); };
    Json held(exchange.orders(""));
    std::vector<std::string> texts;
    for (int n = 1; held.has(at("operations", n)); ++n) {
        const std::string op = at("operations", n) + "/";
        if (held(op + "op").empty() || held(op + "source") == "control")
            continue;
        std::string text = held(op + "op");
        for (int i = 1; held.has(op + at("instructions", i)); ++i) {
            const std::string in = op + at("instructions", i) + "/";
            if (held.has(in + "limitOrder"))
                text += " " + held(in + "selectionId") + " " + held(in + "side") + " "
                        + number(held(in + "limitOrder/size")) + "@"
                        + number(held(in + "limitOrder/price"));
            else if (held.has(in + "newPrice"))
                text += " " + held(in + "betId") + "->" + number(held(in + "newPrice"));
            else if (held.has(in + "betId"))
                text += " " + held(in + "betId")
                        + (held.has(in + "sizeReduction") ? "-" + number(held(in + "sizeReduction"))
                                                          : "");
        }
        texts.push_back(text);
    }
    return texts;
}

class ToolsE2E : public ::testing::Test {
protected:
    static constexpr int kMarket = 900;
    static constexpr time_t kStart = 1800000000;   // the frozen "now" of every test
    static constexpr time_t kOff = kStart + 3600;  // the market's start

    void SetUp() override
    {
        installServices();
        ASSERT_TRUE(exchange.ready()) << "test exchange not running";
        ASSERT_TRUE(exchange.writeConfig());
        now = kStart;
        pelkClock::freezeAtSeconds(now);
        exchange.clock("{\"freeze\":" + std::to_string(now + exchangeLead) + "}");
        // Bets wait unmatched until the test fills them.
        exchange.options("{\"matching\":false}");
        client = pelkBetfairNg::instance();
        ASSERT_TRUE(client->configurationError().empty()) << client->configurationError();
        ASSERT_EQ(client->login(exchange.user(), exchange.password(), "", "uk"), 0);
        ovInstallOrderSenders();
        ASSERT_NE(
            exchange
                .markets(
                    R"({"load":[{"marketId":"1.900","catalogue":{"marketName":"Match Odds",)"
                    R"("marketStartTime":")"
                    + exchangeDate(kOff)
                    + R"(",)"
                      R"("eventType":{"id":"1","name":"Soccer"},"description":{"marketType":"MATCH_ODDS"},)"
                      R"("runners":[{"selectionId":11},{"selectionId":12},{"selectionId":13}]}}]})")
                .find("1.900"),
            std::string::npos);
        market = client->marketFind("e2e", kMarket, 1, true);
        ASSERT_NE(market, nullptr);
        ASSERT_EQ(market->getMarket(), 0);
        market->unlock("e2e");
    }

    void TearDown() override
    {
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        client.reset();
        pelkBetfairNg::terminate();
        pelkClock::useRealTime();
    }

    // The entries the engine reaches above its layer: the trading tests'
    // double; a test of the application keeps the application's own.
    virtual void installServices() { trading_test::installServices(); }

    // ---- time and prices --------------------------------------------------
    // Both clocks on by `seconds`.
    void advance(int seconds)
    {
        now += seconds;
        pelkClock::freezeAtSeconds(now);
        exchange.clock("{\"freeze\":" + std::to_string(now + exchangeLead) + "}");
    }

    // The exchange's date text of `local`, a moment on the PC's clock.
    std::string exchangeDate(time_t local) const
    {
        const time_t moment = local + exchangeLead;
        std::tm parts{};
        gmtime_r(&moment, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
        return text;
    }

    // Runner members of the next book ("\"lastPriceTraded\":4.2").
    void move(int selection, const std::string& members)
    {
        const std::string reply =
            exchange.markets("{\"move\":[{\"marketId\":\"1.900\",\"book\":{\"runners\":[{"
                             "\"selectionId\":"
                             + std::to_string(selection) + "," + members + "}]}}]}");
        ASSERT_NE(reply.find("1.900"), std::string::npos) << reply;
    }
    void ltp(int selection, double price)
    {
        move(selection, "\"lastPriceTraded\":" + number(price));
    }

    // ---- the workers' round -------------------------------------------------
    // One poll, one tick, every sender run to the end; the order operations
    // the exchange received meanwhile.
    std::vector<std::string> step()
    {
        const size_t before = operations().size();
        EXPECT_EQ(market->getPrices(), 0);
        EXPECT_EQ(client->getBetStatus(market->bets.get()), 0);
        {
            pelkLockHold hold(market->marketLock, "e2e");
            ovtrading::checkTools(market);
        }
        EXPECT_TRUE(OVSenderRuns::waitIdle(std::chrono::seconds(10)));
        std::vector<std::string> all = operations();
        return {all.begin() + static_cast<long>(before), all.end()};
    }

    // Steps until three in a row send nothing (at most 30); everything sent
    // meanwhile. Three: a bet whose placement answer was lost is linked by
    // one tick (after the instructions' steps), hidden from the store by the
    // next poll while its entry stands for it, and acted on by the third.
    std::vector<std::string> settle()
    {
        std::vector<std::string> sent;
        int quiet = 0;
        for (int round = 0; round < 30; ++round) {
            const std::vector<std::string> now = step();
            if (now.empty() && ++quiet == 3)
                return sent;
            if (!now.empty())
                quiet = 0;
            sent.insert(sent.end(), now.begin(), now.end());
        }
        ADD_FAILURE() << "still sending after 30 steps";
        return sent;
    }

    // ---- what the exchange holds ------------------------------------------
    // Every order operation of the client, in arrival order.
    std::vector<std::string> operations() { return toolsE2EOperations(exchange); }

    // One book read and one tools tick that leaves its sender runs going.
    void tickOnly()
    {
        EXPECT_EQ(market->getPrices(), 0);
        EXPECT_EQ(client->getBetStatus(market->bets.get()), 0);
        pelkLockHold hold(market->marketLock, "e2e");
        ovtrading::checkTools(market);
    }

    // Whether the exchange holds `count` requests of `op` (waits up to 5 s).
    bool holding(const std::string& op, int count = 1)
    {
        const std::string wanted = "\"" + op + "\": " + std::to_string(count);
        for (int i = 0; i < 500; ++i) {
            if (exchange.faults("").find(wanted) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The cancel instructions the exchange received for `betId`.
    int cancels(const std::string& betId)
    {
        int count = 0;
        for (const std::string& op : operations())
            if (op.rfind("cancelOrders", 0) == 0 && op.find(betId) != std::string::npos)
                ++count;
        return count;
    }

    // The exchange's bet ids in placement order.
    std::vector<std::string> betIds()
    {
        Json held(exchange.orders(""));
        std::vector<std::string> ids;
        for (int n = 1; held.has(at("orders", n)); ++n)
            if (std::string id = held(at("orders", n) + "/betId"); !id.empty())
                ids.push_back(id);
        return ids;
    }

    // A member of a bet the exchange holds ("status", "sizeRemaining", ...).
    std::string order(const std::string& betId, const std::string& member)
    {
        Json held(exchange.orders(""));
        for (int n = 1; held.has(at("orders", n)); ++n)
            if (held(at("orders", n) + "/betId") == betId)
                return held(at("orders", n) + "/" + member);
        return "";
    }

    // The executable orders of the market at the exchange.
    int executable()
    {
        int count = 0;
        for (const std::string& id : betIds())
            count += order(id, "status") == "EXECUTABLE";
        return count;
    }

    // A fill of `size` of a bet the exchange holds, at its own price.
    void fill(const std::string& betId, double size)
    {
        const std::string reply =
            exchange.fill("{\"betId\":\"" + betId + "\",\"size\":" + number(size) + "}");
        ASSERT_NE(reply.find(betId), std::string::npos) << reply;
    }

    // ---- the market's instructions ----------------------------------------
    size_t instructions()
    {
        pelkLockHold hold(market->marketLock, "e2e");
        return market->tools.size();
    }

    // What the market tells the user of its bets now (the bets view shows
    // each as a refusal line), oldest first, one line each:
    // "[<runner key>] <bet id, 0 for none>: <text>\n".
    std::string told()
    {
        std::string lines;
        for (const pelkBetRefusal& line : market->betRefusals.recent(pelkClock::now()))
            lines += "[" + line.selectionId + "] " + std::to_string(line.betId) + ": " + line.text
                     + "\n";
        return lines;
    }

    // The store's price of a bet (0: not held).
    double storedPrice(const std::string& betId)
    {
        pelkLockHold hold(market->bets->betsLock, "e2e");
        const auto found = market->bets->betsById.find(std::stoll(betId));
        return found == market->bets->betsById.end() ? 0 : found->second->price;
    }

    // The store's entries of orders on their way that no bet of the store
    // stands for yet: the bets view and the ladder list each as an "L" row.
    size_t entriesOnTheirWay()
    {
        pelkLockHold hold(market->marketLock, "e2e");
        OVStoreLocks locks(*market);
        size_t count = 0;
        for (pelkBetsInProgress* entry : market->bets->inProgress)
            count += entry != nullptr && market->bets->betFind(entry) == nullptr;
        return count;
    }

    // The store's bets waiting to be matched: the bets view's unmatched list.
    size_t waitingBets()
    {
        pelkLockHold hold(market->marketLock, "e2e");
        pelkLockHold bets(market->bets->betsLock, "e2e");
        size_t count = 0;
        for (const auto& [id, bet] : market->bets->betsById)
            count += bet != nullptr && (bet->status == 4 || bet->status == 5);
        return count;
    }

    // ---- bets and tools of market 900 ------------------------------------
    // A bet on runner 11 from the bet command, sent in one step and standing
    // at the exchange as one more bet; its exchange id ("" when none came).
    std::string bet(const char* side, const char* price, const char* amount)
    {
        const std::string reply =
            ovtrading::betRunner("900", "1", "11-0", side, price, amount, "0", false);
        EXPECT_NE(reply.find("<ErrorCode>0</ErrorCode>"), std::string::npos) << reply;
        const std::vector<std::string> before = betIds();
        EXPECT_EQ(step().size(), 1u);
        const std::vector<std::string> after = betIds();
        EXPECT_EQ(after.size(), before.size() + 1);
        return after.size() > before.size() ? after.back() : "";
    }

    // A back of 10 at 4.0 matched in full, with a hand lay of `laid` at 4.0
    // matched after it (none: 0); nothing goes out once they stand. The
    // back's id.
    std::string matchedBack(int laid = 0)
    {
        const std::string back = bet("back", "4.0", "10");
        EXPECT_FALSE(back.empty());
        fill(back, 10);
        if (laid > 0)
            fill(bet("lay", "4.0", std::to_string(laid).c_str()), laid);
        EXPECT_EQ(settle(), std::vector<std::string>{});
        return back;
    }

    // A stop loss `ticks` ticks from each matched price, trailing the price
    // or hedging the runner when asked.
    static void stopLoss(const char* ticks = "2", bool trailing = false, bool hedged = false)
    {
        OVStopLoss settings;
        settings.setActive(true);
        settings.setValue(ticks);
        settings.setType("tick");
        settings.setTrailingInd(trailing);
        settings.setHedged(hedged);
        ovtrading::setStopLoss("1", "900", settings);
    }

    // An auto hedge of runner 11, due 30 s before the off; `resubmit`: its
    // hedge is replaced at the price of the moment every 10 s until matched.
    static void autoHedge(bool resubmit = false)
    {
        OVAutoHedge settings;
        settings.setActive(true);
        settings.setRunner("11-0");
        settings.setPlusOrMinus("-");
        settings.setSecond("30");
        if (resubmit) {
            settings.setResubmit(true);
            settings.setResubmitSecond("10");
        }
        ovtrading::setAutoHedge("1", "900", settings);
    }

    // The first leg of a stop entry or one cancels other: back 10 at 3.0 on
    // runner 11 once its price is below 3.0.
    template <typename Settings>
    static void backTenBelowThree(Settings& settings)
    {
        settings.setActive(true);
        settings.setRunner("11-0");
        settings.setBackOrLay("BACK");
        settings.setOperator1("lt");
        settings.setPriceCondition1("3.0");
        settings.setAmount1("10");
        settings.setPrice1("3.0");
        settings.setShowPrice1("true");
    }

    // A stop entry backing 10 at 3.0 on runner 11 once its price is below 3.0.
    static void stopEntry()
    {
        OVStopEntry settings;
        backTenBelowThree(settings);
        ovtrading::setStopEntry("1", "900", settings);
    }

    // One cancels other on runner 11: back 10 at 3.0 below 3.0, or 10 at 5.0
    // above 5.0.
    static void oneCancelsOther()
    {
        OVOCO settings;
        backTenBelowThree(settings);
        settings.setOperator2("gt");
        settings.setPriceCondition2("5.0");
        settings.setAmount2("10");
        settings.setPrice2("5.0");
        settings.setShowPrice2("true");
        ovtrading::setOco("1", "900", settings);
    }

    // A tick offset closing each fill 25 ticks away.
    static void tickOffset(bool hedged)
    {
        OVTickOffset settings;
        settings.setActive(true);
        settings.setValue("25");
        settings.setFillValue("0");
        settings.setType("tick");
        settings.setHedged(hedged);
        ovtrading::setTickOffset("1", "900", settings);
    }

    // A drip feed backing 100 on runner 11 in slices of 30.
    static void dripFeed()
    {
        OVDripFeed feed;
        feed.setActive(true);
        feed.setRunner("11-0");
        feed.setBackOrLay("back");
        feed.setAmount("30");
        feed.setTotal("100");
        feed.setSecond("0");
        ovtrading::betRunnerDripFeed("900", "1", feed);
    }

    // A chaser of every runner: 2 ticks every 10 s, 3 moves at most.
    static void chaser()
    {
        OVChaser settings;
        settings.setActive(true);
        settings.setRunner("all");
        settings.setTicks("2");
        settings.setMax("3");
        settings.setSecond("10");
        ovtrading::setChaser("1", "900", settings);
    }

    static std::string number(double value) { return toolsE2ENumber(value); }

    static std::string at(const std::string& name, int n)
    {
        return name + "[" + std::to_string(n) + "]";
    }

    TempHome home;
    TestExchange exchange;
    VirtualNgClock virtualClock;
    std::shared_ptr<pelkBetfairNg> client;
    pelkMarket* market = nullptr;
    time_t now = kStart;
    // The exchange's clock ahead of the PC's (negative: behind); a derived
    // fixture sets it before SetUp. The market starts at kOff on the PC's
    // clock whatever the lead.
    time_t exchangeLead = 0;
};
