#include "views/market_grid_runner.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "views/market_grid_fields.h"
#include "foundation/money.h"
#include "market/market.h"

namespace {

// A money text whose mark stands where the currency would, the sign after
// it ("<![CDATA[P-1,234.50]]>").
void appendMarkedGridMoney(std::string& out, double amount, char mark)
{
    const std::size_t from = out.size();
    AppendMoney(out, amount, std::string_view(&mark, 1), 10, true, true);
    const std::size_t sign = out.find('-', from);
    if (sign != std::string::npos && sign + 1 < out.size() && out[sign + 1] == mark)
        std::swap(out[sign], out[sign + 1]);
}

void appendGridHedgeText(std::string& out, const OVGridRunnerFigures& figures,
                         std::string_view currency)
{
    if (figures.due & OVGridRunnerFigures::kHedgeZero) {
        out += "<![CDATA[";
        out += currency;
        out += "0.00]]>";
    } else if (figures.due & OVGridRunnerFigures::kHedgeLevel) {
        appendMarkedGridMoney(out, figures.hedge.value, '!');
    } else {
        AppendMoney(out, figures.hedge.value, currency, 10, true, true);
    }
}

void appendGridSlots(std::string& out, const OVGridRunnerFigures& figures, const std::string& key,
                     std::string_view currency)
{
    for (std::size_t i = 0; i < figures.prices.size(); ++i) {
        if (figures.pricesDue & (1u << i)) {
            openField(out, priceFieldNames[i], key);
            appendGridDecimal(out, figures.prices[i].value, false);
            closeField(out);
        }
        if (figures.moneyDue & (1u << i)) {
            openField(out, amountFieldNames[i], key);
            AppendMoney(out, figures.money[i].value, currency, 5, false, false);
            closeField(out);
        }
    }
}

#ifdef OV_VIEW_MEMO_CHECK
// The kept text must be the text of the figures: stop on the first that is not.
void checkKeptGridRunner(const std::string& kept, const OVGridRunnerFigures& figures,
                         const std::string& key, std::string_view currency)
{
    std::string fresh;
    formatGridRunner(fresh, figures, key, currency);
    if (fresh == kept)
        return;
    std::fprintf(stderr, "grid runner memo: kept text\n%s\ndiffers from\n%s\n", kept.c_str(),
                 fresh.c_str());
    std::abort();
}
#endif

}  // namespace

void formatGridRunner(std::string& out, const OVGridRunnerFigures& figures, const std::string& key,
                      std::string_view currency)
{
    const uint32_t due = figures.due;
    out += "<runner>";
    if (due & OVGridRunnerFigures::kLtp) {
        openField(out, "gridRunnerWeight", key);
        appendGridDecimal(out, figures.ltp.value, false);
        closeField(out);
    }
    if (due & OVGridRunnerFigures::kPercent) {
        openField(out, "gridRunnerPercent", key);
        AppendInteger(out, figures.percent);
        out += '%';
        closeField(out);
    }
    if (due & OVGridRunnerFigures::kMatched) {
        openField(out, "gridRunnerWeightMoney", key);
        AppendMoney(out, figures.matched.value, currency, 10, true, false);
        closeField(out);
    }
    if (due & OVGridRunnerFigures::kWithdrawn)
        appendField(out, "gridRunnerWithdrawn", key, "true");
    if (due & (OVGridRunnerFigures::kLiabilityMoney | OVGridRunnerFigures::kLiabilityMarked)) {
        openField(out, "gridRunnerLiability", key);
        if (due & OVGridRunnerFigures::kLiabilityMoney)
            AppendMoney(out, figures.liability.value, currency, 10, true, true);
        else
            appendMarkedGridMoney(out, figures.liability.value, 'P');
        closeField(out);
    }
    if (due
        & (OVGridRunnerFigures::kHedgeMoney | OVGridRunnerFigures::kHedgeZero
           | OVGridRunnerFigures::kHedgeLevel)) {
        openField(out, "gridRunnerHedgedLiability", key);
        appendGridHedgeText(out, figures, currency);
        closeField(out);
    }
    if (due & OVGridRunnerFigures::kHedgedPrice) {
        openField(out, "gridRunnerHedgedPrice", key);
        AppendDecimal(out, figures.hedgedPrice.value, true, -1, false);
        closeField(out);
    }
    appendGridSlots(out, figures, key, currency);
    if (due & OVGridRunnerFigures::kLock)
        appendField(out, "gridRunnerLock", key,
                    due & OVGridRunnerFigures::kLockActive ? "active" : "false");
    out += "</runner>";
}

OVGridTextMemo& OVGridTextMemo::of(pelkMarket& market)
{
    if (!market.gridTextMemo)
        market.gridTextMemo = std::make_shared<OVGridTextMemo>();
    return *static_cast<OVGridTextMemo*>(market.gridTextMemo.get());
}

void OVGridTextMemo::append(std::string& out, std::size_t place, const OVGridRunnerFigures& figures,
                            const std::string& key, std::string_view currency)
{
    if (currency != mCurrency) {
        mCurrency = currency;
        for (Entry& entry : mEntries)
            entry.valid = false;
    }
    if (place >= mEntries.size())
        mEntries.resize(place + 1);
    Entry& entry = mEntries[place];
    if (entry.valid && entry.figures == figures && entry.key == key) {
#ifdef OV_VIEW_MEMO_CHECK
        checkKeptGridRunner(entry.text, figures, key, currency);
#endif
        out += entry.text;
        return;
    }
    entry.valid = false;  // until the text is written: a throw leaves it out
    entry.text.clear();
    formatGridRunner(entry.text, figures, key, currency);
    entry.key = key;
    entry.figures = figures;
    entry.valid = true;
    out += entry.text;
}

void OVGridTextMemo::keep(std::size_t places)
{
    if (mEntries.size() > places)
        mEntries.resize(places);
}
