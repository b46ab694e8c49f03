/*
 * Writes the runner and hedge-bet elements of the market grid and keeps the last text of each by
 * place. The format functions append only what the figures' due bits ask for. OVGridTextMemo
 * compares the new figures and key with those kept at the place, copies the kept text when they
 * are equal, and otherwise formats anew and stores the result. Runner texts also depend on the
 * currency, which is held once for the whole memo. The memo has no lock of its own, so its calls
 * rely on the market lock.
 */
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
    // The search for the sign starts where this amount begins; `out` already holds earlier fields,
    // and a '-' in one of those must not be found.
    const std::size_t from = out.size();
    AppendMoney(out, amount, std::string_view(&mark, 1), 10, true, true);
    const std::size_t sign = out.find('-', from);
    // Only a '-' directly before the mark is moved: "-P1,234.50" becomes "P-1,234.50". A text
    // without a sign stays as it is.
    if (sign != std::string::npos && sign + 1 < out.size() && out[sign + 1] == mark)
        std::swap(out[sign], out[sign + 1]);
}

void appendGridHedgeText(std::string& out, const OVGridRunnerFigures& figures,
                         std::string_view currency)
{
    // The zero form wins over the level form, and a plain amount is what remains, so kHedgeMoney
    // needs no test here. The zero text is written out literally and figures.hedge is not read for
    // it.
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
    // Price and money of a slot have separate bits, so either can be sent alone. With pricesDue
    // 0x30, bits 4 and 5, the fields gridRunnerBackPrice1_ and gridRunnerLayPrice1_ are written. A
    // due price of 0 still gets its field, with a blank as the value.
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

}  // namespace

// Everything the text depends on must come in through the parameters. A value read from elsewhere
// would escape the memo's comparison, and an outdated text would be sent again. With no bits set
// the result is an empty runner element.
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
    // Both forms share one field, so at most one is written; if both bits are set, the currency
    // form is taken.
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
    // kLock decides whether the field is sent and kLockActive only its value; kLockActive without
    // kLock writes nothing.
    if (due & OVGridRunnerFigures::kLock)
        appendField(out, "gridRunnerLock", key,
                    due & OVGridRunnerFigures::kLockActive ? "active" : "false");
    out += "</runner>";
}

// The key and the side go in unescaped, so they must hold no markup characters.
void formatGridHedgeBet(std::string& out, const OVGridHedgeBet& bet, const std::string& key)
{
    out += "<bet><marketId>";
    AppendInteger(out, bet.marketId);
    out += "</marketId><exchangeId>";
    AppendInteger(out, bet.exchangeId);
    out += "</exchangeId><selectionId>";
    out += key;
    out += "</selectionId><betType>";
    out += bet.side;
    out += "</betType><betAmount>";
    AppendDecimal(out, bet.stake.value, true, -1, false);
    out += "</betAmount><betPrice>";
    AppendDecimal(out, bet.price.value, true, -1, false);
    out += "</betPrice></bet>";
}

OVGridTextMemo& OVGridTextMemo::of(pelkMarket& market)
{
    // Created on first use and owned by the market from then on. The cast below holds only while
    // nothing but an OVGridTextMemo is stored in this pointer.
    if (!market.gridTextMemo)
        market.gridTextMemo = std::make_shared<OVGridTextMemo>();
    return *static_cast<OVGridTextMemo*>(market.gridTextMemo.get());
}

template <typename Figures, typename Format>
void OVGridTextMemo::append(std::vector<Entry<Figures>>& entries, std::string& out,
                            std::size_t place, const Figures& figures, const std::string& key,
                            Format format)
{
    // Places may come in any order; those skipped over are filled with entries that are not valid
    // and get formatted at their first use.
    if (place >= entries.size())
        entries.resize(place + 1);
    Entry<Figures>& entry = entries[place];
    // `valid` has to be part of the test: a fresh entry would otherwise match default figures with
    // an empty key and yield its empty text.
    if (entry.valid && entry.figures == figures && entry.key == key) {
#ifdef OV_VIEW_MEMO_CHECK
        // The kept text must be the text of the values read now.
        std::string fresh;
        format(fresh, figures, key);
        if (fresh != entry.text) {
            std::fprintf(stderr, "grid memo: kept text\n%s\ndiffers from\n%s\n", entry.text.c_str(),
                         fresh.c_str());
            std::abort();
        }
#endif
        out += entry.text;
        return;
    }
    entry.valid = false;  // until the text is written: a throw leaves it out
    entry.text.clear();
    format(entry.text, figures, key);
    entry.key = key;
    entry.figures = figures;
    // Set last, since the copies of key and figures above can throw as well as the formatting.
    entry.valid = true;
    out += entry.text;
}

void OVGridTextMemo::appendRunner(std::string& out, std::size_t place,
                                  const OVGridRunnerFigures& figures, const std::string& key,
                                  std::string_view currency)
{
    // The entries do not record their currency, so a change makes every runner text invalid at
    // once. Hedge bets show no currency and stay valid.
    if (currency != mCurrency) {
        mCurrency = currency;
        for (auto& entry : mRunners)
            entry.valid = false;
    }
    // The lambda keeps only a view of the currency, which is enough because append calls it before
    // returning and does not store it.
    append(mRunners, out, place, figures, key,
           [currency](std::string& text, const OVGridRunnerFigures& values,
                      const std::string& runner) {
               formatGridRunner(text, values, runner, currency);
           });
}

void OVGridTextMemo::appendHedgeBet(std::string& out, std::size_t place, const OVGridHedgeBet& bet,
                                    const std::string& key)
{
    append(mHedgeBets, out, place, bet, key, formatGridHedgeBet);
}

void OVGridTextMemo::keep(std::size_t runners)
{
    // Two places belong to a runner, so keep(12) leaves places 0 to 23. This only shrinks the
    // lists, as append grows them on demand; keep(0) empties both.
    if (mRunners.size() > 2 * runners)
        mRunners.resize(2 * runners);
    if (mHedgeBets.size() > 2 * runners)
        mHedgeBets.resize(2 * runners);
}
