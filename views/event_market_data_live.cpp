// The live element of one market of the event poll (event_market_data.h):
// state, open-on-another-tab and in-play texts, then per runner its bets,
// profit, traded volume, last traded price and colour, weight of money,
// name, hedges at the last traded and the scroll price, and its six best
// prices. Change marks and last-sent copies live in the market and its
// runners, so every window polling the market shares them.
#include <array>
#include <cmath>
#include <string>

#include "views/market_views.h"
#include "views/event_market_data.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/ladder.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

constexpr int kSlots = 6;

std::string ltpForm(double value) { return AsDecimal(value, true, 100, true); }
std::string priceForm(double value) { return AsDecimal(value, true, 20, true); }
std::string amountForm(double value) { return AsDecimal(value, true, 999, true); }

std::string hedgeColour(double stake, double profit)
{
    if (stake == 0)
        return std::string();
    return profit < 0 ? "red" : "green";
}

// Blank without a stake, "0.00" for a level hedge, else the money form;
// the value is read through its getter in every case.
std::string hedgeText(double stake, pelkObservable<double>& hedge)
{
    const double value = hedge.get();
    if (stake == 0)
        return " ";
    if (value == 0)
        return "0.00";
    return AsMoney(value, std::string(), 10, true, true);
}

class RunnerElement {
public:
    RunnerElement(pelkMarket& market, pelkRunners& runner, bool delta, bool ladderRunner)
        : mMarket(market),
          mRunner(runner),
          mFull(!delta),
          mLadderRunner(ladderRunner),
          mCurrency(market.mCurrencyCode.peek())
    {
    }

    // The element's content; `ladderText` gets the bets text of the ladder runner.
    std::string build(const std::string& key, pelkLadder& working, std::string& ladderText)
    {
        writeBets(key, working, ladderText);
        writeProfit();
        const bool volumeWritten = writeVolume();
        writeLtp(volumeWritten);
        writeWeightOfMoney();
        writeName();
        writeHedges();
        writePrices();
        return mContent;
    }

private:
    void writeBets(const std::string& key, pelkLadder& working, std::string& ladderText)
    {
        working.selectionId.store(key);
        const std::string bets = ovviews::getLadderBets(&mMarket, &working, false);
        if (!mFull && bets == mRunner.ladderBetsSent)
            return;
        mRunner.ladderBetsSent = bets;
        mContent += bets;
        if (mLadderRunner)
            ladderText += bets;
    }

    void writeProfit()
    {
        const double profit = mRunner.marketProfitIfWin;
        if (!mFull && profit == mRunner.gsmRunnerPLSent)
            return;
        mContent += "<gsmRunnerPL>" + AsMoney(profit, mCurrency, 10, true, true)
                    + "</gsmRunnerPL><gsmRunnerPLColor>" + (profit >= 0 ? "green" : "red")
                    + "</gsmRunnerPLColor>";
        mRunner.gsmRunnerPLSent = profit;
    }

    bool writeVolume()
    {
        if (!mFull && !mRunner.mTotalAmountMatched.changed())
            return false;
        const double volume = mRunner.get_mTotalAmountMatched();
        std::string text = AsMoney(volume, mCurrency, 15, true, true);
        // Millions go without the decimals: "1,234,567.89]]>" loses ".89".
        if (volume >= 1000000 && text.size() >= 6)
            text.erase(text.size() - 6, 3);
        mContent += "<gsmRunnerTV>" + text + "</gsmRunnerTV>";
        return true;
    }

    void writeLtp(bool volumeWritten)
    {
        const double previous = mRunner.ladderLtp.peek();
        const double price = mRunner.mLastPriceMatched.peek();
        if (previous > 0) {
            const char* colour = price > previous   ? "green"
                                 : price < previous ? "red"
                                 : volumeWritten    ? "yellow"
                                                    : "";
            if (*colour != '\0')
                mRunner.set_ladderLtpColor(colour);
        }
        mRunner.set_ladderLtp(price);
        if (mFull || mRunner.ladderLtp.changed()) {
            mContent += "<gsmRunnerLtp>" + ltpForm(mRunner.get_ladderLtp()) + "</gsmRunnerLtp>";
            // The event ladder's runner keeps the mark for the ladder view.
            if (mLadderRunner)
                mRunner.ladderLtp.raise();
        }
        if (mFull || mRunner.ladderLtpColor.changed())
            mContent +=
                "<gsmRunnerLtpColor>" + mRunner.get_ladderLtpColor() + "</gsmRunnerLtpColor>";
    }

    void writeWeightOfMoney()
    {
        const double back = mRunner.backAmountTop10;
        const double lay = mRunner.layAmountTop10;
        const double share = back + lay != 0 ? lay / (back + lay) * 100 : 0;
        if (back + lay != 0 && std::isfinite(share) && std::fabs(share) < 1e15) {
            const long p = static_cast<long>(share);
            mRunner.set_gsmRunnerBackPercent(std::to_string(p) + "%");
            mRunner.set_gsmRunnerLayPercent(std::to_string(100 - p) + "%");
        } else {
            mRunner.set_gsmRunnerBackPercent(" ");
            mRunner.set_gsmRunnerLayPercent(" ");
        }
        if (mFull || mRunner.gsmRunnerBackPercent.changed())
            mContent += "<gsmRunnerBackPercent><![CDATA[" + mRunner.get_gsmRunnerBackPercent()
                        + "]]></gsmRunnerBackPercent>";
        if (mFull || mRunner.gsmRunnerLayPercent.changed())
            mContent += "<gsmRunnerLayPercent><![CDATA[" + mRunner.get_gsmRunnerLayPercent()
                        + "]]></gsmRunnerLayPercent>";
    }

    void writeName()
    {
        if (!mFull && mRunner.removed == mRunner.removedSent)
            return;
        std::string name = mRunner.removed ? "(W) " : "";
        name += mRunner.name.peek();
        mContent += "<gsmRunnerName>";
        appendXMLCData(mContent, name);
        mContent += "</gsmRunnerName>";
        // The event ladder writes the ladder runner's name and notes it.
        if (!mLadderRunner)
            mRunner.removedSent = mRunner.removed;
    }

    void writeHedges()
    {
        mRunner.calculateHedge(0);
        mRunner.set_gsmRunnerHedgePrice(mRunner.hedgePrice);
        mRunner.set_gsmRunnerHedge(mRunner.hedgeProfit);
        mRunner.set_gsmRunnerHedgeColor(hedgeColour(mRunner.hedgeStake, mRunner.hedgeProfit));
        if (mFull || mRunner.gsmRunnerHedgePrice.changed())
            mContent += "<gsmRunnerHedgePrice>" + priceForm(mRunner.get_gsmRunnerHedgePrice())
                        + "</gsmRunnerHedgePrice>";
        if (mFull || mRunner.gsmRunnerHedge.changed())
            mContent += "<gsmRunnerHedge>" + hedgeText(mRunner.hedgeStake, mRunner.gsmRunnerHedge)
                        + "</gsmRunnerHedge>";
        if (mFull || mRunner.gsmRunnerHedgeColor.changed())
            mContent += "<gsmRunnerHedgeColor>" + mRunner.get_gsmRunnerHedgeColor()
                        + "</gsmRunnerHedgeColor>";

        const double price =
            mRunner.mScrollHedgeChosen ? mRunner.gsmScrollHedgePrice.peek() : mRunner.hedgePrice;
        mRunner.set_gsmScrollHedgePrice(price);
        mRunner.calculateHedge(mRunner.gsmScrollHedgePrice.peek());
        mRunner.set_gsmScrollHedge(mRunner.hedgeProfit);
        mRunner.set_gsmScrollHedgeColor(hedgeColour(mRunner.hedgeStake, mRunner.hedgeProfit));
        if (mFull || mRunner.gsmScrollHedgePrice.changed())
            mContent += "<gsmScrollHedgePrice>" + priceForm(mRunner.get_gsmScrollHedgePrice())
                        + "</gsmScrollHedgePrice>";
        if (mFull || mRunner.gsmScrollHedge.changed())
            mContent += "<gsmScrollHedge>" + hedgeText(mRunner.hedgeStake, mRunner.gsmScrollHedge)
                        + "</gsmScrollHedge>";
        if (mFull || mRunner.gsmScrollHedgeColor.changed())
            mContent += "<gsmScrollHedgeColor>" + mRunner.get_gsmScrollHedgeColor()
                        + "</gsmScrollHedgeColor>";
    }

    void writePrices()
    {
        std::array<double, kSlots> prices{};
        std::array<double, kSlots> amounts{};
        const bool training = gBetSimulator.load();
        // Back: the highest price first, into slots 3, 2, 1.
        int slot = 2;
        for (auto level = mRunner.backPrices.rbegin();
             level != mRunner.backPrices.rend() && slot >= 0; ++level) {
            if (training && mRunner.simLayPrices[level->first] > 0)
                continue;
            prices[static_cast<size_t>(slot)] = level->first;
            amounts[static_cast<size_t>(slot)] = level->second;
            --slot;
        }
        // Lay: the lowest price first, into slots 4, 5, 6.
        slot = 3;
        for (auto level = mRunner.layPrices.begin();
             level != mRunner.layPrices.end() && slot < kSlots; ++level) {
            if (training && mRunner.simBackPrices[level->first] > 0)
                continue;
            prices[static_cast<size_t>(slot)] = level->first;
            amounts[static_cast<size_t>(slot)] = level->second;
            ++slot;
        }

        std::string slots;
        int count = 0;
        for (size_t i = 0; i < kSlots; ++i) {
            std::string entry;
            if (mFull || prices[i] != mRunner.gsmPricesSent[i]) {
                mRunner.gsmPricesSent[i] = prices[i];
                entry += "<gsmRunnerPrice>" + priceForm(prices[i]) + "</gsmRunnerPrice>";
            }
            if (mFull || amounts[i] != mRunner.gsmAmountsSent[i]) {
                mRunner.gsmAmountsSent[i] = amounts[i];
                entry += "<gsmRunnerMoney>" + amountForm(amounts[i]) + "</gsmRunnerMoney>";
            }
            if (entry.empty())
                continue;
            ++count;
            slots += "<gsmPrice><gsmRunnerPriceIndex>" + std::to_string(i + 1)
                     + "</gsmRunnerPriceIndex>" + entry + "</gsmPrice>";
        }
        if (!slots.empty())
            mContent += "<gsmPriceCount>" + std::to_string(count) + "</gsmPriceCount>" + slots;
    }

    pelkMarket& mMarket;
    pelkRunners& mRunner;
    const bool mFull;
    const bool mLadderRunner;
    const std::string mCurrency;
    std::string mContent;
};

std::string inPlayState(pelkBetfairNg& client, pelkMarket& market)
{
    if (market.inPlayText == "false" && client.isInPlayMarket(market.marketId, market.exchangeId))
        market.inPlayText = "true";
    if (market.inPlayText == "false")
        return "notgoinginplay";
    return market.inPlaySince != 0 ? "inplay" : "goinginplay";
}

}  // namespace

std::string eventRunnerId(const pelkMarket& market, const std::string& key)
{
    const size_t dash = key.find('-');
    const std::string selection = dash == std::string::npos ? key : key.substr(0, dash);
    const std::string line = dash == std::string::npos ? std::string() : key.substr(dash + 1);
    std::string id = std::to_string(market.marketId) + "_";
    appendXMLText(id, line);
    id += "_";
    appendXMLText(id, selection);
    return id;
}

pelkRunners* appendEventMarketLive(pelkBetfairNg& client, pelkMarket& market,
                                   const OVEventLiveRequest& request, pelkLadder& working,
                                   std::string& reply, std::string& ladderText)
{
    const bool full = !request.delta;
    std::string head = "<gsmMarket><gsmMarketId>" + std::to_string(market.marketId)
                       + "</gsmMarketId><gsmExchangeId>" + std::to_string(market.exchangeId)
                       + "</gsmExchangeId>";
    if (full || market.mMarketStatusString.changed())
        appendXMLElement(head, "gsmMarketState", std::string(market.get_mMarketStatusString()));
    market.set_gsmMarketOpenOnAnotherTab(request.openOnAnotherTab);
    if (full || market.gsmMarketOpenOnAnotherTab.changed())
        head += "<gsmMarketOpenOnAnotherTab>"
                + AsTrueFalseString(market.get_gsmMarketOpenOnAnotherTab())
                + "</gsmMarketOpenOnAnotherTab>";
    head += "<gsmMarketInPlay>" + inPlayState(client, market) + "</gsmMarketInPlay>";

    pelkRunners* ladderRunner = nullptr;
    std::string runners;
    for (auto& [key, runner] : market.runners) {
        const bool isLadderRunner = !request.ladderKey.empty() && key == request.ladderKey;
        if (isLadderRunner)
            ladderRunner = &runner;
        const std::string content = RunnerElement(market, runner, request.delta, isLadderRunner)
                                        .build(key, working, ladderText);
        if (!content.empty())
            runners += "<gsmRunner><gsmRunnerId>" + eventRunnerId(market, key) + "</gsmRunnerId>"
                       + content + "</gsmRunner>";
    }
    if (!runners.empty())
        reply += head + runners + "</gsmMarket>";
    return ladderRunner;
}
