// The bet tools list: the part of a market's bets that the exchange does
// not report. The instructions waiting with a tool attached, one element
// per tool (two for a one-cancels-other pair), then the bets in progress
// not yet linked to an exchange bet. An empty selection gives the long form
// of the bets view, a runner's key the one-line form of its ladder.
//
// Locks: the caller holds the market lock, which keeps the tool list still
// (every change to it runs under that lock). The in-progress walk takes the
// store's lock set (betsLock, progressLock, positionsLock, then toolsLock),
// all re-entrant, so a caller already holding betsLock may nest.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "views/market_views.h"
#include "market/bet_tools.h"
#include "trading/store_locks.h"
#include "foundation/money.h"
#include "foundation/xml_cdata.h"
#include "market/market.h"
#include "market/lock_hold.h"
#include "market/market_bets.h"

namespace {

const char* sideText(int side) { return side == 0 ? "back" : "lay"; }

// "2:05s-" for 125 seconds with an absolute time set, "+" while it is 0.
void appendTimer(std::string& out, int seconds, time_t absolute)
{
    const long long magnitude = std::llabs(static_cast<long long>(seconds));
    const long long rest = magnitude % 60;
    if (seconds < 0)
        out += '-';
    AppendInteger(out, magnitude / 60);
    out += rest < 10 ? ":0" : ":";
    AppendInteger(out, rest);
    out += absolute != 0 ? "s-" : "s+";
}

// Only the three operators the tools know are written; any other text
// (which the tool panel stores as sent) gives no condition at all.
const char* conditionText(const std::string& op)
{
    if (op == "lt")
        return "&lt;";
    if (op == "gt")
        return "&gt;";
    if (op == "eq")
        return "&#61;";
    return "";
}

void appendTwoDecimals(std::string& out, double value)
{
    AppendDecimal(out, value, true, -1, false);
}
void appendTenthPrice(std::string& out, double price)
{
    AppendDecimal(out, price, true, 20, false);
}
void appendPlainPrice(std::string& out, double price)
{
    AppendDecimal(out, price, false, 20, false);
}

// Two decimals with a "-" in front for the lay side.
void appendSignedAmount(std::string& out, bool minus, double amount)
{
    if (minus)
        out += '-';
    appendTwoDecimals(out, amount);
}

// One item of the list, whichever form it is written in. The writer keeps
// two and clears them for each tool, so their texts keep their room.
struct Item {
    void clear(const std::string& selection)
    {
        key.clear();
        selectionId = &selection;
        side = "";
        amount.clear();
        price.clear();
        toolText.clear();
        line.clear();
    }

    std::string key;
    const std::string* selectionId = nullptr;
    const char* side = "";
    std::string amount;    // formatted, or a word ("Hedge", "hedge")
    std::string price;     // formatted
    std::string toolText;  // the long form's pl
    std::string line;      // the short form's text
};

class ToolsListWriter {
public:
    ToolsListWriter(pelkMarket& market, const std::string& selectionId)
        : mMarket(market),
          mSelectionId(selectionId),
          mLongForm(selectionId.empty()),
          mCurrency(market.mCurrencyCode.peek())
    {
        if (mLongForm) {
            mPrefix = "<exchangeId>";
            AppendInteger(mPrefix, market.exchangeId);
            mPrefix += "</exchangeId><marketId>";
            AppendInteger(mPrefix, market.marketId);
            mPrefix += "</marketId><marketName>";
            appendXMLCData(mPrefix, market.mName.peek());
            mPrefix += "</marketName>";
        }
    }

    std::string write()
    {
        for (auto tool = mMarket.tools.rbegin(); tool != mMarket.tools.rend(); ++tool)
            if (*tool && (mLongForm || (*tool)->mSelectionId == mSelectionId))
                writeInstruction(**tool);
        writeInProgress();
        return std::move(mOut);
    }

private:
    void appendAmount(std::string& out, double value) const
    {
        if (mLongForm)
            AppendMoney(out, value, mCurrency, -15, true, true);
        else
            appendTwoDecimals(out, value);
    }

    const std::string& runnerName(const std::string& key)
    {
        return mMarket.runners[key].name.peek();
    }

    static void appendKey(std::string& out, const pelkBetTools& tool)
    {
        out += 'L';
        AppendInteger(out, tool.mToolId);
    }

    void writeInstruction(pelkBetTools& tool)
    {
        Item& item = mItem;
        item.clear(tool.mSelectionId);
        appendKey(item.key, tool);
        if (tool.mAutoHedge) {
            pelkRunners& runner = mMarket.runners[tool.mSelectionId];
            runner.calculateHedge(0);
            item.side = runner.hedgeSide.c_str();  // map nodes stay put
            item.amount = "Hedge";
            appendTimer(item.toolText, tool.mHedgeSeconds, tool.mHedgeTime);
            item.line = "Hedge ";
            item.line += item.toolText;
        } else if (tool.mTimedBet) {
            appendPlainPrice(item.price, tool.mPrice);
            setBet(item, tool.mSide, tool.mStake);
            appendTimer(item.toolText, tool.mTimerSeconds, tool.mTimerTime);
            if (tool.mFillOrKill)
                item.line += 'f';
            if (tool.mStopLoss)
                item.line += 's';
            if (tool.mTickOffset)
                item.line += 't';
        } else if (tool.mDripFeed) {
            const double left = tool.mDripFeedTotal - tool.mDripFeedDone;
            appendPlainPrice(item.price, tool.mPrice);
            setBet(item, tool.mDripFeedSide, left);
            appendSignedAmount(item.toolText, tool.mDripFeedSide == 1, left * (tool.mPrice - 1));
            item.line += "DF";
        } else if (tool.mStopLoss) {
            // The side that closes the bet.
            appendPlainPrice(item.price, tool.mStopLossPrice);
            setBet(item, tool.mStopLossSide == 1 ? 0 : 1, tool.mStopLossStake);
            if (tool.mStopLossHedge) {
                item.amount = "hedge";
                item.line = "hedge @ ";
                item.line += item.price;
            }
            item.toolText = "SL ";
            if (tool.mStopLossTrailing)
                item.toolText += 't';
            if (tool.mStopLossHedge)
                item.toolText += 'h';
            if (tool.mStopLossChaser)
                item.toolText += 'c';
            item.line += "SL";
        } else if (tool.mTickOffset) {
            appendPlainPrice(item.price, tool.mPrice);
            setBet(item, tool.mSide, tool.mStake);
            item.toolText = tool.mTickOffsetHedge ? "T.O.h" : "T.O.";
            item.line += "TO";
        } else if (tool.mChaser) {
            appendTenthPrice(item.price, tool.mPrice);
            setBet(item, tool.mSide, tool.mStake);
            item.toolText = "Chase";
            item.line += "Ch";
        } else if (tool.mStopEntry) {
            const bool pair = tool.mLegArmed[1];
            writeLeg(item, tool, pair ? 1 : 0, pair ? "o2" : "SE");
            append(item);
            if (pair) {
                Item& first = mFirst;
                first.clear(tool.mSelectionId);
                first.key = item.key;
                first.key += 'b';
                writeLeg(first, tool, 0, "o1");
                first.side = item.side;
                append(first);
            }
            return;
        } else {
            return;
        }
        append(item);
    }

    // Side and amount of an ordinary bet whose price is already written,
    // and the one-line text's start; the caller adds its letters.
    void setBet(Item& item, int side, double amount) const
    {
        item.side = sideText(side);
        appendAmount(item.amount, amount);
        item.line = item.amount;
        item.line += " @ ";
        item.line += item.price;
    }

    void writeLeg(Item& item, const pelkBetTools& tool, int leg, const char* label) const
    {
        if (tool.mLegFixedPrice[leg]) {
            appendTenthPrice(item.price, tool.mLegPrice[leg]);
        } else {
            const int ticks = tool.mLegTicks[leg];
            item.price = ticks > 0 ? "LTP+" : "LTP-";
            AppendInteger(item.price, ticks > 0 ? static_cast<long long>(ticks)
                                                : -static_cast<long long>(ticks));
        }
        setBet(item, tool.mSide, tool.mLegStake[leg]);
        item.toolText = conditionText(tool.mLegOperator[leg]);
        appendTenthPrice(item.toolText, tool.mLegTriggerPrice[leg]);
        item.toolText += label;
        item.line += label;
    }

    void append(const Item& item)
    {
        if (mLongForm) {
            mOut += "<bet>";
            mOut += mPrefix;
            mOut += "<betId>";
            mOut += item.key;
            mOut += "</betId><backOrLay>";
            mOut += item.side;
            mOut += "</backOrLay><runnerId>";
            mOut += *item.selectionId;
            mOut += "</runnerId><runnerName>";
            appendXMLCData(mOut, runnerName(*item.selectionId));
            mOut += "</runnerName><unplaced>true</unplaced><pl><![CDATA[";
            mOut += item.toolText;
            mOut += "]]></pl><stake>";
            mOut += item.amount;
            mOut += "</stake><price>";
            mOut += item.price;
            mOut += "</price></bet>";
        } else {
            mOut += "<bet><betId>";
            mOut += item.key;
            mOut += "</betId><betPlaced>false</betPlaced><backOrLay>";
            mOut += item.side;
            mOut += "</backOrLay><betLocked>dislock</betLocked><betText>";
            appendXMLCData(mOut, item.line);
            mOut += "</betText></bet>";
        }
    }

    void writeInProgress()
    {
        marketBets& store = *mMarket.bets;
        OVStoreLocks locks(mMarket, "getBetTools");
        for (pelkBetsInProgress* entry : store.inProgress) {
            if (entry == nullptr)
                continue;
            if (entry->marker != pelkBetsInProgress::kValidMarker) {
                reportStrayEntry();
                continue;
            }
            if (!mLongForm && entry->selectionId != mSelectionId)
                continue;
            if (store.betFind(entry) != nullptr)
                continue;
            writeEntry(*entry);
        }
    }

    static void reportStrayEntry()
    {
        try {
            std::cout << "gotcha" << std::endl;
        } catch (const std::exception&) {
            std::cout << "gotcha exception" << std::endl;
        }
    }

    void writeEntry(const pelkBetsInProgress& entry)
    {
        const char* lock = "dislock";
        if (mMarket.inPlayText == "true")
            lock = entry.locked != 0 ? "lock" : "unlock";
        if (mLongForm) {
            mOut += "<bet>";
            mOut += mPrefix;
            mOut += "<betId>";
            mOut += entry.getKey();
            mOut += "</betId><backOrLay>";
            mOut += sideText(entry.betType);
            mOut += "</backOrLay><runnerId>";
            mOut += entry.selectionId;
            mOut += "</runnerId><runnerName>";
            appendXMLCData(mOut, runnerName(entry.selectionId));
            mOut += "</runnerName><unplaced>false</unplaced><lock>";
            mOut += lock;
            mOut += "</lock><pl>";
            appendSignedAmount(mOut, entry.betType != 0, entry.size * (entry.price - 1));
            mOut += "!</pl><stake>";
            appendAmount(mOut, entry.size);
            mOut += "</stake><price>";
            appendPlainPrice(mOut, entry.price);
            mOut += "</price></bet>";
        } else {
            mOut += "<bet><betId>";
            mOut += entry.getKey();
            mOut += "</betId><betPlaced>true</betPlaced><backOrLay>";
            mOut += sideText(entry.betType);
            mOut += "</backOrLay><betLocked>";
            mOut += lock;
            mOut += "</betLocked><betText><![CDATA[";
            appendAmount(mOut, entry.size);
            mOut += " @ ";
            appendPlainPrice(mOut, entry.price);
            mOut += "!]]></betText></bet>";
        }
    }

    pelkMarket& mMarket;
    const std::string& mSelectionId;
    const bool mLongForm;
    const std::string& mCurrency;  // the market's, kept still by its lock
    std::string mPrefix;
    std::string mOut;
    Item mItem;
    Item mFirst;
};

// A runner's one-line list is empty when none of its tools waits and no
// bet is in progress at all (an entry of another runner may still be a
// stray one to report, or one to link: that is the writer's walk).
bool nothingToList(pelkMarket& market, const std::string& selectionId)
{
    for (const std::shared_ptr<pelkBetTools>& tool : market.tools)
        if (tool && tool->mSelectionId == selectionId)
            return false;
    pelkLockHold progress(market.bets->progressLock, "getBetTools");
    return market.bets->inProgress.empty();
}

}  // namespace

std::string ovviews::getBetTools(pelkMarket* market, std::string selectionId)
{
    if (market == nullptr)
        return std::string();
    if (!selectionId.empty() && nothingToList(*market, selectionId))
        return std::string();
    return ToolsListWriter(*market, selectionId).write();
}
