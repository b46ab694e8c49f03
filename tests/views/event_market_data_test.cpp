// The event poll: the describe-once flow as whole replies, then the rules
// of the live figures, the status block, the second market and escaping.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <string>

#include "exchange/betfair_ng.h"
#include "exchange/closed_markets.h"
#include "exchange/market_throttle.h"
#include "exchange/throttle.h"
#include "foundation/escaping.h"
#include "foundation/money.h"
#include "market/ladder_prices.h"
#include "market/market.h"
#include "market/market_services.h"
#include "tests/views/views_services.h"
#include "views/market_views.h"
#include "tests/views/event_market_data_fixture.h"

namespace {

using EventMarketData = EventPollTest;

std::string oddsText(int index)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *ladderPrices::shared().getOdds(index));
    return text;
}

// A row of a full reply with nothing of the user's on it.
std::string fullRow(int index, const std::string& layMoney = " ",
                    const std::string& backMoney = " ", bool ltpChanged = false)
{
    return "<row><rowIndex>" + std::to_string(index) + "</rowIndex><odds>" + oddsText(index)
           + "</odds>" + (ltpChanged ? "<graphLtp>1</graphLtp>" : "")
           + "<layProfitOrLoss> </layProfitOrLoss><backProfitOrLoss> </backProfitOrLoss>"
             "<layStopLoss>0.00</layStopLoss><layMoney>"
           + layMoney + "</layMoney><backStopLoss>0.00</backStopLoss><backMoney>" + backMoney
           + "</backMoney><totalGraph>0</totalGraph></row>";
}

const std::string kLadderBets =
    "<betsUnmatched></betsUnmatched><betsMatched></betsMatched>"
    "<totalUnmatchedBack> </totalUnmatchedBack><totalUnmatchedLay> </totalUnmatchedLay>";

std::string slot(int k, const std::string& price, const std::string& money)
{
    return "<gsmPrice><gsmRunnerPriceIndex>" + std::to_string(k) + "</gsmRunnerPriceIndex>"
           + "<gsmRunnerPrice>" + price + "</gsmRunnerPrice><gsmRunnerMoney>" + money
           + "</gsmRunnerMoney></gsmPrice>";
}

const std::string kNoHedges =
    "<gsmRunnerHedgePrice> </gsmRunnerHedgePrice><gsmRunnerHedge> </gsmRunnerHedge>"
    "<gsmRunnerHedgeColor></gsmRunnerHedgeColor><gsmScrollHedgePrice> </gsmScrollHedgePrice>"
    "<gsmScrollHedge> </gsmScrollHedge><gsmScrollHedgeColor></gsmScrollHedgeColor>";

// Listed before it is cached: created and queued; loaded: described once;
// described: its live element with the ladder market's parts; then a delta
// after one price move. Every reply byte for byte.
TEST_F(EventMarketData, DescribeOnceFlow)
{
    const std::string empty = std::string(kHead) + "</OVR>";
    EXPECT_EQ(poll(false), empty);
    with(kMarket, [](pelkMarket& market) {
        EXPECT_TRUE(market.eventCatalogueToLoad);
        EXPECT_EQ(market.lastSportsPoll, 0);
    });
    EXPECT_EQ(poll(false), empty) << "still loading";

    // The background markets worker's load.
    with(kMarket, [](pelkMarket& market) {
        fillCatalogue(market);
        pelkRunners& alpha = market.runners["11-0"];
        alpha.backPrices = {{2.0, 100}, {2.02, 50}};
        alpha.layPrices = {{2.04, 30}};
        alpha.bestBackPrice = 2.02;
        alpha.bestLayPrice = 2.04;
        alpha.backAmountTop10 = 150;
        alpha.layAmountTop10 = 30;
        alpha.set_mLastPriceMatched(2.02);
        alpha.set_mTotalAmountMatched(1000);
    });
    EXPECT_EQ(poll(true),
              std::string(kHead)
                  + "<gsmEventInfo><gsmMarket><gsmMarketId>501</gsmMarketId><gsmExchangeId>1"
                    "</gsmExchangeId><gsmMarketName><![CDATA[Race 1]]></gsmMarketName>"
                    "<gsmMarketState>open</gsmMarketState><gsmMarketOpenOnAnotherTab>false"
                    "</gsmMarketOpenOnAnotherTab><gsmSelectionCount>2</gsmSelectionCount>"
                    "<gsmRunner><gsmRunnerId>501_0_11</gsmRunnerId><gsmRunnerName><![CDATA[Alpha]]>"
                    "</gsmRunnerName><gsmRunnerNumber>3</gsmRunnerNumber></gsmRunner>"
                    "<gsmRunner><gsmRunnerId>501_0_22</gsmRunnerId><gsmRunnerName><![CDATA[Beta]]>"
                    "</gsmRunnerName><gsmRunnerNumber>0</gsmRunnerNumber></gsmRunner></gsmMarket>"
                    "</gsmEventInfo></OVR>");
    with(kMarket, [](pelkMarket& market) { EXPECT_EQ(market.lastSportsPoll, kNow); });

    // 2.02 is index 249, 2.00 is 250, 2.04 is 248: the window runs from
    // 249 - 10 + 2 = 241 to 261.
    std::string rows;
    for (int i = 241; i <= 261; ++i) {
        if (i == 248)
            rows += fullRow(i, " ", "<![CDATA[30]]>");
        else if (i == 249)
            rows += fullRow(i, "<![CDATA[50]]>", " ", true);
        else if (i == 250)
            rows += fullRow(i, "<![CDATA[100]]>");
        else
            rows += fullRow(i);
    }
    const std::string status =
        "<ukWallet> </ukWallet><currencyCode>" + client->currencyCode()
        + "</currencyCode><loginStatus>login</loginStatus><operatingMode>trading</operatingMode>"
          "<trainingWallet><![CDATA[100.00]]></trainingWallet><marketState>open</marketState>"
          "<rpm>0</rpm><api>0</api><apiLights>green</apiLights><uniqueId></uniqueId>"
          "<marketStarted>false</marketStarted><countDownInd>true</countDownInd><hour>0</hour>"
          "<minute>1</minute><seconds>30</seconds>";
    const std::string full =
        std::string(kHead)
        + "<gsmEventData><gsmMarket><gsmMarketId>501</gsmMarketId><gsmExchangeId>1</gsmExchangeId>"
          "<gsmMarketState>open</gsmMarketState><gsmMarketOpenOnAnotherTab>false"
          "</gsmMarketOpenOnAnotherTab><gsmMarketInPlay>goinginplay</gsmMarketInPlay>"
          "<gsmRunner><gsmRunnerId>501_0_11</gsmRunnerId>"
        + kLadderBets
        + "<gsmRunnerPL> </gsmRunnerPL><gsmRunnerPLColor>green</gsmRunnerPLColor>"
          "<gsmRunnerTV><![CDATA[1,000.00]]></gsmRunnerTV><gsmRunnerLtp>2.02</gsmRunnerLtp>"
          "<gsmRunnerLtpColor></gsmRunnerLtpColor>"
          "<gsmRunnerBackPercent><![CDATA[16%]]></gsmRunnerBackPercent>"
          "<gsmRunnerLayPercent><![CDATA[84%]]></gsmRunnerLayPercent>"
          "<gsmRunnerName><![CDATA[Alpha]]></gsmRunnerName>"
        + kNoHedges + "<gsmPriceCount>6</gsmPriceCount>" + slot(1, " ", " ")
        + slot(2, "2.00", "100.00") + slot(3, "2.02", "50.00") + slot(4, "2.04", "30.00")
        + slot(5, " ", " ") + slot(6, " ", " ")
        + "</gsmRunner><gsmRunner><gsmRunnerId>501_0_22</gsmRunnerId>" + kLadderBets
        + "<gsmRunnerPL> </gsmRunnerPL><gsmRunnerPLColor>green</gsmRunnerPLColor>"
          "<gsmRunnerTV> </gsmRunnerTV><gsmRunnerLtp> </gsmRunnerLtp>"
          "<gsmRunnerLtpColor></gsmRunnerLtpColor>"
          "<gsmRunnerBackPercent><![CDATA[ ]]></gsmRunnerBackPercent>"
          "<gsmRunnerLayPercent><![CDATA[ ]]></gsmRunnerLayPercent>"
          "<gsmRunnerName><![CDATA[Beta]]></gsmRunnerName>"
        + kNoHedges + "<gsmPriceCount>6</gsmPriceCount>" + slot(1, " ", " ") + slot(2, " ", " ")
        + slot(3, " ", " ") + slot(4, " ", " ") + slot(5, " ", " ") + slot(6, " ", " ")
        + "</gsmRunner></gsmMarket><gsmLadder><topRowIndex>241</topRowIndex>" + kLadderBets
        + "<runnerName><![CDATA[Alpha]]></runnerName><jockeyName><![CDATA[]]></jockeyName>"
          "<horseForm><![CDATA[]]></horseForm><silk>graphics/sportsicons/1.png</silk>"
          "<ltp>2.02</ltp><winPercent>49%</winPercent><backPercent>16%</backPercent>"
          "<layPercent>84%</layPercent><hedgedBetValue> </hedgedBetValue>"
          "<hedgedProfitLoss> </hedgedProfitLoss><hedgeAmountBackOrLay>back"
          "</hedgeAmountBackOrLay><profitOrLoss> </profitOrLoss>"
          "<totalMatched><![CDATA[1,000.00]]></totalMatched><netButton>0</netButton>"
          "<netBlueOrPink>blue</netBlueOrPink><rows>"
        + rows + "</rows>" + kLadderBets + "</gsmLadder></gsmEventData>" + status
        + "<unmatched></unmatched><matched></matched></OVR>";
    EXPECT_EQ(poll(false), full);

    // One price moves: 50 to 75 at 2.02. Alpha's last traded price goes
    // again (the ladder runner keeps its mark), Beta sends nothing, the
    // ladder only the row that changed, the bets pair not at all.
    withRunner("11-0", [](pelkRunners& alpha) { alpha.backPrices[2.02] = 75; });
    EXPECT_EQ(poll(true),
              std::string(kHead)
                  + "<gsmEventData><gsmMarket><gsmMarketId>501</gsmMarketId><gsmExchangeId>1"
                    "</gsmExchangeId><gsmMarketInPlay>goinginplay</gsmMarketInPlay><gsmRunner>"
                    "<gsmRunnerId>501_0_11</gsmRunnerId><gsmRunnerLtp>2.02</gsmRunnerLtp>"
                    "<gsmPriceCount>1</gsmPriceCount><gsmPrice><gsmRunnerPriceIndex>3"
                    "</gsmRunnerPriceIndex><gsmRunnerMoney>75.00</gsmRunnerMoney></gsmPrice>"
                    "</gsmRunner></gsmMarket><gsmLadder><topRowIndex>241</topRowIndex><rows>"
                    "<row><rowIndex>249</rowIndex><odds>2.02</odds><layMoney><![CDATA[75]]>"
                    "</layMoney></row></rows></gsmLadder></gsmEventData>"
                  + status + "</OVR>");
    EXPECT_TRUE(parses(full));
}

// Entries that are no market number, and a closed market on the closed
// list, add nothing to the reply or the cache.
TEST_F(EventMarketData, ListEntriesThatServeNothing)
{
    const unsigned int before = client->marketCount();
    Poll p;
    p.list = "abc,,xyz,0,-7";
    EXPECT_EQ(poll(p), std::string(kHead) + "</OVR>");
    EXPECT_EQ(client->marketCount(), before);

    pelkMarket* market = follow(777);
    ASSERT_NE(market, nullptr);
    market->statusCode = pelkMarket::kStatusClosed;
    std::shared_ptr<pelkMarket> closed = client->marketRemove(market);
    ASSERT_TRUE(closed);
    client->closedMarketList().marketAppend(closed);
    market->unlock();
    p.list = "777";
    EXPECT_EQ(poll(p), std::string(kHead) + "</OVR>");
    EXPECT_EQ(client->marketFind("test", 777, 1, false), nullptr) << "created again";
}

// Open on another tab: the grid of the market was polled by window A less
// than 5 seconds ago; window B's event poll says so, A's own does not.
TEST_F(EventMarketData, OpenOnAnotherTab)
{
    addMarket(kMarket, false);
    ovviews::getMarketPrices("501", "1", false, "A");
    Poll p;
    p.delta = false;
    p.uniqueId = "B";
    EXPECT_EQ(element(poll(p), "gsmMarketOpenOnAnotherTab"), "true") << "description";
    EXPECT_EQ(element(poll(p), "gsmMarketOpenOnAnotherTab"), "true") << "live element";
    p.uniqueId = "A";
    EXPECT_EQ(element(poll(p), "gsmMarketOpenOnAnotherTab"), "false");
    p.uniqueId = "B";
    with(kMarket, [](pelkMarket& market) { market.lastBrowserPoll = kNow - 5; });
    EXPECT_EQ(element(poll(p), "gsmMarketOpenOnAnotherTab"), "false") << "5 seconds ago";
}

// Last traded price colours, traded volume, weight of money: Beta is not
// the ladder runner, so its marks are this view's alone.
TEST_F(EventMarketData, RunnerFigures)
{
    addMarket(kMarket);
    const auto beta = [&](const std::function<void(pelkRunners&)>& change) {
        withRunner("22-0", change);
        return runnerElement(poll(true), "501_0_22");
    };
    EXPECT_EQ(
        element(beta([](pelkRunners& r) { r.set_mLastPriceMatched(2.5); }), "gsmRunnerLtpColor"),
        "(none)")
        << "the first price has no colour";
    EXPECT_EQ(
        element(beta([](pelkRunners& r) { r.set_mLastPriceMatched(2.52); }), "gsmRunnerLtpColor"),
        "green");
    EXPECT_EQ(
        element(beta([](pelkRunners& r) { r.set_mLastPriceMatched(2.5); }), "gsmRunnerLtpColor"),
        "red");
    EXPECT_EQ(
        element(beta([](pelkRunners& r) { r.set_mTotalAmountMatched(50); }), "gsmRunnerLtpColor"),
        "yellow");

    struct Volume {
        double amount;
        const char* text;
    };
    for (const Volume& v :
         {Volume{1234567.89, "<![CDATA[1,234,567]]>"}, Volume{12345.5, "<![CDATA[12,345.50]]>"},
          Volume{1000000, "<![CDATA[1,000,000]]>"}})
        EXPECT_EQ(element(beta([&](pelkRunners& r) { r.set_mTotalAmountMatched(v.amount); }),
                          "gsmRunnerTV"),
                  v.text);

    const std::string weighed = beta([](pelkRunners& r) {
        r.backAmountTop10 = 300;
        r.layAmountTop10 = 100;
    });
    EXPECT_EQ(element(weighed, "gsmRunnerBackPercent"), "<![CDATA[25%]]>");
    EXPECT_EQ(element(weighed, "gsmRunnerLayPercent"), "<![CDATA[75%]]>");
    const std::string none = beta([](pelkRunners& r) {
        r.backAmountTop10 = 0;
        r.layAmountTop10 = 0;
    });
    EXPECT_EQ(element(none, "gsmRunnerBackPercent"), "<![CDATA[ ]]>");
    EXPECT_EQ(element(none, "gsmRunnerLayPercent"), "<![CDATA[ ]]>");
}

// Full replies in a row: each shows the runner as it is now, whatever an
// earlier reply showed (the texts kept between polls are only reused for
// equal figures, and the currency is no runner's figure).
TEST_F(EventMarketData, FullRepliesInARowShowEachChange)
{
    addMarket(kMarket);
    withRunner("22-0", [](pelkRunners& r) {
        r.set_mTotalAmountMatched(12345.5);
        r.backPrices = {{2.9, 20}};
    });
    const std::string first = runnerElement(poll(false), "501_0_22");
    EXPECT_EQ(element(first, "gsmRunnerTV"), AsMoney(12345.5, "", 15, true, true));
    EXPECT_NE(first.find(slot(3, "2.90", "20.00")), std::string::npos) << first;
    EXPECT_EQ(runnerElement(poll(false), "501_0_22"), first);

    with(kMarket, [](pelkMarket& m) { m.set_mCurrencyCode("EUR"); });
    const std::string euros = runnerElement(poll(false), "501_0_22");
    EXPECT_EQ(element(euros, "gsmRunnerTV"), AsMoney(12345.5, "EUR", 15, true, true));
    EXPECT_NE(element(euros, "gsmRunnerTV"), element(first, "gsmRunnerTV"));

    withRunner("22-0", [](pelkRunners& r) {
        r.backPrices = {{2.92, 20}};
        r.removed = true;
    });
    const std::string moved = runnerElement(poll(false), "501_0_22");
    EXPECT_NE(moved.find(slot(3, "2.92", "20.00")), std::string::npos) << moved;
    EXPECT_EQ(element(moved, "gsmRunnerName"), "<![CDATA[(W) Beta]]>");
    withRunner("22-0", [](pelkRunners& r) { r.backPrices = {{2.9, 20}}; });
    EXPECT_NE(runnerElement(poll(false), "501_0_22").find(slot(3, "2.90", "20.00")),
              std::string::npos);
}

// Best prices: in training mode a back price at which the user's own
// simulated lay stands takes no slot; the next one moves up.
TEST_F(EventMarketData, TrainingSkipsOwnSimulatedOffers)
{
    addMarket(kMarket);
    withRunner("22-0", [](pelkRunners& r) {
        r.backPrices = {{2.9, 20}, {3.0, 10}};
        r.layPrices = {{3.1, 5}, {3.2, 6}};
        r.simLayPrices[3.0] = 10;
        r.simBackPrices[3.2] = 6;
    });
    gBetSimulator = true;
    std::string beta = runnerElement(poll(false), "501_0_22");
    EXPECT_NE(beta.find(slot(3, "2.90", "20.00")), std::string::npos) << beta;
    EXPECT_NE(beta.find(slot(2, " ", " ")), std::string::npos) << beta;
    EXPECT_NE(beta.find(slot(5, " ", " ")), std::string::npos) << beta;
    gBetSimulator = false;
    beta = runnerElement(poll(false), "501_0_22");
    EXPECT_NE(beta.find(slot(3, "3.00", "10.00")), std::string::npos) << beta;
    EXPECT_NE(beta.find(slot(5, "3.20", "6.00")), std::string::npos) << beta;
}

// The pacer's figures of the ladder market: none yet, then smoothed
// intervals on both sides of the thresholds.
TEST_F(EventMarketData, CallRateLights)
{
    addMarket(kMarket);
    const std::string none = poll(false);
    EXPECT_EQ(element(none, "rpm"), "0");
    EXPECT_EQ(element(none, "api"), "0");
    EXPECT_EQ(element(none, "apiLights"), "green");

    struct Case {
        uint64_t gap;  // a first stamp this long after the reservation averages gap / 2
        const char* api;
        const char* light;
    };
    for (const Case& c : {Case{1000, "500", "green"}, Case{1500, "750", "yellow"},
                          Case{2000, "1000", "yellow"}, Case{2002, "1001", "red"}}) {
        client->throttle()->dropMarket(kMarket);
        client->throttle()->waitForTimeSlot("listMarketBook", "", 0, kMarket);
        const auto pacer = client->throttle()->findPacer(kMarket, "listMarketBook");
        ASSERT_TRUE(pacer);
        // A stamp at the reservation's own time levels the average to 0,
        // the next one this gap later makes it half the gap.
        for (const uint64_t gap : {uint64_t{0}, c.gap}) {
            const std::optional<uint64_t> reserved = pacer->tryReserve();
            ASSERT_TRUE(reserved);
            pacer->stamp(*reserved + gap);
        }
        const std::string reply = poll(false);
        EXPECT_EQ(element(reply, "api"), c.api) << c.gap;
        EXPECT_EQ(element(reply, "apiLights"), c.light) << c.gap;
    }
}

// The countdown to the start, and from a late in-play start.
TEST_F(EventMarketData, Countdown)
{
    addMarket(kMarket);
    struct Case {
        time_t start;
        time_t inPlaySince;
        const char* started;
        const char* counting;
        const char* hms;
    };
    for (const Case& c : {Case{kNow + 90, 0, "false", "true", "0 1 30"},
                          Case{kNow + 3 * 3600 + 61, 0, "false", "true", "3 1 1"},
                          Case{kNow - 200, kNow - 90, "true", "false", "0 1 30"},
                          Case{kNow - 30, kNow - 40, "true", "false", "0 0 30"}}) {
        with(kMarket, [&](pelkMarket& m) {
            m.set_mMarketTime(c.start);
            m.inPlaySince = c.inPlaySince;
        });
        const std::string reply = poll(false);
        EXPECT_EQ(element(reply, "marketStarted"), c.started) << c.hms;
        EXPECT_EQ(element(reply, "countDownInd"), c.counting) << c.hms;
        EXPECT_EQ(element(reply, "hour") + " " + element(reply, "minute") + " "
                      + element(reply, "seconds"),
                  c.hms);
    }
}

// The second market follows the current market only.
TEST_F(EventMarketData, SecondMarket)
{
    addMarket(kMarket);
    setCurrentMarket(kMarket);
    Poll p;
    p.second = 987;
    poll(p);
    EXPECT_EQ(secondMarket(), 987);
    p.second = 0;  // the request without "TurboMarket"
    poll(p);
    EXPECT_EQ(secondMarket(), 0);
    p.second = 987;
    poll(p);
    p.ladderMarket = 502;
    p.second = 555;
    poll(p);
    EXPECT_EQ(secondMarket(), 987) << "another ladder market changes nothing";
}

// Outside texts: a runner name that would end its CDATA section, markup in
// the window id, the market name and the book status; the reply parses.
TEST_F(EventMarketData, OutsideTextsEscaped)
{
    addMarket(kMarket, false);
    with(kMarket, [](pelkMarket& m) {
        m.set_mName("Race ]]> <b>");
        m.runners["11-0"].name.store("Al]]>pha");
        m.runners["11-0"].jockeyName.store("J]]>");
        m.set_mMarketStatusString("open<&>");
    });
    ViewsApp::setActiveWindow("w<1>&");
    const std::string described = poll(false);
    EXPECT_TRUE(parses(described)) << described;
    EXPECT_NE(described.find("<gsmRunnerName><![CDATA[Al]]]]><![CDATA[>pha]]></gsmRunnerName>"),
              std::string::npos)
        << described;
    const std::string live = poll(false);
    EXPECT_TRUE(parses(live)) << live;
    EXPECT_EQ(xmlValue(live, "//uniqueId"), "w<1>&");
    EXPECT_EQ(xmlValue(live, "//marketState"), "open<&>");
    EXPECT_EQ(xmlValue(live, "//gsmMarketState"), "open<&>");
    EXPECT_EQ(xmlValue(live, "//runnerName"), "Al]]>pha");
    EXPECT_EQ(xmlValue(live, "//jockeyName"), "J]]>");
}

// An empty event data element is cut from the reply wherever it stands, as
// often as one is left: in a runner's name too, nested, or formed by a cut.
TEST_F(EventMarketData, EmptyEventDataIsCutWhereverItStands)
{
    addMarket(kMarket);
    struct Case {
        const char* name;
        const char* shown;
    };
    for (const Case& c : {Case{"A<gsmEventData></gsmEventData>B", "AB"},
                          Case{"<gsmEventData><gsmEventData></gsmEventData></gsmEventData>", ""},
                          Case{"<gsmEvent<gsmEventData></gsmEventData>Data></gsmEventData>x", "x"},
                          Case{"v<gsmEventData></gsmEventData", "v<gsmEventData></gsmEventData"},
                          Case{"Vivid <gsmEventData>", "Vivid <gsmEventData>"}}) {
        withRunner("22-0", [&](pelkRunners& r) { r.name.store(c.name); });
        const std::string reply = poll(false);
        EXPECT_EQ(element(runnerElement(reply, "501_0_22"), "gsmRunnerName"),
                  std::string("<![CDATA[") + c.shown + "]]>")
            << c.name;
        EXPECT_EQ(reply.rfind("</gsmEventData>"), reply.find("<ukWallet>") - 15) << c.name;
    }
    // Nothing left to send (no ladder runner keeps its price due): no
    // element at all.
    Poll p;
    p.ladderMarket = 0;
    poll(p);
    const std::string quiet = poll(p);
    EXPECT_EQ(quiet.find("gsmEventData"), std::string::npos) << quiet;
}

// Two listed markets: the bets of both go into the one pair, and the pair
// is sent again only when it changed.
// The bets pair holds the market's bets text as the bets view writes it,
// the two unmatched tags taken out, split at the first "<matched>" and cut
// at the next "</matched>": tags in a runner's name count as tags there too.
TEST_F(EventMarketData, BetsPairIsTheBetsTextSplitAtItsTags)
{
    addMarket(kMarket);
    with(kMarket, [](pelkMarket& m) {
        for (long long id : {101, 102}) {
            pelkBet& b = *m.betCreate(id);
            b.selectionId = id == 101 ? "11-0" : "22-0";
            b.price = 3.0;
            b.unmatchedSize = 4;
            b.status = 4;
            b.apiCalls = pelkBet::kOwnBetMark;
        }
    });
    for (const char* name : {"Plain", "A<unmatched>B", "</unmatched>", "<un<unmatched>matched>",
                             "<matched>", "C</matched>D", "</matched><matched>"}) {
        std::string text;
        with(kMarket, [&](pelkMarket& m) {
            m.runners["22-0"].name.store(name);
            text = ovviews::getBets(std::string(), std::string(), &m);
        });
        replaceString("<unmatched>", "", text);
        replaceString("</unmatched>", "", text);
        const size_t matched = text.find("<matched>");
        ASSERT_NE(matched, std::string::npos) << name;
        const size_t end = text.find("</matched>", matched + 9);
        const std::string pair = "<unmatched>" + text.substr(0, matched) + "</unmatched><matched>"
                                 + text.substr(matched + 9, end - matched - 9) + "</matched>";
        const std::string reply = poll(false);
        EXPECT_NE(reply.find(pair, reply.find("</gsmEventData>")), std::string::npos)
            << name << "\n"
            << pair << "\n"
            << reply;
    }
}

// A runner of the display order that the market lacks is added as the bets
// view adds it, and listed in the same reply: when the bet lists are
// written afresh (the first poll) and when they are read as kept.
TEST_F(EventMarketData, ADisplayedRunnerTheMarketLacksIsListed)
{
    addMarket(kMarket);
    for (const std::string key : {"33-0", "44-0"}) {
        with(kMarket,
             [&](pelkMarket& m) { m.displayOrder[static_cast<int>(m.displayOrder.size())] = key; });
        EXPECT_NE(runnerElement(poll(false), "501_0_" + key.substr(0, 2)), "(none)") << key;
        poll(false);  // the lists take the new runner in
    }
}

TEST_F(EventMarketData, BetsOfAllListedMarkets)
{
    addMarket(kMarket);
    addMarket(502);
    const auto bet = [&](int number, long long id, double size) {
        with(number, [&](pelkMarket& m) {
            pelkBet& b = *m.betCreate(id);
            b.selectionId = "11-0";
            b.price = 3.0;
            b.unmatchedSize = size;
            b.status = 4;
            b.apiCalls = pelkBet::kOwnBetMark;
        });
    };
    bet(kMarket, 101, 4);
    bet(502, 202, 6);
    Poll p;
    p.list = "502,501";
    p.delta = false;
    const std::string full = poll(p);
    const std::string unmatched = element(full, "unmatched", full.find("</gsmEventData>"));
    const size_t second = unmatched.find("<marketId>502</marketId>");
    EXPECT_NE(second, std::string::npos) << full;
    EXPECT_LT(second, unmatched.find("<marketId>501</marketId>")) << "in list order";
    p.delta = true;
    EXPECT_EQ(poll(p).find("<unmatched>"), std::string::npos);
    bet(502, 203, 7);
    EXPECT_NE(element(poll(p), "unmatched").find("<stake><![CDATA[7.00]]></stake>"),
              std::string::npos);
}

}  // namespace
