// The live element of one market of the event poll (event_market_data.h):
// state, open-on-another-tab and in-play texts, then per runner its bets,
// profit, traded volume, last traded price and colour, weight of money,
// name, hedges at the last traded and the scroll price, and its six best
// prices. Change marks and last-sent copies live in the market and its
// runners, so every window polling the market shares them.
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "views/market_views.h"
#include "views/event_market_data.h"
#include "views/event_market_data_runner.h"
#include "exchange/betfair_ng.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/market.h"
#include "market/market_services.h"

namespace {

constexpr size_t kSlots = OVEventRunnerFigures::kSlots;

const char* hedgeColour(double stake, double profit)
{
    if (stake == 0)
        return "";
    return profit < 0 ? "red" : "green";
}

// Sets the text only when it differs, as set() would: no string is made
// for an equal one.
void setText(pelkObservable<std::string>& field, std::string_view text)
{
    if (field.peek() != text)
        field.set(std::string(text));
}

// "<value>%".
void setPercent(pelkObservable<std::string>& field, long value)
{
    char text[24];
    char* end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end++ = '%';
    setText(field, std::string_view(text, static_cast<size_t>(end - text)));
}

// One runner's content: its bets text written straight into the reply, then
// the figures of the rest, with every change mark and sent copy moved as
// the elements are due. Nothing is written when nothing is due.
class RunnerElement {
public:
    RunnerElement(pelkMarket& market, pelkRunners& runner, bool delta, bool ladderRunner,
                  OVEventRunnerFigures& figures)
        : mMarket(market),
          mRunner(runner),
          mFull(!delta),
          mLadderRunner(ladderRunner),
          mFigures(figures)
    {
    }

    // Appends the bets text to `out` (and the ladder runner's to
    // `ladderText`), then fills the figures of the rest.
    void build(const std::string& key, std::string& out, std::string& ladderText)
    {
        writeBets(key, out, ladderText);
        computeProfit();
        const bool volumeDue = computeVolume();
        computeLtp(volumeDue);
        computeWeightOfMoney();
        computeName();
        computeHedges();
        computePrices();
    }

private:
    // The full text is written in place and taken back out when a delta
    // finds it as last sent.
    void writeBets(const std::string& key, std::string& out, std::string& ladderText)
    {
        const size_t start = out.size();
        ovviews::appendFullLadderBets(out, mMarket, key);
        const std::string_view bets(out.data() + start, out.size() - start);
        if (!mFull && bets == mRunner.ladderBetsSent) {
            out.resize(start);
            return;
        }
        if (mLadderRunner)
            ladderText += bets;
        mRunner.ladderBetsSent.assign(bets);
    }

    void computeProfit()
    {
        const double profit = mRunner.marketProfitIfWin;
        mFigures.profitDue = mFull || profit != mRunner.gsmRunnerPLSent;
        mFigures.profit.value = mFigures.profitDue ? profit : 0;
        if (mFigures.profitDue)
            mRunner.gsmRunnerPLSent = profit;
    }

    bool computeVolume()
    {
        mFigures.volumeDue = mFull || mRunner.mTotalAmountMatched.changed();
        mFigures.volume.value = mFigures.volumeDue ? mRunner.get_mTotalAmountMatched() : 0;
        return mFigures.volumeDue;
    }

    void computeLtp(bool volumeDue)
    {
        const double previous = mRunner.ladderLtp.peek();
        const double price = mRunner.mLastPriceMatched.peek();
        if (previous > 0) {
            const char* colour = price > previous   ? "green"
                                 : price < previous ? "red"
                                 : volumeDue        ? "yellow"
                                                    : "";
            if (*colour != '\0')
                mRunner.set_ladderLtpColor(colour);
        }
        mRunner.set_ladderLtp(price);
        mFigures.ltpDue = mFull || mRunner.ladderLtp.changed();
        mFigures.ltp.value = 0;
        if (mFigures.ltpDue) {
            mFigures.ltp.value = mRunner.get_ladderLtp();
            // The event ladder's runner keeps the mark for the ladder view.
            if (mLadderRunner)
                mRunner.ladderLtp.raise();
        }
        mFigures.ltpColourDue = mFull || mRunner.ladderLtpColor.changed();
        mFigures.ltpColour.clear();
        if (mFigures.ltpColourDue)
            mFigures.ltpColour = mRunner.get_ladderLtpColor();
    }

    void computeWeightOfMoney()
    {
        const double back = mRunner.backAmountTop10;
        const double lay = mRunner.layAmountTop10;
        const double share = back + lay != 0 ? lay / (back + lay) * 100 : 0;
        if (back + lay != 0 && std::isfinite(share) && std::fabs(share) < 1e15) {
            const long p = static_cast<long>(share);
            setPercent(mRunner.gsmRunnerBackPercent, p);
            setPercent(mRunner.gsmRunnerLayPercent, 100 - p);
        } else {
            setText(mRunner.gsmRunnerBackPercent, " ");
            setText(mRunner.gsmRunnerLayPercent, " ");
        }
        mFigures.backPercentDue = mFull || mRunner.gsmRunnerBackPercent.changed();
        mFigures.backPercent.clear();
        if (mFigures.backPercentDue)
            mFigures.backPercent = mRunner.get_gsmRunnerBackPercent();
        mFigures.layPercentDue = mFull || mRunner.gsmRunnerLayPercent.changed();
        mFigures.layPercent.clear();
        if (mFigures.layPercentDue)
            mFigures.layPercent = mRunner.get_gsmRunnerLayPercent();
    }

    void computeName()
    {
        mFigures.nameDue = mFull || mRunner.removed != mRunner.removedSent;
        mFigures.name.clear();
        if (!mFigures.nameDue)
            return;
        if (mRunner.removed)
            mFigures.name = "(W) ";
        mFigures.name += mRunner.name.peek();
        // The event ladder writes the ladder runner's name and notes it.
        if (!mLadderRunner)
            mRunner.removedSent = mRunner.removed;
    }

    // The hedge's figures from its observables, read as they are due.
    void takeHedge(OVEventHedgeFigures& out, pelkObservable<double>& price,
                   pelkObservable<double>& hedge, pelkObservable<std::string>& colour) const
    {
        out.priceDue = mFull || price.changed();
        out.price.value = out.priceDue ? price.get() : 0;
        out.valueDue = mFull || hedge.changed();
        out.noStake = out.valueDue && mRunner.hedgeStake == 0;
        out.value.value = out.valueDue ? hedge.get() : 0;
        out.colourDue = mFull || colour.changed();
        out.colour.clear();
        if (out.colourDue)
            out.colour = colour.get();
    }

    void computeHedges()
    {
        mRunner.calculateHedge(0);
        mRunner.set_gsmRunnerHedgePrice(mRunner.hedgePrice);
        mRunner.set_gsmRunnerHedge(mRunner.hedgeProfit);
        mRunner.set_gsmRunnerHedgeColor(hedgeColour(mRunner.hedgeStake, mRunner.hedgeProfit));
        takeHedge(mFigures.hedge, mRunner.gsmRunnerHedgePrice, mRunner.gsmRunnerHedge,
                  mRunner.gsmRunnerHedgeColor);

        const double price =
            mRunner.mScrollHedgeChosen ? mRunner.gsmScrollHedgePrice.peek() : mRunner.hedgePrice;
        mRunner.set_gsmScrollHedgePrice(price);
        mRunner.calculateHedge(mRunner.gsmScrollHedgePrice.peek());
        mRunner.set_gsmScrollHedge(mRunner.hedgeProfit);
        mRunner.set_gsmScrollHedgeColor(hedgeColour(mRunner.hedgeStake, mRunner.hedgeProfit));
        takeHedge(mFigures.scroll, mRunner.gsmScrollHedgePrice, mRunner.gsmScrollHedge,
                  mRunner.gsmScrollHedgeColor);
    }

    void computePrices()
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
             level != mRunner.layPrices.end() && static_cast<size_t>(slot) < kSlots; ++level) {
            if (training && mRunner.simBackPrices[level->first] > 0)
                continue;
            prices[static_cast<size_t>(slot)] = level->first;
            amounts[static_cast<size_t>(slot)] = level->second;
            ++slot;
        }

        for (size_t i = 0; i < kSlots; ++i) {
            const bool priceDue = mFull || prices[i] != mRunner.gsmPricesSent[i];
            const bool amountDue = mFull || amounts[i] != mRunner.gsmAmountsSent[i];
            if (priceDue)
                mRunner.gsmPricesSent[i] = prices[i];
            if (amountDue)
                mRunner.gsmAmountsSent[i] = amounts[i];
            mFigures.priceDue[i] = priceDue;
            mFigures.amountDue[i] = amountDue;
            mFigures.prices[i].value = priceDue ? prices[i] : 0;
            mFigures.amounts[i].value = amountDue ? amounts[i] : 0;
        }
    }

    pelkMarket& mMarket;
    pelkRunners& mRunner;
    const bool mFull;
    const bool mLadderRunner;
    OVEventRunnerFigures& mFigures;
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
                                   const OVEventLiveRequest& request, std::string& reply,
                                   std::string& ladderText)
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

    OVEventRunnerTexts& texts =
        OVEventRunnerTexts::of(market, market.mCurrencyCode.peek(), market.runners.size());
    // One set of figures for all the runners: their texts keep their room.
    thread_local OVEventRunnerFigures figures;
    pelkRunners* ladderRunner = nullptr;
    size_t position = 0;
    for (auto& [key, runner] : market.runners) {
        const bool isLadderRunner = !request.ladderKey.empty() && key == request.ladderKey;
        if (isLadderRunner)
            ladderRunner = &runner;
        const size_t runnerStart = reply.size();
        reply += "<gsmRunner><gsmRunnerId>";
        const std::string& runnerKey = key;  // a lambda cannot capture a binding
        texts.appendId(
            position, market.marketId, runnerKey,
            [&](std::string& out) { appendEventRunnerId(out, market, runnerKey); }, reply);
        reply += "</gsmRunnerId>";
        const size_t contentStart = reply.size();
        RunnerElement(market, runner, request.delta, isLadderRunner, figures)
            .build(key, reply, ladderText);
        texts.append(position, full, figures, reply);
        ++position;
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
