// One slot of the ladder reply: header elements (name, silk, last traded
// price, weight of money, hedge, position, matched amount, net stake), the
// rows, and the slot's bets. Display fields live in the slot and are
// written when changed (always in a full reply).
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string>

#include "views/market_views.h"
#include "views/ladder.h"
#include "views/ladder_admission.h"
#include "views/ladder_rows.h"
#include "views/runners.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "market/ladder.h"
#include "market/market.h"

namespace {

constexpr std::array<int, 23> kSportIcons = {
    8,    10,   14,    15,     1477,   3503,   4339,   6231,   6422,    6423,    7511,    7522,
    7523, 7524, 61420, 451485, 468328, 998917, 998919, 998920, 2378961, 5412697, 26420387};

bool isRacing(int eventTypeId) { return eventTypeId == 7 || eventTypeId == 13; }

// The slot's name elements, when changed or `full`: for racing the saddle
// cloth and stall before the name, then the jockey and form.
void appendSlotName(std::string& out, const pelkMarket& market, const pelkRunners& runner,
                    pelkLadder& ladder, bool full)
{
    if (!full && !ladder.name.changed())
        return;
    const std::string name = ladder.get_name();
    if (!isRacing(market.eventTypeId)) {
        appendXMLCDataElement(out, "runnerName", name);
        return;
    }
    const std::string cloth = std::to_string(runner.saddleCloth.peek());
    std::string shown = name;
    if (!name.empty() && cloth[0] != name[0]) {
        const int stall = runner.stallDraw.peek();
        shown = cloth + ". ";
        if (stall > 0)
            shown.append("(").append(std::to_string(stall)).append(") ");
        shown += name;
    }
    appendXMLCDataElement(out, "runnerName", shown);
    appendXMLCDataElement(out, "jockeyName", runner.jockeyName.peek());
    appendXMLCDataElement(out, "horseForm", runner.form.peek());
}

void appendLtp(std::string& out, pelkRunners& runner, pelkLadder& ladder, bool full,
               const OVLadderFigureStyle& style)
{
    ladder.set_ltp(runner.mLastPriceMatched.peek());
    if (!full && !ladder.ltp.changed())
        return;
    if (style.ltpRestartsAmount && ladder.ltp.changed())
        ladder.ltpAmount = 0;
    // Read without the getter: the row pass looks at the mark.
    out += "<ltp>" + AsDecimal(ladder.ltp.peek(), true, 100, style.ltpBlankZero) + "</ltp>";
    const double price = runner.get_mLastPriceMatched();
    long percent = 0;
    if (price != 0 && ladderWholePercent(100 / price, percent))
        out += "<winPercent>" + std::to_string(percent) + "%</winPercent>";
}

void appendWeightOfMoney(std::string& out, const pelkRunners& runner, pelkLadder& ladder, bool full,
                         const OVLadderFigureStyle& style)
{
    setLadderWeightOfMoney(ladder, runner);
    const bool together =
        !style.sharesApart && (ladder.backPercent.changed() || ladder.layPercent.changed());
    if (full || together || ladder.backPercent.changed())
        out += "<backPercent>" + ladder.get_backPercent() + "</backPercent>";
    if (full || together || ladder.layPercent.changed())
        out += "<layPercent>" + ladder.get_layPercent() + "</layPercent>";
}

}  // namespace

bool ladderWholePercent(double value, long& whole)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return false;
    whole = static_cast<long>(value);
    return true;
}

void setLadderWeightOfMoney(pelkLadder& ladder, const pelkRunners& runner)
{
    const double back = runner.backAmountTop10;
    const double lay = runner.layAmountTop10;
    long p = 0;
    if (back + lay != 0 && ladderWholePercent(lay / (back + lay) * 100, p)) {
        ladder.set_backPercent(std::to_string(p) + "%");
        ladder.set_layPercent(std::to_string(100 - p) + "%");
    } else {
        ladder.set_backPercent(" ");
        ladder.set_layPercent(" ");
    }
}

std::string ladderSilkXML(int eventTypeId, const std::string& silk)
{
    if (isRacing(eventTypeId)) {
        std::string out = "<silk>";
        appendXMLCData(out, getSilkUrl(silk));
        return out + "</silk>";
    }
    const bool icon =
        eventTypeId <= 6
        || std::find(kSportIcons.begin(), kSportIcons.end(), eventTypeId) != kSportIcons.end();
    return "<silk>graphics/sportsicons/" + std::to_string(icon ? eventTypeId : 0) + ".png</silk>";
}

void appendLadderFiguresXML(std::string& out, pelkMarket& market, pelkRunners& runner,
                            pelkLadder& ladder, bool full, const OVLadderFigureStyle& style)
{
    ladder.set_silk(runner.silksURL.peek());
    if (full || ladder.silk.changed())
        out += ladderSilkXML(market.eventTypeId, ladder.get_silk());
    appendLtp(out, runner, ladder, full, style);
    appendWeightOfMoney(out, runner, ladder, full, style);
    const std::string currency = market.mCurrencyCode.peek();
    appendLadderHedgeXML(out, runner, ladder, full, currency);
    appendLadderPositionXML(out, market, runner, ladder, full, currency);
}

void appendLadderHedgeXML(std::string& out, pelkRunners& runner, pelkLadder& ladder, bool full,
                          const std::string& currency)
{
    runner.calculateHedge(0);
    ladder.set_hedgedBetValue(runner.hedgeStake);
    ladder.set_hedgedProfitLoss(runner.hedgeProfit);
    if (full || ladder.hedgedBetValue.changed() || ladder.hedgedProfitLoss.changed()) {
        const double stake = ladder.get_hedgedBetValue();
        std::string profit = AsMoney(ladder.get_hedgedProfitLoss(), currency, 15, true, true);
        if (profit == " " && stake != 0)
            profit = "<![CDATA[" + currency + "0.00]]>";
        out += "<hedgedBetValue>" + AsMoney(stake, currency, 15, true, true)
               + "</hedgedBetValue><hedgedProfitLoss>" + profit + "</hedgedProfitLoss>";
    }
    ladder.set_hedgeBackOrLay(runner.hedgeSide);
    if (full || ladder.hedgeBackOrLay.changed())
        out += "<hedgeAmountBackOrLay>" + ladder.get_hedgeBackOrLay() + "</hedgeAmountBackOrLay>";
}

void appendLadderPositionXML(std::string& out, const pelkMarket& market, pelkRunners& runner,
                             pelkLadder& ladder, bool full, const std::string& currency)
{
    ladder.set_profitOrLoss(market.numberOfWinners == 1 ? runner.marketProfitIfWin
                                                        : runner.runnerProfitIfWin);
    if (full || ladder.profitOrLoss.changed())
        out += "<profitOrLoss>" + AsMoney(ladder.get_profitOrLoss(), currency, -15, true, true)
               + "</profitOrLoss>";
    ladder.set_totalMatched(runner.mTotalAmountMatched.peek());
    if (full || ladder.totalMatched.changed())
        out += "<totalMatched>" + AsMoney(ladder.get_totalMatched(), currency, 15, true, true)
               + "</totalMatched>";
    const double net = runner.backStakeMatched - runner.layStakeMatched;
    ladder.set_netColor(net < 0 ? "pink" : "blue");
    ladder.set_netValue(std::fabs(net));
    if (full || ladder.netValue.changed())
        out += "<netButton>" + AsDecimal(ladder.get_netValue(), false, -1, false) + "</netButton>";
    if (full || ladder.netColor.changed())
        out += "<netBlueOrPink>" + ladder.get_netColor() + "</netBlueOrPink>";
}

std::string ladderSlotXML(pelkMarket& market, int slot, int rowCount, const std::string& topRow,
                          int mode, bool delta)
{
    pelkLadder& ladder = market.ladders[static_cast<size_t>(slot)];
    if (!delta)
        ladder.clear();
    if (ladder.isFree())
        return std::string();
    pelkRunners* runner = market.findRunner(ladder.selectionId.peek());
    if (runner == nullptr)
        return std::string();

    std::string text;
    appendSlotName(text, market, *runner, ladder, !delta);
    OVLadderFigureStyle style;
    style.ltpRestartsAmount = true;
    appendLadderFiguresXML(text, market, *runner, ladder, !delta, style);

    int64_t top = 0;
    {
        // The pad is shared by the ladder requests of every market.
        std::lock_guard pad(gLadderSPLock);
        OVLadderRowOptions options;
        options.pad = &gLadderSP;
        OVLadderRowWriter rows(market, *runner, ladder, std::move(options), delta, mode);
        rows.fill();
        top = rows.topRow(rowCount);
        text += "<rows>";
        rows.writeRows(text, rowCount, top, AsInt(topRow));
    }
    ladder.plIsVisible.lower();
    text += "</rows>";
    text += ovviews::getLadderBets(&market, &ladder, delta);

    std::string element;
    if (text != "<rows></rows>")
        element = "<ladder><ladderIndex>" + std::to_string(slot + 1) + "</ladderIndex><runnerId>"
                  + ladder.get_selectionId() + "</runnerId><topRowIndex>" + std::to_string(top)
                  + "</topRowIndex>" + text + "</ladder>";
    if (ladder.ltpCountdown > 0)
        --ladder.ltpCountdown;
    return element;
}
