// One slot of the ladder reply: header elements (name, silk, last traded
// price, weight of money, hedge, position, matched amount, net stake), the
// rows, and the slot's bets. Display fields live in the slot and are
// written when changed (always in a full reply). The header is read into
// its figures first, running every field's transitions, then formatted
// from them alone, so its text can be kept by value (ladder_text_memo.h).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "views/market_views.h"
#include "views/ladder.h"
#include "views/ladder_rows.h"
#include "views/ladder_text_memo.h"
#include "views/runners.h"
#include "foundation/conversions.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "foundation/xml_text.h"
#include "market/ladder.h"
#include "market/market.h"

namespace {

// Event types above 6 that ladderSilkXML gives an icon of their own. Ids up to 6 pass its test
// without an entry, and racing ids leave the function before the list is searched.
constexpr std::array<int, 23> kSportIcons = {
    8,    10,   14,    15,     1477,   3503,   4339,   6231,   6422,    6423,    7511,    7522,
    7523, 7524, 61420, 451485, 468328, 998917, 998919, 998920, 2378961, 5412697, 26420387};

// Picks the form of two elements: the name with cloth, stall, jockey and form in readSlotName, and
// the silk address in place of a sports icon in ladderSilkXML.
bool isRacing(int eventTypeId) { return eventTypeId == 7 || eventTypeId == 13; }

using Header = OVLadderHeaderFigures;

// A money element written in place.
void appendMoneyElement(std::string& out, std::string_view name, double value,
                        const std::string& currency, int width)
{
    out += '<';
    out += name;
    out += '>';
    AppendMoney(out, value, currency, width, true, true);
    out += "</";
    out += name;
    out += '>';
}

// The slot's names, when changed or `full`: for racing the saddle cloth
// and stall before the name, then the jockey and form.
void readSlotName(Header& header, const pelkMarket& market, const pelkRunners& runner,
                  pelkLadder& ladder, bool full)
{
    // Jockey and form travel with the name: when a delta returns here, neither kName nor kRaceCard
    // is set and the formatter writes none of the three.
    if (!full && !ladder.name.changed())
        return;
    // The getter also lowers the changed mark, which peek would leave up, so later deltas skip the
    // name until it changes again.
    const std::string name = ladder.get_name();
    header.parts |= Header::kName;
    if (!isRacing(market.eventTypeId)) {
        header.name = name;
        return;
    }
    const std::string cloth = std::to_string(runner.saddleCloth.peek());
    std::string shown = name;
    // A name that already starts with the cloth's first digit is left alone, so the number is not
    // shown twice. With cloth 4 and stall 7, "Red Fox" becomes "4. (7) Red Fox", while "4. Red
    // Fox" stays as it is. Without a stall above 0 the brackets are left out.
    if (!name.empty() && cloth[0] != name[0]) {
        const int stall = runner.stallDraw.peek();
        shown = cloth + ". ";
        if (stall > 0)
            shown.append("(").append(std::to_string(stall)).append(") ");
        shown += name;
    }
    header.parts |= Header::kRaceCard;
    header.name = std::move(shown);
    header.jockey = runner.jockeyName.peek();
    header.form = runner.form.peek();
}

// Passes the runner's last matched price through the slot's own field, whose mark then decides
// whether a delta sends it. The win percent is worked out only when the price itself is sent.
void readLtp(Header& header, pelkRunners& runner, pelkLadder& ladder, bool full,
             const OVLadderFigureStyle& style)
{
    ladder.set_ltp(runner.mLastPriceMatched.peek());
    if (!full && !ladder.ltp.changed())
        return;
    // The mark is tested again because a full reply also gets here with an unchanged price, and
    // then the amount gathered so far stands.
    if (style.ltpRestartsAmount && ladder.ltp.changed())
        ladder.ltpAmount = 0;
    // Read without the getter: the row pass looks at the mark.
    header.parts |= Header::kLtp;
    header.ltp.value = ladder.ltp.peek();
    header.ltpBlankZero = style.ltpBlankZero;
    const double price = runner.get_mLastPriceMatched();
    long percent = 0;
    // The percent is 100 over the price, cut to a whole number: 4 gives 25 and 3 gives 33. A price
    // of 0 would divide by zero, so it sends the ltp element without a win percent.
    if (price != 0 && ladderWholePercent(100 / price, percent)) {
        header.parts |= Header::kWinPercent;
        header.winPercent = percent;
    }
}

// Sets both shares first, then notes those to send. Unless the style keeps the shares apart, a
// change in one sends both.
void readWeightOfMoney(Header& header, const pelkRunners& runner, pelkLadder& ladder, bool full,
                       const OVLadderFigureStyle& style)
{
    setLadderWeightOfMoney(ladder, runner);
    // Worked out before either getter runs: get_backPercent lowers its mark, and a test made after
    // it would miss a change in the back share alone.
    const bool together =
        !style.sharesApart && (ladder.backPercent.changed() || ladder.layPercent.changed());
    if (full || together || ladder.backPercent.changed()) {
        header.parts |= Header::kBackPercent;
        header.backPercent = ladder.get_backPercent();
    }
    if (full || together || ladder.layPercent.changed()) {
        header.parts |= Header::kLayPercent;
        header.layPercent = ladder.get_layPercent();
    }
}

void readHedge(Header& header, pelkRunners& runner, pelkLadder& ladder, bool full)
{
    runner.calculateHedge(0);
    ladder.set_hedgedBetValue(runner.hedgeStake);
    ladder.set_hedgedProfitLoss(runner.hedgeProfit);
    // Stake and profit share one part bit, so a change in either sends both. formatHedge relies on
    // this, as it looks at the stake to word the profit.
    if (full || ladder.hedgedBetValue.changed() || ladder.hedgedProfitLoss.changed()) {
        header.parts |= Header::kHedge;
        header.hedgedBetValue.value = ladder.get_hedgedBetValue();
        header.hedgedProfitLoss.value = ladder.get_hedgedProfitLoss();
    }
    // The side has a bit of its own and can go out without the amounts, or they without it.
    ladder.set_hedgeBackOrLay(runner.hedgeSide);
    if (full || ladder.hedgeBackOrLay.changed()) {
        header.parts |= Header::kHedgeSide;
        header.hedgeSide = ladder.get_hedgeBackOrLay();
    }
}

void readPosition(Header& header, const pelkMarket& market, pelkRunners& runner, pelkLadder& ladder,
                  bool full)
{
    // Exactly one winner takes the market figure; any other count takes the runner's own.
    ladder.set_profitOrLoss(market.numberOfWinners == 1 ? runner.marketProfitIfWin
                                                        : runner.runnerProfitIfWin);
    if (full || ladder.profitOrLoss.changed()) {
        header.parts |= Header::kProfitOrLoss;
        header.profitOrLoss.value = ladder.get_profitOrLoss();
    }
    ladder.set_totalMatched(runner.mTotalAmountMatched.peek());
    if (full || ladder.totalMatched.changed()) {
        header.parts |= Header::kTotalMatched;
        header.totalMatched.value = ladder.get_totalMatched();
    }
    // The sign travels in the colour and the size in the value. With 20 backed and 50 laid, net is
    // -30, sent as "pink" and 30; a net of 0 is "blue".
    const double net = runner.backStakeMatched - runner.layStakeMatched;
    const char* color = net < 0 ? "pink" : "blue";
    if (ladder.netColor.peek() != color)  // no string made to compare
        ladder.set_netColor(color);
    ladder.set_netValue(std::fabs(net));
    if (full || ladder.netValue.changed()) {
        header.parts |= Header::kNetValue;
        header.netValue.value = ladder.get_netValue();
    }
    // A swing from 30 to -30 leaves netValue unchanged, so a delta then sends the colour alone.
    // That is why the two have separate bits.
    if (full || ladder.netColor.changed()) {
        header.parts |= Header::kNetColor;
        header.netColor = ladder.get_netColor();
    }
}

// The figures after the name, read as appendLadderFiguresXML writes them.
void readFigures(Header& header, pelkMarket& market, pelkRunners& runner, pelkLadder& ladder,
                 bool full, const OVLadderFigureStyle& style)
{
    ladder.set_silk(runner.silksURL.peek());
    if (full || ladder.silk.changed()) {
        header.parts |= Header::kSilk;
        // The whole element is built here because the formatter sees only the figures and has no
        // event type to choose by.
        header.silk = ladderSilkXML(market.eventTypeId, ladder.get_silk());
    }
    readLtp(header, runner, ladder, full, style);
    readWeightOfMoney(header, runner, ladder, full, style);
    // Set whichever parts are sent, since the money elements are written with it. It is also one
    // of the compared figures, so kept text in another currency is not reused.
    header.currency = market.mCurrencyCode.peek();
    readHedge(header, runner, ladder, full);
    readPosition(header, market, runner, ladder, full);
}

// Writes both hedge elements. A profit that comes out as one blank is replaced by the currency and
// 0.00 when there is a stake to hedge; with a stake of 0 the blank stays.
void formatHedge(std::string& out, const Header& header)
{
    const double stake = header.hedgedBetValue.value;
    appendMoneyElement(out, "hedgedBetValue", stake, header.currency, 15);
    out += "<hedgedProfitLoss>";
    // Marks where the profit's text begins, so that the comparison sees only that text and the
    // resize removes nothing before it.
    const size_t start = out.size();
    AppendMoney(out, header.hedgedProfitLoss.value, header.currency, 15, true, true);
    if (stake != 0 && out.compare(start, std::string::npos, " ") == 0) {
        out.resize(start);
        out += "<![CDATA[";
        out += header.currency;
        out += "0.00]]>";
    }
    out += "</hedgedProfitLoss>";
}

// "N%": short enough for the string's own buffer, so no allocation.
std::string percentText(long whole)
{
    // A 64-bit long takes at most 20 characters with its sign, so the number and the percent sign
    // fit. The end given to to_chars is one short to hold a place for that sign.
    char text[24];
    char* end = std::to_chars(text, text + sizeof text - 1, whole).ptr;
    *end++ = '%';
    return std::string(text, end);
}

}  // namespace

// Cuts towards zero, so 33.9 gives 33. On false `whole` keeps its old value, so callers must test
// the result before using it.
bool ladderWholePercent(double value, long& whole)
{
    // This test has to come before the cast, because converting a double outside the range of long
    // is undefined, as is converting NaN.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return false;
    whole = static_cast<long>(value);
    return true;
}

// The back field gets the lay amount's share of the total, and the lay field the rest. With 300 on
// back and 100 on lay, p is 25, giving "25%" and "75%".
void setLadderWeightOfMoney(pelkLadder& ladder, const pelkRunners& runner)
{
    const double back = runner.backAmountTop10;
    const double lay = runner.layAmountTop10;
    long p = 0;
    // With nothing on either side the share would be 0 over 0, so both fields become one blank
    // instead.
    if (back + lay != 0 && ladderWholePercent(lay / (back + lay) * 100, p)) {
        ladder.set_backPercent(percentText(p));
        // Taken from 100 rather than worked out by itself, so the two shown numbers add up to 100
        // after the cut: 200 back and 100 lay give 33 and 67, not 33 and 66.
        ladder.set_layPercent(percentText(100 - p));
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
    // Decides the file name: 4 and 7522 keep their own numbers, while an id above 6 that is not
    // listed, such as 9999, falls back to 0.png.
    const bool icon =
        eventTypeId <= 6
        || std::find(kSportIcons.begin(), kSportIcons.end(), eventTypeId) != kSportIcons.end();
    return "<silk>graphics/sportsicons/" + std::to_string(icon ? eventTypeId : 0) + ".png</silk>";
}

// The part bits alone decide what is written, never the values, so a figure of 0 whose bit is set
// still gets its element.
void formatLadderHeader(std::string& out, const OVLadderHeaderFigures& header)
{
    const auto has = [&](Header::Part part) { return (header.parts & part) != 0; };
    if (has(Header::kName)) {
        appendXMLCDataElement(out, "runnerName", header.name);
        // Looked at only under kName, so a caller that sets kRaceCard alone gets no jockey or
        // form.
        if (has(Header::kRaceCard)) {
            appendXMLCDataElement(out, "jockeyName", header.jockey);
            appendXMLCDataElement(out, "horseForm", header.form);
        }
    }
    if (has(Header::kSilk))
        out += header.silk;
    if (has(Header::kLtp)) {
        out += "<ltp>";
        AppendDecimal(out, header.ltp.value, true, 100, header.ltpBlankZero);
        out += "</ltp>";
    }
    if (has(Header::kWinPercent)) {
        out += "<winPercent>";
        AppendInteger(out, header.winPercent);
        out += "%</winPercent>";
    }
    if (has(Header::kBackPercent))
        appendXMLLiteralElement(out, "backPercent", header.backPercent);
    if (has(Header::kLayPercent))
        appendXMLLiteralElement(out, "layPercent", header.layPercent);
    if (has(Header::kHedge))
        formatHedge(out, header);
    if (has(Header::kHedgeSide))
        appendXMLLiteralElement(out, "hedgeAmountBackOrLay", header.hedgeSide);
    if (has(Header::kProfitOrLoss))
        appendMoneyElement(out, "profitOrLoss", header.profitOrLoss.value, header.currency, -15);
    if (has(Header::kTotalMatched))
        appendMoneyElement(out, "totalMatched", header.totalMatched.value, header.currency, 15);
    if (has(Header::kNetValue)) {
        out += "<netButton>";
        AppendDecimal(out, header.netValue.value, false, -1, false);
        out += "</netButton>";
    }
    if (has(Header::kNetColor))
        appendXMLLiteralElement(out, "netBlueOrPink", header.netColor);
}

// Reads and formats without the memo. The read lowers marks as it goes, so calling this twice for
// one delta would leave out of the second text most of what the first sent.
void appendLadderFiguresXML(std::string& out, pelkMarket& market, pelkRunners& runner,
                            pelkLadder& ladder, bool full, const OVLadderFigureStyle& style)
{
    // The names are not read here, so kName stays unset and the text starts at the silk.
    Header header;
    readFigures(header, market, runner, ladder, full, style);
    formatLadderHeader(out, header);
}

// The hedge elements alone, through the same read and format steps as the whole header. The caller
// passes the currency because readHedge does not set it.
void appendLadderHedgeXML(std::string& out, pelkRunners& runner, pelkLadder& ladder, bool full,
                          const std::string& currency)
{
    Header header;
    header.currency = currency;
    readHedge(header, runner, ladder, full);
    formatLadderHeader(out, header);
}

void appendLadderPositionXML(std::string& out, const pelkMarket& market, pelkRunners& runner,
                             pelkLadder& ladder, bool full, const std::string& currency)
{
    // Only the position's bits get set, so the shared formatter writes just those elements.
    Header header;
    header.currency = currency;
    readPosition(header, market, runner, ladder, full);
    formatLadderHeader(out, header);
}

void appendLadderSlotXML(std::string& out, pelkMarket& market, int slot, int rowCount,
                         const std::string& topRow, int mode, bool delta)
{
    pelkLadder& ladder = market.ladders[static_cast<size_t>(slot)];
    // Cleared before any figure is read, so the setters below work on the cleared slot. The
    // selection id is looked up afterwards and so has to outlast the clear.
    if (!delta)
        ladder.clear();
    if (ladder.isFree())
        return;
    pelkRunners* runner = market.findRunner(ladder.selectionId.peek());
    if (runner == nullptr)
        return;

    // The slot's element heads with the top row, found after the header's
    // figures are read: the header's text waits in a buffer of the thread
    // while the rows are written in place.
    thread_local std::string header;
    // The buffer keeps its text between calls on a thread; without this the previous slot's header
    // would come out again here.
    header.clear();
    {
        Header figures;
        readSlotName(figures, market, *runner, ladder, !delta);
        OVLadderFigureStyle style;
        style.ltpRestartsAmount = true;
        // Must run before the row pass: it restarts ltpAmount when the price moved and leaves the
        // ltp mark up for the rows to look at.
        readFigures(figures, market, *runner, ladder, !delta, style);
        OVLadderTextMemo::of(market).appendHeader(header, slot, figures);
    }

    const size_t start = out.size();
    size_t body = 0;  // where the header, rows and bets start
    {
        OVLadderRowOptions options;
        options.pad = &ovThreadLadderPad();
        OVLadderRowWriter rows(market, *runner, ladder, std::move(options), delta, mode);
        // Comes before the element's head is written because top() has its value only after fill.
        rows.fill(rowCount, AsInt(topRow));
        out += "<ladder><ladderIndex>";
        // Slots count from 0 and the reply from 1, so slot 0 is written as ladderIndex 1.
        AppendInteger(out, slot + 1);
        out += "</ladderIndex><runnerId>";
        out += ladder.selectionId.peek();  // its flag is lowered once the slot is kept
        out += "</runnerId><topRowIndex>";
        AppendInteger(out, rows.top());
        out += "</topRowIndex>";
        body = out.size();
        out += header;
        out += "<rows>";
        rows.writeRows(out);
    }
    // Lowered only now, so a raised mark is still up while the rows are gathered and written.
    ladder.plIsVisible.lower();
    out += "</rows>";
    // Added after `body`, so bets alone are enough to keep the slot's element.
    out += ovviews::getLadderBets(&market, &ladder, delta);

    // Nothing but the empty rows: no element for the slot.
    if (std::string_view(out).substr(body) == "<rows></rows>") {
        // Takes the head back out as well. The selectionId mark is not lowered on this path, since
        // the id did not go out.
        out.resize(start);
    } else {
        // Called only to lower the mark; the value was already written from peek.
        ladder.get_selectionId();
        out += "</ladder>";
    }
    // Counts one step for each call that gets this far, whether or not the element was kept, and
    // stops at 0.
    if (ladder.ltpCountdown > 0)
        --ladder.ltpCountdown;
}
