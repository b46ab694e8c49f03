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

std::string sideText(int side) { return side == 0 ? "back" : "lay"; }

// "2:05s-" for 125 seconds with an absolute time set, "+" while it is 0.
std::string timerText(int seconds, time_t absolute)
{
    const long long magnitude = std::llabs(static_cast<long long>(seconds));
    const long long minutes = magnitude / 60;
    const long long rest = magnitude % 60;
    std::string text = seconds < 0 ? "-" : "";
    text += std::to_string(minutes) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest) + "s";
    text += absolute != 0 ? "-" : "+";
    return text;
}

// Only the three operators the tools know are written; any other text
// (which the tool panel stores as sent) gives no condition at all.
std::string conditionText(const std::string& op)
{
    if (op == "lt")
        return "&lt;";
    if (op == "gt")
        return "&gt;";
    if (op == "eq")
        return "&#61;";
    return std::string();
}

std::string twoDecimals(double value) { return AsDecimal(value, true, -1, false); }
std::string tenthPrice(double price) { return AsDecimal(price, true, 20, false); }
std::string plainPrice(double price) { return AsDecimal(price, false, 20, false); }

// Two decimals with a "-" in front for the lay side (appended, not "-" +
// text: GCC 12 warns falsely (-Wrestrict) on that form).
std::string signedAmount(bool minus, double amount)
{
    std::string text = minus ? "-" : "";
    text += twoDecimals(amount);
    return text;
}

// One item of the list, whichever form it is written in.
struct Item {
    std::string key;
    std::string selectionId;
    std::string side;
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
            mPrefix = "<exchangeId>" + std::to_string(market.exchangeId) + "</exchangeId><marketId>"
                      + std::to_string(market.marketId) + "</marketId><marketName>";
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
    std::string amountText(double value) const
    {
        return mLongForm ? AsMoney(value, mCurrency, -15, true, true) : twoDecimals(value);
    }

    std::string runnerName(const std::string& key) { return mMarket.runners[key].name.peek(); }

    void writeInstruction(pelkBetTools& tool)
    {
        Item item;
        item.key = tool.getKey();
        item.selectionId = tool.mSelectionId;
        if (tool.mAutoHedge) {
            pelkRunners& runner = mMarket.runners[tool.mSelectionId];
            runner.calculateHedge(0);
            item.side = runner.hedgeSide;
            item.amount = "Hedge";
            item.toolText = timerText(tool.mHedgeSeconds, tool.mHedgeTime);
            item.line = "Hedge " + item.toolText;
        } else if (tool.mTimedBet) {
            setBet(item, tool.mSide, tool.mStake, plainPrice(tool.mPrice));
            item.toolText = timerText(tool.mTimerSeconds, tool.mTimerTime);
            std::string letters;
            if (tool.mFillOrKill)
                letters += "f";
            if (tool.mStopLoss)
                letters += "s";
            if (tool.mTickOffset)
                letters += "t";
            item.line += letters;
        } else if (tool.mDripFeed) {
            const double left = tool.mDripFeedTotal - tool.mDripFeedDone;
            setBet(item, tool.mDripFeedSide, left, plainPrice(tool.mPrice));
            item.toolText = signedAmount(tool.mDripFeedSide == 1, left * (tool.mPrice - 1));
            item.line += "DF";
        } else if (tool.mStopLoss) {
            // The side that closes the bet.
            setBet(item, tool.mStopLossSide == 1 ? 0 : 1, tool.mStopLossStake,
                   plainPrice(tool.mStopLossPrice));
            if (tool.mStopLossHedge) {
                item.amount = "hedge";
                item.line = item.amount + " @ " + item.price;
            }
            item.toolText = "SL ";
            if (tool.mStopLossTrailing)
                item.toolText += "t";
            if (tool.mStopLossHedge)
                item.toolText += "h";
            if (tool.mStopLossChaser)
                item.toolText += "c";
            item.line += "SL";
        } else if (tool.mTickOffset) {
            setBet(item, tool.mSide, tool.mStake, plainPrice(tool.mPrice));
            item.toolText = tool.mTickOffsetHedge ? "T.O.h" : "T.O.";
            item.line += "TO";
        } else if (tool.mChaser) {
            setBet(item, tool.mSide, tool.mStake, tenthPrice(tool.mPrice));
            item.toolText = "Chase";
            item.line += "Ch";
        } else if (tool.mStopEntry) {
            const bool pair = tool.mLegArmed[1];
            writeLeg(item, tool, pair ? 1 : 0, pair ? "o2" : "SE");
            if (pair) {
                Item first;
                first.key = item.key + "b";
                first.selectionId = item.selectionId;
                writeLeg(first, tool, 0, "o1");
                first.side = item.side;
                append(item);
                append(first);
            } else {
                append(item);
            }
            return;
        } else {
            return;
        }
        append(item);
    }

    // Side, amount and price of an ordinary bet, and the one-line text's
    // start; the caller adds its letters.
    void setBet(Item& item, int side, double amount, std::string price) const
    {
        item.side = sideText(side);
        item.amount = amountText(amount);
        item.price = std::move(price);
        item.line = item.amount + " @ " + item.price;
    }

    void writeLeg(Item& item, const pelkBetTools& tool, int leg, const char* label) const
    {
        std::string price;
        if (tool.mLegFixedPrice[leg]) {
            price = tenthPrice(tool.mLegPrice[leg]);
        } else {
            const int ticks = tool.mLegTicks[leg];
            price = ticks > 0 ? "LTP+" + std::to_string(ticks)
                              : "LTP-" + std::to_string(-static_cast<long long>(ticks));
        }
        setBet(item, tool.mSide, tool.mLegStake[leg], std::move(price));
        item.toolText =
            conditionText(tool.mLegOperator[leg]) + tenthPrice(tool.mLegTriggerPrice[leg]) + label;
        item.line += label;
    }

    void append(const Item& item)
    {
        if (mLongForm) {
            mOut += "<bet>" + mPrefix + "<betId>" + item.key + "</betId><backOrLay>" + item.side
                    + "</backOrLay><runnerId>" + item.selectionId + "</runnerId><runnerName>";
            appendXMLCData(mOut, runnerName(item.selectionId));
            mOut += "</runnerName><unplaced>true</unplaced><pl><![CDATA[" + item.toolText
                    + "]]></pl><stake>" + item.amount + "</stake><price>" + item.price
                    + "</price></bet>";
        } else {
            mOut += "<bet><betId>" + item.key + "</betId><betPlaced>false</betPlaced><backOrLay>"
                    + item.side + "</backOrLay><betLocked>dislock</betLocked><betText>";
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
        const std::string amount = amountText(entry.size);
        const std::string price = plainPrice(entry.price);
        const std::string side = sideText(entry.betType);
        std::string lock = "dislock";
        if (mMarket.inPlayText == "true")
            lock = entry.locked != 0 ? "lock" : "unlock";
        const std::string key = entry.getKey();
        if (mLongForm) {
            const std::string toolText =
                signedAmount(entry.betType != 0, entry.size * (entry.price - 1));
            mOut += "<bet>" + mPrefix + "<betId>" + key + "</betId><backOrLay>" + side
                    + "</backOrLay><runnerId>" + entry.selectionId + "</runnerId><runnerName>";
            appendXMLCData(mOut, runnerName(entry.selectionId));
            mOut += "</runnerName><unplaced>false</unplaced><lock>" + lock + "</lock><pl>"
                    + toolText + "!</pl><stake>" + amount + "</stake><price>" + price
                    + "</price></bet>";
        } else {
            mOut += "<bet><betId>" + key + "</betId><betPlaced>true</betPlaced><backOrLay>" + side
                    + "</backOrLay><betLocked>" + lock + "</betLocked><betText><![CDATA[" + amount
                    + " @ " + price + "!]]></betText></bet>";
        }
    }

    pelkMarket& mMarket;
    const std::string& mSelectionId;
    const bool mLongForm;
    const std::string mCurrency;
    std::string mPrefix;
    std::string mOut;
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
