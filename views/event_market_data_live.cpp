// The live element of one market of the event poll (event_market_data.h):
// state, open-on-another-tab and in-play texts, then per runner its bets,
// profit, traded volume, last traded price and colour, weight of money,
// name, hedges at the last traded and the scroll price, and its six best
// prices. Change marks and last-sent copies live in the market and its
// runners, so every window polling the market shares them.
#include <array>
#include <cmath>
#include <string>
#include <string_view>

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

void appendLtpForm(std::string& out, double value) { AppendDecimal(out, value, true, 100, true); }
void appendPriceForm(std::string& out, double value) { AppendDecimal(out, value, true, 20, true); }
void appendAmountForm(std::string& out, double value)
{
    AppendDecimal(out, value, true, 999, true);
}

std::string hedgeColour(double stake, double profit)
{
    if (stake == 0)
        return std::string();
    return profit < 0 ? "red" : "green";
}

// Blank without a stake, "0.00" for a level hedge, else the money form;
// the value is read through its getter in every case.
void appendHedgeText(std::string& out, double stake, pelkObservable<double>& hedge)
{
    const double value = hedge.get();
    if (stake == 0)
        out += ' ';
    else if (value == 0)
        out += "0.00";
    else
        AppendMoney(out, value, std::string_view(), 10, true, true);
}

// One runner's content, written straight into the reply: nothing when the
// runner has nothing to send.
class RunnerElement {
public:
    RunnerElement(pelkMarket& market, pelkRunners& runner, bool delta, bool ladderRunner,
                  const std::string& currency, std::string& out)
        : mMarket(market),
          mRunner(runner),
          mFull(!delta),
          mLadderRunner(ladderRunner),
          mCurrency(currency),
          mContent(out)
    {
    }

    // Appends the content; `ladderText` gets the bets text of the ladder runner.
    void build(const std::string& key, pelkLadder& working, std::string& ladderText)
    {
        writeBets(key, working, ladderText);
        writeProfit();
        const bool volumeWritten = writeVolume();
        writeLtp(volumeWritten);
        writeWeightOfMoney();
        writeName();
        writeHedges();
        writePrices();
    }

private:
    void writeBets(const std::string& key, pelkLadder& working, std::string& ladderText)
    {
        working.selectionId.store(key);
        std::string bets = ovviews::getLadderBets(&mMarket, &working, false);
        if (!mFull && bets == mRunner.ladderBetsSent)
            return;
        mContent += bets;
        if (mLadderRunner)
            ladderText += bets;
        mRunner.ladderBetsSent = std::move(bets);
    }

    void writeProfit()
    {
        const double profit = mRunner.marketProfitIfWin;
        if (!mFull && profit == mRunner.gsmRunnerPLSent)
            return;
        mContent += "<gsmRunnerPL>";
        AppendMoney(mContent, profit, mCurrency, 10, true, true);
        mContent += "</gsmRunnerPL><gsmRunnerPLColor>";
        mContent += profit >= 0 ? "green" : "red";
        mContent += "</gsmRunnerPLColor>";
        mRunner.gsmRunnerPLSent = profit;
    }

    bool writeVolume()
    {
        if (!mFull && !mRunner.mTotalAmountMatched.changed())
            return false;
        const double volume = mRunner.get_mTotalAmountMatched();
        mContent += "<gsmRunnerTV>";
        const size_t start = mContent.size();
        AppendMoney(mContent, volume, mCurrency, 15, true, true);
        // Millions go without the decimals: "1,234,567.89]]>" loses ".89".
        if (volume >= 1000000 && mContent.size() - start >= 6)
            mContent.erase(mContent.size() - 6, 3);
        mContent += "</gsmRunnerTV>";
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
            mContent += "<gsmRunnerLtp>";
            appendLtpForm(mContent, mRunner.get_ladderLtp());
            mContent += "</gsmRunnerLtp>";
            // The event ladder's runner keeps the mark for the ladder view.
            if (mLadderRunner)
                mRunner.ladderLtp.raise();
        }
        if (mFull || mRunner.ladderLtpColor.changed()) {
            mContent += "<gsmRunnerLtpColor>";
            mContent += mRunner.get_ladderLtpColor();
            mContent += "</gsmRunnerLtpColor>";
        }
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
        if (mFull || mRunner.gsmRunnerBackPercent.changed()) {
            mContent += "<gsmRunnerBackPercent><![CDATA[";
            mContent += mRunner.get_gsmRunnerBackPercent();
            mContent += "]]></gsmRunnerBackPercent>";
        }
        if (mFull || mRunner.gsmRunnerLayPercent.changed()) {
            mContent += "<gsmRunnerLayPercent><![CDATA[";
            mContent += mRunner.get_gsmRunnerLayPercent();
            mContent += "]]></gsmRunnerLayPercent>";
        }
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
        if (mFull || mRunner.gsmRunnerHedgePrice.changed()) {
            mContent += "<gsmRunnerHedgePrice>";
            appendPriceForm(mContent, mRunner.get_gsmRunnerHedgePrice());
            mContent += "</gsmRunnerHedgePrice>";
        }
        if (mFull || mRunner.gsmRunnerHedge.changed()) {
            mContent += "<gsmRunnerHedge>";
            appendHedgeText(mContent, mRunner.hedgeStake, mRunner.gsmRunnerHedge);
            mContent += "</gsmRunnerHedge>";
        }
        if (mFull || mRunner.gsmRunnerHedgeColor.changed()) {
            mContent += "<gsmRunnerHedgeColor>";
            mContent += mRunner.get_gsmRunnerHedgeColor();
            mContent += "</gsmRunnerHedgeColor>";
        }

        const double price =
            mRunner.mScrollHedgeChosen ? mRunner.gsmScrollHedgePrice.peek() : mRunner.hedgePrice;
        mRunner.set_gsmScrollHedgePrice(price);
        mRunner.calculateHedge(mRunner.gsmScrollHedgePrice.peek());
        mRunner.set_gsmScrollHedge(mRunner.hedgeProfit);
        mRunner.set_gsmScrollHedgeColor(hedgeColour(mRunner.hedgeStake, mRunner.hedgeProfit));
        if (mFull || mRunner.gsmScrollHedgePrice.changed()) {
            mContent += "<gsmScrollHedgePrice>";
            appendPriceForm(mContent, mRunner.get_gsmScrollHedgePrice());
            mContent += "</gsmScrollHedgePrice>";
        }
        if (mFull || mRunner.gsmScrollHedge.changed()) {
            mContent += "<gsmScrollHedge>";
            appendHedgeText(mContent, mRunner.hedgeStake, mRunner.gsmScrollHedge);
            mContent += "</gsmScrollHedge>";
        }
        if (mFull || mRunner.gsmScrollHedgeColor.changed()) {
            mContent += "<gsmScrollHedgeColor>";
            mContent += mRunner.get_gsmScrollHedgeColor();
            mContent += "</gsmScrollHedgeColor>";
        }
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

        // Which slots changed first: their count heads the slots.
        std::array<bool, kSlots> priceDue{};
        std::array<bool, kSlots> amountDue{};
        int count = 0;
        for (size_t i = 0; i < kSlots; ++i) {
            priceDue[i] = mFull || prices[i] != mRunner.gsmPricesSent[i];
            amountDue[i] = mFull || amounts[i] != mRunner.gsmAmountsSent[i];
            if (priceDue[i])
                mRunner.gsmPricesSent[i] = prices[i];
            if (amountDue[i])
                mRunner.gsmAmountsSent[i] = amounts[i];
            count += priceDue[i] || amountDue[i] ? 1 : 0;
        }
        if (count == 0)
            return;
        mContent += "<gsmPriceCount>";
        AppendInteger(mContent, count);
        mContent += "</gsmPriceCount>";
        for (size_t i = 0; i < kSlots; ++i) {
            if (!priceDue[i] && !amountDue[i])
                continue;
            mContent += "<gsmPrice><gsmRunnerPriceIndex>";
            AppendInteger(mContent, i + 1);
            mContent += "</gsmRunnerPriceIndex>";
            if (priceDue[i]) {
                mContent += "<gsmRunnerPrice>";
                appendPriceForm(mContent, prices[i]);
                mContent += "</gsmRunnerPrice>";
            }
            if (amountDue[i]) {
                mContent += "<gsmRunnerMoney>";
                appendAmountForm(mContent, amounts[i]);
                mContent += "</gsmRunnerMoney>";
            }
            mContent += "</gsmPrice>";
        }
    }

    pelkMarket& mMarket;
    pelkRunners& mRunner;
    const bool mFull;
    const bool mLadderRunner;
    const std::string& mCurrency;
    std::string& mContent;
};

const char* inPlayState(pelkBetfairNg& client, pelkMarket& market)
{
    if (market.inPlayText == "false" && client.isInPlayMarket(market.marketId, market.exchangeId))
        market.inPlayText = "true";
    if (market.inPlayText == "false")
        return "notgoinginplay";
    return market.inPlaySince != 0 ? "inplay" : "goinginplay";
}

}  // namespace

void appendEventRunnerId(std::string& out, const pelkMarket& market, const std::string& key)
{
    const size_t dash = key.find('-');
    const std::string_view whole(key);
    const std::string_view selection = whole.substr(0, dash);
    const std::string_view line =
        dash == std::string::npos ? std::string_view() : whole.substr(dash + 1);
    AppendInteger(out, market.marketId);
    out += '_';
    appendXMLText(out, line);
    out += '_';
    appendXMLText(out, selection);
}

std::string eventRunnerId(const pelkMarket& market, const std::string& key)
{
    std::string id;
    appendEventRunnerId(id, market, key);
    return id;
}

pelkRunners* appendEventMarketLive(pelkBetfairNg& client, pelkMarket& market,
                                   const OVEventLiveRequest& request, pelkLadder& working,
                                   std::string& reply, std::string& ladderText)
{
    const bool full = !request.delta;
    // Written in place; taken back when no runner has anything to send.
    const size_t marketStart = reply.size();
    reply += "<gsmMarket><gsmMarketId>";
    AppendInteger(reply, market.marketId);
    reply += "</gsmMarketId><gsmExchangeId>";
    AppendInteger(reply, market.exchangeId);
    reply += "</gsmExchangeId>";
    if (full || market.mMarketStatusString.changed())
        appendXMLElement(reply, "gsmMarketState", market.get_mMarketStatusString());
    market.set_gsmMarketOpenOnAnotherTab(request.openOnAnotherTab);
    if (full || market.gsmMarketOpenOnAnotherTab.changed()) {
        reply += "<gsmMarketOpenOnAnotherTab>";
        reply += market.get_gsmMarketOpenOnAnotherTab() ? "true" : "false";
        reply += "</gsmMarketOpenOnAnotherTab>";
    }
    reply += "<gsmMarketInPlay>";
    reply += inPlayState(client, market);
    reply += "</gsmMarketInPlay>";
    const size_t runnersStart = reply.size();

    const std::string currency = market.mCurrencyCode.peek();
    pelkRunners* ladderRunner = nullptr;
    for (auto& [key, runner] : market.runners) {
        const bool isLadderRunner = !request.ladderKey.empty() && key == request.ladderKey;
        if (isLadderRunner)
            ladderRunner = &runner;
        const size_t runnerStart = reply.size();
        reply += "<gsmRunner><gsmRunnerId>";
        appendEventRunnerId(reply, market, key);
        reply += "</gsmRunnerId>";
        const size_t contentStart = reply.size();
        RunnerElement(market, runner, request.delta, isLadderRunner, currency, reply)
            .build(key, working, ladderText);
        if (reply.size() == contentStart)
            reply.resize(runnerStart);
        else
            reply += "</gsmRunner>";
    }
    if (reply.size() == runnersStart)
        reply.resize(marketStart);
    else
        reply += "</gsmMarket>";
    return ladderRunner;
}
