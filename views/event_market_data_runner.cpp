/*
 * Turns one runner's figures into the XML that follows its bets text, and keeps that text so an
 * equal poll can append it without formatting again. The live view calls of() for the market's
 * store, then append() per runner, which either copies the kept text or runs formatEventRunner
 * straight into the reply and keeps the result. The formatting reads nothing but the figures and
 * the currency, and the reuse rests on that. The store hangs on the market, so polls of the same
 * market share it under the market lock.
 */
#include "views/event_market_data_runner.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/market.h"

namespace {

void appendEventPriceForm(std::string& out, double value)
{
    AppendDecimal(out, value, true, 20, true);
}

// Blank without a stake, "0.00" for a level hedge, else the money form.
void appendEventHedgeText(std::string& out, const OVEventHedgeFigures& hedge)
{
    // The missing stake is tested first, so such a hedge prints a blank even when its value is 0.
    // The numeric compare also sends -0 to "0.00".
    if (hedge.noStake)
        out += ' ';
    else if (hedge.value.value == 0)
        out += "0.00";
    else
        AppendMoney(out, hedge.value.value, std::string_view(), 10, true, true);
}

// The three elements are independent: a delta may carry the colour alone. The names go out
// unescaped, so they must be valid element names.
void formatEventHedge(const OVEventHedgeFigures& hedge, const char* priceName,
                      const char* valueName, const char* colourName, std::string& out)
{
    if (hedge.priceDue) {
        out += '<';
        out += priceName;
        out += '>';
        appendEventPriceForm(out, hedge.price.value);
        out += "</";
        out += priceName;
        out += '>';
    }
    if (hedge.valueDue) {
        out += '<';
        out += valueName;
        out += '>';
        appendEventHedgeText(out, hedge);
        out += "</";
        out += valueName;
        out += '>';
    }
    if (hedge.colourDue)
        appendXMLLiteralElement(out, colourName, hedge.colour);
}

void formatEventPrices(const OVEventRunnerFigures& figures, std::string& out)
{
    // The count precedes the entries, so the slots are walked twice, and both loops must use the
    // same due test. With only slot 2's price and slot 5's amount due, the count is 2 and the
    // indexes written are 2 and 5.
    int count = 0;
    for (size_t i = 0; i < OVEventRunnerFigures::kSlots; ++i)
        count += figures.priceDue[i] || figures.amountDue[i] ? 1 : 0;
    if (count == 0)
        return;
    out += "<gsmPriceCount>";
    AppendInteger(out, count);
    out += "</gsmPriceCount>";
    for (size_t i = 0; i < OVEventRunnerFigures::kSlots; ++i) {
        if (!figures.priceDue[i] && !figures.amountDue[i])
            continue;
        out += "<gsmPrice><gsmRunnerPriceIndex>";
        AppendInteger(out, static_cast<int>(i) + 1);
        out += "</gsmRunnerPriceIndex>";
        if (figures.priceDue[i]) {
            out += "<gsmRunnerPrice>";
            appendEventPriceForm(out, figures.prices[i].value);
            out += "</gsmRunnerPrice>";
        }
        if (figures.amountDue[i]) {
            out += "<gsmRunnerMoney>";
            AppendDecimal(out, figures.amounts[i].value, true, 999, true);
            out += "</gsmRunnerMoney>";
        }
        out += "</gsmPrice>";
    }
}

}  // namespace

// Any new input to this text must also become a compared member of the figures, or append() would
// go on sending a stale kept text.
void formatEventRunner(const OVEventRunnerFigures& figures, const std::string& currency,
                       std::string& out)
{
    if (figures.profitDue) {
        const double profit = figures.profit.value;
        out += "<gsmRunnerPL>";
        AppendMoney(out, profit, currency, 10, true, true);
        out += "</gsmRunnerPL><gsmRunnerPLColor>";
        // A level result of 0 counts as green.
        out += profit >= 0 ? "green" : "red";
        out += "</gsmRunnerPLColor>";
    }
    if (figures.volumeDue) {
        const double volume = figures.volume.value;
        out += "<gsmRunnerTV>";
        // Marks where the volume begins, so the length test below measures this text and not the
        // whole reply.
        const size_t start = out.size();
        AppendMoney(out, volume, currency, 15, true, true);
        // Millions go without the decimals: "1,234,567.89]]>" loses ".89".
        if (volume >= 1000000 && out.size() - start >= 6)
            out.erase(out.size() - 6, 3);
        out += "</gsmRunnerTV>";
    }
    if (figures.ltpDue) {
        out += "<gsmRunnerLtp>";
        AppendDecimal(out, figures.ltp.value, true, 100, true);
        out += "</gsmRunnerLtp>";
    }
    if (figures.ltpColourDue)
        appendXMLLiteralElement(out, "gsmRunnerLtpColor", figures.ltpColour);
    // Both shares are a whole number with "%" or a single blank, so they are wrapped by hand; the
    // name goes through appendXMLCData instead.
    if (figures.backPercentDue) {
        out += "<gsmRunnerBackPercent><![CDATA[";
        out += figures.backPercent;
        out += "]]></gsmRunnerBackPercent>";
    }
    if (figures.layPercentDue) {
        out += "<gsmRunnerLayPercent><![CDATA[";
        out += figures.layPercent;
        out += "]]></gsmRunnerLayPercent>";
    }
    if (figures.nameDue) {
        out += "<gsmRunnerName>";
        appendXMLCData(out, figures.name);
        out += "</gsmRunnerName>";
    }
    formatEventHedge(figures.hedge, "gsmRunnerHedgePrice", "gsmRunnerHedge", "gsmRunnerHedgeColor",
                     out);
    formatEventHedge(figures.scroll, "gsmScrollHedgePrice", "gsmScrollHedge", "gsmScrollHedgeColor",
                     out);
    formatEventPrices(figures, out);
}

OVEventRunnerTexts& OVEventRunnerTexts::of(pelkMarket& market, const std::string& currency,
                                           size_t runners)
{
    if (!market.eventTextMemo)
        market.eventTextMemo = std::make_shared<OVEventRunnerTexts>();
    // The cast is unchecked: eventTextMemo must never hold another type.
    auto& texts = *static_cast<OVEventRunnerTexts*>(market.eventTextMemo.get());
    // Every kept text holds the currency: another one keeps none.
    if (texts.mCurrency != currency) {
        texts.mCurrency = currency;
        texts.mKept.clear();
    }
    // Surviving positions keep their texts, and added ones start out invalid.
    texts.mKept.resize(runners);
    return texts;
}

OVEventRunnerTexts::Kept& OVEventRunnerTexts::at(size_t position)
{
    // Growing may move the entries, so a reference from an earlier call must not be used after
    // this one.
    if (position >= mKept.size())
        mKept.resize(position + 1);
    return mKept[position];
}

void OVEventRunnerTexts::checkKept(const std::string& kept, const std::string& fresh)
{
    if (fresh == kept)
        return;
    std::fprintf(stderr, "event runner memo: kept text\n%s\ndiffers from\n%s\n", kept.c_str(),
                 fresh.c_str());
    std::abort();
}

void OVEventRunnerTexts::append(size_t position, bool full, const OVEventRunnerFigures& figures,
                                std::string& out)
{
    // With nothing due the text is empty, so the reply does not grow and the caller can drop the
    // runner's element.
    Text& kept = at(position).texts[full ? 0 : 1];
    if (kept.valid && kept.figures == figures) {
#ifdef OV_VIEW_MEMO_CHECK
        std::string fresh;
        formatEventRunner(figures, mCurrency, fresh);
        checkKept(kept.text, fresh);
#endif
        out += kept.text;
        return;
    }
    const size_t start = out.size();
    formatEventRunner(figures, mCurrency, out);
    // Copies from `start` to the end, leaving out what the reply already held.
    kept.text.assign(out, start);
    kept.figures = figures;
    kept.valid = true;
}
